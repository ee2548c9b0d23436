#include "SorrelbyApp/model/core/DeviceManagerAwait.h"

#include "SorrelbyApp/model/core/DeviceAwait.h"

#include <mutex>

namespace Sorrelby::DeviceWork {

using DeviceCore::DeviceError;
using DeviceCore::DeviceIdentity;
using DeviceCore::DeviceManager;
using DeviceCore::Result;
using DeviceCore::USBMuxDevice;

QCoro::Task<Result<std::vector<USBMuxDevice>>> devices(std::shared_ptr<DeviceManager> manager, bool includeNetwork,
                                                        TaskHandle handle)
{
    auto start = [manager, includeNetwork](auto done) { manager->devices(includeNetwork, std::move(done)); };
    co_return co_await awaitCompletion<std::vector<USBMuxDevice>>(start, handle);
}

namespace {

// The identification's session, once it exists, for a cancellation that may come first.
struct IdentifyingSession {
    std::mutex lock;
    std::shared_ptr<DeviceCore::DeviceSession> session;
    bool cancelled = false;

    void set(std::shared_ptr<DeviceCore::DeviceSession> made)
    {
        std::lock_guard guard(lock);
        session = std::move(made);
        if (cancelled && session)
            session->cancel();
    }
    void cancel()
    {
        std::lock_guard guard(lock);
        cancelled = true;
        if (session)
            session->cancel();
    }
};

} // namespace

QCoro::Task<Result<DeviceIdentity>> identify(std::shared_ptr<DeviceManager> manager, USBMuxDevice device,
                                             TaskHandle handle)
{
    auto identifying = std::make_shared<IdentifyingSession>();
    std::stop_callback onCancel(handle.stopToken(), [identifying] { identifying->cancel(); });
    auto start = [manager, device, identifying](auto done) { identifying->set(manager->identify(device, std::move(done))); };
    Result<DeviceIdentity> result = co_await awaitCompletion<DeviceIdentity>(start, handle);
    co_return result;
}

QCoro::Task<std::vector<DeviceManager::DiscoveredDevice>>
discoverNetworkDevices(std::shared_ptr<DeviceManager> manager, std::vector<DeviceIdentity> known, double timeout,
                       TaskHandle handle)
{
    using Found = std::vector<DeviceManager::DiscoveredDevice>;
    auto start = [manager, known, timeout, stop = handle.stopToken()](DeviceCore::Completion<Found> done) {
        manager->discoverNetworkDevices(
            known, timeout, [done = std::move(done)](Found found) { done(Result<Found>(std::move(found))); }, stop);
    };
    Result<Found> result = co_await awaitCompletion<Found>(start, handle);
    co_return result.ok() ? std::move(*result) : Found{};
}

QCoro::Task<std::optional<DeviceManager::ReachedDevice>>
reach(std::shared_ptr<DeviceManager> manager, DeviceIdentity target, std::vector<DeviceIdentity> known,
      std::vector<std::string> extra, TaskHandle handle)
{
    using Reached = std::optional<DeviceManager::ReachedDevice>;
    auto start = [manager, target, known, extra](DeviceCore::Completion<Reached> done) {
        manager->reach(target, known, extra, [done = std::move(done)](Reached reached) {
            done(Result<Reached>(std::move(reached)));
        });
    };
    Result<Reached> result = co_await awaitCompletion<Reached>(start, handle);
    co_return result.ok() ? std::move(*result) : Reached{};
}

QCoro::Task<DeviceCore::ConnectionState> connect(std::shared_ptr<DeviceCore::DeviceSession> session)
{
    auto start = [session](auto done) { session->connect(std::move(done)); };
    Result<DeviceCore::ConnectionState> state = co_await awaitCompletion<DeviceCore::ConnectionState>(start);
    co_return state.ok() ? std::move(*state) : DeviceCore::ConnectionState::failed(state.error());
}

QCoro::Task<Result<DeviceCore::DeviceOverview>> overview(std::shared_ptr<DeviceCore::DeviceSession> session)
{
    auto start = [session](auto done) { session->overview(std::move(done)); };
    co_return co_await awaitCompletion<DeviceCore::DeviceOverview>(start);
}

QCoro::Task<Result<std::optional<DeviceCore::BatteryHealth>>> batteryHealth(std::shared_ptr<DeviceCore::DeviceSession> session)
{
    auto start = [session](auto done) { session->batteryHealth(std::move(done)); };
    co_return co_await awaitCompletion<std::optional<DeviceCore::BatteryHealth>>(start);
}

} // namespace Sorrelby::DeviceWork
