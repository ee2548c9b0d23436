#pragma once
#include "SorrelbyApp/model/apps/AppStability.h"
#include "SorrelbyApp/views/dashboard/DeviceCardView.h"

#include <vector>

namespace Sorrelby {

// The installed apps that crashed or were caught up in low memory, worst first.
class StabilityCard final : public DeviceCardView {
    Q_OBJECT
public:
    // How many apps the card lists at most.
    static constexpr int shownCount = 8;

    // A crash weighs 10, a closing for memory 3, being the largest in low memory 1.
    static int weight(const AppStability& stability);
    // The rows with stability figures, heaviest first; rows of equal weight keep their order.
    static std::vector<const AppRow*> ranked(const std::vector<AppRow>& rows);
    static CardContent content(const AppModel& model, DeviceCore::Date now);

    explicit StabilityCard(AppModel& model, QWidget* parent = nullptr);
};

} // namespace Sorrelby
