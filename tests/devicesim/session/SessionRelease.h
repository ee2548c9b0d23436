#pragma once
#include "DeviceCore/session/DeviceSession.h"

#include <chrono>
#include <memory>
#include <thread>

namespace SessionTest {

// Lets go of a session on the calling thread once its queue has let go of it too, so that the queue's
// thread is joined here rather than handed on while the test process may already be exiting.
inline void releaseSession(std::shared_ptr<DeviceCore::DeviceSession>& session)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (session && session.use_count() > 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    session.reset();
}

// Calls releaseSession on the session when the scope ends, also when an assertion left the test early.
struct ReleasedAtEnd {
    std::shared_ptr<DeviceCore::DeviceSession>& session;
    ~ReleasedAtEnd() { releaseSession(session); }
};

} // namespace SessionTest
