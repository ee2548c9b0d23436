/*
 * Draws the rows of an AppTableModel as a scrolling grid of tiles and turns mouse, keyboard and
 * accessibility input into calls on AppModel. relayout fixes the columns, fonts and common tile
 * height; tileRect, tileAt and paintEvent then compute positions from them and the scroll value.
 * AppGridTile::layout places the parts of a tile relative to its own corner, and painting, hit
 * tests and tooltips share it, so they agree. Selection and bin state live in AppModel, whose
 * signals trigger a repaint. The accessibility classes track apps by bundle ID, because row
 * numbers can change when the model resets.
 */
#include "SorrelbyApp/views/apps/AppGridView.h"

#include "SorrelbyApp/views/apps/AppTableModel.h"
#include "SorrelbyApp/views/uninstall/TrashBinIcon.h"
#include "SorrelbyApp/views/widgets/AppIconView.h"
#include "SorrelbyApp/views/widgets/ImageLoader.h"
#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"
#include "SorrelbyApp/views/widgets/WarningBadge.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/text/ByteText.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QApplication>
#include <QDrag>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <map>

namespace Sorrelby {

namespace {

// A fixed pixel size and weight replace the base font's, so the badge symbols keep their size when
// the text font changes size.
QFont badgeFont(const QFont& base)
{
    QFont font = base;
    font.setPixelSize(static_cast<int>(AppGridTile::badgeSymbolSide));
    font.setWeight(QFont::DemiBold);
    return font;
}

// One tile for assistive technology: a single element, its children hidden, named by the tile's accessible
// text, a button that is selected with the model's selection.
class TileAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    TileAccessible(AppGridView* grid, std::string bundleID) : m_grid(grid), m_bundleID(std::move(bundleID)) {}

    // Tied to the bundle ID and not to a row: the tile stays valid when the list is reordered and
    // becomes invalid when its app leaves the rows.
    bool isValid() const override { return m_grid && m_grid->rowOf(m_bundleID); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_grid ? m_grid->window()->windowHandle() : nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return m_grid ? QAccessible::queryAccessibleInterface(m_grid) : nullptr; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text kind) const override
    {
        const auto row = currentRow();
        if (!row || kind != QAccessible::Name)
            return {};
        return m_grid->tileLayout(*row).accessibleText;
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        const auto row = currentRow();
        if (!row)
            return {};
        // tileRect already has the scroll value taken off, so it is in viewport coordinates and
        // maps to the screen through the viewport.
        const QRect tile = m_grid->tileRect(*row).toAlignedRect();
        return QRect(m_grid->viewport()->mapToGlobal(tile.topLeft()), tile.size());
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        const auto row = currentRow();
        if (!row) {
            state.invalid = true;
            return state;
        }
        state.selectable = true;
        state.selected = m_grid->isSelected(*row);
        state.invisible = !m_grid->viewport()->rect().intersects(m_grid->tileRect(*row).toAlignedRect());
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast must come before the conversion to void*, because the action interface is a
        // second base and may lie at another address than this.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (const auto row = currentRow(); row && name == pressAction())
            m_grid->press(*row);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    const std::string& bundleID() const { return m_bundleID; }

private:
    std::optional<int> currentRow() const { return m_grid ? m_grid->rowOf(m_bundleID) : std::nullopt; }

    QPointer<AppGridView> m_grid;
    std::string m_bundleID;
};

// The grid for assistive technology: a list whose children are its tiles, in the grid's order.
class GridAccessible final : public QAccessibleWidget {
public:
    explicit GridAccessible(AppGridView* grid) : QAccessibleWidget(grid, QAccessible::List) {}
    // Registered interfaces belong to Qt's accessibility cache, so the tiles are released here by
    // id.
    ~GridAccessible() override
    {
        for (const auto& [bundleID, id] : m_tiles)
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return grid()->tileCount(); }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= grid()->tileCount())
            return nullptr;
        const std::string& bundleID = grid()->bundleIDOf(index);
        // The same tile object is returned for an app as long as its id still resolves; if Qt has
        // dropped it, a new one is registered and replaces the stored id.
        if (const auto kept = m_tiles.find(bundleID); kept != m_tiles.end())
            if (QAccessibleInterface* tile = QAccessible::accessibleInterface(kept->second))
                return tile;
        auto* tile = new TileAccessible(grid(), bundleID);
        m_tiles[bundleID] = QAccessible::registerAccessibleInterface(tile);
        return tile;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const auto* tile = dynamic_cast<const TileAccessible*>(child);
        if (!tile)
            return -1;
        // An app no longer in the rows gives -1, the value Qt expects for no child.
        return grid()->rowOf(tile->bundleID()).value_or(-1);
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QPoint point = grid()->viewport()->mapFromGlobal(QPoint(x, y));
        if (const auto row = grid()->tileAt(point))
            return child(*row);
        return nullptr;
    }

private:
    AppGridView* grid() const { return static_cast<AppGridView*>(widget()); }

    // Keyed by bundle ID so tiles survive a reorder; entries of removed apps stay until this
    // object is destroyed. Mutable because child is const yet creates tiles on demand.
    mutable std::map<std::string, QAccessible::Id> m_tiles;
};

QAccessibleInterface* gridAccessible(const QString&, QObject* object)
{
    if (auto* grid = qobject_cast<AppGridView*>(object))
        return new GridAccessible(grid);
    return nullptr;
}

} // namespace

// Breaks a name into at most two lines. The first takes what fits by the wrap rules; the second
// gets the whole remainder, elided, so a name too long for both ends in "…" there. An empty name
// still yields one line, which keeps the size text below it in place.
QStringList AppGridTile::nameLines(const QString& name, const QFont& font, double width)
{
    QTextLayout layout(name, font);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (lines.size() == 1) {
            // The rest of the name, elided into the second line.
            const QString rest = name.mid(line.textStart());
            lines << QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
            break;
        }
        // The space at the break is cut off, since it would shift a centred line.
        lines << name.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    if (lines.isEmpty())
        lines << QString();
    return lines;
}

AppGridTile::Metrics AppGridTile::Metrics::of(const QFont& base)
{
    Metrics metrics;
    metrics.name = nameFont(base);
    metrics.size = sizeFont(base);
    metrics.badge = badgeFont(base);
    metrics.nameLine = QFontMetricsF(metrics.name).height();
    metrics.sizeLine = QFontMetricsF(metrics.size).height();
    metrics.badgeSide = QFontMetricsF(metrics.badge).height();
    return metrics;
}

QFont AppGridTile::nameFont(const QFont& base) { return ViewStyle::calloutFont(base); }
QFont AppGridTile::sizeFont(const QFont& base) { return ViewStyle::captionFont(base); }

AppGridTile::Facts AppGridTile::facts(const AppRow& row, bool selected, bool inBin, const QFont& font)
{
    Facts facts;
    facts.name = ViewStyle::fromUtf8(row.name());
    facts.sizeText = ViewStyle::fromUtf8(ByteText::string(row.totalSize()));
    facts.selected = selected;
    facts.inBin = inBin;
    const bool notListed = row.listingStatus() == AppRow::ListingStatus::notListed;
    facts.badgeShown = row.sensitive().has_value() || notListed;
    // This count sets the badge's width while WarningBadge::symbols supplies what is drawn in it,
    // so the two must agree on the number.
    facts.badgeSymbols = (row.sensitive() ? 1 : 0) + (notListed ? 1 : 0);
    facts.font = font;
    return facts;
}

QPainterPath AppGridTile::outline(const QRectF& tile)
{
    QPainterPath path;
    path.addRoundedRect(tile, cornerRadius, cornerRadius);
    return path;
}

// Stacks icon, name and size text from the top of a tile whose corner is at 0, 0; callers
// translate the result to the tile's place. Width 100 gives an inner text width of 88, with 6 free
// on each side.
AppGridTile::Layout AppGridTile::layout(const Facts& facts, double width)
{
    Layout layout;
    const Metrics own = facts.metrics ? Metrics{} : Metrics::of(facts.font);
    const Metrics& metrics = facts.metrics ? *facts.metrics : own;
    const double inner = std::max(0.0, width - 12);
    layout.icon = QRectF((width - iconSize) / 2, 10, iconSize, iconSize);

    const double side = metrics.badgeSide;
    // Two symbols take 2 * side plus one spacing; none takes 0, which avoids a negative gap.
    const double symbols = facts.badgeSymbols == 0 ? 0
                                                   : static_cast<double>(facts.badgeSymbols) * side +
                                                         static_cast<double>(facts.badgeSymbols - 1) * WarningBadge::spacing;
    // The 6 extra leave a margin of 3 on each side, matching the inset of 3 used by painting and
    // tooltips.
    const QSizeF badge(symbols + 6, side + 6);
    // Anchored at its right edge, 8 beyond the icon, so a second symbol widens the badge to the
    // left.
    layout.badge = QRectF(QPointF(layout.icon.right() + 8 - badge.width(), layout.icon.top() - 6), badge);
    layout.badgeOpacity = facts.badgeShown ? 1 : 0;
    if (facts.inBin)
        layout.binBadge = QRectF(layout.icon.right() + 7 - binBadgeSide, layout.icon.bottom() + 6 - binBadgeSide,
                                 binBadgeSide, binBadgeSide);

    layout.nameLines = facts.nameLines ? *facts.nameLines : nameLines(facts.name, metrics.name, inner);
    layout.name = QRectF(6, layout.icon.bottom() + 5, inner, metrics.nameLine * static_cast<double>(layout.nameLines.size()));
    layout.sizeText = facts.sizeText;
    layout.size = QRectF(6, layout.name.bottom() + 5, inner, metrics.sizeLine);
    // A one-line name gives a shorter tile than a two-line name unless minimumHeight covers the
    // difference; the grid cell around it keeps the common height.
    layout.tile = QRectF(0, 0, width, std::max(minimumHeight, layout.size.bottom() + 10));
    layout.accessibleText = facts.name + ", " + facts.sizeText + (facts.inBin ? ", in the Recycle Bin" : "");
    return layout;
}

AppGridView::Columns AppGridView::columns(int width)
{
    Columns columns;
    const int available = std::max(0, width - 2 * margin);
    // n columns need n minimum widths and n - 1 gaps, so one gap is added before dividing. Were
    // the minimum 100 and the gap 10, 320 pixels would give 330 / 110 = 3 columns. A viewport too
    // narrow for one still gets one.
    columns.count = std::max(1, (available + columnSpacing) / (minimumColumn + columnSpacing));
    // The gaps are taken off before the width is shared out; the upper limit can leave space over,
    // which leftInset splits evenly so the block is centred.
    columns.width = std::clamp((available - (columns.count - 1) * columnSpacing) / columns.count, minimumColumn, maximumColumn);
    const int used = columns.count * columns.width + (columns.count - 1) * columnSpacing;
    columns.leftInset = margin + std::max(0, (available - used) / 2);
    return columns;
}

AppGridView::AppGridView(AppModel& model, AppTableModel& rows, IconStore* icons, ImageLoader& loader, QWidget* parent)
    : QAbstractScrollArea(parent), m_model(model), m_rows(rows), m_icons(icons), m_loader(loader)
{
    static const bool accessible = [] {
        QAccessible::installFactory(gridAccessible);
        return true;
    }();
    (void)accessible;
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setMouseTracking(false);
    verticalScrollBar()->setSingleStep(24);

    auto repaint = [this] { viewport()->update(); };
    // A reset can change the number of rows and so the scroll range; the other signals change just
    // the look and need a repaint alone.
    connect(&rows, &QAbstractItemModel::modelReset, this, &AppGridView::relayout);
    connect(&rows, &QAbstractItemModel::dataChanged, this, repaint);
    connect(&model, &AppModel::selectionChanged, this, repaint);
    connect(&model, &AppModel::trayChanged, this, repaint);
    if (icons)
        connect(icons, &IconStore::versionChanged, this, repaint);
    connect(&loader, &ImageLoader::finished, this, repaint);
    relayout();
}

int AppGridView::rowCount() const { return static_cast<int>(m_rows.rows().size()); }

double AppGridView::tileHeight() const { return m_tileHeight; }

void AppGridView::relayout()
{
    const Columns next = columns(viewport()->width());
    // Cached line breaks belong to one tile width and are dropped when it changes.
    if (next.width != m_columns.width)
        m_lines.clear();
    // Prepared texts are tied to their font. The check has to run before m_metrics is replaced
    // below, while the old fonts are still there to compare.
    if (m_metrics.name != AppGridTile::nameFont(font()) || m_metrics.size != AppGridTile::sizeFont(font())) {
        m_nameTexts.clear();
        m_sizeTexts.clear();
    }
    m_columns = next;
    m_metrics = AppGridTile::Metrics::of(font());
    // Every row is as tall as a tile with a name of two lines.
    AppGridTile::Facts tall;
    tall.name = QStringLiteral("Wide Wide Wide Wide Wide Wide Wide Wide Wide Wide Wide Wide");
    tall.font = font();
    tall.metrics = &m_metrics;
    m_tileHeight = std::ceil(AppGridTile::layout(tall, m_columns.width).tile.height());
    // Rounds up so a partly filled last line counts: 10 rows in 4 columns give 13 / 4 = 3 lines.
    const int lines = (rowCount() + m_columns.count - 1) / m_columns.count;
    const double height = tileHeight();
    // Three lines have two gaps between them, plus a margin above and below; no rows means no
    // content and no scrolling.
    const int content = lines == 0 ? 0 : static_cast<int>(2 * margin + lines * height + (lines - 1) * rowSpacing);
    verticalScrollBar()->setPageStep(viewport()->height());
    // setRange also pulls the current value back inside, so a shrunken list cannot stay scrolled
    // past its end.
    verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
    viewport()->update();
}

QRectF AppGridView::tileRect(int row) const
{
    const int column = row % m_columns.count;
    const int line = row / m_columns.count;
    const double height = tileHeight();
    return QRectF(m_columns.leftInset + column * (m_columns.width + columnSpacing),
                  margin + line * (height + rowSpacing) - verticalScrollBar()->value(), m_columns.width, height);
}

AppGridTile::Facts AppGridView::tileFacts(const AppRow& app, bool selected, bool inBin) const
{
    AppGridTile::Facts facts = AppGridTile::facts(app, selected, inBin, font());
    facts.metrics = &m_metrics;
    auto kept = m_lines.find(facts.name);
    if (kept == m_lines.end())
        kept = m_lines.insert(facts.name, AppGridTile::nameLines(facts.name, m_metrics.name, std::max(0, m_columns.width - 12)));
    facts.nameLines = kept.value();
    return facts;
}

// Lays a text out once per cache and returns it by reference. The reference is good until the hash
// is next changed, so a caller draws with it before asking for another text.
const QStaticText& AppGridView::staticText(QHash<QString, QStaticText>& kept, const QString& text, const QFont& font) const
{
    auto found = kept.find(text);
    if (found == kept.end()) {
        QStaticText laid(text);
        laid.setTextFormat(Qt::PlainText);
        laid.setPerformanceHint(QStaticText::AggressiveCaching);
        laid.prepare(QTransform(), font);
        found = kept.insert(text, laid);
    }
    return found.value();
}

AppGridTile::Layout AppGridView::tileLayout(int row) const
{
    const AppRow& app = m_rows.rows()[static_cast<std::size_t>(row)];
    const auto& tray = m_model.tray();
    const bool inBin = std::find(tray.begin(), tray.end(), app.bundleID()) != tray.end();
    return AppGridTile::layout(tileFacts(app, m_model.selection().count(app.bundleID()) > 0, inBin), m_columns.width);
}

std::optional<int> AppGridView::tileAt(const QPoint& point) const
{
    const double height = tileHeight();
    const double y = point.y() + verticalScrollBar()->value() - margin;
    const double x = point.x() - m_columns.leftInset;
    // Checked before the casts, which cut towards zero: a point at -0.5 would otherwise land in
    // column 0.
    if (x < 0 || y < 0)
        return std::nullopt;
    const int column = static_cast<int>(x / (m_columns.width + columnSpacing));
    const int line = static_cast<int>(y / (height + rowSpacing));
    // Space to the right of the last column would otherwise be counted as the first tile of the
    // next line.
    if (column >= m_columns.count)
        return std::nullopt;
    const int row = line * m_columns.count + column;
    if (row >= rowCount())
        return std::nullopt;
    const QRectF cell = tileRect(row);
    const AppGridTile::Layout layout = tileLayout(row);
    // The divisions above assign a gap to the tile before it; the outline test rejects gaps,
    // rounded corners and the strip below a short tile.
    if (!AppGridTile::outline(layout.tile.translated(cell.topLeft())).contains(QPointF(point)))
        return std::nullopt;
    return row;
}

// A click inside the selection acts on the whole selection; a click outside it acts on that one
// app and leaves the selection as it is.
std::set<std::string> AppGridView::menuTarget(int row) const
{
    const std::string& id = m_rows.rows()[static_cast<std::size_t>(row)].bundleID();
    if (m_model.selection().count(id))
        return m_model.selection();
    return {id};
}

QMimeData* AppGridView::dragData(int row) const
{
    auto* data = new QMimeData;
    data->setText(ViewStyle::fromUtf8(m_rows.rows()[static_cast<std::size_t>(row)].bundleID()));
    return data;
}

void AppGridView::centreOn(int row)
{
    const double height = tileHeight();
    const int line = row / m_columns.count;
    // Measured from the top of the content, without the scroll value; the scroll bar limits the
    // result at both ends, so the first and last lines may not reach the middle.
    const double top = margin + line * (height + rowSpacing);
    verticalScrollBar()->setValue(static_cast<int>(top + height / 2 - viewport()->height() / 2.0));
}

std::optional<int> AppGridView::rowOf(const std::string& bundleID) const { return m_rows.rowOf(bundleID); }

const std::string& AppGridView::bundleIDOf(int row) const { return m_rows.rows()[static_cast<std::size_t>(row)].bundleID(); }

bool AppGridView::isSelected(int row) const { return m_model.selection().count(bundleIDOf(row)) > 0; }

void AppGridView::press(int row) { m_model.gridSelect(bundleIDOf(row), false, false); }

void AppGridView::centreSelection()
{
    const auto& selection = m_model.selection();
    if (selection.empty())
        return;
    // begin() is the lowest bundle ID, not the topmost tile; if that app is not in the rows, the
    // view stays where it is.
    if (auto row = m_rows.rowOf(*selection.begin()))
        centreOn(*row);
}

void AppGridView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colours = palette();
    const QColor accent = colours.color(QPalette::Highlight);
    const QRect dirty = event->rect();
    const double height = tileHeight();
    const int scroll = verticalScrollBar()->value();
    const int firstLine = std::max(0, static_cast<int>((dirty.top() + scroll - margin) / (height + rowSpacing)));
    const int lastLine = static_cast<int>((dirty.bottom() + scroll - margin) / (height + rowSpacing));
    const int first = firstLine * m_columns.count;
    const int last = std::min(rowCount() - 1, (lastLine + 1) * m_columns.count - 1);
    m_painted = {first, last};
    const auto& tray = m_model.tray();
    const std::set<std::string> binned(tray.begin(), tray.end());
    const QFont& nameFont = m_metrics.name;
    const QFont& sizeFont = m_metrics.size;
    const int badgeSide = static_cast<int>(m_metrics.badgeSide);
    const qreal ratio = viewport()->devicePixelRatioF();

    for (int row = first; row <= last; ++row) {
        const AppRow& app = m_rows.rows()[static_cast<std::size_t>(row)];
        const bool selected = m_model.selection().count(app.bundleID()) > 0;
        const AppGridTile::Layout layout =
            AppGridTile::layout(tileFacts(app, selected, binned.count(app.bundleID()) > 0), m_columns.width);
        painter.save();
        painter.translate(tileRect(row).topLeft());
        if (selected) {
            QColor fill = accent;
            fill.setAlphaF(0.22f);
            QColor stroke = accent;
            stroke.setAlphaF(0.8f);
            painter.setPen(QPen(stroke, 1.5));
            painter.setBrush(fill);
            // Inset by half of the 1.5 pen width, so the stroke stays inside the tile.
            painter.drawPath(AppGridTile::outline(layout.tile.adjusted(0.75, 0.75, -0.75, -0.75)));
        }
        std::optional<std::string> fallback;
        if (app.listing())
            fallback = app.iconURL();
        AppIconView::paint(painter, layout.icon, m_icons, m_loader, {app.bundleID(), fallback}, colours);
        if (layout.badgeOpacity > 0) {
            // The inner save keeps the badge's opacity from spilling over to the parts drawn after
            // it.
            painter.save();
            painter.setOpacity(layout.badgeOpacity);
            QColor material = colours.color(QPalette::Window);
            material.setAlphaF(0.85f);
            painter.setPen(Qt::NoPen);
            painter.setBrush(material);
            painter.drawRoundedRect(layout.badge, layout.badge.height() / 2, layout.badge.height() / 2);
            WarningBadge::paint(painter, WarningBadge::symbols(app), layout.badge.adjusted(3, 3, -3, -3).toRect(), badgeSide,
                                colours);
            painter.restore();
        }
        if (layout.binBadge) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::white);
            painter.drawEllipse(layout.binBadge->adjusted(1, 1, -1, -1));
            painter.drawPixmap(layout.binBadge->toRect(),
                               Symbols::pixmap("trash.circle.fill", recycleBinPurple(), static_cast<int>(AppGridTile::binBadgeSide), ratio));
        }
        // Each line centred in its own line box.
        const auto drawCentred = [&painter](const QStaticText& text, const QRectF& box) {
            const QSizeF size = text.size();
            painter.drawStaticText(QPointF(box.left() + (box.width() - size.width()) / 2,
                                           box.top() + (box.height() - size.height()) / 2),
                                   text);
        };
        // Prepared texts carry no colour of their own and take the painter's pen, so selected and
        // unselected tiles share them.
        painter.setPen(colours.color(QPalette::Text));
        painter.setFont(nameFont);
        const double lineHeight = m_metrics.nameLine;
        for (int i = 0; i < layout.nameLines.size(); ++i)
            drawCentred(staticText(m_nameTexts, layout.nameLines[i], nameFont),
                        QRectF(layout.name.left(), layout.name.top() + i * lineHeight, layout.name.width(), lineHeight));
        QColor sizeColour = selected ? colours.color(QPalette::Text) : ViewStyle::secondaryText(colours);
        if (selected)
            sizeColour.setAlphaF(0.8f);
        painter.setPen(sizeColour);
        painter.setFont(sizeFont);
        drawCentred(staticText(m_sizeTexts, layout.sizeText, sizeFont), layout.size);
        painter.restore();
    }
}

void AppGridView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    // The press just remembers the tile; selecting waits for the release, so a drag can start
    // without changing the selection. A press on empty space clears the selection at once.
    m_pressed = tileAt(event->position().toPoint());
    m_pressPoint = event->position().toPoint();
    if (!m_pressed)
        m_model.setSelection({});
    event->accept();
}

void AppGridView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed || !(event->buttons() & Qt::LeftButton))
        return;
    if ((event->position().toPoint() - m_pressPoint).manhattanLength() < QApplication::startDragDistance())
        return;
    // A drag is no click.
    const int row = *m_pressed;
    m_pressed.reset();
    if (row >= rowCount())
        return;
    QMimeData* data = dragData(row);
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction);
}

void AppGridView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed) {
        event->accept();
        return;
    }
    const int row = *m_pressed;
    m_pressed.reset();
    if (row >= rowCount())
        return;
    // Copied, so the id stays valid if the rows change while gridSelect runs.
    const std::string id = m_rows.rows()[static_cast<std::size_t>(row)].bundleID();
    m_model.gridSelect(id, event->modifiers() & Qt::ControlModifier, event->modifiers() & Qt::ShiftModifier);
    event->accept();
}

// m_pressed stays empty, so the second release finds no tile and selects nothing.
void AppGridView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The first click of the two has counted already.
    event->accept();
}

void AppGridView::keyPressEvent(QKeyEvent* event)
{
    // With a modifier held the key falls through to the base class, as do the scrolling keys.
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && event->modifiers() == Qt::NoModifier) {
        m_model.addToTray(m_model.selection());
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void AppGridView::contextMenuEvent(QContextMenuEvent* event)
{
    // A click outside the tiles opens no menu but is still accepted, so it does not reach the
    // parent.
    if (auto row = tileAt(viewport()->mapFrom(this, event->pos())))
        emit menuRequested(menuTarget(*row), event->globalPos());
    event->accept();
}

void AppGridView::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    // The scroll range has to be current before the selection is centred, or the value would be
    // cut to an old range.
    relayout();
    centreSelection();
}

void AppGridView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

// Positions subtract the scroll value when drawn, so a repaint is enough and no pixels are moved.
void AppGridView::scrollContentsBy(int, int) { viewport()->update(); }

bool AppGridView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        QString tip;
        if (auto row = tileAt(help->pos())) {
            const AppGridTile::Layout layout = tileLayout(*row);
            // Badge rectangles are relative to the tile, so the pointer position is converted
            // first.
            const QPointF at = QPointF(help->pos()) - tileRect(*row).topLeft();
            if (layout.binBadge && layout.binBadge->contains(at)) {
                tip = "In the Recycle Bin";
            } else if (layout.badgeOpacity > 0 && layout.badge.contains(at)) {
                const auto symbols = WarningBadge::symbols(m_rows.rows()[static_cast<std::size_t>(*row)]);
                const QRect area = layout.badge.adjusted(3, 3, -3, -3).toRect();
                if (auto symbol = WarningBadge::symbolAt(symbols.size(), area, QFontMetrics(badgeFont(font())).height(),
                                                         at.toPoint()))
                    tip = symbols[*symbol].help;
            }
        }
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), ViewStyle::plainToolTip(tip), viewport());
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

} // namespace Sorrelby
