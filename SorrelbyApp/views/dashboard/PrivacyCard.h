#pragma once
#include "SorrelbyApp/views/dashboard/DeviceCardView.h"

namespace Sorrelby {

// How many apps can ask for each protected permission; a row opens the apps that can.
class PrivacyCard final : public DeviceCardView {
    Q_OBJECT
public:
    // How many permissions the card lists at most.
    static constexpr int shownCount = 9;

    static CardContent content(const AppModel& model, DeviceCore::Date now);

    explicit PrivacyCard(AppModel& model, QWidget* parent = nullptr);
};

} // namespace Sorrelby
