#pragma once
#include "DeviceCore/models/BatteryHealth.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <string>

namespace Sorrelby {

// The charge as a percentage, a level or charging symbol and the charging state.
class BatteryLabel : public QWidget {
    Q_OBJECT
public:
    struct Description {
        QString percentText;              // "87%", or "Not reported" with nothing else shown
        std::optional<std::string> symbol; // none without a reading
        bool symbolGreen = false;          // the charging bolt
        QString state;                     // "Charging", "Plugged in" or empty
        QString accessibleName;            // "Battery 87 percent, charging"
        bool reported = false;
    };

    static Description describe(const DeviceCore::BatteryHealth& battery);

    explicit BatteryLabel(const DeviceCore::BatteryHealth& battery, QWidget* parent = nullptr);

    const Description& description() const { return description_; }

private:
    Description description_;
};

} // namespace Sorrelby
