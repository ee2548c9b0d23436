#pragma once
#include <exception>

namespace DeviceCore {

// Whether a failed request left its channel in step with the device: the device's whole answer was read
// (a refusal, or a reply of the wrong shape) or nothing was sent. After a timeout or a broken stream a
// reply may still be on its way, where it would be taken as the answer to the next request, so such a
// channel must not be used again.
bool leftChannelInStep(std::exception_ptr failure);

} // namespace DeviceCore
