#pragma once
#include <exception>

namespace DeviceCore::ChannelStep {

// Whether a request that failed with `error` left its property-list channel in step with the device:
// true only when the device's whole reply was read (a refusal, a reply of the wrong shape or one that
// is no property list). After a timeout or a stream failure a reply may still be in flight and would
// answer the next request, so the channel must not be asked again.
bool leftInStep(std::exception_ptr error);

} // namespace DeviceCore::ChannelStep
