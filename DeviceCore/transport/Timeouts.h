#pragma once

namespace DeviceCore {

// Read timeouts in seconds; each bounds one wait for data, never a whole operation.
struct Timeouts {
    double usbmux = 10;
    double lockdown = 20;
    double listing = 60;
    double measuring = 300;
    double uninstall = 300;

    static constexpr Timeouts default_() { return Timeouts{}; }

    bool operator==(const Timeouts&) const = default;
};

} // namespace DeviceCore
