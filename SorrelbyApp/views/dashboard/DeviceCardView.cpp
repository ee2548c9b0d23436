/*
 * Draws a dashboard card from a description: a builder callback turns the model and the current
 * time into CardContent, and rebuild makes a fresh DashboardCard from it with makeLine. Requests
 * for a change go through scheduleRebuild, which folds them into one queued rebuild. As the whole
 * card is replaced, its rows keep no state that has to last. A drag that starts in a row runs
 * through the view, which holds rebuilds back until the drag is over.
 */
#include "SorrelbyApp/views/dashboard/DeviceCardView.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/apps/AppRow.h"
#include "SorrelbyApp/model/core/ModelClock.h"
#include "SorrelbyApp/views/widgets/DashboardCard.h"
#include "SorrelbyApp/views/widgets/ElidedLabel.h"
#include "SorrelbyApp/views/widgets/ImageLoader.h"
#include "SorrelbyApp/views/widgets/ProportionalBar.h"
#include "SorrelbyApp/views/widgets/Spinner.h"
#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include <QApplication>
#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace Sorrelby {

namespace {

// The colour is looked up once, when a widget is made, from the parent's palette. A value outside
// the cases falls back to the primary text colour.
QColor colourOf(CardLine::Colour colour, const QPalette& palette)
{
    using C = CardLine::Colour;
    switch (colour) {
    case C::primary:
        return palette.color(QPalette::WindowText);
    case C::secondary:
        return ViewStyle::secondaryText(palette);
    case C::tertiary:
        return ViewStyle::tertiaryText(palette);
    case C::accent:
        return palette.color(QPalette::Highlight);
    case C::green:
        return ViewStyle::color(ViewStyle::Tint::green);
    case C::orange:
        return ViewStyle::color(ViewStyle::Tint::orange);
    }
    return palette.color(QPalette::WindowText);
}

// Every style starts from the parent's font, so the sizes follow it; body is that font unchanged.
QFont fontOf(CardLine::Style style, const QFont& base)
{
    using S = CardLine::Style;
    switch (style) {
    case S::body:
        return base;
    case S::callout:
        return ViewStyle::calloutFont(base);
    case S::calloutMedium: {
        QFont font = ViewStyle::calloutFont(base);
        font.setWeight(QFont::Medium);
        return font;
    }
    case S::caption:
        return ViewStyle::captionFont(base);
    case S::caption2:
        return ViewStyle::caption2Font(base);
    case S::headline:
        return ViewStyle::headlineFont(base);
    case S::title3Semibold: {
        QFont font = ViewStyle::title3Font(base);
        font.setWeight(QFont::DemiBold);
        return font;
    }
    }
    return base;
}

// A wrapped sentence that asks for no width of its own: a word longer than the card, as a device may send,
// is cut rather than widening the card.
class WrappedLabel final : public QLabel {
public:
    using QLabel::QLabel;

    // Only the width is given up: the height still comes from QLabel, so the label can't be
    // squeezed flat.
    QSize minimumSizeHint() const override { return {1, QLabel::minimumSizeHint().height()}; }
};

// The parent must not be null, as the font, palette and colour are read from it.
QLabel* textLabel(const QString& text, CardLine::Style style, CardLine::Colour colour, bool wraps, QWidget* parent)
{
    auto* label = wraps ? new WrappedLabel(text, parent) : new QLabel(text, parent);
    ViewStyle::makePlain(*label);
    label->setFont(fontOf(style, parent->font()));
    ViewStyle::setTextColor(*label, colourOf(colour, parent->palette()));
    if (wraps) {
        label->setWordWrap(true);
        // As tall as its lines at the width it gets: a policy that may shrink, so that the first guess of
        // the label's size hint is no minimum, and that keeps the height for width.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        label->setSizePolicy(policy);
    }
    return label;
}

// The text with its line breaks as spaces: a name from the device that holds them would stack its parts in
// a label one line high.
QString flattened(QString text)
{
    // Works on its own copy and swaps character for character, so the length stays the same and
    // "\r\n" turns into two spaces.
    for (QChar& c : text)
        if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    return text;
}

// One line that ends in "…" when the card is narrower than it, so that a long name from the device never
// widens the card.
QLabel* oneLineLabel(const QString& text, CardLine::Style style, CardLine::Colour colour, QWidget* parent)
{
    auto* label = new ElidedLabel(parent);
    // Asks for its whole text's width, yet takes less.
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    label->setFont(fontOf(style, parent->font()));
    ViewStyle::setTextColor(*label, colourOf(colour, parent->palette()));
    label->setFullText(flattened(text));
    return label;
}

QLabel* symbolLabel(const std::string& symbol, CardLine::Colour colour, int side, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Rendered for the parent's pixel ratio, so the symbol stays sharp on a dense screen.
    label->setPixmap(Symbols::icon(symbol, colourOf(colour, parent->palette()))
                         .pixmap(QSize(side, side), parent->devicePixelRatioF()));
    // Small symbols still take 16, which lines up the text beside them: a side of 10 gives a label
    // 16 wide, a side of 22 one of 22.
    label->setFixedWidth(std::max(side, 16));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// A card row that a click runs and a drag carries away as plain text, as the app table does.
class RowWidget final : public QWidget {
public:
    // The action and drag text are copied, because the CardLine belongs to content that the next
    // rebuild replaces. The model and card are held by reference and must outlive the row; the
    // card is its ancestor.
    RowWidget(AppModel& model, DeviceCardView& card, const CardLine& line, QWidget* parent)
        : QWidget(parent), m_model(model), m_card(card), m_action(line.action), m_dragText(line.dragText)
    {
        if (m_action)
            setCursor(Qt::PointingHandCursor);
        if (!line.toolTip.isEmpty())
            setToolTip(ViewStyle::plainToolTip(line.toolTip));
        setAccessibleName(line.text);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // Only a left press sets the point, and both a click and a drag need it.
        if (event->button() == Qt::LeftButton)
            m_pressedAt = event->position().toPoint();
        // An accepted press makes Qt send the moves and the release to this row and not to a
        // parent.
        event->accept();
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        // Returning here leaves the press standing, so a row without drag text still takes the
        // click when the mouse moved a little.
        if (!m_pressedAt || m_dragText.isEmpty() || !(event->buttons() & Qt::LeftButton))
            return;
        // Horizontal and vertical travel are added up: with a start distance of 10, a move of 6
        // and 3 is still a click, and one of 6 and 4 starts the drag.
        if ((event->position().toPoint() - *m_pressedAt).manhattanLength() < QApplication::startDragDistance())
            return;
        // Forgotten before the drag begins, so that a later release is no click and further moves
        // start no second drag.
        m_pressedAt.reset();
        auto* data = new QMimeData;
        data->setText(m_dragText);
        auto* drag = new QDrag(this);
        // The drag takes ownership of the data, and the drag itself is a child of the row.
        drag->setMimeData(data);
        // Run by the card and not here, so that the card can put off a rebuild that would delete
        // this row meanwhile.
        m_card.runDrag(*drag);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Worked out before the reset below, which would make it false. A release outside the row
        // cancels the click. So does letting go of another button while the left one is held, as
        // the press is then forgotten.
        const bool clicked = m_pressedAt && rect().contains(event->position().toPoint());
        m_pressedAt.reset();
        if (clicked && m_action && event->button() == Qt::LeftButton)
            m_action(m_model);
        event->accept();
    }

private:
    AppModel& m_model;
    DeviceCardView& m_card;
    std::function<void(AppModel&)> m_action;
    QString m_dragText;
    std::optional<QPoint> m_pressedAt;
};

// Lays out, from the left, an icon or symbol, the text, a bar and a value. A bar takes the spare
// width; without one the text does, unless it has a fixed width or stands over a detail line
// beside a value.
QWidget* makeRow(AppModel& model, DeviceCardView& card, const CardLine& line, QWidget* parent)
{
    auto* row = new RowWidget(model, card, line, parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // An icon wins over a symbol when a line has both. Beside two lines of text it sits at the
    // top, otherwise in the middle.
    if (line.icon) {
        auto* icon = new AppIconView(model.iconStore().get(), ImageLoader::shared(), row);
        icon->setIcon(*line.icon, line.iconSize);
        layout->addWidget(icon, 0, line.detail ? Qt::AlignTop : Qt::AlignVCenter);
    } else if (!line.symbol.empty()) {
        const int side = static_cast<int>(line.iconSize);
        layout->addWidget(symbolLabel(line.symbol, line.symbolColour, side, row), 0, Qt::AlignVCenter);
    }
    if (line.detail) {
        auto* column = new QVBoxLayout;
        column->setSpacing(1);
        column->addWidget(oneLineLabel(line.text, line.style, line.colour, row));
        column->addWidget(oneLineLabel(*line.detail, CardLine::Style::caption, CardLine::Colour::secondary, row));
        layout->addLayout(column, line.bar || line.value ? 0 : 1);
    } else if (line.textWidth > 0) {
        // One line in its column: a longer name ends in "…" and shows whole as the tooltip.
        const QString whole = flattened(line.text);
        QLabel* text = textLabel(whole, line.style, line.colour, false, row);
        const int width = static_cast<int>(line.textWidth);
        // Measured with the label's own metrics, so the font must be set before this, as textLabel
        // does.
        const QString shown = text->fontMetrics().elidedText(whole, Qt::ElideRight, width);
        // The full name becomes the label's tooltip only when the row has none: over the label,
        // its own tooltip would hide the row's.
        if (shown != whole) {
            text->setText(shown);
            if (line.toolTip.isEmpty())
                text->setToolTip(ViewStyle::plainToolTip(line.text));
        }
        // Fixed even for short names, so that the bars of rows with the same textWidth start at
        // the same place.
        text->setFixedWidth(width);
        layout->addWidget(text, 0, Qt::AlignVCenter);
    } else {
        layout->addWidget(oneLineLabel(line.text, line.style, line.colour, row), line.bar ? 0 : 1, Qt::AlignVCenter);
    }
    if (line.bar) {
        auto* bar = new ProportionalBar(line.bar->value, line.bar->scale, line.bar->colour, row);
        bar->setFixedHeight(9);
        layout->addWidget(bar, 1, Qt::AlignVCenter);
    }
    if (line.value) {
        QLabel* value = textLabel(*line.value, CardLine::Style::caption, CardLine::Colour::secondary, false, row);
        // Right-aligned in at least valueWidth, which makes the values of several rows a column.
        // As it is a minimum, a longer value widens its label and is not cut.
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (line.valueWidth > 0)
            value->setMinimumWidth(static_cast<int>(line.valueWidth));
        layout->addWidget(value, 0, Qt::AlignVCenter);
    }
    return row;
}

QWidget* makeLabel(const CardLine& line, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // Kept at the top, so the symbol stays beside the first line when the text wraps.
    layout->addWidget(symbolLabel(line.symbol, line.symbolColour, 16, row), 0, Qt::AlignTop);
    layout->addWidget(textLabel(line.text, line.style, line.colour, true, row), 1);
    return row;
}

QWidget* makeLink(AppModel& model, const CardLine& line, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(ViewStyle::escapedForButton(line.text));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(fontOf(line.style, parent->font()));
    const QColor accent = parent->palette().color(QPalette::Highlight);
    ViewStyle::setTextColor(*button, accent);
    if (!line.symbol.empty()) {
        button->setIcon(Symbols::icon(line.symbol, accent));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    // The closure owns a copy of the action, since the line may be replaced. The button is also
    // the connection's context, so the connection ends with it.
    if (line.action)
        QObject::connect(button, &QToolButton::clicked, button, [&model, action = line.action] { action(model); });
    return button;
}

// Nodes with words share the width equally and connectors keep theirs: three such nodes with two
// connectors leave all but 44 of the width to be split in three.
QWidget* makeFlow(const CardLine& line, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const CardLine::Node& node : line.nodes) {
        // A node with neither value nor label is a connector, of which only the symbol is drawn.
        if (node.value.isEmpty() && node.label.isEmpty()) {
            QLabel* connector = symbolLabel(node.symbol, CardLine::Colour::tertiary, 14, row);
            connector->setContentsMargins(4, 0, 4, 0);
            // Replaces the width that symbolLabel set, to make room for the margins on both sides
            // of the symbol.
            connector->setFixedWidth(22);
            layout->addWidget(connector, 0, Qt::AlignVCenter);
            continue;
        }
        auto* column = new QVBoxLayout;
        column->setSpacing(2);
        QLabel* value = textLabel(node.value, CardLine::Style::headline, CardLine::Colour::primary, false, row);
        value->setAlignment(Qt::AlignCenter);
        QLabel* label = textLabel(node.label, CardLine::Style::caption2, CardLine::Colour::secondary, false, row);
        label->setAlignment(Qt::AlignCenter);
        column->addWidget(value);
        column->addWidget(label);
        layout->addLayout(column, 1);
    }
    return row;
}

QWidget* makeButton(AppModel& model, const CardLine& line, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* button = new QPushButton(ViewStyle::escapedForButton(line.text), row);
    button->setEnabled(line.enabled);
    if (line.action)
        QObject::connect(button, &QPushButton::clicked, button, [&model, action = line.action] { action(model); });
    layout->addWidget(button);
    // Takes up the spare width, so the button keeps its natural size at the left.
    layout->addStretch(1);
    return row;
}

// The line's action belongs to the button, titled by buttonTitle; the spinner and text don't react
// to clicks.
QWidget* makeProgress(AppModel& model, const CardLine& line, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new Spinner(Spinner::Size::small, row), 0, Qt::AlignVCenter);
    layout->addWidget(textLabel(line.text, line.style, line.colour, false, row), 0, Qt::AlignVCenter);
    auto* button = new QPushButton(ViewStyle::escapedForButton(line.buttonTitle), row);
    if (line.action)
        QObject::connect(button, &QPushButton::clicked, button, [&model, action = line.action] { action(model); });
    layout->addWidget(button, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    return row;
}

// Goes through the lines depth first: a line's own words come before those of the lines nested in
// it. Connectors add nothing, as their value is empty.
void collectTexts(const std::vector<CardLine>& lines, QStringList& texts)
{
    for (const CardLine& line : lines) {
        if (!line.text.isEmpty())
            texts << line.text;
        if (line.detail && !line.detail->isEmpty())
            texts << *line.detail;
        if (line.value)
            texts << *line.value;
        for (const CardLine::Node& node : line.nodes)
            if (!node.value.isEmpty())
                texts << node.value << node.label;
        if (!line.buttonTitle.isEmpty())
            texts << line.buttonTitle;
        collectTexts(line.lines, texts);
    }
}

} // namespace

namespace CardRows {

// The row may be null, and so may its listing; the icon then has the bundle ID alone, without a
// fallback address.
AppIconView::Icon icon(const std::string& bundleID, const AppRow* row)
{
    AppIconView::Icon icon{bundleID, std::nullopt};
    if (row)
        if (const AppStoreMetadata::StoreListing* listing = row->listing())
            icon.fallback = listing->iconURL;
    return icon;
}

// One row with a recorded value is enough, even an empty one, since only presence is tested. No
// rows give false.
bool recordedDeclarations(const std::vector<AppRow>& rows)
{
    return std::any_of(rows.begin(), rows.end(),
                       [](const AppRow& row) { return row.app().permissionPurposes.has_value(); });
}

} // namespace CardRows

// The kind stays at its default here; labelled starts from this line and then changes it.
CardLine CardLine::sentence(QString text, Colour colour, Style style)
{
    CardLine line;
    line.text = std::move(text);
    line.colour = colour;
    line.style = style;
    return line;
}

CardLine CardLine::footnote(QString text)
{
    return sentence(std::move(text), Colour::tertiary, Style::caption2);
}

// One colour serves both the words and the symbol.
CardLine CardLine::labelled(QString text, std::string symbol, Colour colour, Style style)
{
    CardLine line = sentence(std::move(text), colour, style);
    line.kind = Kind::label;
    line.symbol = std::move(symbol);
    line.symbolColour = colour;
    return line;
}

QStringList CardContent::texts() const
{
    QStringList texts;
    collectTexts(lines, texts);
    return texts;
}

// No card is made here, so the view stays empty until the first rebuild runs.
DeviceCardView::DeviceCardView(AppModel& model, Builder builder, QWidget* parent)
    : QWidget(parent), m_model(model), m_builder(std::move(builder))
{
    m_stack = new QVBoxLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    // Vertically the size hint is the least height, so a layout may stretch the view but not
    // squash its card.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

// The constructor follows no signal, so a card whose words depend on the device's info, selection
// or identities has to call this.
void DeviceCardView::followDeviceWord()
{
    follow(&AppModel::deviceInfoChanged);
    follow(&AppModel::selectedUDIDChanged);
    follow(&AppModel::identitiesChanged);
}

// Several requests before the event loop turns give one rebuild: the first sets m_pending and the
// others return. Being queued, the rebuild runs after the current handler, so a clicked row is not
// replaced while its own click is still being handled.
void DeviceCardView::scheduleRebuild()
{
    if (m_pending)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(this, &DeviceCardView::rebuild, Qt::QueuedConnection);
}

// One runner for all cards, empty until setDragRunner is called. While it is empty, runDrag starts
// an ordinary QDrag.
DeviceCardView::DragRunner& DeviceCardView::dragRunner()
{
    static DragRunner runner;
    return runner;
}

// Acts on every card at once; passing an empty function brings the ordinary drag back.
void DeviceCardView::setDragRunner(DragRunner runner)
{
    dragRunner() = std::move(runner);
}

void DeviceCardView::runDrag(QDrag& drag)
{
    // The drag runs an event loop of its own; a rebuild in it would delete the row that started it.
    m_dragging = true;
    if (dragRunner())
        dragRunner()(drag);
    else
        drag.exec(Qt::CopyAction);
    m_dragging = false;
    // The rebuild put off during the drag is asked for again, not run here: the row's mouse
    // handler is still on the stack and has to return first.
    if (m_rebuildAfterDrag) {
        m_rebuildAfterDrag = false;
        scheduleRebuild();
    }
}

void DeviceCardView::rebuild()
{
    // Cleared first, so that a request made while the builder runs queues another rebuild and is
    // not lost.
    m_pending = false;
    if (m_dragging) {
        m_rebuildAfterDrag = true;
        return;
    }
    // Counts only rebuilds that go ahead, not those put off by a drag.
    ++m_rebuilds;
    m_content = m_builder(m_model, m_model.clock()->now());
    // Stays empty when the content has no action, which is how the card learns that there is none.
    // Otherwise it wraps a copy of the action and supplies the model.
    std::function<void()> action;
    if (m_content.action)
        action = [this, act = m_content.action] { act(m_model); };
    // The card is made again whole: its title row's action comes and goes with the content.
    auto* card = new DashboardCard(m_content.title, m_content.actionTitle, std::move(action), this);
    card->contentLayout()->setSpacing(m_content.spacing);
    // Lines go in by content order; one for which makeLine gives null adds no widget.
    for (const CardLine& line : m_content.lines)
        if (QWidget* widget = makeLine(line, card))
            card->contentLayout()->addWidget(widget);
    // A card taller than its lines keeps them together at the top.
    card->contentLayout()->addStretch(1);
    // Only as tall as its lines at the width it gets: the first guess of its wrapped lines is no minimum.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    card->setSizePolicy(policy);
    // The new card is complete before the old one leaves the layout. The first rebuild has no old
    // card to remove.
    if (m_card) {
        m_stack->removeWidget(m_card);
        ViewStyle::retire(m_card, &m_model);
    }
    m_card = card;
    m_stack->addWidget(m_card);
    // The new card may want another height, so the layout around the view has to ask again.
    updateGeometry();
}

// Chooses the widget for a line by its kind. The result may be null, so a caller must test it.
// With no default label, a compiler can warn when a new kind is missing here.
QWidget* DeviceCardView::makeLine(const CardLine& line, QWidget* parent)
{
    using K = CardLine::Kind;
    switch (line.kind) {
    case K::text:
        return textLabel(line.text, line.style, line.colour, true, parent);
    case K::label:
        return makeLabel(line, parent);
    case K::row:
        return makeRow(m_model, *this, line, parent);
    case K::link:
        return makeLink(m_model, line, parent);
    case K::flow:
        return makeFlow(line, parent);
    case K::button:
        return makeButton(m_model, line, parent);
    case K::progress:
        return makeProgress(m_model, line, parent);
    // These two kinds get no widget from this method and end in the null below.
    case K::gauge:
    case K::chart:
        break;
    }
    return nullptr;
}

} // namespace Sorrelby
