/*
 * Builds the inspector column for one widget or stack as a single content widget that is replaced
 * whole when anything it shows changes. build() turns m_widget and one read of the model's layout
 * into the heading, the rows, a stack's options and the notes, and makeRow() adds each row
 * together with its entry in m_rows. The controls don't touch m_widget: they call the model with a
 * copied ID, and the new state is shown once setWidget() is called with it. setWidget() compares
 * the widget and the names from namesFor() with what was last built, so m_names has to match the
 * texts on screen.
 */
#include "SorrelbyApp/views/homescreen/WidgetDetail.h"

#include "SorrelbyApp/views/homescreen/WidgetNames.h"
#include "SorrelbyApp/views/widgets/AppIconView.h"
#include "SorrelbyApp/views/widgets/DetailParts.h"
#include "SorrelbyApp/views/widgets/DetailSection.h"
#include "SorrelbyApp/views/widgets/ImageLoader.h"
#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace Sorrelby {

namespace {

using ViewStyle::fromUtf8;

// Without a colour the label keeps the one its palette gives it; the title and the row names use
// it that way.
QLabel* plainLabel(const QString& text, const QFont& font, std::optional<QColor> color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    ViewStyle::makePlain(*label);
    label->setFont(font);
    if (color)
        ViewStyle::setTextColor(*label, *color);
    // A long name is clipped rather than widening the inspector past its column.
    label->setMinimumWidth(1);
    return label;
}

// Takes the font by value, so the caller's font keeps its own weight.
QFont semibold(QFont font)
{
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

// Reads the layout from the model for this one name. Code that names several widgets should read
// the layout once and call the other overload, as namesFor() and build() do.
std::string WidgetDetail::appName(const AppModel& model, const std::optional<std::string>& container)
{
    return appName(model, model.homeScreen(), container);
}

// The container is tested first, so the name lookup gets a real identifier and the layout may
// still be none.
std::string WidgetDetail::appName(const AppModel& model, const std::optional<DeviceCore::HomeScreenLayout>& layout,
                                  const std::optional<std::string>& container)
{
    if (!container)
        return "Widget";
    return WidgetNames::displayName(*container, model.rowsByID(), layout);
}

WidgetDetail::WidgetDetail(DeviceCore::HomeScreenWidget widget, AppModel& model, QWidget* parent)
    : WidgetDetail(std::move(widget), model, ImageLoader::shared(), parent)
{
}

// m_scroll has to exist before the body runs, because the column is created inside it; m_column
// stays null until scrollingColumn() returns it. build() comes last since it inserts into that
// column.
WidgetDetail::WidgetDetail(DeviceCore::HomeScreenWidget widget, AppModel& model, ImageLoader& loader, QWidget* parent)
    : QWidget(parent), m_widget(std::move(widget)), m_model(model), m_loader(loader), m_scroll(new QScrollArea(this)),
      m_column(nullptr)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);
    m_column = DetailParts::scrollingColumn(*m_scroll, 0);
    // The stretch takes the spare height under the content. build() inserts at index 0, so the
    // stretch stays last and the content stays at the top through every rebuild.
    m_column->addStretch(1);
    build();
}

// The widget alone is not enough to compare: an app's name or the device word can change while the
// widget stays equal, and then the texts on screen would be out of date.
void WidgetDetail::setWidget(DeviceCore::HomeScreenWidget widget)
{
    // Made again only when something it shows changed: a rebuild would close an open row menu.
    if (widget == m_widget && namesFor(widget) == m_names)
        return;
    // Read before build() swaps the content, which can change the scroll bar's range and with it
    // the value.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    m_widget = std::move(widget);
    build();
    // Lays out the new content now instead of at the next event. setValue() clamps to the range
    // the bar has at that moment, so the position is put back only after this.
    m_scroll->widget()->layout()->activate();
    m_scroll->verticalScrollBar()->setValue(scrolled);
}

// The device word comes first, then one name per element in stack order, so a changed name, order
// or count makes the lists differ. The layout is read once for all elements.
QStringList WidgetDetail::namesFor(const DeviceCore::HomeScreenWidget& widget) const
{
    const auto layout = m_model.homeScreen();
    QStringList names{fromUtf8(m_model.deviceWord())};
    for (const auto& element : widget.elements)
        names << fromUtf8(appName(m_model, layout, element.container));
    return names;
}

QString WidgetDetail::title() const { return m_title->text(); }
QString WidgetDetail::subtitle() const { return m_subtitle->text(); }
QString WidgetDetail::groupTitle() const { return m_groupTitle; }

// Finds the first entry whose text is exactly `text`, enabled or not. The row is checked before
// its button, and a single widget's row has no button, so both cases give null.
QAction* WidgetDetail::rowAction(std::size_t row, const QString& text) const
{
    if (row >= m_rows.size() || !m_rows[row].menuButton)
        return nullptr;
    for (QAction* action : m_rows[row].menuButton->menu()->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// The texts come in the order build() stored the labels: for a stack the options' help first, then
// the note on moving and the note on what the device alone can change.
QStringList WidgetDetail::notes() const
{
    QStringList texts;
    for (const QLabel* note : m_notes)
        texts << note->text();
    return texts;
}

// Replaces the whole content. The old one is taken out of the column before it is retired, and
// m_content is null on the first run, when there is nothing to remove.
void WidgetDetail::build()
{
    if (m_content) {
        m_column->removeWidget(m_content);
        ViewStyle::retire(m_content, this);
    }
    // These point into the old content. The option pointers are set again for a stack only, so
    // without the reset a stack that became a single widget would leave them dangling. The title,
    // subtitle and remove button need no reset, as every build assigns them.
    m_rows.clear();
    m_notes.clear();
    m_options = nullptr;
    m_smartRotate = nullptr;
    m_suggestions = nullptr;

    auto* content = new QWidget(m_scroll->widget());
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    const QString device = fromUtf8(m_model.deviceWord());
    const bool stack = m_widget.isStack;
    // The model decodes the layout on every read; a stack's rows share one.
    m_layout = m_model.homeScreen();
    const QPalette colors = palette();

    // The heading.
    auto* heading = new QVBoxLayout;
    heading->setSpacing(3);
    // front() is undefined on an empty vector, so a widget without elements counts as one without
    // a container.
    const std::optional<std::string> firstContainer =
        m_widget.elements.empty() ? std::nullopt : m_widget.elements.front().container;
    const QString title = stack ? QString("Widget Stack") : fromUtf8(appName(m_model, m_layout, firstContainer)) + " Widget";
    m_title = plainLabel(title, semibold(ViewStyle::titleFont(font())), std::nullopt, content);
    m_title->setWordWrap(true);
    m_title->setObjectName("title");
    heading->addWidget(m_title);
    // A medium stack of three on page 0 reads "Medium · 3 widgets · page 1"; a single widget
    // leaves out the count. The page is widened before one is added.
    QString line = fromUtf8(WidgetNames::sizeName(m_widget.gridSize));
    if (stack)
        line += " · " + QString::number(m_widget.elements.size()) + " widgets";
    line += " · page " + QString::number(static_cast<long long>(m_widget.page) + 1);
    m_subtitle = plainLabel(line, font(), ViewStyle::secondaryText(colors), content);
    m_subtitle->setObjectName("subtitle");
    heading->addWidget(m_subtitle);
    column->addLayout(heading);

    // The widgets, top to bottom.
    m_groupTitle = stack ? "In this stack, top to bottom" : "Widget";
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(4, 4, 4, 4);
    rows->setSpacing(10);
    for (std::size_t i = 0; i < m_widget.elements.size(); ++i)
        rows->addWidget(makeRow(i, list));
    column->addWidget(new DetailSection(m_groupTitle, std::nullopt, std::nullopt, list, content));

    // The stack's two options; a value not given reads as on.
    if (stack) {
        auto* options = new QWidget;
        auto* box = new QVBoxLayout(options);
        box->setContentsMargins(4, 4, 4, 4);
        box->setSpacing(8);
        // The handlers hold their own copy of the ID, so they don't depend on m_widget, which
        // setWidget() replaces.
        const std::string id = m_widget.id;
        AppModel* model = &m_model;
        m_smartRotate = new QCheckBox("Smart Rotate", options);
        // Set before the signal is connected; the other way round, filling in the current value
        // could emit toggled and send an edit nobody made. Each switch passes a value for its own
        // option and nullopt for the other.
        m_smartRotate->setChecked(m_widget.smartRotate.value_or(true));
        connect(m_smartRotate, &QCheckBox::toggled, this,
                [model, id](bool on) { model->setStackOptions(id, on, std::nullopt); });
        box->addWidget(m_smartRotate);
        m_suggestions = new QCheckBox("Widget Suggestions", options);
        m_suggestions->setChecked(m_widget.suggestions.value_or(true));
        connect(m_suggestions, &QCheckBox::toggled, this,
                [model, id](bool on) { model->setStackOptions(id, std::nullopt, on); });
        box->addWidget(m_suggestions);
        QLabel* help = DetailParts::wrappingText(
            "Smart Rotate lets the " + device +
                " bring a widget to the top when it thinks it's useful. Widget Suggestions lets it add widgets you "
                "haven't picked.",
            ViewStyle::captionFont(font()), ViewStyle::secondaryText(colors), options);
        // Stored before the two bottom notes, which keeps notes() in reading order.
        m_notes.push_back(help);
        box->addWidget(help);
        m_options = new DetailSection("Stack options", std::nullopt, std::nullopt, options, content);
        column->addWidget(m_options);
    }

    m_remove = DetailParts::destructiveButton(stack ? "Remove Stack" : "Remove Widget", content);
    m_remove->setObjectName("remove");
    {
        const std::string id = m_widget.id;
        AppModel* model = &m_model;
        // The model leaves the widget's selection when the removal succeeds.
        connect(m_remove, &QPushButton::clicked, this, [model, id] { model->removeWidget(id); });
    }
    column->addWidget(m_remove, 0, Qt::AlignLeft);

    QLabel* moving = DetailParts::wrappingText(
        "Drag a widget to move it, or onto another widget of the same size to stack them. Nothing changes on the " +
            device + " until you click Apply.",
        ViewStyle::captionFont(font()), ViewStyle::secondaryText(colors), content);
    QLabel* device_only = DetailParts::wrappingText(
        "What a widget shows (a city, an album) and adding new widgets are done on the " + device +
            ": touch and hold the Home Screen, then Edit. A computer can't see those settings or which widgets an "
            "app offers.",
        ViewStyle::captionFont(font()), ViewStyle::tertiaryText(colors), content);
    for (QLabel* note : {moving, device_only}) {
        m_notes.push_back(note);
        column->addWidget(note);
    }

    m_content = content;
    // Index 0 puts the content above the stretch added in the constructor.
    m_column->insertWidget(0, content);
    // Recorded with the same function setWidget() compares with. If a new text here depends on
    // something else in the model, namesFor() must include it too, or its changes won't cause a
    // rebuild.
    m_names = namesFor(m_widget);
}

// Makes one row and appends its parts to m_rows. build() calls it for index 0 upward after
// clearing m_rows, so a row's position there equals its element's index, which rowAction() relies
// on. The index must be in range, and m_layout must already be read.
QWidget* WidgetDetail::makeRow(std::size_t index, QWidget* parent)
{
    const DeviceCore::HomeScreenWidget::Element& element = m_widget.elements[index];
    const QPalette colors = palette();
    auto* rowWidget = new QWidget(parent);
    auto* row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    Row made;

    auto* icon = new AppIconView(m_model.iconStore().get(), m_loader, rowWidget);
    icon->setIcon({element.container.value_or(""), std::nullopt}, 28);
    row->addWidget(icon, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    made.name = plainLabel(fromUtf8(appName(m_model, m_layout, element.container)), ViewStyle::calloutFont(font()), std::nullopt,
                           rowWidget);
    texts->addWidget(made.name);
    // A kind without a readable name leaves made.kind null, and the row shows the app's name
    // alone.
    if (const auto kind = WidgetNames::widgetKindName(element.kind)) {
        made.kind = plainLabel(fromUtf8(*kind), ViewStyle::captionFont(font()), ViewStyle::secondaryText(colors), rowWidget);
        texts->addWidget(made.kind);
    }
    row->addLayout(texts, 1);

    if (m_widget.isStack) {
        // Signed, like the indices movedOrder() works with, where a step up from 0 has to give -1.
        // The menu's handlers keep this index; it stays right because a changed widget rebuilds
        // the rows and their menus.
        const auto at = static_cast<std::int64_t>(index);
        const bool top = at == m_widget.topIndex();
        if (top) {
            made.onTop = plainLabel("On top", ViewStyle::captionFont(font()), ViewStyle::secondaryText(colors), rowWidget);
            row->addWidget(made.onTop, 0, Qt::AlignVCenter);
        }
        made.menuButton = new QToolButton(rowWidget);
        made.menuButton->setIcon(Symbols::icon("ellipsis.circle"));
        made.menuButton->setAutoRaise(true);
        made.menuButton->setPopupMode(QToolButton::InstantPopup);
        // Hides the small arrow Qt draws on a tool button that has a menu.
        made.menuButton->setStyleSheet("QToolButton::menu-indicator { image: none; }");
        made.menuButton->setAccessibleName("Actions for " + made.name->text());
        made.menuButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The button is the menu's parent because QToolButton::setMenu() does not take ownership;
        // the menu goes when the button does.
        auto* menu = new QMenu(made.menuButton);
        const std::string id = m_widget.id;
        const std::size_t count = m_widget.elements.size();
        AppModel* model = &m_model;
        QAction* showOnTop = menu->addAction("Show on Top", this, [model, id, at] { model->setTopWidget(id, at); });
        showOnTop->setEnabled(!top);
        for (const auto& [text, step] : {std::pair{"Move Up", -1}, std::pair{"Move Down", +1}}) {
            // In a stack of three, row 0 gets no order for "Move Up", so that entry is disabled,
            // and {1, 0, 2} for "Move Down". The order is worked out now and copied into the
            // handler.
            const auto order = WidgetNames::movedOrder(count, at, step);
            QAction* move = menu->addAction(text, this, [model, id, order] {
                // A disabled entry triggered anyway does nothing.
                if (order)
                    model->reorderWidgetStack(id, *order);
            });
            move->setEnabled(order.has_value());
        }
        menu->addSeparator();
        menu->addAction("Take Out of Stack", this, [model, id, at] { model->unstackWidgetElement(id, at); });
        QAction* remove = menu->addAction("Remove from Stack", this, [model, id, at] { model->removeWidgetElement(id, at); });
        remove->setIcon(Symbols::icon("trash", ViewStyle::color(ViewStyle::Tint::red)));
        made.menuButton->setMenu(menu);
        row->addWidget(made.menuButton, 0, Qt::AlignVCenter);
    }
    // The vector stores a copy, so the row is added only after all its pointers are filled in.
    m_rows.push_back(made);
    return rowWidget;
}

} // namespace Sorrelby
