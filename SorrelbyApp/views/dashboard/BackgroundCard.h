#pragma once
#include "SorrelbyApp/views/dashboard/DeviceCardView.h"

namespace Sorrelby {

// How many apps declare each background mode, and the apps that can use the location in the background.
class BackgroundCard final : public DeviceCardView {
    Q_OBJECT
public:
    static CardContent content(const AppModel& model, DeviceCore::Date now);

    explicit BackgroundCard(AppModel& model, QWidget* parent = nullptr);
};

} // namespace Sorrelby
