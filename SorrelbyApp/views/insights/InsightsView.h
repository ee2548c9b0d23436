#pragma once
#include "SorrelbyApp/views/insights/InsightsPrivacySection.h"
#include "SorrelbyApp/views/insights/InsightsSignalsTab.h"
#include "SorrelbyApp/views/widgets/LinkOpener.h"

#include <QPointer>
#include <QScrollArea>

#include <optional>
#include <string>

class QAbstractButton;
class QButtonGroup;
class QVBoxLayout;

namespace Sorrelby {

class AppModel;

// The Insights page: the tab picker and the chosen tab, Signals or Privacy. The tab is kept in the
// settings, and read again each time the page is shown, since other places write it before they open
// the page.
class InsightsView final : public QScrollArea {
    Q_OBJECT
public:
    enum class Tab { signalsTab, privacyTab };

    static constexpr const char* tabKey = "insights.tab";
    // The stored texts of the tabs, which are also their titles.
    static const char* rawValue(Tab tab);
    // Anything but the two raw values gives Signals.
    static Tab tabFrom(const std::optional<std::string>& stored);

    InsightsView(AppModel& model, QWidget* parent = nullptr);
    InsightsView(AppModel& model, LinkOpener opener, QWidget* parent = nullptr);

    Tab tab() const { return m_tab; }
    QWidget* tabPicker() const { return m_picker; }
    QAbstractButton* tabButton(Tab tab) const;
    // The Signals tab while it is shown, else none.
    InsightsSignalsTab* signalsTab() const { return m_signals; }
    // The Privacy tab while it is shown, else none.
    InsightsPrivacySection* privacyTab() const { return m_privacy; }
    // The tab shown now.
    QWidget* tabContent() const { return m_content; }
    // Draws a pending change now.
    void flush();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void choose(Tab tab);
    void showTab(Tab tab);

    AppModel& m_model;
    LinkOpener m_opener;
    Tab m_tab = Tab::signalsTab;
    bool m_built = false;
    QVBoxLayout* m_stack;
    QWidget* m_picker;
    QButtonGroup* m_buttons;
    QPointer<QWidget> m_content;
    QPointer<InsightsSignalsTab> m_signals;
    QPointer<InsightsPrivacySection> m_privacy;
};

} // namespace Sorrelby
