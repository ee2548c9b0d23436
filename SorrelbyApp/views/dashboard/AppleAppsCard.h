#pragma once
#include "SorrelbyApp/views/dashboard/DeviceCardView.h"

namespace Sorrelby {

// How many built-in Apple apps the device has, what they take together, and the largest of them.
class AppleAppsCard final : public DeviceCardView {
    Q_OBJECT
public:
    // How many built-in apps the card lists at most.
    static constexpr int shownCount = 7;

    static CardContent content(const AppModel& model, DeviceCore::Date now);

    explicit AppleAppsCard(AppModel& model, QWidget* parent = nullptr);
};

} // namespace Sorrelby
