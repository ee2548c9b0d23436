/*
 * Keeps a release catalogue in the model and compares the connected device's version with it.
 * refreshOSFeed() spawns fetchOSFeed(), which fetches off the main thread and hands the result to
 * the model, where osUpdateStatus() picks it up. A fetch that brings nothing leaves the earlier
 * catalogue in place.
 */
#include "SorrelbyApp/model/AppModel.h"

#include "SorrelbyApp/model/core/DeviceAwait.h"
#include "SorrelbyApp/model/core/Tasks.h"

#include "AppStoreMetadata/StoreText.h"

// The OS release catalogue, one for the whole run, and the connected device's update status.
namespace Sorrelby {

std::string AppModel::osFeedURL() const
{
    const std::optional<std::string> stored = m_defaults->string(osFeedURLKey);
    // A stored address that is not a web URL is passed over in favour of the built-in one.
    if (stored && AppStoreMetadata::StoreText::isWebURL(*stored))
        return *stored;
    return OSUpdateFeed::url();
}

void AppModel::refreshOSFeed()
{
    // A catalogue exactly freshSeconds old is no longer fresh and is fetched again.
    if (m_osFeed && m_clock->now().secondsSince2001 - m_osFeed->fetched.secondsSince2001 < OSUpdateFeed::freshSeconds)
        return;
    QPointer<AppModel> self(this);
    spawn([self, client = m_storeClient, url = osFeedURL()](TaskHandle) { return fetchOSFeed(self, client, url); });
}

QCoro::Task<> AppModel::fetchOSFeed(QPointer<AppModel> model,
                                    std::shared_ptr<const AppStoreMetadata::StoreHTTPClient> client, std::string url)
{
    if (!client)
        co_return;
    auto work = [client, url](std::stop_token stop) {
        // The empty date only fills the parameter; the real time is set after the wait.
        return OSUpdateFeed::fetch(*client, url, stop, DeviceCore::Date{});
    };
    std::optional<OSUpdateFeed> feed = co_await runOffMainThread(work);
    if (!model || !feed)
        co_return;
    // Stamped here, on the model's clock, which only the main thread reads.
    feed->fetched = model->m_clock->now();
    model->setOSFeed(std::move(feed));
}

OSUpdateStatus AppModel::osUpdateStatus() const
{
    std::optional<std::string> productType;
    std::optional<std::string> version;
    if (m_overview) {
        productType = m_overview->identity.productType;
        version = m_overview->identity.productVersion;
    }
    // The overview wins; the device info fills each gap on its own, and an empty string there
    // counts as unknown.
    if (!productType && m_deviceInfo && !m_deviceInfo->productType.empty())
        productType = m_deviceInfo->productType;
    if (!version && m_deviceInfo && !m_deviceInfo->productVersion.empty())
        version = m_deviceInfo->productVersion;
    return OSUpdateStatus::of(productType, version, m_osFeed);
}

} // namespace Sorrelby
