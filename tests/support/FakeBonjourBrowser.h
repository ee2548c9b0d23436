/*
 * Plays back a scripted list of services so that discovery code can be tested without Bonjour.
 * Each browse starts a thread that reports ready, then the growing list of services, then
 * optionally a failure, until it is cancelled. Resolving looks a service up in the same list and
 * answers on the caller's thread. The script is read without a lock, so it must be set before
 * browsing and left alone while a browse runs, and the browser must outlive its browses.
 */
#pragma once
#include "DeviceCore/session/BonjourBrowser.h"
#include "DeviceCore/transport/SocketAddress.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace DeviceCoreTest {

// A Bonjour browser that announces scripted services and resolves them to scripted addresses; it never
// touches the network. Handlers run on a thread of the fake's own.
class FakeBonjourBrowser final : public DeviceCore::BonjourBrowser {
public:
    struct Announced {
        Service service;
        std::optional<std::string> hostName;
        std::vector<DeviceCore::Bytes> addresses;
        bool resolves = true; // false: the resolution never finishes
    };

    // What every browse reports, in order.
    std::vector<Announced> services;
    bool fails = false;       // the browser fails after announcing the services
    double failAfter = 0;     // seconds before the failure

    // Builds an entry for the script; resolves keeps its default of true, so a test wanting an
    // endless resolution clears it afterwards.
    static Announced device(const std::string& serviceName, const std::string& hostName,
                            std::vector<DeviceCore::Bytes> addresses)
    {
        return Announced{Service{serviceName, "_apple-mobdev2._tcp", "local", 2, -1}, hostName, std::move(addresses)};
    }
    static DeviceCore::Bytes ipv4(std::uint8_t last) { return DeviceCore::SocketAddress::ipv4({127, 0, 0, last}, 62078); }
    static DeviceCore::Bytes loopbackIPv6()
    {
        std::array<std::uint8_t, 16> address{};
        // Setting only the last of the 16 bytes gives ::1.
        address[15] = 1;
        return DeviceCore::SocketAddress::ipv6(address, 62078);
    }

    std::unique_ptr<Browse> browse(const std::string& type, BrowseHandlers handlers) override
    {
        ++browses;
        std::lock_guard guard(m_lock);
        m_types.push_back(type);
        return std::make_unique<FakeBrowse>(*this, std::move(handlers));
    }

    // The time limit is ignored. The completion runs before this returns, so the caller does not
    // have the resolution yet, and with the lock held, so it must not call back into the browser's
    // locking methods.
    std::unique_ptr<Resolution> resolve(const Service& service, double, std::function<void()> finished) override
    {
        std::lock_guard guard(m_lock);
        m_resolved.push_back(service.name);
        for (const auto& announced : services) {
            // The first equal entry wins when the script holds duplicates.
            if (announced.service == service) {
                auto resolution = std::make_unique<FakeResolution>(announced);
                if (announced.resolves)
                    finished();
                return resolution;
            }
        }
        // An unscripted service finishes at once, with no host name and no addresses.
        finished();
        return std::make_unique<FakeResolution>(Announced{service, std::nullopt, {}});
    }

    std::vector<std::string> browsedTypes() const
    {
        std::lock_guard guard(m_lock);
        return m_types;
    }
    std::vector<std::string> resolvedNames() const
    {
        std::lock_guard guard(m_lock);
        return m_resolved;
    }

    std::atomic<int> browses{0};
    std::atomic<int> cancels{0};

private:
    class FakeBrowse final : public Browse {
    public:
        FakeBrowse(FakeBonjourBrowser& owner, BrowseHandlers handlers) : m_owner(owner), m_handlers(std::move(handlers))
        {
            // Started in the body, when the lock, flag and handlers that run() uses have all been
            // constructed.
            m_thread = std::thread([this] { run(); });
        }
        ~FakeBrowse() override { cancel(); }

        // Once the first call returns, no handler is running or will run. It must come from
        // another thread than the browse's own, since a thread cannot join itself.
        void cancel() override
        {
            {
                std::lock_guard guard(m_lock);
                // Makes the cancel in the destructor harmless after an explicit one, and counts
                // each browse once.
                if (m_cancelled)
                    return;
                m_cancelled = true;
            }
            m_wake.notify_all();
            // Joined after the lock is released, because the thread needs that lock to see the
            // flag and end.
            if (m_thread.joinable())
                m_thread.join();
            ++m_owner.cancels;
        }

    private:
        void run()
        {
            call([&] { m_handlers.stateChanged(State::ready, "ready"); });
            std::vector<Service> current;
            for (const auto& announced : m_owner.services) {
                current.push_back(announced.service);
                // Each report carries the whole list so far: services A and B give [A], then [A,
                // B].
                call([&] { m_handlers.resultsChanged(current); });
            }
            if (!m_owner.fails)
                return;
            std::unique_lock guard(m_lock);
            // Returns true when cancelled, which ends the wait early. With failAfter at 0 the
            // failure follows at once.
            if (m_wake.wait_for(guard, std::chrono::duration<double>(m_owner.failAfter), [&] { return m_cancelled; }))
                return;
            // call() takes the same non-recursive mutex, so holding it here would deadlock.
            guard.unlock();
            call([&] { m_handlers.stateChanged(State::failed, "failed(simulated failure)"); });
        }

        template <typename F> void call(F&& handler)
        {
            {
                std::lock_guard guard(m_lock);
                if (m_cancelled)
                    return;
            }
            // Runs without the lock, so a slow handler does not keep cancel() from setting the
            // flag; the join then waits for the handler.
            handler();
        }

        FakeBonjourBrowser& m_owner;
        BrowseHandlers m_handlers;
        std::mutex m_lock;
        std::condition_variable m_wake;
        bool m_cancelled = false;
        std::thread m_thread;
    };

    class FakeResolution final : public Resolution {
    public:
        explicit FakeResolution(Announced announced) : m_announced(std::move(announced)) {}
        void stop() override {}
        std::optional<std::string> hostName() const override { return m_announced.hostName; }
        std::vector<DeviceCore::Bytes> addresses() const override { return m_announced.addresses; }

    private:
        Announced m_announced;
    };

    // Guards the two lists below; mutable so that the const readers can lock it.
    mutable std::mutex m_lock;
    std::vector<std::string> m_types;
    std::vector<std::string> m_resolved;
};

} // namespace DeviceCoreTest
