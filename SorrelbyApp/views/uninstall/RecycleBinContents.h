#pragma once
#include "SorrelbyApp/model/apps/AppRow.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace Sorrelby {

class AppIconView;
class AppModel;
class ElidedLabel;
class ImageLoader;
class WarningBadge;

// One app in the bin: its icon, name, warnings and size, and the button that takes it out again. A click
// anywhere else on it shows the app in the list.
class RecycleBinRow final : public QWidget {
    Q_OBJECT

public:
    RecycleBinRow(const AppRow& row, AppModel& model, ImageLoader& loader, QWidget* parent = nullptr);

    // App size plus data size, a missing one counting as 0; "n/a" when both are missing.
    static QString sizeText(const AppRow& row);
    // "Leave <name> on the <device word>", the minus button's tooltip and accessible name.
    static QString leaveText(const std::string& name, const std::string& deviceWord);

    const std::string& bundleID() const { return m_bundleID; }
    ElidedLabel* nameLabel() const { return m_name; }
    QLabel* sizeLabel() const { return m_size; }
    QToolButton* leaveButton() const { return m_leave; }
    WarningBadge* badge() const { return m_badge; }
    AppIconView* icon() const { return m_icon; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    AppModel& m_model;
    std::string m_bundleID;
    AppIconView* m_icon;
    ElidedLabel* m_name;
    WarningBadge* m_badge;
    QLabel* m_size;
    QToolButton* m_leave;
    bool m_pressed = false;
};

// What the Recycle Bin's popover holds: its title, then either the empty text or the apps in bin order
// with their totals, "Leave on Device" and "Empty…". It follows the model while it is shown.
class RecycleBinContents final : public QWidget {
    Q_OBJECT

public:
    static constexpr int contentWidth = 320;
    static constexpr int maximumListHeight = 280;

    // "Empty. Drag apps here, … They stay on the <device word> until you empty the bin and confirm."
    static QString emptyText(const std::string& deviceWord);
    // "<count> app(s) · <size>".
    // "1 app", "2 apps".
    static QString appsText(std::int64_t count);
    static QString totalsText(std::int64_t count, std::int64_t bytes);
    static QString leaveAllToolTip(const std::string& deviceWord);
    static QString emptyToolTip(const std::string& deviceWord);

    RecycleBinContents(AppModel& model, ImageLoader& loader, QWidget* parent = nullptr);

    QLabel* title() const { return m_title; }
    QLabel* emptyLabel() const { return m_empty; }
    QScrollArea* list() const { return m_list; }
    QLabel* totals() const { return m_totals; }
    QPushButton* leaveButton() const { return m_leave; }
    QPushButton* emptyButton() const { return m_emptyBin; }
    // The rows shown now, in bin order.
    std::vector<RecycleBinRow*> rows() const;

    // What "Empty…" does: closes the popover, then asks to uninstall every app in the bin.
    void emptyBin();

signals:
    // The contents changed their height.
    void resized();

private:
    void refresh();
    void rebuildRows();

    AppModel& m_model;
    ImageLoader& m_loader;
    QLabel* m_title;
    QLabel* m_empty;
    QScrollArea* m_list;
    QWidget* m_listBody;
    QVBoxLayout* m_rowsLayout;
    QLabel* m_totals;
    QWidget* m_buttons;
    QPushButton* m_leave;
    QPushButton* m_emptyBin;
    std::vector<RecycleBinRow*> m_rows;
    std::vector<AppRow> m_shownRows;
    std::string m_shownWord;
};

} // namespace Sorrelby
