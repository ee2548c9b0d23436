/*
 * Runs a device session's app operations: listing apps, measuring their sizes, scanning (both in a
 * row), uninstalling, and deleting an app that is not downloaded. The public methods pack their
 * arguments into a closure for submit, and the closure calls the matching perform method. Each
 * perform method calls beginOperation, opens its own installation proxy client and passes failures
 * from the device work through deviceError. They are tied together by m_lastListing, changed here
 * under m_fieldsLock: listing replaces it, measuring puts sizes into it, and uninstall refuses an
 * app it does not hold, so a listing has to come first.
 */
#include "DeviceCore/session/DeviceSession.h"

#include "DeviceCore/services/InstallationProxyClient.h"

#include <string_view>
#include <unordered_map>
#include <utility>

namespace DeviceCore {

namespace {

// Closes the client on every path out of a scope.
struct ClientCloser {
    // A reference to the owner's pointer, not the client itself, so the closer can be declared
    // while the pointer is still null and sees whatever it holds at scope exit. Declare it after
    // the pointer: locals are destroyed in reverse order, so close() runs before the client is
    // deleted.
    std::unique_ptr<InstallationProxyClient>& client;
    ~ClientCloser()
    {
        if (client)
            client->close();
    }
};

// An absent key gives an empty optional rather than 0, which keeps "size not reported" apart from
// "takes no space".
std::optional<std::int64_t> sizeValue(const PlistDictionary& entry, std::string_view key)
{
    const Plist* value = entry.find(key);
    return value ? value->asInt64() : std::nullopt;
}

// More apps than a phone holds; a larger "Total" reserves nothing.
constexpr int plausibleAppCount = 20'000;

} // namespace

void DeviceSession::listApps(ScanProgressCallback progress, Completion<std::vector<InstalledApp>> completion)
{
    // The closure owns the progress callback but holds the session as a bare pointer, so the
    // session must still exist when it runs.
    submit<std::vector<InstalledApp>>(true, std::move(completion),
                                      [this, progress = std::move(progress)] { return performListApps(progress); });
}

void DeviceSession::measureSizes(std::optional<std::vector<InstalledApp>> apps, ScanProgressCallback progress,
                                 Completion<std::vector<InstalledApp>> completion)
{
    submit<std::vector<InstalledApp>>(
        true, std::move(completion), [this, apps = std::move(apps), progress = std::move(progress)] {
            // The closure is not mutable, so its captured list is const here and is copied into
            // the by-value parameter.
            return performMeasureSizes(apps, progress);
        });
}

void DeviceSession::scan(ScanProgressCallback progress, Completion<AppInventory> completion)
{
    submit<AppInventory>(true, std::move(completion), [this, progress = std::move(progress)] {
        // Read before any device work, so a session without device info fails at once and the
        // inventory describes the device as it was when the scan began.
        const std::optional<DeviceInfo> device = info();
        if (!device)
            throw DeviceError::notConnected();
        std::vector<InstalledApp> listed = performListApps(progress);
        // Measuring begins like an operation of its own, so a cancel that came after the listing ends it.
        std::vector<InstalledApp> measured = performMeasureSizes(std::move(listed), progress, true);
        // Braced initialisers are evaluated left to right after both phases have returned, so the
        // date marks the end of the measuring, not the start of the scan.
        return AppInventory{*device, Date::now(), std::move(measured)};
    });
}

void DeviceSession::uninstall(std::string bundleID, UninstallPolicy policy, UninstallProgressCallback progress,
                              Completion<void> completion)
{
    submit<void>(true, std::move(completion),
                 [this, bundleID = std::move(bundleID), policy = std::move(policy), progress = std::move(progress)] {
                     performUninstall(bundleID, policy, progress);
                 });
}

void DeviceSession::deleteNotDownloadedApp(std::string bundleID, UninstallPolicy policy,
                                           UninstallProgressCallback progress, Completion<void> completion)
{
    submit<void>(true, std::move(completion),
                 [this, bundleID = std::move(bundleID), policy = std::move(policy), progress = std::move(progress)] {
                     performDeleteNotDownloadedApp(bundleID, policy, progress);
                 });
}

std::vector<InstalledApp> DeviceSession::performListApps(const ScanProgressCallback& progress)
{
    beginOperation();
    std::unique_ptr<InstallationProxyClient> client;
    ClientCloser closer{client};
    try {
        client = openInstallationProxy(m_timeouts.listing);
        // Each app is made as its page arrives, taking the entry's texts.
        std::vector<InstalledApp> apps;
        client->browseEach(
            "User", InstallationProxyClient::identityAttributes(),
            [&](PlistDictionary& entry) {
                // An entry that yields no app is skipped, so the result can be shorter than the
                // gathered count shown as progress. The entry is moved from and must not be read
                // afterwards.
                if (auto app = InstalledApp::fromBrowseEntry(std::move(entry)))
                    apps.push_back(std::move(*app));
            },
            {},
            [&](int gathered, std::optional<int> total) {
                // Room for the whole listing once its size is known, so apps are not moved as it grows;
                // a device's count is trusted only up to a plausible number of apps.
                if (total && *total > gathered && *total <= plausibleAppCount)
                    apps.reserve(static_cast<std::size_t>(*total));
                if (progress)
                    progress(ScanProgress{ScanProgress::Phase::listing, gathered, total});
            });
        {
            // Reached only when the whole browse succeeded; a failure part way leaves the previous
            // listing in place.
            std::lock_guard guard(m_fieldsLock);
            m_lastListing = apps;
        }
        return apps;
    } catch (...) {
        throw deviceError(std::current_exception());
    }
}

std::vector<InstalledApp> DeviceSession::performMeasureSizes(std::optional<std::vector<InstalledApp>> given,
                                                             const ScanProgressCallback& progress, bool listedNow)
{
    beginOperation();
    // Only an absent list falls back to the last listing; a list that is present but empty
    // measures nothing and returns empty. Moving the vector out leaves the optional engaged, so
    // the test of given further down still tells the two cases apart.
    std::vector<InstalledApp> apps = given ? std::move(*given) : lastListing();
    std::unique_ptr<InstallationProxyClient> client;
    ClientCloser closer{client};
    try {
        client = openInstallationProxy(m_timeouts.measuring);
        const int count = static_cast<int>(apps.size());
        struct Sizes {
            std::optional<std::int64_t> app;
            std::optional<std::int64_t> data;
        };
        // The request does not name the chosen apps, so sizes of other apps may be gathered too;
        // they are simply never looked up.
        std::unordered_map<std::string, Sizes> sizes;
        sizes.reserve(apps.size());
        client->browseEach(
            "User", InstallationProxyClient::sizeAttributes(),
            [&](PlistDictionary& entry) {
                Plist* bundleID = entry.find("CFBundleIdentifier");
                if (!bundleID || !bundleID->string())
                    return;
                // A bundle ID that arrives twice keeps the sizes of its later entry.
                sizes[std::move(*bundleID->string())] =
                    Sizes{sizeValue(entry, "StaticDiskUsage"), sizeValue(entry, "DynamicDiskUsage")};
            },
            {},
            [&](int gathered, std::optional<int> total) {
                // When the device states no total, the number of apps to measure stands in for it.
                // With 3 chosen apps that is 3, even if more entries are gathered.
                if (progress)
                    progress(ScanProgress{ScanProgress::Phase::measuring, gathered,
                                          total ? total : std::optional<int>(count)});
            });
        for (auto& app : apps) {
            // An app the device did not report keeps the sizes it came with. One that was reported
            // takes both values, even empty ones: with StaticDiskUsage 100 and no
            // DynamicDiskUsage, appSize becomes 100 and dataSize is cleared.
            if (auto found = sizes.find(app.bundleID); found != sizes.end()) {
                app.appSize = found->second.app;
                app.dataSize = found->second.data;
            }
        }
        {
            // Measured apps take their places in the last listing; a chosen few leave the others there,
            // which later operations (an uninstall) still rely on. Only the device's listing says what
            // is installed, so an app it did not hold is not added.
            std::lock_guard guard(m_fieldsLock);
            // Reads m_lastListing, so call it only with the lock held. Order matters: A, B against
            // B, A is not the same and takes the lookup by bundle ID below, which does not depend
            // on position.
            const auto sameApps = [&] {
                if (m_lastListing.size() != apps.size())
                    return false;
                for (std::size_t i = 0; i < apps.size(); ++i) {
                    if (m_lastListing[i].bundleID != apps[i].bundleID)
                        return false;
                }
                return true;
            };
            if (!given) {
                m_lastListing = apps;
            } else if (listedNow && sameApps()) {
                // The listing of this same scan: only the sizes are new, and copying every app again
                // would cost more than the measuring itself.
                for (std::size_t i = 0; i < apps.size(); ++i) {
                    m_lastListing[i].appSize = apps[i].appSize;
                    m_lastListing[i].dataSize = apps[i].dataSize;
                }
            } else {
                // The pointers refer into apps, which must not be resized while the map is in use.
                std::map<std::string, const InstalledApp*, std::less<>> measured;
                for (const auto& app : apps)
                    measured.emplace(app.bundleID, &app);
                // Replaces the whole record, not just the sizes. With A, B, C listed and B, D
                // measured, B is replaced, A and C stay, and D is dropped.
                for (auto& listed : m_lastListing) {
                    if (const auto found = measured.find(listed.bundleID); found != measured.end())
                        listed = *found->second;
                }
            }
        }
        return apps;
    } catch (...) {
        throw deviceError(std::current_exception());
    }
}

void DeviceSession::performUninstall(const std::string& bundleID, const UninstallPolicy& policy,
                                     const UninstallProgressCallback& progress)
{
    beginOperation();
    // This check and the refusals below are thrown outside the try block, before a client is
    // opened, so they reach the caller without passing through deviceError.
    if (!info())
        throw DeviceError::notConnected();
    // A copy, because the entry is erased from m_lastListing before the app's total size is
    // reported at the end.
    std::optional<InstalledApp> app;
    for (const auto& listed : lastListing()) {
        if (listed.bundleID == bundleID) {
            app = listed;
            break;
        }
    }
    if (!app)
        throw DeviceError::uninstallRefused(bundleID + " is not in the current inventory; scan first");
    // The application type comes from the listing, not from the caller. A returned value is the
    // reason to refuse; an empty one lets the uninstall go on.
    if (auto refusal = policy.refusal(app->bundleID, app->applicationType))
        throw DeviceError::uninstallRefused(*refusal);

    std::unique_ptr<InstallationProxyClient> client;
    ClientCloser closer{client};
    try {
        client = openInstallationProxy(m_timeouts.uninstall);
        client->uninstall(bundleID, [&](const UninstallStatus& status) {
            if (progress)
                progress(UninstallProgress::status(status.status, status.percent));
        });
        if (progress)
            progress(UninstallProgress::verifying());
        // Every entry counts on its own here: a page that also holds something odd must not hide the app.
        for (const auto& listed : client->browseBundleIDs("User")) {
            // This throw is caught just below as well, so the erase is skipped and the app stays
            // in the last listing, where a later uninstall can still find it.
            if (listed == bundleID)
                throw DeviceError::service("StillInstalled",
                                           "the phone still lists " + bundleID + " after Uninstall reported Complete");
        }
    } catch (...) {
        throw deviceError(std::current_exception());
    }

    {
        std::lock_guard guard(m_fieldsLock);
        std::erase_if(m_lastListing, [&](const InstalledApp& listed) { return listed.bundleID == bundleID; });
    }
    if (progress)
        progress(UninstallProgress::completed(app->totalSize())); // saturating: a device may report absurd sizes
}

void DeviceSession::performDeleteNotDownloadedApp(const std::string& bundleID, const UninstallPolicy& policy,
                                                  const UninstallProgressCallback& progress)
{
    beginOperation();
    if (!info())
        throw DeviceError::notConnected();
    // The type is fixed to "User" because there is no listing entry to take it from; the app is
    // expected to be missing from the phone's list.
    if (auto refusal = policy.refusal(bundleID, std::string("User")))
        throw DeviceError::uninstallRefused(*refusal);

    std::unique_ptr<InstallationProxyClient> client;
    ClientCloser closer{client};
    try {
        // Two clients are used in turn, as the lookup runs under the listing timeout and the
        // removal under the uninstall timeout. The first is closed by hand, since the closer only
        // sees the client held at scope exit.
        client = openInstallationProxy(m_timeouts.listing);
        // Every entry counts on its own: a page that also holds something odd must not hide an installed app.
        const std::vector<std::string> all = client->browseBundleIDs("Any", std::nullopt);
        client->close();
        client.reset();
        // Asks the phone itself rather than m_lastListing, which may be out of date or empty. One
        // exact match is enough to refuse before anything is removed.
        for (const auto& listed : all) {
            if (listed == bundleID)
                throw DeviceError::uninstallRefused(bundleID +
                                                    " is installed on the phone, so it isn't a not-downloaded app");
        }
        client = openInstallationProxy(m_timeouts.uninstall);
        client->uninstall(bundleID, [&](const UninstallStatus& status) {
            if (progress)
                progress(UninstallProgress::status(status.status, status.percent));
        });
    } catch (...) {
        throw deviceError(std::current_exception());
    }
    // No listing entry was consulted, so there is no size to report, and m_lastListing is left as
    // it was.
    if (progress)
        progress(UninstallProgress::completed(std::nullopt));
}

} // namespace DeviceCore
