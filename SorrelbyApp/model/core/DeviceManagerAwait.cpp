/*
 * Turns callback-style calls on the device manager and on a session into coroutines. Each function
 * packs its arguments into a start lambda, and awaitCompletion calls that lambda with the
 * completion that will wake the coroutine. Handles act at two depths: some only end the wait,
 * while others also carry a stop token into the operation. Identification keeps a small shared
 * record so that a cancellation can reach the session made for it.
 */
#include "SorrelbyApp/model/core/DeviceManagerAwait.h"

#include "SorrelbyApp/model/core/DeviceAwait.h"

#include <mutex>

namespace Sorrelby::DeviceWork {

using DeviceCore::DeviceError;
using DeviceCore::DeviceIdentity;
using DeviceCore::DeviceManager;
using DeviceCore::Result;
using DeviceCore::USBMuxDevice;

// The handle ends only the wait here: the manager gets no stop token, so a listing under way runs
// on and its late answer is dropped.
QCoro::Task<Result<std::vector<USBMuxDevice>>> devices(std::shared_ptr<DeviceManager> manager, bool includeNetwork,
                                                        TaskHandle handle)
{
    auto start = [manager, includeNetwork](auto done) { manager->devices(includeNetwork, std::move(done)); };
    co_return co_await awaitCompletion<std::vector<USBMuxDevice>>(start, handle);
}

namespace {

// The identification's session, once it exists, for a cancellation that may come first.
struct IdentifyingSession {
    // Guards both fields below. A stop callback runs on the thread that requests the stop, which
    // need not be the one storing the session.
    std::mutex lock;
    // Null until the manager has returned the session.
    std::shared_ptr<DeviceCore::DeviceSession> session;
    // Never goes back to false, so a session stored after the cancellation is still caught.
    bool cancelled = false;

    void set(std::shared_ptr<DeviceCore::DeviceSession> made)
    {
        std::lock_guard guard(lock);
        session = std::move(made);
        // The cancellation came while the manager was still making the session: cancel() found a
        // null pointer and could leave only the flag, so the session is cancelled as soon as it is
        // stored.
        if (cancelled && session)
            session->cancel();
    }
    // Whichever of set() and cancel() comes second does the cancelling. With set() first the
    // session is already here; with cancel() first only the flag is left behind.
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
    // Shared by the stop callback and the start lambda, because either may get to it first.
    auto identifying = std::make_shared<IdentifyingSession>();
    // Registered before the operation starts. With a handle that is already cancelled the callback
    // runs right here, and awaitCompletion then returns without calling start, so no session is
    // made. Leaving the coroutine unregisters it, so a later cancellation does not touch the
    // session.
    std::stop_callback onCancel(handle.stopToken(), [identifying] { identifying->cancel(); });
    // The completion may fire before set() has stored the session; it only queues the result for
    // the main thread, so the order of the two does not matter.
    auto start = [manager, device, identifying](auto done) { identifying->set(manager->identify(device, std::move(done))); };
    Result<DeviceIdentity> result = co_await awaitCompletion<DeviceIdentity>(start, handle);
    co_return result;
}

QCoro::Task<std::vector<DeviceManager::DiscoveredDevice>>
discoverNetworkDevices(std::shared_ptr<DeviceManager> manager, std::vector<DeviceIdentity> known, double timeout,
                       TaskHandle handle)
{
    using Found = std::vector<DeviceManager::DiscoveredDevice>;
    // The completion's type is spelled out because the manager reports a plain vector, which the
    // inner lambda wraps in a Result for awaitCompletion. The token goes to the manager as well,
    // so cancelling reaches the discovery itself.
    auto start = [manager, known, timeout, stop = handle.stopToken()](DeviceCore::Completion<Found> done) {
        manager->discoverNetworkDevices(
            known, timeout, [done = std::move(done)](Found found) { done(Result<Found>(std::move(found))); }, stop);
    };
    Result<Found> result = co_await awaitCompletion<Found>(start, handle);
    // The manager's callback carries no error, so the only failure is a cancelled wait. It becomes
    // an empty list, which a caller cannot tell from a discovery that found nothing unless it
    // checks the handle.
    co_return result.ok() ? std::move(*result) : Found{};
}

QCoro::Task<std::optional<DeviceManager::ReachedDevice>>
reach(std::shared_ptr<DeviceManager> manager, DeviceIdentity target, std::vector<DeviceIdentity> known,
      std::vector<std::string> extra, TaskHandle handle)
{
    using Reached = std::optional<DeviceManager::ReachedDevice>;
    // No stop token is passed on, so cancelling ends the wait while the manager's attempt goes on.
    auto start = [manager, target, known, extra](DeviceCore::Completion<Reached> done) {
        manager->reach(target, known, extra, [done = std::move(done)](Reached reached) {
            done(Result<Reached>(std::move(reached)));
        });
    };
    Result<Reached> result = co_await awaitCompletion<Reached>(start, handle);
    // An empty optional stands both for an attempt that reached nothing and for a cancelled wait.
    co_return result.ok() ? std::move(*result) : Reached{};
}

// Takes no handle, so the wait lasts until the session calls its completion.
QCoro::Task<DeviceCore::ConnectionState> connect(std::shared_ptr<DeviceCore::DeviceSession> session)
{
    auto start = [session](auto done) { session->connect(std::move(done)); };
    Result<DeviceCore::ConnectionState> state = co_await awaitCompletion<DeviceCore::ConnectionState>(start);
    // Callers get a single state to look at: an error is folded into the failed state and keeps
    // its cause.
    co_return state.ok() ? std::move(*state) : DeviceCore::ConnectionState::failed(state.error());
}

QCoro::Task<Result<DeviceCore::DeviceOverview>> overview(std::shared_ptr<DeviceCore::DeviceSession> session)
{
    auto start = [session](auto done) { session->overview(std::move(done)); };
    co_return co_await awaitCompletion<DeviceCore::DeviceOverview>(start);
}

// Two levels of absence: the Result fails when the read failed, while an ok Result may still hold
// no battery health.
QCoro::Task<Result<std::optional<DeviceCore::BatteryHealth>>> batteryHealth(std::shared_ptr<DeviceCore::DeviceSession> session)
{
    auto start = [session](auto done) { session->batteryHealth(std::move(done)); };
    co_return co_await awaitCompletion<std::optional<DeviceCore::BatteryHealth>>(start);
}

QCoro::Task<Result<std::vector<std::string>>> crashReportNames(std::shared_ptr<DeviceCore::DeviceSession> session)
{
    auto start = [session](auto done) { session->crashReportNames(std::move(done)); };
    co_return co_await awaitCompletion<std::vector<std::string>>(start);
}

QCoro::Task<Result<std::vector<DeviceCore::DeviceSession::ReportFile>>>
newUsageReports(std::shared_ptr<DeviceCore::DeviceSession> session, std::set<std::string> known)
{
    // The set is copied into the lambda and passed on unread; what counts as new is decided by the
    // session.
    auto start = [session, known](auto done) { session->newUsageReports(known, std::move(done)); };
    co_return co_await awaitCompletion<std::vector<DeviceCore::DeviceSession::ReportFile>>(start);
}

QCoro::Task<Result<std::vector<DeviceCore::DeviceSession::ReportFile>>>
newStabilityReports(std::shared_ptr<DeviceCore::DeviceSession> session, std::set<std::string> known)
{
    auto start = [session, known](auto done) { session->newStabilityReports(known, std::move(done)); };
    co_return co_await awaitCompletion<std::vector<DeviceCore::DeviceSession::ReportFile>>(start);
}

QCoro::Task<Result<DeviceCore::StorageCategories>> storageCategories(std::shared_ptr<DeviceCore::DeviceSession> session,
                                                                     TaskHandle handle)
{
    // The one handle does two jobs from here on: its token is copied into the lambda for the
    // session's read, and awaitCompletion uses it to end the wait without waiting for that read to
    // stop.
    auto start = [session, stop = handle.stopToken()](auto done) { session->storageCategories(std::move(done), stop); };
    co_return co_await awaitCompletion<DeviceCore::StorageCategories>(start, handle);
}

QCoro::Task<Result<std::vector<DeviceCore::BuiltInAppSize>>>
builtInAppSizes(std::shared_ptr<DeviceCore::DeviceSession> session, TaskHandle handle)
{
    auto start = [session, stop = handle.stopToken()](auto done) { session->builtInAppSizes(std::move(done), stop); };
    co_return co_await awaitCompletion<std::vector<DeviceCore::BuiltInAppSize>>(start, handle);
}

QCoro::Task<Result<DeviceCore::ManagementInfo>> managementInfo(std::shared_ptr<DeviceCore::DeviceSession> session,
                                                               TaskHandle handle)
{
    auto start = [session, stop = handle.stopToken()](auto done) { session->managementInfo(std::move(done), stop); };
    co_return co_await awaitCompletion<DeviceCore::ManagementInfo>(start, handle);
}

QCoro::Task<Result<DeviceCore::SetupInfo>> setupInfo(std::shared_ptr<DeviceCore::DeviceSession> session, TaskHandle handle)
{
    auto start = [session, stop = handle.stopToken()](auto done) { session->setupInfo(std::move(done), stop); };
    co_return co_await awaitCompletion<DeviceCore::SetupInfo>(start, handle);
}

// An ok result holding 0 and an ok result holding no count are different answers.
QCoro::Task<Result<std::optional<int>>> pairedWatchCount(std::shared_ptr<DeviceCore::DeviceSession> session,
                                                         TaskHandle handle)
{
    auto start = [session, stop = handle.stopToken()](auto done) { session->pairedWatchCount(std::move(done), stop); };
    co_return co_await awaitCompletion<std::optional<int>>(start, handle);
}

QCoro::Task<Result<std::map<std::string, DeviceCore::MediaFolderSize>>>
mediaFolderSizes(std::shared_ptr<DeviceCore::DeviceSession> session, int limit, TaskHandle handle)
{
    auto start = [session, limit, stop = handle.stopToken()](auto done) {
        session->mediaFolderSizes(limit, std::move(done), stop);
    };
    co_return co_await awaitCompletion<std::map<std::string, DeviceCore::MediaFolderSize>>(start, handle);
}

QCoro::Task<Result<std::vector<DeviceCore::CameraRollItem>>>
cameraRollItems(std::shared_ptr<DeviceCore::DeviceSession> session, int limit, TaskHandle handle)
{
    auto start = [session, limit, stop = handle.stopToken()](auto done) {
        session->cameraRollItems(limit, std::move(done), stop);
    };
    co_return co_await awaitCompletion<std::vector<DeviceCore::CameraRollItem>>(start, handle);
}

QCoro::Task<Result<std::vector<std::optional<std::int64_t>>>>
copyCameraRollItems(std::shared_ptr<DeviceCore::DeviceSession> session,
                    std::vector<DeviceCore::DeviceSession::CameraRollCopy> copies, TaskHandle handle)
{
    // Mutable because the list is moved out of the capture, which spares a copy but makes the
    // lambda good for one call: a second would pass an emptied list. awaitCompletion calls it at
    // most once.
    auto start = [session, copies = std::move(copies), stop = handle.stopToken()](auto done) mutable {
        session->copyCameraRollItems(std::move(copies), std::move(done), stop);
    };
    // Entries are optional one by one, so an ok result does not mean that each of them holds a
    // number.
    co_return co_await awaitCompletion<std::vector<std::optional<std::int64_t>>>(start, handle);
}

QCoro::Task<Result<std::optional<bool>>> wifiConnectionsEnabled(std::shared_ptr<DeviceCore::DeviceSession> session)
{
    // Unwrap both layers when reading the answer: for an ok result holding false, testing *result
    // alone gives true, since that asks whether there is a value, not what it is.
    auto start = [session](auto done) { session->wifiConnectionsEnabled(std::move(done)); };
    co_return co_await awaitCompletion<std::optional<bool>>(start);
}

} // namespace Sorrelby::DeviceWork
