#pragma once
#include <atomic>
#include <memory>
#include <thread>

namespace DeviceCore::ThreadReaper {

// Takes a thread that cannot be joined where it ends (a queue released on its own thread, a one-off
// listing thread). It is joined once `finished` is true, and at the latest when the program exits.
// `finished` must become true as the last thing the thread does.
void adopt(std::thread thread, std::shared_ptr<const std::atomic<bool>> finished);

// Frees what OpenSSL keeps for the calling thread (its random generators, its error queue); the next
// use on the thread makes it anew. Called where a piece of a thread's work ends, so that a thread that
// ends only after OpenSSL's exit-time cleanup leaves nothing of it behind.
void releaseOpenSSLState() noexcept;

} // namespace DeviceCore::ThreadReaper
