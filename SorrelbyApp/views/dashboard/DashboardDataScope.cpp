#include "SorrelbyApp/views/dashboard/DashboardDataScope.h"

#include "SorrelbyApp/model/AppModel.h"

namespace Sorrelby {

namespace {

DashboardDataScope* openScope = nullptr;

} // namespace

DashboardDataScope::DashboardDataScope(const AppModel& model) : m_model(model), m_outer(openScope)
{
    openScope = this;
}

DashboardDataScope::~DashboardDataScope()
{
    openScope = m_outer;
}

DashboardData DashboardDataScope::of(const AppModel& model)
{
    // The outermost scope for the model holds the figures, so that nested ones share them too.
    DashboardDataScope* holder = nullptr;
    for (DashboardDataScope* scope = openScope; scope; scope = scope->m_outer)
        if (&scope->m_model == &model)
            holder = scope;
    if (!holder)
        return DashboardData::compute(model.allRows(), 7, 10);
    if (!holder->m_data)
        holder->m_data = DashboardData::compute(model.allRows(), 7, 10);
    return *holder->m_data;
}

} // namespace Sorrelby
