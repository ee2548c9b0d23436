#pragma once
#include "SorrelbyApp/model/dashboard/DashboardNumber.h"
#include "SorrelbyApp/model/dashboard/DashboardTile.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

namespace Sorrelby {

// Which tiles and numbers the dashboard shows and in which order, whether the numbers row shows, and to
// which column a tile was dragged. One for the whole application. Edits that do not apply change nothing.
struct DashboardLayout {
    std::vector<DashboardTile> tiles;
    std::vector<DashboardNumber> numbers;
    bool showNumbers = true;
    std::map<DashboardTile, std::int64_t> pins; // column from 0; may name tiles that are not shown
    std::vector<DashboardTile> known;           // the tiles there were when the layout was written

    // The default dashboard.
    DashboardLayout();
    // The three given, no pins, every tile known.
    DashboardLayout(std::vector<DashboardTile> tiles, std::vector<DashboardNumber> numbers, bool showNumbers);

    // What the owner can add: every tile or number in declaration order that is not shown.
    std::vector<DashboardTile> hiddenTiles() const;
    std::vector<DashboardNumber> hiddenNumbers() const;

    // Tile T before B (at the end without B).
    void move(DashboardTile tile, std::optional<DashboardTile> before);
    // By an offset, stopping at the first and last place.
    void nudge(DashboardTile tile, std::int64_t by);
    // Also drops its pin.
    void remove(DashboardTile tile);
    void add(DashboardTile tile);
    // A drop into a column: freezes the columns the tiles are shown in now (`current`), pins the tile to
    // `inColumn` and puts it before `before`, else after `after`, else at the end.
    void place(DashboardTile tile, std::int64_t inColumn, std::optional<DashboardTile> after,
               std::optional<DashboardTile> before, const std::map<DashboardTile, std::int64_t>& current);

    void move(DashboardNumber number, std::optional<DashboardNumber> before);
    void remove(DashboardNumber number);
    void add(DashboardNumber number);

    // The stored form, in field order, "known" always listing every tile.
    nlohmann::ordered_json toJSON() const;
    // Tolerant: only a value that is not an object fails (none); every field problem is repaired.
    static std::optional<DashboardLayout> fromJSON(const nlohmann::json& json);
    // The same from JSON text; none for text that is no JSON object.
    static std::optional<DashboardLayout> decode(std::string_view text);

    bool operator==(const DashboardLayout&) const = default;
};

} // namespace Sorrelby
