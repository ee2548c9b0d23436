#pragma once
#include "SorrelbyApp/views/dashboard/DeviceCardView.h"

namespace Sorrelby {

// What the top-level folders of the device's media area take, measured on request.
class MediaCard final : public DeviceCardView {
    Q_OBJECT
public:
    // How many folders the card lists at most.
    static constexpr int shownCount = 8;

    // The folder's name as the card shows it; a name it does not know stays as it is.
    static QString folderLabel(const std::string& name);
    static CardContent content(const AppModel& model, DeviceCore::Date now);

    explicit MediaCard(AppModel& model, QWidget* parent = nullptr);
};

} // namespace Sorrelby
