#pragma once
#include "DeviceCore/lockdown/StreamRegistry.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace DeviceCore {

// What the notification thread and the consumer of one app-change stream share: the names not yet
// taken (never dropped), whether the stream has finished, and the registry of the call's sockets.
struct AppChangeFeed {
    StreamRegistry registry;
    mutable std::mutex lock;
    std::condition_variable changed;
    std::deque<std::string> names;
    bool finished = false;

    // Producer side; a finished feed takes nothing more.
    void push(std::string name);
    void finish();
};

// The names of the notifications the device relays about app installs and removals, in order. The
// stream ends (next() gives none) when the notification connection ends for any reason; no failure
// is ever delivered. Stopping it, or dropping it, shuts the call's sockets down at once so that the
// notification thread finishes promptly; it never blocks.
class AppChangeStream {
public:
    explicit AppChangeStream(std::shared_ptr<AppChangeFeed> feed);
    ~AppChangeStream();
    AppChangeStream(const AppChangeStream&) = delete;
    AppChangeStream& operator=(const AppChangeStream&) = delete;

    // Blocks until the next name; none once the stream has finished.
    std::optional<std::string> next();
    // As next(), waiting at most `seconds`; none also when nothing came in time (see finished()).
    std::optional<std::string> next(double seconds);
    bool finished() const;
    // The consumer stops listening. Any thread; later calls do nothing more.
    void stop();

private:
    std::shared_ptr<AppChangeFeed> m_feed;
};

} // namespace DeviceCore
