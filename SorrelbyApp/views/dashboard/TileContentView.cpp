/*
 * Builds the widgets of a dashboard tile from a TileContent value: a picture, outline or ring with
 * the `beside` lines next to it, then the bars, then the remaining lines. TileContentView does all
 * of this once, in its constructor, and keeps a copy of the content, so different content needs a
 * new view. Each line becomes a TileRow, which lays out its parts from left to right and turns
 * mouse presses into a click or a drag. The ring and the bars are Qt Charts views with their own
 * texts placed over or beside the drawing. Colours and fonts are mostly read from the palette
 * while building.
 */
#include "SorrelbyApp/views/dashboard/TileContentView.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/views/dashboard/DashboardTileFrame.h"
#include "SorrelbyApp/views/homescreen/PhoneScreenView.h"
#include "SorrelbyApp/views/widgets/AppIconView.h"
#include "SorrelbyApp/views/widgets/ColorDot.h"
#include "SorrelbyApp/views/widgets/DashboardCard.h"
#include "SorrelbyApp/views/widgets/FittingLabel.h"
#include "SorrelbyApp/views/widgets/ImageLoader.h"
#include "SorrelbyApp/views/widgets/ProportionalBar.h"
#include "SorrelbyApp/views/widgets/Symbols.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDrag>
#include <QGraphicsLayout>
#include <QGraphicsSimpleTextItem>
#include <QHBoxLayout>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>

namespace Sorrelby {

namespace {

// The switch names each style and has no default, so a compiler can warn when a new one is not
// handled. The return after it serves values outside the enumeration.
QFont styled(TileLine::Style style, const QFont& base)
{
    switch (style) {
    case TileLine::Style::title3:
        return ViewStyle::title3Font(base);
    case TileLine::Style::headline:
        return ViewStyle::headlineFont(base);
    case TileLine::Style::subheadline:
        return ViewStyle::subheadlineFont(base);
    case TileLine::Style::callout:
        return ViewStyle::calloutFont(base);
    case TileLine::Style::caption:
        return ViewStyle::captionFont(base);
    case TileLine::Style::caption2:
        return ViewStyle::caption2Font(base);
    }
    return base;
}

QColor levelColor(TileLine::Level level, const QPalette& palette)
{
    switch (level) {
    case TileLine::Level::primary:
        return palette.color(QPalette::WindowText);
    case TileLine::Level::secondary:
        return ViewStyle::secondaryText(palette);
    case TileLine::Level::tertiary:
        return ViewStyle::tertiaryText(palette);
    }
    return palette.color(QPalette::WindowText);
}

// QLabel guesses by default whether a text is rich text, so labels with outside text are made here
// and pass through makePlain.
QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    ViewStyle::makePlain(*label);
    return label;
}

// `side` is in logical pixels; the pixmap is made for the parent's pixel ratio, so `parent` must
// not be null. The colour is baked into the pixmap, and a later palette change does not reach it.
QLabel* symbolLabel(const std::string& symbol, const QColor& color, int side, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(Symbols::pixmap(symbol, color, side, parent->devicePixelRatioF()));
    label->setFixedSize(side, side);
    return label;
}

// The phone's outline where there is no Home Screen to draw.
class PhoneOutline final : public QWidget {
public:
    PhoneOutline(QSizeF size, QWidget* parent) : QWidget(parent)
    {
        // Rounded up, so that a fractional size is never cut: 99.2 becomes 100.
        setFixedSize(qCeil(size.width()), qCeil(size.height()));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor ink = palette().color(QPalette::WindowText);
        ink.setAlphaF(0.7f);
        painter.setPen(QPen(ink, 3));
        // A pen of 3 is centred on its path, so half of it falls outside. Pulling the rectangle in
        // by 1.5 keeps the stroke within the widget: at a width of 100 the path runs from 1.5 to
        // 98.5 and the ink from 0 to 100.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 16, 16);
    }
};

// The view takes ownership of the chart, and the parent owns the view. The chart's background is
// hidden and the view's is transparent, so that the card behind shows through both.
QChartView* chartView(QChart* chart, QWidget* parent)
{
    chart->legend()->hide();
    chart->setBackgroundVisible(false);
    chart->setMargins(QMargins(0, 0, 0, 0));
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->setAnimationOptions(QChart::NoAnimation);
    auto* view = new QChartView(chart, parent);
    view->setRenderHint(QPainter::Antialiasing);
    view->setStyleSheet("background: transparent");
    view->setFrameShape(QFrame::NoFrame);
    view->setAttribute(Qt::WA_TranslucentBackground);
    return view;
}

// Two layers share one fixed square: the chart view, and over it a column with the label for the
// hole. The box owns both, so the caller only has to place the box.
QWidget* ringChart(const TileRing& ring, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setFixedSize(qRound(ring.side), qRound(ring.side));
    auto* series = new QPieSeries;
    // Both sizes are shares of the pie's rectangle. At a side of 112 the hole is about 69 across,
    // which leaves a ring about 21 thick.
    series->setHoleSize(0.62);
    series->setPieSize(1.0);
    // The gap between sectors is a border in the card's own colour.
    const QColor card = parent->palette().color(QPalette::Base);
    for (const TileRing::Slice& slice : ring.slices) {
        // QPieSlice turns a negative value into a positive one, which would draw a sector for it.
        // Clamped to 0 it takes no room in the ring, though its name and text still go into the
        // accessible name.
        QPieSlice* sector = series->append(slice.name, std::max(slice.value, 0.0));
        sector->setColor(slice.color);
        sector->setBorderColor(card);
        sector->setBorderWidth(1);
    }
    auto* chart = new QChart;
    // The chart takes ownership of the series here, and with it of the slices.
    chart->addSeries(series);
    QChartView* view = chartView(chart, box);
    view->setGeometry(box->rect());
    QStringList names;
    for (const TileRing::Slice& slice : ring.slices)
        names << slice.name + ": " + slice.valueText;
    // The sectors are only painted, so the view carries their names and texts as one string, such
    // as "Photos: 2 GB, Music: 1 GB".
    view->setAccessibleName(names.join(", "));

    auto* centre = new QWidget(box);
    auto* lines = new QVBoxLayout(centre);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    // This stretch and the equal one at the end keep one or two lines centred in the hole.
    lines->addStretch(1);
    QLabel* figure = plainLabel(ring.centre, centre);
    QFont font = ring.centreCaption.isEmpty() ? ViewStyle::captionFont(box->font())
                                              : ViewStyle::subheadlineFont(box->font());
    font.setWeight(QFont::DemiBold);
    figure->setFont(font);
    figure->setObjectName("ringCentre");
    figure->setAlignment(Qt::AlignCenter);
    lines->addWidget(figure);
    if (!ring.centreCaption.isEmpty()) {
        QLabel* caption = plainLabel(ring.centreCaption, centre);
        caption->setFont(ViewStyle::captionFont(box->font()));
        ViewStyle::setTextColor(*caption, ViewStyle::secondaryText(box->palette()));
        caption->setAlignment(Qt::AlignCenter);
        lines->addWidget(caption);
    }
    lines->addStretch(1);
    centre->setGeometry(box->rect());
    // The label column covers the whole ring, so without this it would take the mouse events meant
    // for the chart view below.
    centre->setAttribute(Qt::WA_TransparentForMouseEvents);
    return box;
}

// Horizontal bars whose byte texts sit at each bar's end.
class BarsChart final : public QChartView {
public:
    // Sets up the data, the axes and the fixed height. The texts are not placed here, because
    // their positions depend on the plot area, which placeLabels sets at each resize. The bars are
    // copied into m_bars, since those later passes still need them.
    BarsChart(const TileBars& bars, QWidget* parent) : QChartView(new QChart, parent), m_bars(bars)
    {
        QChart* shown = chart();
        shown->legend()->hide();
        shown->setBackgroundVisible(false);
        shown->setMargins(QMargins(0, 0, 0, 0));
        shown->setAnimationOptions(QChart::NoAnimation);
        setStyleSheet("background: transparent");
        setFrameShape(QFrame::NoFrame);
        setRenderHint(QPainter::Antialiasing);
        m_series = new QHorizontalBarSeries;
        auto* set = new QBarSet("Bytes");
        const QColor accent = palette().color(QPalette::Highlight);
        QLinearGradient gradient(0, 0, 1, 0);
        // Object mode measures the gradient by the shape being filled, so it spans a bar from end
        // to end whatever the bar's length.
        gradient.setCoordinateMode(QGradient::ObjectMode);
        gradient.setColorAt(0, accent.lighter(130));
        gradient.setColorAt(1, accent);
        set->setBrush(gradient);
        set->setPen(Qt::NoPen);
        QStringList names;
        double largest = 0;
        // The chart draws its first category at the bottom; the list reads from the top.
        for (auto bar = m_bars.bars.rbegin(); bar != m_bars.bars.rend(); ++bar) {
            *set << std::max(bar->value, 0.0);
            names << bar->name;
            largest = std::max(largest, bar->value);
        }
        m_series->append(set);
        m_series->setBarWidth(0.7);
        shown->addSeries(m_series);
        auto* categories = new QBarCategoryAxis;
        categories->append(names);
        categories->setGridLineVisible(false);
        categories->setTruncateLabels(false);
        // The names are drawn beside their bars, as the byte texts are.
        categories->setLabelsVisible(false);
        categories->setLineVisible(false);
        categories->setLabelsFont(ViewStyle::captionFont(font()));
        categories->setLabelsColor(palette().color(QPalette::WindowText));
        shown->addAxis(categories, Qt::AlignLeft);
        // An axis can only be attached once both it and the series belong to the chart, so
        // addSeries and addAxis come first.
        m_series->attachAxis(categories);
        // A largest value of 100 gives an axis up to 135, so the longest bar fills about 74% of
        // the plot and the rest is left for its text. With no bars, or none above 0, the range is
        // 0 to 1 so that it is not empty.
        auto* values = new QValueAxis;
        // Room at the end of the longest bar for its label.
        values->setRange(0, largest > 0 ? largest * 1.35 : 1);
        // A hidden axis still sets the scale of the bars.
        values->setVisible(false);
        shown->addAxis(values, Qt::AlignBottom);
        m_series->attachAxis(values);
        // Three bars give 24 × 3 + 10 = 82.
        setFixedHeight(qRound(m_bars.height()));
        QStringList spoken;
        for (const TileBars::Bar& bar : m_bars.bars)
            spoken << bar.name + ": " + bar.label;
        setAccessibleName(spoken.join(", "));
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        // The base class must resize the chart first, because placeLabels maps values through the
        // chart's new geometry.
        QChartView::resizeEvent(event);
        placeLabels();
    }

private:
    // Makes all texts again for the current size. The plot area is set before any value is mapped,
    // since mapToPosition depends on it.
    void placeLabels()
    {
        // The names keep their full width on the left; the bars and their labels take the rest.
        const QFontMetrics names(ViewStyle::captionFont(font()));
        int widest = 0;
        for (const TileBars::Bar& bar : m_bars.bars)
            widest = std::max(widest, names.horizontalAdvance(bar.name));
        // The names' column is the widest name plus 12, but at most 45% of the width. With a
        // widest name of 100, a chart 300 wide gives it 112, while one 200 wide limits it to 90.
        const double left = std::min<double>(widest + 12, width() * 0.45);
        // In a very narrow chart the plot still gets a width of at least 1.
        chart()->setPlotArea(QRectF(left, 0, std::max(1.0, width() - left), height()));
        // Deleting an item also takes it out of the chart's scene. The list must be cleared after
        // this, or the next resize would delete the same items again.
        for (QGraphicsSimpleTextItem* item : m_labels)
            delete item;
        m_labels.clear();
        const int count = static_cast<int>(m_bars.bars.size());
        for (int i = 0; i < count; ++i) {
            const TileBars::Bar& bar = m_bars.bars[static_cast<std::size_t>(i)];
            // Categories count from the bottom, in the reverse order the constructor added them.
            // Of three bars, the first in the list has category 2 and is drawn on top. The value
            // is clamped as in the constructor, so that the text meets the end of the bar as
            // drawn.
            const QPointF end = chart()->mapToPosition(QPointF(std::max(bar.value, 0.0), count - 1 - i), m_series);
            auto* item = new QGraphicsSimpleTextItem(bar.label, chart());
            item->setFont(ViewStyle::caption2Font(font()));
            item->setBrush(ViewStyle::secondaryText(palette()));
            const QRectF box = item->boundingRect();
            item->setPos(end.x() + 4, end.y() - box.height() / 2);
            m_labels.push_back(item);
            auto* name = new QGraphicsSimpleTextItem(bar.name, chart());
            name->setFont(ViewStyle::captionFont(font()));
            name->setBrush(palette().color(QPalette::WindowText));
            const QRectF named = name->boundingRect();
            // Names are aligned to the right and end 6 before the plot begins, centred on the
            // height of their bar.
            name->setPos(left - 6 - named.width(), end.y() - named.height() / 2);
            m_labels.push_back(name);
        }
    }

    TileBars m_bars;
    QHorizontalBarSeries* m_series = nullptr;
    // The byte texts and the names of the last pass. The chart is their parent; the pointers are
    // kept so that the next pass can remove them.
    std::vector<QGraphicsSimpleTextItem*> m_labels;
};

// An empty list still gives a widget. In the top row of a tile it takes the stretch and so keeps
// the picture at the left.
QWidget* linesColumn(AppModel& model, const std::vector<TileLine>& lines, double spacing, QWidget* parent)
{
    auto* column = new QWidget(parent);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(qRound(spacing));
    for (const TileLine& line : lines)
        stack->addWidget(new TileRow(model, line, column));
    return column;
}

} // namespace

// Parts are added in the order they appear: dot, app icon, symbol, text, bar or space, trailing
// text, trailing symbol. The line is copied into m_line, because the mouse handlers need its
// action and payload later.
TileRow::TileRow(AppModel& model, const TileLine& line, QWidget* parent) : QFrame(parent), m_model(model), m_line(line)
{
    setObjectName("tileRow");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(line.dot ? 6 : 8);
    // The qualified call is needed: the new variable `font` already hides the method font() in its
    // own initializer.
    const QFont font = styled(line.style, QWidget::font());
    // Leading symbols are as high as a line of the row's text, so they follow its style.
    const int side = QFontMetrics(font).height();
    if (line.dot)
        row->addWidget(new ColorDot(*line.dot, 8, this), 0, Qt::AlignVCenter);
    if (line.iconBundleID) {
        auto* icon = new AppIconView(model.iconStore().get(), ImageLoader::shared(), this);
        icon->setIcon({*line.iconBundleID, line.iconFallback}, line.iconSize);
        row->addWidget(icon, 0, Qt::AlignVCenter);
    }
    if (!line.symbol.empty()) {
        const QColor color = line.symbolTint ? ViewStyle::color(*line.symbolTint) : levelColor(line.level, palette());
        // Aligned to the top, so that the symbol stays by the first line when the text wraps.
        row->addWidget(symbolLabel(line.symbol, color, side, this), 0, Qt::AlignTop);
    }
    // An app's name without a break is cut with "…" to the room the row leaves, so that its figure stays.
    auto* text = new FittingLabel(this, line.wraps);
    text->setFullText(line.text);
    m_text = text;
    m_text->setObjectName("rowText");
    QFont textFont = font;
    if (line.semibold)
        textFont.setWeight(QFont::DemiBold);
    m_text->setFont(textFont);
    // The level gives the default colour, a tint replaces it, and a link's highlight colour
    // replaces both.
    QColor color = line.tint ? ViewStyle::color(*line.tint) : levelColor(line.level, palette());
    if (line.link)
        color = palette().color(QPalette::Highlight);
    ViewStyle::setTextColor(*m_text, color);
    // Wrapped text grows taller as the row gets narrower. The policy must say that height depends
    // on width, or the layout would not ask for it.
    if (line.wraps) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
        policy.setHeightForWidth(true);
        m_text->setSizePolicy(policy);
    }
    if (line.centred)
        m_text->setAlignment(Qt::AlignHCenter);
    // A fixed width makes the bars of successive rows start at the same place.
    if (line.nameWidth > 0)
        m_text->setFixedWidth(qRound(line.nameWidth));
    // Decides what takes the spare width. Wrapped or centred text does; otherwise the bar does,
    // and without a bar an empty stretch pushes the trailing text to the right edge. Text that
    // fills and a bar in the same row have equal stretch.
    const bool fills = line.wraps || line.centred;
    row->addWidget(m_text, fills ? 1 : 0);
    if (line.bar) {
        // The line's value is already divided by its scale, so the scale passed here is 1.0. The
        // lambda is called on the spot, so the bar gets a fixed colour and not a function to ask
        // again.
        auto* bar = new ProportionalBar(*line.bar, 1.0, [this] {
            QColor accent = palette().color(QPalette::Highlight);
            accent.setAlphaF(0.7f);
            return accent;
        }(), this);
        row->addWidget(bar, 1, Qt::AlignVCenter);
    } else if (!fills) {
        row->addStretch(1);
    }
    if (!line.trailing.isEmpty()) {
        m_trailing = plainLabel(line.trailing, this);
        m_trailing->setObjectName("rowTrailing");
        QFont trailingFont = styled(line.trailingStyle, QWidget::font());
        m_trailing->setFont(trailingFont);
        ViewStyle::setTextColor(*m_trailing, line.trailingTint ? ViewStyle::color(*line.trailingTint)
                                                               : ViewStyle::secondaryText(palette()));
        m_trailing->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // A fixed width for the figures makes the bars of successive rows end at the same place
        // too.
        if (line.bar)
            m_trailing->setFixedWidth(64);
        row->addWidget(m_trailing, 0, Qt::AlignVCenter);
    }
    if (!line.trailingSymbol.empty())
        row->addWidget(symbolLabel(line.trailingSymbol, ViewStyle::secondaryText(palette()),
                                   QFontMetrics(ViewStyle::captionFont(QWidget::font())).height(), this),
                       0, Qt::AlignVCenter);
    if (!line.tooltip.isEmpty())
        setToolTip(ViewStyle::plainToolTip(line.tooltip));
    setAccessibleName(line.accessibleName.isEmpty() ? line.text : line.accessibleName);
    // `enabled` counts only for a line with an action. A disabled widget gets no mouse events, so
    // such a row cannot be dragged either.
    if (line.action) {
        setCursor(line.enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
        setEnabled(line.enabled);
    }
}

// Gives the whole text even where the label shows it cut. The cast relies on the constructor
// always storing a FittingLabel in m_text.
QString TileRow::text() const
{
    return static_cast<const FittingLabel*>(m_text)->fullText();
}

// The label exists only when the line had a trailing text; otherwise the result is empty.
QString TileRow::trailing() const
{
    return m_trailing ? m_trailing->text() : QString();
}

bool TileRow::click()
{
    if (!m_line.action || !m_line.enabled)
        return false;
    m_line.action(m_model);
    return true;
}

// Any button records the position, but only the left one arms the row for a click or a drag.
void TileRow::mousePressEvent(QMouseEvent* event)
{
    m_pressing = event->button() == Qt::LeftButton;
    m_pressed = event->position().toPoint();
    QFrame::mousePressEvent(event);
}

// A drag needs a payload and enough distance from the press, counted as across plus down: with a
// start distance of 10, a move of 6 and 4 is enough. A shorter move leaves the press armed, so it
// can still end as a click.
void TileRow::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pressing && !m_line.dragPayload.isEmpty()
        && (event->position().toPoint() - m_pressed).manhattanLength() >= QApplication::startDragDistance()) {
        // Cleared before exec, which returns only when the drag is over, so that the end of a drag
        // is not also taken for a click.
        m_pressing = false;
        // The bundle identifier, as the app table drags it, for the Recycle Bin.
        auto* data = new QMimeData;
        data->setText(m_line.dragPayload);
        // The drag takes ownership of the data, and Qt deletes the drag object itself once it is
        // done.
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        drag->setPixmap(DashboardTileFrame::dragPreview(m_line.text, "square.grid.2x2", palette(), devicePixelRatioF()));
        drag->exec(Qt::CopyAction);
        return;
    }
    QFrame::mouseMoveEvent(event);
}

// A click is a left press and release that both fall inside the row, with no drag between. The
// press is cleared and the base class is served before the action runs.
void TileRow::mouseReleaseEvent(QMouseEvent* event)
{
    const bool clicked = m_pressing && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressing = false;
    QFrame::mouseReleaseEvent(event);
    if (clicked)
        click();
}

TileContentView::TileContentView(AppModel& model, const TileContent& content, QWidget* parent)
    : QWidget(parent), m_content(content)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(qRound(content.spacing));
    // At most one picture is shown: the Home Screen goes before the outline, and the outline
    // before the ring.
    if (content.homeScreen || content.outline || content.ring) {
        auto* top = new QHBoxLayout;
        top->setSpacing(content.ring ? 12 : 14);
        if (content.homeScreen) {
            const std::optional<DeviceCore::HomeScreenLayout> layout = model.homeScreen();
            auto* phone = new PhoneScreenView(model, model.iconStore().get(), this);
            if (layout) {
                // Only the first page is drawn, and front() on an empty list would be undefined,
                // hence the empty page. The page count below still covers all pages.
                phone->setItems(layout->pages.empty() ? std::vector<DeviceCore::HomeScreenLayout::Item>{}
                                                      : layout->pages.front());
                phone->setDock(layout->dock);
                phone->setPageCount(static_cast<std::int64_t>(layout->pages.size()));
            }
            phone->setPageIndex(0);
            phone->setInteractive(false);
            phone->setDrawnWidth(96);
            phone->setObjectName("devicePicture");
            top->addWidget(phone, 0, Qt::AlignTop);
        } else if (content.outline) {
            auto* outline = new PhoneOutline(*content.outline, this);
            outline->setObjectName("devicePicture");
            top->addWidget(outline, 0, Qt::AlignTop);
        } else {
            top->addWidget(ringChart(*content.ring, this), 0, Qt::AlignVCenter);
        }
        // Beside a ring the lines are centred and use the content's own spacing; beside a phone
        // picture they start at the top with a spacing of 6.
        top->addWidget(linesColumn(model, content.beside, content.ring ? content.besideSpacing : 6, this), 1,
                       content.ring ? Qt::AlignVCenter : Qt::AlignTop);
        stack->addLayout(top);
    } else if (!content.beside.empty()) {
        stack->addWidget(linesColumn(model, content.beside, content.besideSpacing, this));
    }
    if (content.bars)
        stack->addWidget(new BarsChart(*content.bars, this));
    for (const TileLine& line : content.lines)
        stack->addWidget(new TileRow(model, line, this));
}

// Searches the whole widget tree below the view, so it finds the rows inside the `beside` column
// as well as those added directly.
std::vector<TileRow*> TileContentView::rows() const
{
    const QList<TileRow*> found = findChildren<TileRow*>();
    return {found.begin(), found.end()};
}

} // namespace Sorrelby
