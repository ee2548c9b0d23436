/*
 * Builds each kind of usbmuxd error through its own factory, which fills in the fields that kind
 * uses, leaves the rest empty or 0, and composes the description returned by what().
 */
#include "DeviceCore/usbmux/USBMuxError.h"

#include "DeviceCore/usbmux/USBMuxProtocol.h"

#include <cstring>

namespace DeviceCore {

USBMuxError USBMuxError::unreachable(const std::string& socketPath, int errorNumber)
{
    return USBMuxError(Kind::unreachable, socketPath, errorNumber, 0,
                       "cannot reach usbmuxd at " + socketPath + ": " + std::strerror(errorNumber));
}

USBMuxError USBMuxError::badReply(const std::string& text)
{
    return USBMuxError(Kind::badReply, text, 0, 0, "bad usbmuxd reply: " + text);
}

USBMuxError USBMuxError::result(std::int64_t number)
{
    // Number 3 reads "usbmuxd returned Result 3 (connection refused)", and a number without a
    // known meaning ends in "(unknown)".
    return USBMuxError(Kind::result, {}, 0, number,
                       "usbmuxd returned Result " + std::to_string(number) + " (" +
                           USBMuxProtocol::resultMeaning(number) + ")");
}

USBMuxError USBMuxError::pairRecordMissing()
{
    return USBMuxError(Kind::pairRecordMissing, {}, 0, 0, "usbmuxd has no pair record for the device");
}

} // namespace DeviceCore
