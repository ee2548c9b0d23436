/*
 * Turns a dashboard tile into the widget that draws it: one switch picks the class and builds it
 * with the model and the parent. Callers see only a QWidget and have to expect null, which is the
 * answer for the tiles that have no card class here.
 */
#include "SorrelbyApp/views/dashboard/DashboardCards.h"

#include "SorrelbyApp/views/dashboard/AppUsageCard.h"
#include "SorrelbyApp/views/dashboard/AppleAppsCard.h"
#include "SorrelbyApp/views/dashboard/BackgroundCard.h"
#include "SorrelbyApp/views/dashboard/BatteryHealthCardView.h"
#include "SorrelbyApp/views/dashboard/CellularCard.h"
#include "SorrelbyApp/views/dashboard/ConnectionsCard.h"
#include "SorrelbyApp/views/dashboard/MediaCard.h"
#include "SorrelbyApp/views/dashboard/OSUpdateCard.h"
#include "SorrelbyApp/views/dashboard/OffloadedCard.h"
#include "SorrelbyApp/views/dashboard/PowerCard.h"
#include "SorrelbyApp/views/dashboard/PrivacyCard.h"
#include "SorrelbyApp/views/dashboard/StabilityCard.h"

namespace Sorrelby::DashboardCards {

// A parent takes ownership in the usual Qt way; with a null parent the caller has to delete the
// card.
QWidget* make(AppModel& model, DashboardTile tile, QWidget* parent)
{
    using T = DashboardTile;
    switch (tile) {
    case T::appUse:
        return new AppUsageCard(model, parent);
    case T::battery:
        return new BatteryHealthCardView(model, parent);
    case T::power:
        return new PowerCard(model, parent);
    case T::appleApps:
        return new AppleAppsCard(model, parent);
    case T::media:
        return new MediaCard(model, parent);
    case T::cellular:
        return new CellularCard(model, parent);
    case T::connections:
        return new ConnectionsCard(model, parent);
    case T::privacy:
        return new PrivacyCard(model, parent);
    case T::background:
        return new BackgroundCard(model, parent);
    case T::offloaded:
        return new OffloadedCard(model, parent);
    case T::osUpdate:
        return new OSUpdateCard(model, parent);
    case T::stability:
        return new StabilityCard(model, parent);
    // Listed by name instead of under a default, so a compiler that warns about unhandled enum
    // values can point here when a tile is added.
    case T::device:
    case T::storage:
    case T::sharedFiles:
    case T::categories:
    case T::largest:
    case T::price:
    case T::listing:
    case T::flags:
    case T::backups:
    case T::recentDeletions:
        break;
    }
    return nullptr;
}

} // namespace Sorrelby::DashboardCards
