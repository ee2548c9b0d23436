#pragma once
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace Sorrelby {

class AppModel;

// The strip under the Home Screen page while a layout is shown: the pick mode, how many apps are picked,
// and putting them in the Recycle Bin, uninstalling them or forgetting the pick; with nothing picked, a
// way to the Recycle Bin when some of the Home Screen's apps wait there.
class HomeScreenBottomBar final : public QWidget {
    Q_OBJECT

public:
    explicit HomeScreenBottomBar(AppModel& model, QWidget* parent = nullptr);

    static QString countText(std::size_t picked);
    static QString hiddenText(int hidden);

    QPushButton* pickButton() const { return m_pick; }
    QLabel* countLabel() const { return m_count; }
    QPushButton* addToBinButton() const { return m_addToBin; }
    QPushButton* uninstallButton() const { return m_uninstall; }
    QPushButton* clearButton() const { return m_clear; }
    QPushButton* binButton() const { return m_bin; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void clearPick();

    AppModel& m_model;
    QPushButton* m_pick;
    QLabel* m_count;
    QPushButton* m_addToBin;
    QPushButton* m_uninstall;
    QPushButton* m_clear;
    QPushButton* m_bin;
};

} // namespace Sorrelby
