#pragma once
#include <atomic>
#include <memory>
#include <thread>

namespace DeviceCore::ThreadReaper {

// Takes a thread that cannot be joined where it ends (a queue released on its own thread, a one-off
// listing thread). It is joined once `finished` is true, and at the latest when the program exits.
// `finished` must become true as the last thing the thread does.
void adopt(std::thread thread, std::shared_ptr<const std::atomic<bool>> finished);

} // namespace DeviceCore::ThreadReaper
