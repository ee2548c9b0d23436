/*
 * Carries one usbmuxd event as a variant, so an event is exactly one of four alternatives. The
 * static functions build it, and each as-accessor returns a pointer to its alternative or null
 * when the event is another one.
 */
#pragma once
#include "DeviceCore/usbmux/USBMuxDevice.h"

#include <cstdint>
#include <string>
#include <variant>

namespace DeviceCore {

// One usbmuxd event after Listen.
struct USBMuxEvent {
    struct Attached {
        USBMuxDevice device;
        bool operator==(const Attached&) const = default;
    };
    struct Detached {
        // Stays -1 when the message named no device, so a receiver must not expect it to match a
        // listed one.
        std::int64_t muxID = -1;
        bool operator==(const Detached&) const = default;
    };
    struct Paired {
        std::int64_t muxID = -1;
        bool operator==(const Paired&) const = default;
    };
    struct Other {
        std::string text;
        bool operator==(const Other&) const = default;
    };

    // A default-made event holds the first alternative, Attached with an empty device.
    std::variant<Attached, Detached, Paired, Other> value;

    static USBMuxEvent attached(USBMuxDevice device) { return {Attached{std::move(device)}}; }
    static USBMuxEvent detached(std::int64_t muxID) { return {Detached{muxID}}; }
    static USBMuxEvent paired(std::int64_t muxID) { return {Paired{muxID}}; }
    static USBMuxEvent other(std::string text) { return {Other{std::move(text)}}; }

    // The pointer refers into this event and must not outlive it.
    const Attached* asAttached() const { return std::get_if<Attached>(&value); }
    const Detached* asDetached() const { return std::get_if<Detached>(&value); }
    const Paired* asPaired() const { return std::get_if<Paired>(&value); }
    const Other* asOther() const { return std::get_if<Other>(&value); }

    bool operator==(const USBMuxEvent&) const = default;
};

} // namespace DeviceCore
