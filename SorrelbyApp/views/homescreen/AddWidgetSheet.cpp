/*
 * Lets the user pick one widget, or several of one size for a stack, and asks the model to add
 * them to a chosen page. refresh() takes in the model's state, has rebuildRows() make the rows
 * again only when they no longer fit, and ends in showState(), which marks the choices on the
 * controls. A click on a size or a tick changes m_single or m_stacked and needs only showState();
 * a new mode or stack size goes through refresh(). The sheet doesn't close itself: add() and
 * reject() clear a flag in the model, which the functions from sheet() report.
 */
#include "SorrelbyApp/views/homescreen/AddWidgetSheet.h"

#include "SorrelbyApp/views/homescreen/WidgetNames.h"
#include "SorrelbyApp/views/widgets/AppIconView.h"
#include "SorrelbyApp/views/widgets/DetailParts.h"
#include "SorrelbyApp/views/widgets/ElidedLabel.h"
#include "SorrelbyApp/views/widgets/ImageLoader.h"
#include "SorrelbyApp/views/widgets/SheetColumn.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace Sorrelby {

namespace {

using ViewStyle::fromUtf8;
using WidgetSpec = DeviceCore::WidgetSpec;

constexpr int margin = 20;
// The room between the two side margins: the sheet's width less 40.
constexpr int bodyWidth = AddWidgetSheet::sheetWidth - 2 * margin;
constexpr int iconSize = 26;
constexpr int sizesPerLine = 4;
// The order matters: it ranks the size buttons in a row and orders the size picker. sizeRank()
// counts to four by itself, so a new entry needs its loop changed as well.
const char* const standardSizes[] = {"small", "medium", "large", "extraLarge"};

int sizeRank(const std::string& gridSize)
{
    for (int i = 0; i < 4; ++i)
        if (gridSize == standardSizes[i])
            return i;
    // Larger than every index above, so unknown sizes come after the standard ones.
    return 9;
}

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    ViewStyle::makePlain(*label);
    return label;
}

} // namespace

// For display only. Comparisons and the picker's item data keep the raw gridSize.
QString AddWidgetSheet::sizeLabel(const std::string& gridSize)
{
    // The inspector's word, but a title's capitals for the largest size.
    if (gridSize == "extraLarge")
        return "Extra Large";
    return fromUtf8(WidgetNames::sizeName(gridSize));
}

// Gives the sizes in the order of standardSizes, each once, whatever the order of the catalog:
// large, small, small becomes small, large. A size outside that table isn't offered for stacks,
// though it still gets a button in single-widget mode.
std::vector<std::string> AddWidgetSheet::stackSizes(const std::vector<WidgetSpec>& catalog)
{
    std::vector<std::string> sizes;
    for (const char* size : standardSizes)
        if (std::any_of(catalog.begin(), catalog.end(), [&](const WidgetSpec& spec) { return spec.gridSize == size; }))
            sizes.emplace_back(size);
    return sizes;
}

// If several widgets share the size, the first wins. groups() sorts stably, so that is the one
// that came first in the catalog.
std::optional<WidgetSpec> AddWidgetSheet::Group::atSize(const std::string& gridSize) const
{
    for (const WidgetSpec& widget : widgets)
        if (widget.gridSize == gridSize)
            return widget;
    return std::nullopt;
}

// Gathers the catalog into one group for each pair of container and kind, then orders the groups
// by app name. Medium and small of one kind in one app become a single group holding small,
// medium; another kind of the same app becomes a group of its own.
std::vector<AddWidgetSheet::Group> AddWidgetSheet::groups(const std::vector<WidgetSpec>& catalog,
                                                           const std::function<std::string(const std::string&)>& appName)
{
    std::map<std::pair<std::string, std::string>, Group> byKey;
    for (const WidgetSpec& spec : catalog) {
        Group& group = byKey[{spec.container, spec.kind}];
        group.container = spec.container;
        group.kind = spec.kind;
        group.widgets.push_back(spec);
    }
    // Keeps each name beside its group, so appName is called once for each group and not at every
    // comparison of the sort.
    struct Named {
        std::string name;
        Group group;
    };
    std::vector<Named> named;
    for (auto& [key, group] : byKey) {
        std::stable_sort(group.widgets.begin(), group.widgets.end(), [](const WidgetSpec& a, const WidgetSpec& b) {
            return sizeRank(a.gridSize) < sizeRank(b.gridSize);
        });
        // Braces evaluate from left to right, so the name is looked up before the group is moved
        // away.
        named.push_back({appName(group.container), std::move(group)});
    }
    // Plain comparisons of the strings, case and all.
    std::stable_sort(named.begin(), named.end(), [](const Named& a, const Named& b) {
        // Groups of one name are ordered by kind. If the kinds match too, the stable sort leaves
        // them in the map's order, which is by container.
        if (a.name != b.name)
            return a.name < b.name;
        return a.group.kind < b.group.kind;
    });
    std::vector<Group> ordered;
    for (Named& each : named)
        ordered.push_back(std::move(each.group));
    return ordered;
}

// Pairs each label with a zero-based page index. Three pages give Page 1 to Page 3 with 0 to 2,
// and "A new page" with 3, one past the last. Without a layout one page is assumed. The last entry
// is always added, so the list is never empty, which refresh() relies on.
std::vector<std::pair<QString, std::int64_t>> AddWidgetSheet::pageChoices(
    const std::optional<DeviceCore::HomeScreenLayout>& layout)
{
    const std::int64_t pages = layout ? static_cast<std::int64_t>(layout->pages.size()) : 1;
    std::vector<std::pair<QString, std::int64_t>> choices;
    for (std::int64_t i = 0; i < pages; ++i)
        choices.emplace_back(QStringLiteral("Page %1").arg(i + 1), i);
    choices.emplace_back("A new page", pages);
    return choices;
}

QString AddWidgetSheet::emptyText(const std::string& deviceWord)
{
    return "Sorrelby hasn't seen any widgets yet for apps on this " + fromUtf8(deviceWord) +
           ". Add one on the device once (touch and hold the Home Screen, then Edit › Add Widget) and Sorrelby "
           "remembers it after the next scan.";
}

QString AddWidgetSheet::closingText(const std::string& deviceWord)
{
    return "Only widgets Sorrelby has seen on one of your devices are listed: a computer can't see which widgets an "
           "app offers. A new widget starts with the app's own default content; change what it shows on the " +
           fromUtf8(deviceWord) + ". Nothing changes there until you click Apply.";
}

QString AddWidgetSheet::stackCountLine(std::size_t ticked)
{
    // The range is written out here, apart from stackMinimum and stackMaximum; changing those
    // means changing this text too.
    return QString::number(ticked) + " chosen, 2 to 10";
}

// m_sizeRow and m_pageRow serve as parents for later members in this list. Members are initialised
// in the order of their declaration, so the header has to keep the rows ahead of the controls
// inside them.
AddWidgetSheet::AddWidgetSheet(AppModel& model, QWidget* parent)
    : QDialog(parent), m_model(model), m_title(new QLabel("Add to the Home Screen", this)),
      m_widgetMode(new QToolButton(this)), m_stackMode(new QToolButton(this)), m_empty(nullptr),
      m_sizeRow(new QWidget(this)), m_size(new QComboBox(m_sizeRow)), m_count(new QLabel(m_sizeRow)),
      m_list(new QScrollArea(this)), m_pageRow(new QWidget(this)), m_pagePicker(new QComboBox(m_pageRow)),
      m_closing(nullptr), m_cancel(DetailParts::plainButton("Cancel", {}, this)),
      m_add(DetailParts::plainButton("Add Widget", {}, this))
{
    setWindowTitle("Add Widget");
    SheetColumn* body = SheetColumn::fill(*this, sheetWidth, 14);
    QVBoxLayout* column = body->column();
    const QColor secondary = ViewStyle::secondaryText(palette());
    const QFont caption = ViewStyle::captionFont(font());

    ViewStyle::makePlain(*m_title);
    QFont heading = ViewStyle::title3Font(m_title->font());
    heading.setWeight(QFont::DemiBold);
    m_title->setFont(heading);
    column->addWidget(m_title);

    // The two segments: one widget or a stack. Switching keeps both choices.
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    auto* modes = new QButtonGroup(this);
    // Makes a click on the checked segment leave it checked, so one of the two is always on.
    modes->setExclusive(true);
    for (auto [segment, text] : {std::pair{m_widgetMode, "Widget"}, std::pair{m_stackMode, "Widget Stack"}}) {
        segment->setText(text);
        segment->setAccessibleName(text);
        segment->setCheckable(true);
        segment->setToolButtonStyle(Qt::ToolButtonTextOnly);
        modes->addButton(segment);
        segments->addWidget(segment);
    }
    m_widgetMode->setChecked(true);
    segments->addStretch(1);
    column->addLayout(segments);
    // clicked comes from the user only. showState() sets the segments by setChecked(), which
    // doesn't emit it, so the two don't call each other in a circle.
    connect(m_widgetMode, &QToolButton::clicked, this, [this] { setMakeStack(false); });
    connect(m_stackMode, &QToolButton::clicked, this, [this] { setMakeStack(true); });

    m_empty = SheetColumn::wrappingText({}, font(), secondary, this);
    column->addWidget(m_empty);

    auto* sizeLine = new QHBoxLayout(m_sizeRow);
    sizeLine->setContentsMargins(0, 0, 0, 0);
    sizeLine->addWidget(plainLabel("Size", m_sizeRow));
    m_size->setAccessibleName("Size");
    sizeLine->addWidget(m_size);
    sizeLine->addStretch(1);
    ViewStyle::makePlain(*m_count);
    m_count->setFont(ViewStyle::calloutFont(font()));
    ViewStyle::setTextColor(*m_count, secondary);
    sizeLine->addWidget(m_count);
    column->addWidget(m_sizeRow);
    // activated is likewise the user's alone, so refresh() can empty and refill the picker without
    // changing the stack size. The item data holds the raw size, the label only its wording.
    connect(m_size, &QComboBox::activated, this,
            [this](int index) { setStackSize(m_size->itemData(index).toString().toStdString()); });

    m_rowsLayout = SheetColumn::scrollingList(*m_list, "Widgets", 6, 0);
    m_list->setFixedHeight(listMinimumHeight);
    column->addWidget(m_list);

    auto* pageLine = new QHBoxLayout(m_pageRow);
    pageLine->setContentsMargins(0, 0, 0, 0);
    pageLine->addWidget(plainLabel("Put it on", m_pageRow));
    m_pagePicker->setAccessibleName("Page");
    pageLine->addWidget(m_pagePicker);
    pageLine->addStretch(1);
    column->addWidget(m_pageRow);
    connect(m_pagePicker, &QComboBox::activated, this,
            [this](int index) { m_page = m_pagePicker->itemData(index).toLongLong(); });

    m_closing = SheetColumn::wrappingText({}, caption, secondary, this);
    column->addWidget(m_closing);

    m_cancel->setToolTip(ViewStyle::plainToolTip("Adds nothing (Escape)"));
    connect(m_cancel, &QPushButton::clicked, this, &AddWidgetSheet::reject);
    connect(m_add, &QPushButton::clicked, this, &AddWidgetSheet::add);
    column->addLayout(SheetColumn::buttonRow(*m_cancel, *m_add));

    // Set once as the sheet opens: the first size seen and the page the editor shows.
    const std::vector<std::string> sizes = stackSizes(m_model.widgetCatalogForDevice());
    if (!sizes.empty())
        m_stackSize = sizes.front();
    // Falls back to the first page when the model has none to name. The refresh() below checks the
    // value against the pages that exist.
    m_page = m_model.homeScreenVisiblePage().value_or(0);

    // These call refresh() directly, once for each signal; its comparison of the groups keeps that
    // from making the rows again each time.
    for (auto signal : {&AppModel::widgetCatalogChanged, &AppModel::appsChanged, &AppModel::detailsChanged,
                        &AppModel::rowsByIDChanged, &AppModel::homeScreenStateChanged,
                        &AppModel::editedHomeScreenChanged, &AppModel::offlineScanDateChanged,
                        &AppModel::deviceInfoChanged, &AppModel::selectedUDIDChanged, &AppModel::identitiesChanged})
        connect(&model, signal, this, &AddWidgetSheet::refresh);
    // Needs every control made and the starting size and page set, as it reads them all.
    refresh();
    setAccessibleName(m_title->text());
}

// Returns the choice of the current mode only; the other mode's stays stored but is never added.
std::vector<WidgetSpec> AddWidgetSheet::chosen() const
{
    if (m_makeStack)
        return m_stacked;
    if (m_single)
        return {*m_single};
    return {};
}

QStringList AddWidgetSheet::rowTexts(std::size_t group) const
{
    return group < m_rows.size() ? m_rows[group].texts : QStringList();
}

std::vector<QPushButton*> AddWidgetSheet::sizeButtons(std::size_t group) const
{
    std::vector<QPushButton*> buttons;
    if (group < m_rows.size())
        for (const auto& [button, widget] : m_rows[group].sizes)
            buttons.push_back(button);
    return buttons;
}

// Null for an index out of range, in single-widget mode, and for a group without a widget of the
// stack's size. In that last case notSeenLabel() returns a label instead.
QCheckBox* AddWidgetSheet::stackTick(std::size_t group) const
{
    return group < m_rows.size() ? m_rows[group].tick : nullptr;
}

QLabel* AddWidgetSheet::notSeenLabel(std::size_t group) const
{
    return group < m_rows.size() ? m_rows[group].notSeen : nullptr;
}

// The new mode differs from the one the rows were built for, which is what makes refresh() replace
// size buttons with ticks or the other way round.
void AddWidgetSheet::setMakeStack(bool makeStack)
{
    if (m_makeStack == makeStack)
        return;
    m_makeStack = makeStack;
    refresh();
}

void AddWidgetSheet::setStackSize(const std::string& gridSize)
{
    // Picking the current size again returns here, so the ticks made so far aren't lost.
    if (m_stackSize == gridSize)
        return;
    m_stackSize = gridSize;
    // Widgets of one stack share its size.
    m_stacked.clear();
    refresh();
}

void AddWidgetSheet::tickForStack(const WidgetSpec& widget, bool ticked)
{
    if (ticked) {
        // A tick beyond the maximum isn't stored. The click has already checked the box, and
        // showState() below unchecks it again because the widget isn't in m_stacked.
        if (m_stacked.size() < stackMaximum)
            m_stacked.push_back(widget);
    } else {
        std::erase(m_stacked, widget);
    }
    showState();
}

void AddWidgetSheet::refresh()
{
    const std::string deviceWord = m_model.deviceWord();
    m_catalog = m_model.widgetCatalogForDevice();
    m_sizes = stackSizes(m_catalog);
    const auto layout = m_model.homeScreen();
    const auto& rows = m_model.rowsByID();
    std::vector<Group> now =
        groups(m_catalog, [&](const std::string& container) { return WidgetNames::displayName(container, rows, layout); });
    // The rows are kept unless the groups, the mode or the stack size differ from what they were
    // built for. m_built covers the first pass, when an empty catalog gives groups equal to the
    // initial empty list.
    if (!m_built || now != m_groups || m_rowsForStack != m_makeStack || m_rowsSize != m_stackSize) {
        m_groups = std::move(now);
        rebuildRows();
    }

    m_size->clear();
    for (const std::string& size : m_sizes)
        m_size->addItem(sizeLabel(size), fromUtf8(size));
    // A size that isn't in the list gives -1, which leaves the picker with nothing selected.
    m_size->setCurrentIndex(m_size->findData(fromUtf8(m_stackSize)));

    m_pagePicker->clear();
    for (const auto& [label, value] : pageChoices(layout))
        m_pagePicker->addItem(label, QVariant::fromValue<qlonglong>(value));
    // A page that isn't there (any more) gives way to the first, so that what the picker shows is what Add uses.
    int shownPage = m_pagePicker->findData(QVariant::fromValue<qlonglong>(m_page));
    // Example: m_page is 5 and three pages are left. The picker holds 0 to 3, the search gives -1,
    // and both picker and m_page go to the first entry, 0.
    if (shownPage < 0) {
        shownPage = 0;
        m_page = m_pagePicker->itemData(0).toLongLong();
    }
    m_pagePicker->setCurrentIndex(shownPage);

    const bool empty = m_catalog.empty();
    m_empty->setText(emptyText(deviceWord));
    m_empty->setVisible(empty);
    // The size picker and the count matter to stacks only; in the other mode each row has its own
    // size buttons.
    m_sizeRow->setVisible(!empty && m_makeStack);
    m_list->setVisible(!empty);
    m_pageRow->setVisible(!empty);
    m_closing->setText(closingText(deviceWord));
    // Comes last because freshly built rows carry no highlight or tick until it has run.
    showState();
}

void AddWidgetSheet::rebuildRows()
{
    // Records what the rows are built for; refresh() compares against these three.
    m_built = true;
    m_rowsForStack = m_makeStack;
    m_rowsSize = m_stackSize;
    // takeAt() hands over the layout item, so it is deleted here. That doesn't delete the widget
    // in it, which is retired separately.
    for (QLayoutItem* item; (item = m_rowsLayout->takeAt(0));) {
        ViewStyle::retire(item->widget(), &m_model);
        delete item;
    }
    // Drops the pointers to the retired widgets, so that the accessors and showState() don't reach
    // them.
    m_rows.clear();
    QWidget* content = m_list->widget();
    IconStore* icons = m_model.iconStore().get();
    const auto layout = m_model.homeScreen();
    const auto& appRows = m_model.rowsByID();
    const QFont caption = ViewStyle::captionFont(font());
    // The width of the "Extra Large" label and one average character more. Longer labels are cut
    // to this.
    const int widestSize = fontMetrics().horizontalAdvance(sizeLabel("extraLarge")) + fontMetrics().averageCharWidth();
    for (const Group& group : m_groups) {
        Row row;
        row.row = new QWidget(content);
        auto* line = new QHBoxLayout(row.row);
        line->setContentsMargins(0, 2, 0, 2);
        line->setSpacing(10);
        auto* icon = new AppIconView(icons, ImageLoader::shared(), row.row);
        icon->setIcon({group.container, std::nullopt}, iconSize);
        line->addWidget(icon, 0, Qt::AlignVCenter);

        auto* names = new QVBoxLayout;
        names->setSpacing(1);
        auto* app = new ElidedLabel(row.row);
        app->setFullText(fromUtf8(WidgetNames::displayName(group.container, appRows, layout)));
        names->addWidget(app);
        // The full text is kept, not what the label may cut short, because it also goes into the
        // spoken names below.
        row.texts << app->fullText();
        if (const auto kind = WidgetNames::widgetKindName(group.kind)) {
            auto* kindName = new ElidedLabel(row.row);
            kindName->setFont(caption);
            ViewStyle::setTextColor(*kindName, ViewStyle::secondaryText(palette()));
            kindName->setFullText(fromUtf8(*kind));
            names->addWidget(kindName);
            row.texts << kindName->fullText();
        }
        line->addLayout(names, 1);
        // The name and the kind stay together beside buttons that take more than one line.
        line->setAlignment(names, Qt::AlignVCenter);

        // The buttons of different rows can all read "Small", so a screen reader is given the app
        // and kind as well.
        const QString spoken = row.texts.join(", ");
        if (!m_makeStack) {
            // Sizes come from the devices: a long or odd one is cut short, and more than four go on to another
            // line, so that no row pushes the others' buttons out of the list.
            auto* buttons = new QGridLayout;
            buttons->setHorizontalSpacing(4);
            buttons->setVerticalSpacing(4);
            int placed = 0;
            for (const WidgetSpec& widget : group.widgets) {
                const QString label = sizeLabel(widget.gridSize);
                auto* button = new QPushButton(row.row);
                // Cut first, then doubled: cutting afterwards could split a "&&" and would measure
                // characters that aren't drawn. The comparison below also needs the text before
                // doubling, or a label with "&" would count as cut.
                const QString shown = button->fontMetrics().elidedText(label, Qt::ElideRight, widestSize);
                button->setText(QString(shown).replace('&', "&&"));
                if (shown != label)
                    button->setToolTip(ViewStyle::plainToolTip(label));
                button->setAutoDefault(false);
                button->setAccessibleName(spoken + ", " + label);
                // Captures a copy of the widget, so the click doesn't depend on m_groups, which a
                // later refresh() replaces.
                connect(button, &QPushButton::clicked, this, [this, widget] {
                    m_single = widget;
                    showState();
                });
                buttons->addWidget(button, placed / sizesPerLine, placed % sizesPerLine);
                ++placed;
                row.sizes.emplace_back(button, widget);
            }
            line->addLayout(buttons);
        } else if ((row.stackWidget = group.atSize(m_stackSize))) {
            row.tick = new QCheckBox(row.row);
            row.tick->setAccessibleName(spoken);
            // A copy again, since the row it comes from is moved into m_rows at the end of this
            // pass.
            const WidgetSpec widget = *row.stackWidget;
            // clicked, not toggled, so that setChecked() in showState() doesn't come back here as
            // a user's tick.
            connect(row.tick, &QCheckBox::clicked, this, [this, widget](bool ticked) { tickForStack(widget, ticked); });
            line->addWidget(row.tick, 0, Qt::AlignVCenter);
        } else {
            row.notSeen = plainLabel(notSeenText, row.row);
            row.notSeen->setFont(caption);
            ViewStyle::setTextColor(*row.notSeen, ViewStyle::tertiaryText(palette()));
            line->addWidget(row.notSeen, 0, Qt::AlignVCenter);
        }
        m_rowsLayout->addWidget(row.row);
        m_rows.push_back(std::move(row));
    }
    // Takes up the spare height so that the rows stay together at the top. It is a layout item as
    // well, and the next rebuild takes it out with the rows.
    m_rowsLayout->addStretch(1);
    SheetColumn::fitList(*m_list, bodyWidth, listMinimumHeight, listMaximumHeight);
}

// Copies the stored choices onto the existing controls and creates none. Handlers change the
// members first and then call this, so a control never holds a choice of its own.
void AddWidgetSheet::showState()
{
    // The chosen segment and size stand out in the accent colour, in the dark as in the light.
    const auto tint = [this](QWidget& widget, bool picked) {
        // Starts from the sheet's own palette each time, so a control no longer picked loses its
        // accent.
        QPalette colours = palette();
        if (picked) {
            colours.setColor(QPalette::Button, palette().color(QPalette::Highlight));
            colours.setColor(QPalette::ButtonText, palette().color(QPalette::HighlightedText));
        }
        widget.setPalette(colours);
        widget.setProperty("picked", picked);
    };
    m_widgetMode->setChecked(!m_makeStack);
    m_stackMode->setChecked(m_makeStack);
    tint(*m_widgetMode, !m_makeStack);
    tint(*m_stackMode, m_makeStack);
    m_count->setText(stackCountLine(m_stacked.size()));
    for (const Row& row : m_rows) {
        // Compared by value, so the highlight returns after the rows are made again. With nothing
        // chosen m_single is empty and equals no widget.
        for (const auto& [button, widget] : row.sizes)
            tint(*button, m_single == widget);
        if (row.tick && row.stackWidget)
            row.tick->setChecked(std::find(m_stacked.begin(), m_stacked.end(), *row.stackWidget) != m_stacked.end());
    }
    m_add->setText(m_makeStack ? "Add Stack" : "Add Widget");
    const std::size_t n = m_stacked.size();
    // A stack needs a count within both limits, a single widget only a choice.
    m_add->setEnabled(m_makeStack ? n >= stackMinimum && n <= stackMaximum : m_single.has_value());
}

void AddWidgetSheet::add()
{
    const std::vector<WidgetSpec> widgets = chosen();
    // Checked here too, not left to the disabled button. The upper limit needs no check, as
    // tickForStack() never stores more than the maximum.
    if (widgets.empty() || (m_makeStack && widgets.size() < stackMinimum))
        return;
    // A refusal is on the status line; the sheet stays as it is so that another page or widget can be tried.
    AppModel& model = m_model;
    // The flag is cleared last: the change can lead to this sheet being taken down, and nothing of
    // it is used afterwards.
    if (model.addWidget(widgets, m_page))
        model.setShowAddWidget(false);
}

// Replaces QDialog's own reject() without calling it, so Escape and Cancel only clear the flag and
// the closing is left to whoever watches it. With the flag already clear nothing happens.
void AddWidgetSheet::reject()
{
    if (m_model.showAddWidget())
        m_model.setShowAddWidget(false);
}

// Ties the sheet to the model's flag: an identity exists while the flag is set, and none
// otherwise. The functions hold the model by reference, so it has to outlive the returned value.
SheetPresenter::Sheet AddWidgetSheet::sheet(AppModel& model)
{
    SheetPresenter::Sheet sheet;
    sheet.identity = [&model]() -> std::optional<std::string> {
        if (model.showAddWidget())
            return "addWidget";
        return std::nullopt;
    };
    sheet.make = [&model](QWidget* parent) -> QDialog* {
        // The flag is asked again here, as it may have been cleared since the identity was read;
        // no sheet is made then.
        if (!model.showAddWidget())
            return nullptr;
        return new AddWidgetSheet(model, parent);
    };
    // Clears the flag once the sheet has closed, so that it can't stay set with nothing on screen.
    sheet.closed = [&model] { model.setShowAddWidget(false); };
    sheet.watch = [&model](QObject* context, std::function<void()> changed) {
        // Bound to context, so the connection ends when that object is destroyed.
        QObject::connect(&model, &AppModel::showAddWidgetChanged, context, changed);
    };
    return sheet;
}

} // namespace Sorrelby
