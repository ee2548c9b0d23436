#pragma once
#include "SorrelbyApp/views/dashboard/DeviceCardView.h"

namespace Sorrelby {

// How this computer reaches the device, whether it syncs over Wi-Fi and how many watches it has paired.
class ConnectionsCard final : public DeviceCardView {
    Q_OBJECT
public:
    static CardContent content(const AppModel& model, DeviceCore::Date now);

    explicit ConnectionsCard(AppModel& model, QWidget* parent = nullptr);
};

} // namespace Sorrelby
