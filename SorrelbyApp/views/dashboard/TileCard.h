#pragma once
#include "SorrelbyApp/model/dashboard/DashboardTile.h"

#include <QString>

#include <functional>
#include <optional>

namespace Sorrelby {

class AppModel;

// The title row of a tile shown in a plain dashboard card. The other tiles are cards of their own that
// word their titles themselves.
struct TileCard {
    QString title;
    QString actionTitle;                   // empty without an action
    std::function<void(AppModel&)> action; // none where the card offers nothing

    // None for a tile that is a card of its own.
    static std::optional<TileCard> of(const AppModel& model, DashboardTile tile);
};

} // namespace Sorrelby
