#pragma once
#include "SorrelbyApp/views/dashboard/DeviceCardView.h"

namespace Sorrelby {

// The apps with the most time on screen while watched, and how many were not opened at all.
class AppUsageCard final : public DeviceCardView {
    Q_OBJECT
public:
    // How many apps the card lists at most.
    static constexpr int shownCount = 7;

    static CardContent content(const AppModel& model, DeviceCore::Date now);

    explicit AppUsageCard(AppModel& model, QWidget* parent = nullptr);
};

} // namespace Sorrelby
