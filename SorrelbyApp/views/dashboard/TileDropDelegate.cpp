/*
 * Works out where a dragged dashboard tile would land and writes the drop into the layout. While a
 * drag is over the grid, validate checks its text, updated keeps the landing place in the shared
 * DashboardPageState and exited clears it. perform works the place out again from the final point
 * and hands the edited layout to the model. Points arrive in a widget's coordinates, and origin_
 * shifts them to the grid's, in which the tile frames are kept. draggingTile must be set before
 * any of this, or each step refuses.
 */
#include "SorrelbyApp/views/dashboard/TileDropDelegate.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/views/widgets/MasonryLayout.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Sorrelby {

namespace {

// The grid's own measures, so the marker lines up with the columns shown.
const MasonryLayout::Metrics grid{300, 520, 16};

double pitch(double width)
{
    return MasonryLayout::columnWidth(grid, width) + grid.spacing;
}

} // namespace

TileDropDelegate::TileDropDelegate(AppModel& model, DashboardPageState& state, QPointF origin)
    : model_(model), state_(state), origin_(origin)
{
}

QString TileDropDelegate::payload(DashboardTile tile)
{
    return QString(tilePrefix) + QString::fromStdString(DashboardTiles::rawValue(tile));
}

// A point in the gap counts for the column on its left. With a pitch of 316, x = 640 gives 2,
// which a grid of two columns limits to 1. Negative and NaN results give 0, and the cap at 1e9
// keeps the conversion to an integer in range.
std::int64_t TileDropDelegate::column(double width, double x)
{
    const int columns = MasonryLayout::columnCount(grid, width);
    const double step = pitch(width);
    if (!(step > 0))
        return 0;
    const double found = std::floor(x / step);
    if (!(found >= 0))
        return 0;
    return std::min<std::int64_t>(static_cast<std::int64_t>(std::min(found, 1e9)), columns - 1);
}

// The extra 1 absorbs rounding in the frame: with a pitch of 316, a left edge at 315.6 still
// counts as column 1. Unlike column(), the result is not limited to the columns there are.
std::int64_t TileDropDelegate::presentColumn(double width, const QRectF& frame)
{
    const double step = pitch(width);
    if (!(step > 0))
        return 0;
    return static_cast<std::int64_t>(std::floor((frame.left() + 1) / step));
}

std::optional<TileDropSpot> TileDropDelegate::spot(const std::map<DashboardTile, QRectF>& frames, double width,
                                                   DashboardTile dragging, QPointF point)
{
    if (!(width > 0))
        return std::nullopt;
    TileDropSpot spot;
    spot.column = column(width, point.x());
    std::vector<std::pair<DashboardTile, QRectF>> candidates;
    for (const auto& [tile, frame] : frames)
        if (tile != dragging && presentColumn(width, frame) == spot.column)
            candidates.emplace_back(tile, frame);
    // The map is ordered by tile, not by position, so the column has to be sorted from top to
    // bottom before the search below.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.second.top() < b.second.top(); });
    if (candidates.empty()) {
        spot.y = 2;
    } else {
        // The first tile whose centre lies below the pointer is the one the dragged tile would go
        // before. Crossing a tile's middle is therefore what moves the spot past it.
        const auto below = std::find_if(candidates.begin(), candidates.end(),
                                        [&](const auto& c) { return c.second.center().y() > point.y(); });
        if (below == candidates.end()) {
            spot.after = candidates.back().first;
            spot.y = candidates.back().second.bottom() + 8;
        } else if (below == candidates.begin()) {
            spot.before = below->first;
            // The marker sits 8 above the tile, half the grid's spacing, but never higher than 2:
            // a tile at the top edge gives 2, not -8.
            spot.y = std::max(below->second.top() - 8, 2.0);
        } else {
            spot.before = below->first;
            spot.after = std::prev(below)->first;
            spot.y = (std::prev(below)->second.bottom() + below->second.top()) / 2;
        }
    }
    spot.x = pitch(width) * static_cast<double>(spot.column);
    spot.width = MasonryLayout::columnWidth(grid, width);
    return spot;
}

// The stored frames date from the last layout pass and may still hold a tile that has since left
// the dashboard.
std::map<DashboardTile, QRectF> TileDropDelegate::frames() const
{
    std::map<DashboardTile, QRectF> shown;
    const std::vector<DashboardTile>& tiles = model_.dashboardLayout().tiles;
    for (const auto& [tile, frame] : state_.tileFrames)
        if (std::find(tiles.begin(), tiles.end(), tile) != tiles.end())
            shown.emplace(tile, frame);
    return shown;
}

bool TileDropDelegate::validate(const QString& text) const
{
    // The text must name the tile being dragged: a drag that ended elsewhere leaves no tile behind, and a
    // number chip or an app row never reads as a tile.
    return model_.isCustomizingDashboard() && state_.draggingTile && text == payload(*state_.draggingTile);
}

bool TileDropDelegate::updated(QPointF point, bool* moved)
{
    if (moved)
        *moved = false;
    if (!state_.draggingTile || !model_.isCustomizingDashboard())
        return false;
    const std::optional<TileDropSpot> next = spot(frames(), state_.gridWidth, *state_.draggingTile, point + origin_);
    // Reports a change only when the spot differs, so a caller can skip redrawing for moves within
    // the same place.
    if (next != state_.dropSpot) {
        state_.dropSpot = next;
        if (moved)
            *moved = true;
    }
    return true;
}

void TileDropDelegate::exited()
{
    state_.dropSpot.reset();
}

bool TileDropDelegate::perform(QPointF point, const QString& text)
{
    const std::optional<DashboardTile> dragged = state_.draggingTile;
    const double width = state_.gridWidth;
    state_.dropSpot.reset();
    state_.draggingTile.reset();
    // The drag state is already cleared here, so a refused drop leaves nothing behind. The width
    // check also guarantees that `target` below has a value, since spot() gives none only without
    // a width.
    if (!dragged || !(width > 0) || text != payload(*dragged))
        return false;
    const QPointF at = point + origin_;
    const std::map<DashboardTile, QRectF> shown = frames();
    const std::optional<TileDropSpot> target = spot(shown, width, *dragged, at);
    std::map<DashboardTile, std::int64_t> current;
    for (const auto& [tile, frame] : shown)
        current[tile] = presentColumn(width, frame);
    DashboardLayout layout = model_.dashboardLayout();
    layout.place(*dragged, target->column, target->after, target->before, current);
    model_.setDashboardLayout(layout);
    return true;
}

} // namespace Sorrelby
