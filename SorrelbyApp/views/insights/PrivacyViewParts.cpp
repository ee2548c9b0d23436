/*
 * Holds the small parts that privacy views build on: a name order, one subscription to the model,
 * a delayed redraw and factories for layouts, labels, buttons and rows. A view can pass watch() a
 * callback that asks redrawLater() for a redraw, empty its column with retireAll() and build new
 * rows. MenuRow carries its app's identifier, by which findRow() and rowMenu() find it again under
 * a root widget.
 */
#include "SorrelbyApp/views/insights/PrivacyViewParts.h"

#include "SorrelbyApp/views/widgets/DetailParts.h"
#include "SorrelbyApp/views/widgets/ElidedButton.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace Sorrelby::PrivacyViewParts {

// Names that are equal once composed, such as "é" as one character or as "e" with a combining
// accent, come before each other in neither direction, as sorting requires. Working on whole code
// points matters for a character like U+1F600, whose first UTF-16 unit is D83D and would sort
// below E000.
bool nameBefore(const std::string& a, const std::string& b)
{
    // QString's own order compares UTF-16 code units, which puts a character beyond U+FFFF before U+E000.
    const QList<uint> left = QString::fromStdString(a).normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> right = QString::fromStdString(b).normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

void watch(AppModel& model, QObject* context, const std::function<void()>& changed)
{
    // The braced list deduces a single type, so a signal added here must have the same signature
    // as the others. One change in the model may raise several of them, and `changed` then runs
    // once for each.
    for (auto signal : {&AppModel::allRowsChanged, &AppModel::appsChanged, &AppModel::privacyReportChanged,
                        &AppModel::checklistTickChanged, &AppModel::selectedUDIDChanged, &AppModel::deviceInfoChanged,
                        &AppModel::identitiesChanged})
        QObject::connect(&model, signal, context, changed);
}

// `pending` is held by reference and must live at least as long as `context`; once the context is
// gone, Qt drops the call. `redraw` is copied, so a temporary may be passed.
void redrawLater(QObject* context, bool& pending, const std::function<void()>& redraw)
{
    if (pending)
        return;
    pending = true;
    QTimer::singleShot(0, context, [&pending, redraw] {
        // Whoever owns the flag can clear it before the event loop gets here, which cancels the
        // queued redraw.
        if (!pending)
            return;
        // Cleared before the redraw, so that a request made during it is queued again and not
        // lost.
        pending = false;
        redraw();
    });
}

// Goes down into nested layouts, because taking an inner layout out doesn't remove the widgets it
// arranges. Spacers are neither widget nor layout and are just deleted.
void retireAll(QLayout& column, const QObject* model)
{
    while (QLayoutItem* item = column.takeAt(0)) {
        if (QWidget* widget = item->widget())
            ViewStyle::retire(widget, model);
        else if (QLayout* inner = item->layout())
            retireAll(*inner, model);
        // For a nested layout the item is the layout itself, so it has to be emptied before this.
        delete item;
    }
}

// Passing the owner to the constructor installs the layout on it. The owner must not have a layout
// yet, as Qt doesn't replace an existing one.
template <typename Layout> Layout* edgeToEdge(QWidget* owner, int spacing)
{
    auto* layout = new Layout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QVBoxLayout* column(QWidget* owner, int spacing)
{
    return edgeToEdge<QVBoxLayout>(owner, spacing);
}

QHBoxLayout* across(QWidget* owner, int spacing)
{
    return edgeToEdge<QHBoxLayout>(owner, spacing);
}

QCheckBox* tickBox(QWidget* parent)
{
    auto* box = new QCheckBox(parent);
    ViewStyle::keepTickBoxVisible(*box);
    return box;
}

// The whole name goes to the tool tip and the accessible name as well, since the visible text may
// be cut short. Without a parent the text colour comes from the default palette.
QPushButton* nameButton(AppModel& model, const AppRow& row, const QFont& font, QWidget* parent)
{
    const QString name = ViewStyle::fromUtf8(row.name());
    // A link's shape in the text's colour: the name reads as a name, and still opens the app.
    auto* button = new ElidedButton(parent);
    DetailParts::makeLink(*button, font);
    button->setFullText(name);
    ViewStyle::setTextColor(*button, (parent ? parent->palette() : QPalette()).color(QPalette::WindowText));
    button->setToolTip(ViewStyle::plainToolTip("Show " + name + " in the Apps list"));
    button->setAccessibleName(name);
    const std::string bundleID = row.bundleID();
    // The handler copies the identifier, so the row need not outlive this call. The connection
    // ends when either the button or the model is destroyed.
    QObject::connect(button, &QPushButton::clicked, &model, [&model, bundleID] { model.showInApps(bundleID); });
    return button;
}

QLabel* text(const QString& text, const QFont& font, std::optional<QColor> color, bool wraps, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    ViewStyle::makePlain(*label);
    label->setFont(font);
    if (wraps) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Lets a layout ask for the height the text needs at a given width, so wrapped lines are
        // not cut off.
        policy.setHeightForWidth(true);
        label->setSizePolicy(policy);
        label->setWordWrap(true);
    }
    if (color)
        ViewStyle::setTextColor(*label, *color);
    return label;
}

MenuRow::MenuRow(std::string bundleID, std::function<QMenu*(QWidget* parent)> menu, QWidget* parent)
    : QWidget(parent), m_bundleID(std::move(bundleID)), m_menu(std::move(menu))
{
}

QMenu* MenuRow::makeMenu() const
{
    // The row becomes the menu's parent, which has to be non-const, hence the cast. A row made
    // without a menu function gives null.
    return m_menu ? m_menu(const_cast<MenuRow*>(this)) : nullptr;
}

void MenuRow::contextMenuEvent(QContextMenuEvent* event)
{
    // The window keeps the open menu: a redraw replaces this row, and the menu would close with it.
    if (QMenu* menu = m_menu ? m_menu(window()) : nullptr) {
        // The window is the menu's parent here, so without this each closed menu would stay in
        // memory until the window goes. popup() returns at once, and the menu outlives this call.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
        event->accept();
    }
}

// isHidden() tells whether the row itself was hidden, not whether it is on screen: a row in a
// window not yet shown is still found. The first match wins.
MenuRow* findRow(const QWidget& root, const std::string& bundleID)
{
    for (MenuRow* row : root.findChildren<MenuRow*>())
        if (row->bundleID() == bundleID && !row->isHidden())
            return row;
    return nullptr;
}

QMenu* rowMenu(const QWidget& root, const std::string& bundleID)
{
    MenuRow* row = findRow(root, bundleID);
    return row ? row->makeMenu() : nullptr;
}

} // namespace Sorrelby::PrivacyViewParts
