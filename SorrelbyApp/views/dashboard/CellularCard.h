#pragma once
#include "SorrelbyApp/views/dashboard/DeviceCardView.h"

namespace Sorrelby {

// The device's cellular lines and its SIM, or why there is nothing to show.
class CellularCard final : public DeviceCardView {
    Q_OBJECT
public:
    static CardContent content(const AppModel& model, DeviceCore::Date now);

    explicit CellularCard(AppModel& model, QWidget* parent = nullptr);
};

} // namespace Sorrelby
