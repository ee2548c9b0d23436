#pragma once
#include "DeviceCore/plist/Date.h"

#include <functional>
#include <stop_token>

namespace AppStoreMetadata {

// The clock of the limiter and the lookup service.
using Clock = std::function<DeviceCore::Date()>;
// Waits `seconds`; throws (CancellationError in the application) when `stop` is requested meanwhile.
// May be called from any thread.
using Sleep = std::function<void(double seconds, std::stop_token stop)>;

// The system clock.
DeviceCore::Date systemNow();
// A real wait that ends early with CancellationError when `stop` is requested.
void interruptibleSleep(double seconds, std::stop_token stop);

} // namespace AppStoreMetadata
