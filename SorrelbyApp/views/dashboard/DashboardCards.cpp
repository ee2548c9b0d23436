#include "SorrelbyApp/views/dashboard/DashboardCards.h"

namespace Sorrelby::DashboardCards {

QWidget* make(AppModel&, DashboardTile, QWidget*)
{
    return nullptr;
}

} // namespace Sorrelby::DashboardCards
