#pragma once
#include "SorrelbyApp/model/dashboard/DashboardTile.h"

class QWidget;

namespace Sorrelby {

class AppModel;

namespace DashboardCards {

// The body of a tile that is a card of its own (those `TileCard::of` gives none for): the card keeps itself
// current from the model's signals. None for the other tiles, and for a card not made yet.
QWidget* make(AppModel& model, DashboardTile tile, QWidget* parent);

} // namespace DashboardCards

} // namespace Sorrelby
