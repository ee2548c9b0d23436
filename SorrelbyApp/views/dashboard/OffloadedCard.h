#pragma once
#include "SorrelbyApp/views/dashboard/DeviceCardView.h"

namespace Sorrelby {

// The apps iOS offloaded from the device, with the data each keeps.
class OffloadedCard final : public DeviceCardView {
    Q_OBJECT
public:
    // How many offloaded apps the card lists at most.
    static constexpr int shownCount = 8;

    static CardContent content(const AppModel& model, DeviceCore::Date now);

    explicit OffloadedCard(AppModel& model, QWidget* parent = nullptr);
};

} // namespace Sorrelby
