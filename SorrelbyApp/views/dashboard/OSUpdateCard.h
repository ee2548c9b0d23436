#pragma once
#include "SorrelbyApp/views/dashboard/DeviceCardView.h"

namespace Sorrelby {

// Whether the device runs the newest release Apple lists for its model. Each time the card comes into
// view it asks the model to refresh that list (the model fetches at most every 12 hours).
class OSUpdateCard final : public DeviceCardView {
    Q_OBJECT
public:
    static CardContent content(const AppModel& model, DeviceCore::Date now);

    explicit OSUpdateCard(AppModel& model, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace Sorrelby
