#pragma once
#include "SorrelbyApp/views/dashboard/DeviceCardView.h"

namespace Sorrelby {

// The device's cellular lines and its SIM, or why there is nothing to show.
class CellularCard final : public DeviceCardView {
    Q_OBJECT
public:
    // How many lines the card shows at most: more than a phone carries, so that a device that reports
    // thousands does not stall the window with a row for each.
    static constexpr std::size_t shownLines = 8;

    static CardContent content(const AppModel& model, DeviceCore::Date now);

    explicit CellularCard(AppModel& model, QWidget* parent = nullptr);
};

} // namespace Sorrelby
