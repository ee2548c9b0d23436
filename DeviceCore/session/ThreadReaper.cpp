#include "DeviceCore/session/ThreadReaper.h"

#include <mutex>
#include <utility>
#include <vector>

#include <openssl/crypto.h>

namespace DeviceCore::ThreadReaper {

namespace {

// A queue released on its own thread may still be freeing its TLS streams while the process exits,
// before it is ever adopted here. OpenSSL's exit-time teardown would free the global state under it
// and lose that thread's own OpenSSL data, so it is switched off: the end of the process frees all of
// it anyway. It must be the process's first call into OpenSSL, hence at load time.
const bool openSSLKeptUpAtExit = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;

struct Adopted {
    std::thread thread;
    std::shared_ptr<const std::atomic<bool>> finished;
};

class Reaper {
public:
    ~Reaper()
    {
        // A thread joined here may still hand over another one (a queue released as it ends), so
        // this goes on until none is left.
        for (;;) {
            std::vector<Adopted> all;
            {
                std::lock_guard guard(m_lock);
                all.swap(m_threads);
            }
            if (all.empty())
                return;
            for (auto& adopted : all)
                adopted.thread.join();
        }
    }

    void adopt(std::thread thread, std::shared_ptr<const std::atomic<bool>> finished)
    {
        std::vector<Adopted> done;
        {
            std::lock_guard guard(m_lock);
            for (auto it = m_threads.begin(); it != m_threads.end();) {
                if (it->finished->load()) {
                    done.push_back(std::move(*it));
                    it = m_threads.erase(it);
                } else {
                    ++it;
                }
            }
            m_threads.push_back(Adopted{std::move(thread), std::move(finished)});
        }
        // Outside the lock: these threads are past their last step and end at once.
        for (auto& adopted : done)
            adopted.thread.join();
    }

private:
    std::mutex m_lock;
    std::vector<Adopted> m_threads;
};

Reaper& reaper()
{
    static Reaper instance;
    return instance;
}

} // namespace

void adopt(std::thread thread, std::shared_ptr<const std::atomic<bool>> finished)
{
    reaper().adopt(std::move(thread), std::move(finished));
}

} // namespace DeviceCore::ThreadReaper
