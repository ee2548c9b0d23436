#pragma once
#include "SorrelbyApp/views/dashboard/DeviceCardView.h"

namespace Sorrelby {

// How the shown device is powered right now: the charger, the charge, where the power goes, a hold on
// charging and the battery's own estimate.
class PowerCard final : public DeviceCardView {
    Q_OBJECT
public:
    static CardContent content(const AppModel& model, DeviceCore::Date now);

    explicit PowerCard(AppModel& model, QWidget* parent = nullptr);
};

} // namespace Sorrelby
