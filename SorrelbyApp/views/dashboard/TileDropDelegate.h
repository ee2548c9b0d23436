#pragma once
#include "SorrelbyApp/model/dashboard/DashboardTile.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>

namespace Sorrelby {

class AppModel;

// Where a dragged tile would land: a column and the place between two of its tiles, with the marker's
// line in grid coordinates.
struct TileDropSpot {
    std::int64_t column = 0;
    std::optional<DashboardTile> after;  // the tile above the place; none at the top
    std::optional<DashboardTile> before; // the tile below; none at the bottom
    double x = 0;
    double y = 0; // the marker's vertical centre
    double width = 0;

    bool operator==(const TileDropSpot&) const = default;
};

// What the dashboard page knows about its grid while tiles are dragged.
struct DashboardPageState {
    std::map<DashboardTile, QRectF> tileFrames; // grid coordinates, from the last layout pass
    double gridWidth = 0;
    std::optional<DashboardTile> draggingTile;
    std::optional<TileDropSpot> dropSpot;
};

// The drop target of the tile grid, as plain logic that the widgets' drag events call with the pointer in
// their own coordinates.
class TileDropDelegate {
public:
    static constexpr const char* tilePrefix = "dashboard-tile:";

    TileDropDelegate(AppModel& model, DashboardPageState& state, QPointF origin = {});

    // The payload of a tile drag.
    static QString payload(DashboardTile tile);

    // The column under `x` for a grid `width` wide, and the column a tile's frame is shown in.
    static std::int64_t column(double width, double x);
    static std::int64_t presentColumn(double width, const QRectF& frame);
    // The landing place for `point` in grid coordinates; none while the grid has no width.
    static std::optional<TileDropSpot> spot(const std::map<DashboardTile, QRectF>& frames, double width,
                                            DashboardTile dragging, QPointF point);

    // Only while customizing, a tile is dragged and the text names that tile.
    bool validate(const QString& text) const;
    // Whether a move is allowed here; sets the drop spot, and reports through `moved` whether it changed.
    bool updated(QPointF point, bool* moved = nullptr);
    void exited();
    // Places the dragged tile; whether the layout was edited. Clears the drag either way.
    bool perform(QPointF point, const QString& text);

private:
    // The frames of tiles that are on the dashboard.
    std::map<DashboardTile, QRectF> frames() const;

    AppModel& model_;
    DashboardPageState& state_;
    QPointF origin_;
};

} // namespace Sorrelby
