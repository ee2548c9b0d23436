#pragma once
#include "SorrelbyApp/model/dashboard/DashboardData.h"

#include <optional>

namespace Sorrelby {

class AppModel;

// While one is open, the dashboard figures of the model's rows are worked out once and shared: the page's
// rebuild opens one, so that its tiles and figures make one pass over the rows instead of one each.
class DashboardDataScope {
public:
    explicit DashboardDataScope(const AppModel& model);
    ~DashboardDataScope();
    DashboardDataScope(const DashboardDataScope&) = delete;
    DashboardDataScope& operator=(const DashboardDataScope&) = delete;

    // The figures of the tiles and the numbers row; worked out afresh outside a scope for `model`.
    static DashboardData of(const AppModel& model);

private:
    const AppModel& m_model;
    DashboardDataScope* m_outer;
    std::optional<DashboardData> m_data;
};

} // namespace Sorrelby
