#pragma once
#include "SorrelbyApp/model/apps/AppRow.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QHBoxLayout;
class QVBoxLayout;
class QLayout;
class QLabel;
class QMenu;
class QPushButton;

namespace Sorrelby {

class AppModel;

// What the privacy views share: their name order, what they follow in the model and the parts of an app row.
namespace PrivacyViewParts {

// Plain string order: both names in canonical composition, then compared by Unicode scalar values, so
// that "Zoom" comes before "camera" whatever the user's locale.
bool nameBefore(const std::string& a, const std::string& b);

// Calls `changed` (in `context`) whenever what the privacy views read may have changed: the rows, the
// apps, the report, the checklist's writes, the selected device and its device word.
void watch(AppModel& model, QObject* context, const std::function<void()>& changed);

// Runs `redraw` once from the event loop however often it is asked for before then (`pending` keeps the
// count); a redraw never runs inside the click that asked for it, so no button is deleted under its own signal.
void redrawLater(QObject* context, bool& pending, const std::function<void()>& redraw);
// Takes every row out of `column`: none of them hears from the model again.
void retireAll(QLayout& column, const QObject* model);

// A layout that fills `owner` edge to edge, its parts `spacing` apart.
QVBoxLayout* column(QWidget* owner, int spacing);
QHBoxLayout* across(QWidget* owner, int spacing);

// A tick box without a label that stays in sight in the dark palette.
QCheckBox* tickBox(QWidget* parent);
// The app's name as a plain button that opens the app in the Apps list.
QPushButton* nameButton(AppModel& model, const AppRow& row, const QFont& font, QWidget* parent);
// Plain text on one line or wrapping, in `color` when given.
QLabel* text(const QString& text, const QFont& font, std::optional<QColor> color, bool wraps, QWidget* parent);

// One app's row: right-clicking it opens the menu that `menu` makes.
class MenuRow final : public QWidget {
    Q_OBJECT

public:
    MenuRow(std::string bundleID, std::function<QMenu*(QWidget* parent)> menu, QWidget* parent = nullptr);

    const std::string& bundleID() const { return m_bundleID; }
    // The menu as a right-click opens it; owned by the caller.
    QMenu* makeMenu() const;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    std::string m_bundleID;
    std::function<QMenu*(QWidget* parent)> m_menu;
};

// The shown row of the app under `root`; none when it is not shown.
MenuRow* findRow(const QWidget& root, const std::string& bundleID);
// That row's menu as a right-click opens it (owned by the caller); none when the row is not shown.
QMenu* rowMenu(const QWidget& root, const std::string& bundleID);

} // namespace PrivacyViewParts
} // namespace Sorrelby
