#include "DeviceCore/session/ThreadReaper.h"

#include <mutex>
#include <utility>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/ssl.h>

namespace DeviceCore::ThreadReaper {

namespace {

struct Adopted {
    std::thread thread;
    std::shared_ptr<const std::atomic<bool>> finished;
};

class Reaper {
public:
    // OpenSSL registers its exit-time cleanup on first use. Making sure that happened before this
    // object exists makes the cleanup run after this destructor has joined every adopted thread.
    Reaper() { OPENSSL_init_ssl(0, nullptr); }

    ~Reaper()
    {
        std::vector<Adopted> all;
        {
            std::lock_guard guard(m_lock);
            all.swap(m_threads);
        }
        for (auto& adopted : all)
            adopted.thread.join();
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

void releaseOpenSSLState() noexcept
{
    OPENSSL_thread_stop();
}

} // namespace DeviceCore::ThreadReaper
