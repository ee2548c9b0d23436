#pragma once
#include "SorrelbyApp/views/widgets/LinkOpener.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QPushButton;

namespace Sorrelby {

class AppModel;

// The settings window: brings back the setup guide, governs the tips, opens the Stored Data window and
// links to the web help. Everything it changes lives in the model; it keeps nothing of its own.
class SorrelbySettingsView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int formWidth = 420;

    // `openStoredData` opens, or brings to the front, the Stored Data window.
    SorrelbySettingsView(AppModel& model, std::function<void()> openStoredData,
                         LinkOpener links = browserLinkOpener(), QWidget* parent = nullptr);

    QPushButton* setupGuideButton() const { return m_setupGuide; }
    QCheckBox* showTipsToggle() const { return m_showTipsAtLaunch; }
    QPushButton* showTipsNowButton() const { return m_showTipsNow; }
    QPushButton* storedDataButton() const { return m_storedData; }
    QPushButton* userGuideLink() const { return m_userGuide; }
    QPushButton* supportLink() const { return m_support; }

private:
    void refresh();

    AppModel& m_model;
    QPushButton* m_setupGuide;
    QCheckBox* m_showTipsAtLaunch;
    QPushButton* m_showTipsNow;
    QPushButton* m_storedData;
    QPushButton* m_userGuide;
    QPushButton* m_support;
};

} // namespace Sorrelby
