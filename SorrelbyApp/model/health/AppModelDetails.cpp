#include "SorrelbyApp/model/AppModel.h"

#include "SorrelbyApp/model/core/DeviceManagerAwait.h"
#include "SorrelbyApp/model/core/Tasks.h"
#include "SorrelbyApp/model/health/CachedHealth.h"

// The slower details of a device, read in one background run on side connections and merged into its
// "details.json".
namespace Sorrelby {

using DeviceCore::DeviceSession;
using DeviceCore::Result;

void AppModel::refreshDetails()
{
    if (!m_session || !m_deviceInfo || m_detailsTask)
        return;
    setIsReadingStorageDetails(true);
    const QUuid token = QUuid::createUuid();
    setDetailsToken(token);
    QPointer<AppModel> self(this);
    setDetailsTask(spawn([self, session = m_session, token, udid = m_deviceInfo->udid](TaskHandle handle) {
        return readDetails(self, session, token, udid, std::move(handle));
    }));
}

QCoro::Task<> AppModel::readDetails(QPointer<AppModel> model, std::shared_ptr<DeviceSession> session, QUuid token,
                                    std::string udid, TaskHandle handle)
{
    // The four side reads start together; the handle's stop token shuts their side connections.
    QCoro::Task<Result<DeviceCore::StorageCategories>> categoriesRead = DeviceWork::storageCategories(session, handle);
    QCoro::Task<Result<std::vector<DeviceCore::BuiltInAppSize>>> builtInRead =
        DeviceWork::builtInAppSizes(session, handle);
    QCoro::Task<Result<DeviceCore::ManagementInfo>> managementRead = DeviceWork::managementInfo(session, handle);
    QCoro::Task<Result<DeviceCore::SetupInfo>> setupRead = DeviceWork::setupInfo(session, handle);
    Result<std::optional<int>> watches = co_await DeviceWork::pairedWatchCount(session, handle);
    Result<std::optional<bool>> wifi = co_await DeviceWork::wifiConnectionsEnabled(session);
    Result<DeviceCore::StorageCategories> categories = co_await std::move(categoriesRead);
    Result<std::vector<DeviceCore::BuiltInAppSize>> builtIn = co_await std::move(builtInRead);
    Result<DeviceCore::ManagementInfo> management = co_await std::move(managementRead);
    Result<DeviceCore::SetupInfo> setup = co_await std::move(setupRead);

    if (!model || model->m_detailsToken != token)
        co_return; // the flag and the task belong to a newer run, or were cleared with the device work
    if (handle.isCancelled() || !model->m_session || model->m_session != session) {
        model->setIsReadingStorageDetails(false);
        model->setDetailsTask(std::nullopt);
        co_return;
    }

    // Only what was read replaces what is stored. A management or setup record that holds nothing was not
    // read, though the device's side reads answer one whatever they could read.
    const DeviceCore::Date now = model->m_clock->now();
    model->m_healthStore->updateDetails(udid, [&](DeviceDetailsSnapshot& details) {
        if (categories.ok())
            details.storageCategories = *categories;
        if (builtIn.ok()) {
            details.builtInApps = *builtIn;
            details.builtInAppsAt = now;
        }
        if (watches.ok() && *watches)
            details.pairedWatches = **watches;
        if (management.ok() && holdsFacts(*management))
            details.management = *management;
        if (setup.ok() && holdsFacts(*setup))
            details.setup = *setup;
    });
    model->setDetails(model->m_healthStore->details(udid));
    model->setWifiSyncEnabled(wifi.ok() ? *wifi : std::optional<bool>());
    model->setIsReadingStorageDetails(false);
    model->setDetailsTask(std::nullopt);
}

} // namespace Sorrelby
