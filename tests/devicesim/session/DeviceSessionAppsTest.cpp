/*
 * Tests how DeviceSession lists, measures, scans and removes apps on a simulated phone. Phone
 * connects a session to a device with a fixed set of apps and wraps the callback calls so that
 * they return results. The tests shape the replies through knobs, then check the result, the
 * progress, the commands received and the session's state. The last listing ties the operations
 * together: a listing or scan sets it, measuring adds sizes to it, and an uninstall looks its app
 * up there and takes it out once the phone no longer lists it.
 */
#include "DeviceCore/session/DeviceSession.h"

#include "DeviceCore/services/InstallationProxyClient.h"
#include "SessionRelease.h"
#include "SessionTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace DeviceCore;
using namespace SessionTest;
using DeviceSim::InstallationProxyKnobs;
using DeviceSim::SimulatedApp;

namespace {

std::vector<SimulatedApp> phoneApps()
{
    // Five sample apps plus four special ones. The device counts seven User entries, 5 +
    // com.apple.Pages + the one without an identifier, but that last one can't be listed, so
    // listings hold six apps while progress runs to 7. The System app is left out by the type
    // filter, and the offloaded one, marked by the true flag, isn't reported by Browse.
    auto apps = DeviceSim::InstallationProxyService::sampleApps(5);
    apps.push_back({PlistDictionary{{"CFBundleIdentifier", "com.apple.Pages"}, {"ApplicationType", "User"}}});
    apps.push_back({PlistDictionary{{"CFBundleDisplayName", "no identifier"}, {"ApplicationType", "User"}}});
    apps.push_back({PlistDictionary{{"CFBundleIdentifier", "com.apple.mobilesafari"}, {"ApplicationType", "System"}}});
    apps.push_back({PlistDictionary{{"CFBundleIdentifier", "com.example.offloaded"}, {"ApplicationType", "User"}}, true});
    return apps;
}

std::vector<std::string> bundleIDs(const std::vector<InstalledApp>& apps)
{
    std::vector<std::string> ids;
    for (const auto& app : apps)
        ids.push_back(app.bundleID);
    return ids;
}

struct Phone : SimulatedPhone {
    std::shared_ptr<DeviceSession> session;
    // Nothing here waits for a read limit to pass, so generous limits cost nothing and keep a loaded
    // machine from timing out a reply; they stay below the completion's own wait.
    Phone() : SimulatedPhone({}, phoneApps()) { session = connected(shortTimeouts(8)); }
    // Runs before the SimulatedPhone base is destroyed, so the session is let go while its
    // simulator still exists.
    ~Phone() { releaseSession(session); }

    // Progress goes to the caller's vector if one is given; with a null pointer the reports are
    // dropped.
    Result<std::vector<InstalledApp>> list(std::vector<ScanProgress>* progress = nullptr)
    {
        return await<std::vector<InstalledApp>>([&](auto done) {
            session->listApps([progress](const ScanProgress& p) { if (progress) progress->push_back(p); }, done);
        });
    }
    // With nullopt the session measures the apps of its last listing.
    Result<std::vector<InstalledApp>> measure(std::optional<std::vector<InstalledApp>> apps,
                                              std::vector<ScanProgress>* progress = nullptr)
    {
        return await<std::vector<InstalledApp>>([&](auto done) {
            session->measureSizes(apps, [progress](const ScanProgress& p) { if (progress) progress->push_back(p); },
                                  done);
        });
    }
    Result<void> uninstall(const std::string& bundleID, std::vector<UninstallProgress>* progress = nullptr)
    {
        return await<void>([&](auto done) {
            session->uninstall(bundleID, UninstallPolicy::anyUserApp(),
                               [progress](const UninstallProgress& p) { if (progress) progress->push_back(p); }, done);
        });
    }
    // Unlike uninstall, this needs no earlier listing: the session asks the phone itself whether
    // the app is installed.
    Result<void> deleteNotDownloaded(const std::string& bundleID, std::vector<UninstallProgress>* progress = nullptr)
    {
        return await<void>([&](auto done) {
            session->deleteNotDownloadedApp(bundleID, UninstallPolicy::anyUserApp(),
                                            [progress](const UninstallProgress& p) { if (progress) progress->push_back(p); },
                                            done);
        });
    }
    std::vector<std::string> commands() const { return proxy->commands(); }
};

// Kept in the order the device sends, because the tests compare order as well as content.
const std::vector<std::string> listedIDs{"com.example.app0", "com.example.app1", "com.example.app2",
                                         "com.example.app3", "com.example.app4", "com.apple.Pages"};

} // namespace

TEST(DeviceSessionApps, ListsTheUserAppsWithTheIdentityAttributes)
{
    Phone phone;
    // Pages of three split the seven entries into 3 + 3 + 1, hence the reports 3, 6 and 7 below.
    phone.proxy->setKnobs({.pageSize = 3});
    std::vector<ScanProgress> progress;
    auto apps = phone.list(&progress);
    ASSERT_TRUE(apps.ok()) << apps.error().what();
    EXPECT_EQ(bundleIDs(*apps), listedIDs);
    EXPECT_EQ((*apps)[1].displayName, "Example 1");
    EXPECT_EQ((*apps)[1].appSize, std::nullopt); // not asked for
    EXPECT_EQ(progress, (std::vector<ScanProgress>{{ScanProgress::Phase::listing, 3, 7},
                                                   {ScanProgress::Phase::listing, 6, 7},
                                                   {ScanProgress::Phase::listing, 7, 7}}));
    EXPECT_EQ(phone.session->lastListing(), *apps);

    const PlistDictionary options = *phone.proxy->requests().at(0).find("ClientOptions")->dictionary();
    EXPECT_EQ(*options.find("ApplicationType"), Plist("User"));
    PlistArray attributes;
    for (const auto& key : InstallationProxyClient::identityAttributes())
        attributes.emplace_back(key);
    EXPECT_EQ(*options.find("ReturnAttributes"), Plist(attributes));
}

TEST(DeviceSessionApps, MeasuresByBundleIDAndKeepsOrder)
{
    Phone phone;
    ASSERT_TRUE(phone.list().ok());
    // Measuring browses the device's seven entries again, so pages of four bring the count to 4
    // and then 7. The fallback total is the six listed apps, and so the last report reads 7 of 6:
    // completed may exceed total.
    phone.proxy->setKnobs({.pageSize = 4, .omitTotal = true});
    std::vector<ScanProgress> progress;
    auto measured = phone.measure(std::nullopt, &progress);
    ASSERT_TRUE(measured.ok()) << measured.error().what();
    EXPECT_EQ(bundleIDs(*measured), listedIDs);
    EXPECT_EQ((*measured)[2].appSize, 1'002'000);
    EXPECT_EQ((*measured)[2].dataSize, 50'020);
    EXPECT_EQ((*measured)[5].appSize, std::nullopt); // the device gave no size
    // Without "Total" the number of apps to measure is the total.
    EXPECT_EQ(progress, (std::vector<ScanProgress>{{ScanProgress::Phase::measuring, 4, 6},
                                                   {ScanProgress::Phase::measuring, 7, 6}}));
    const PlistDictionary options = *phone.proxy->requests().at(1).find("ClientOptions")->dictionary();
    EXPECT_EQ(*options.find("ReturnAttributes"),
              Plist(PlistArray{Plist("CFBundleIdentifier"), Plist("StaticDiskUsage"), Plist("DynamicDiskUsage")}));

    // Measuring a subset merges it into the last listing: its apps are replaced, the others kept, so
    // another app can still be uninstalled; an app the listing did not hold does not join it.
    InstalledApp first = (*measured)[0];
    // The copy loses its size and gets a new name to show where merged values come from: the name
    // is taken from the app passed in, the size from the new measurement.
    first.appSize.reset();
    first.displayName = "Renamed";
    InstalledApp unlisted = (*measured)[1];
    unlisted.bundleID = "com.example.unlisted";
    auto subset = phone.measure(std::vector<InstalledApp>{first, unlisted});
    ASSERT_TRUE(subset.ok()) << subset.error().what();
    const std::vector<InstalledApp> listing = phone.session->lastListing();
    EXPECT_EQ(bundleIDs(listing), listedIDs);
    EXPECT_EQ(listing[0].displayName, "Renamed");
    EXPECT_EQ(listing[0].appSize, (*measured)[0].appSize);
    // This app wasn't measured again and has to keep the sizes it had.
    EXPECT_EQ(listing[2], (*measured)[2]);
    EXPECT_EQ(phone.uninstall("com.example.unlisted").error(),
              DeviceError::uninstallRefused("com.example.unlisted is not in the current inventory; scan first"));
    EXPECT_TRUE(phone.uninstall("com.example.app1").ok());
}

TEST(DeviceSessionApps, ScanListsMeasuresAndStamps)
{
    Phone phone;
    std::vector<ScanProgress> progress;
    const Date before = Date::now();
    auto inventory = await<AppInventory>([&](auto done) {
        phone.session->scan([&](const ScanProgress& p) { progress.push_back(p); }, done);
    });
    ASSERT_TRUE(inventory.ok()) << inventory.error().what();
    EXPECT_EQ(inventory->device, *phone.session->info());
    EXPECT_GE(inventory->scannedAt.secondsSince2001, before.secondsSince2001);
    EXPECT_EQ(bundleIDs(inventory->apps), listedIDs);
    EXPECT_EQ(inventory->apps[0].appSize, 1'000'000);
    EXPECT_EQ(inventory->apps[0].displayName, "Example 0");
    // The operations that follow see the scan's apps, sizes and all.
    EXPECT_EQ(phone.session->lastListing(), inventory->apps);
    // No page size is set here, and the seven entries come in one page, so each of the two phases
    // reports once.
    ASSERT_EQ(progress.size(), 2u);
    EXPECT_EQ(progress[0].phase, ScanProgress::Phase::listing);
    EXPECT_EQ(progress[1].phase, ScanProgress::Phase::measuring);
    EXPECT_EQ(phone.commands(), (std::vector<std::string>{"Browse", "Browse"}));
}

TEST(DeviceSessionApps, UninstallsWithProgressAndVerifies)
{
    Phone phone;
    ASSERT_TRUE(phone.list().ok());
    ASSERT_TRUE(phone.measure(std::nullopt).ok());
    std::vector<UninstallProgress> progress;
    auto result = phone.uninstall("com.example.app1", &progress);
    ASSERT_TRUE(result.ok()) << result.error().what();
    // The first three reports come from the device, while verifying and completed are added by the
    // session. Completed carries the measured sizes of app1, 1001000 + 50010 = 1051010 bytes.
    EXPECT_EQ(progress, (std::vector<UninstallProgress>{UninstallProgress::status("RemovingApplication", 40),
                                                        UninstallProgress::status("GeneratingApplicationMap", 90),
                                                        UninstallProgress::status("Complete", std::nullopt),
                                                        UninstallProgress::verifying(),
                                                        UninstallProgress::completed(1'001'000 + 50'010)}));
    EXPECT_FALSE(phone.proxy->hasApp("com.example.app1"));
    // In order: the listing, the measuring, the removal, and the check that the app is gone. That
    // check asks for the identifiers alone.
    EXPECT_EQ(phone.commands(), (std::vector<std::string>{"Browse", "Browse", "Uninstall", "Browse"}));
    const PlistDictionary verify = *phone.proxy->requests().back().find("ClientOptions")->dictionary();
    EXPECT_EQ(*verify.find("ReturnAttributes"), Plist(PlistArray{Plist("CFBundleIdentifier")}));
    for (const auto& app : phone.session->lastListing())
        EXPECT_NE(app.bundleID, "com.example.app1");

    // Without measured sizes nothing is known about the freed bytes.
    ASSERT_TRUE(phone.list().ok());
    // The new listing replaced the measured one, so the sizes known before are gone.
    progress.clear();
    ASSERT_TRUE(phone.uninstall("com.example.app2", &progress).ok());
    EXPECT_EQ(progress.back(), UninstallProgress::completed(std::nullopt));
}

TEST(DeviceSessionApps, AStuckUninstallFailsVerification)
{
    Phone phone;
    ASSERT_TRUE(phone.list().ok());
    // A stuck app stays on the phone although Uninstall reports Complete, so the failure has to
    // come from the check afterwards.
    phone.proxy->setKnobs({.stuck = {"com.example.app3"}});
    std::vector<UninstallProgress> progress;
    auto result = phone.uninstall("com.example.app3", &progress);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(),
              DeviceError::service("StillInstalled",
                                   "the phone still lists com.example.app3 after Uninstall reported Complete"));
    EXPECT_EQ(progress.back(), UninstallProgress::verifying());
    // An unconfirmed removal leaves the listing as it was, so the app can be tried again without a
    // new one.
    EXPECT_EQ(bundleIDs(phone.session->lastListing()), listedIDs);
    EXPECT_TRUE(phone.session->state().isReady());
}

TEST(DeviceSessionApps, AnAppStillListedBesideAnOddEntryFailsVerification)
{
    // The verifying page holds the app and something that is no dictionary: the app still counts.
    Phone phone;
    ASSERT_TRUE(phone.list().ok());
    phone.proxy->setKnobs({.stuck = {"com.example.app3"}, .extraBrowseEntry = Plist("not an app")});
    auto result = phone.uninstall("com.example.app3");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(),
              DeviceError::service("StillInstalled",
                                   "the phone still lists com.example.app3 after Uninstall reported Complete"));
    EXPECT_EQ(bundleIDs(phone.session->lastListing()), listedIDs);

    // Without the app the odd entry is no reason to fail.
    phone.proxy->setKnobs({.extraBrowseEntry = Plist("not an app")});
    // The new knobs leave out stuck, so the removal takes effect this time. No new listing is
    // needed, because the failed attempt kept the app in the old one.
    EXPECT_TRUE(phone.uninstall("com.example.app3").ok());
}

TEST(DeviceSessionApps, FreedBytesOfAbsurdSizesSaturate)
{
    Phone phone;
    // The largest int64 plus 4096 doesn't fit in an int64, so the sum has to stop at the maximum
    // instead of overflowing.
    phone.proxy->setApps({{PlistDictionary{{"CFBundleIdentifier", "com.example.huge"},
                                           {"ApplicationType", "User"},
                                           {"StaticDiskUsage", Plist(std::numeric_limits<std::int64_t>::max())},
                                           {"DynamicDiskUsage", Plist(std::int64_t{4096})}}}});
    ASSERT_TRUE(phone.list().ok());
    ASSERT_TRUE(phone.measure(std::nullopt).ok());
    std::vector<UninstallProgress> progress;
    ASSERT_TRUE(phone.uninstall("com.example.huge", &progress).ok());
    EXPECT_EQ(progress.back(), UninstallProgress::completed(std::numeric_limits<std::int64_t>::max()));
}

TEST(DeviceSessionApps, RefusedAppsNeverReachTheDevice)
{
    Phone phone;
    ASSERT_TRUE(phone.list().ok());
    // Drops the Browse of the listing, so that the empty request log below speaks for the refusals
    // alone.
    phone.proxy->clearRequests();
    // com.apple.Pages is in the listing as a User app, so it is the policy that refuses it; the
    // next app is refused because the listing doesn't hold it.
    EXPECT_EQ(phone.uninstall("com.apple.Pages").error(),
              DeviceError::uninstallRefused(*UninstallPolicy::anyUserApp().refusal("com.apple.Pages", "User")));
    EXPECT_EQ(phone.uninstall("com.example.unknown").error(),
              DeviceError::uninstallRefused("com.example.unknown is not in the current inventory; scan first"));
    // The policy is asked before the phone: com.apple.Maps is refused without the Browse that
    // would look for it.
    EXPECT_EQ(phone.deleteNotDownloaded("com.apple.Maps").error(),
              DeviceError::uninstallRefused(*UninstallPolicy::anyUserApp().refusal("com.apple.Maps", "User")));
    EXPECT_TRUE(phone.proxy->requests().empty());
    EXPECT_TRUE(phone.session->state().isReady());
}

TEST(DeviceSessionApps, DeletesAnAppThatIsNotDownloaded)
{
    Phone phone;
    std::vector<UninstallProgress> progress;
    auto result = phone.deleteNotDownloaded("com.example.offloaded", &progress);
    ASSERT_TRUE(result.ok()) << result.error().what();
    // No listing was made and no size is known, so completed carries nullopt.
    EXPECT_EQ(progress.back(), UninstallProgress::completed(std::nullopt));
    EXPECT_EQ(progress.front(), UninstallProgress::status("RemovingApplication", 40));
    // One Browse checks beforehand that the phone doesn't list the app. No verifying Browse
    // follows, and it would tell nothing new, since the app was absent from the list even before
    // the removal.
    EXPECT_EQ(phone.commands(), (std::vector<std::string>{"Browse", "Uninstall"}));
    EXPECT_FALSE(phone.proxy->requests().front().find("ClientOptions")->dictionary()->contains("ReturnAttributes"));
    // Type Any makes the check cover System apps too, which the User listing leaves out.
    EXPECT_EQ(*phone.proxy->requests().front().find("ClientOptions")->dictionary()->find("ApplicationType"), Plist("Any"));
    EXPECT_FALSE(phone.proxy->hasApp("com.example.offloaded"));

    // An app the phone lists (as any type) is not removed.
    phone.proxy->clearRequests();
    EXPECT_EQ(phone.deleteNotDownloaded("com.example.app0").error(),
              DeviceError::uninstallRefused("com.example.app0 is installed on the phone, so it isn't a not-downloaded app"));
    EXPECT_EQ(phone.commands(), std::vector<std::string>{"Browse"});
    EXPECT_TRUE(phone.proxy->hasApp("com.example.app0"));

    // Nor is one listed on a page that also holds something that is no dictionary.
    phone.proxy->clearRequests();
    phone.proxy->setKnobs({.extraBrowseEntry = Plist("not an app")});
    const auto listed = phone.deleteNotDownloaded("com.example.app0");
    ASSERT_FALSE(listed.ok());
    EXPECT_EQ(listed.error(),
              DeviceError::uninstallRefused("com.example.app0 is installed on the phone, so it isn't a not-downloaded app"));
    EXPECT_EQ(phone.commands(), std::vector<std::string>{"Browse"});
    EXPECT_TRUE(phone.proxy->hasApp("com.example.app0"));
}

TEST(DeviceSessionApps, DeviceFailures)
{
    {
        SCOPED_TRACE("an error reply keeps the session ready");
        Phone phone;
        ASSERT_TRUE(phone.list().ok());
        // The device sends one page of two entries and then the error, so a partial listing, had
        // it been kept, would not have the six apps expected below.
        phone.proxy->setKnobs({.pageSize = 2, .browseErrorAfterPages = 1, .errorCode = "E", .errorDescription = "D"});
        auto failed = phone.list();
        ASSERT_FALSE(failed.ok());
        EXPECT_EQ(failed.error(), DeviceError::service("E", "D"));
        EXPECT_EQ(phone.session->lastListing().size(), listedIDs.size()); // a partial listing is never kept
        EXPECT_TRUE(phone.session->state().isReady());
        phone.proxy->setKnobs({});
        EXPECT_TRUE(phone.list().ok());
    }
    {
        SCOPED_TRACE("an error in the middle of Uninstall");
        Phone phone;
        ASSERT_TRUE(phone.list().ok());
        // The error comes after the first status step and has no description, so the expected
        // error carries the code alone.
        phone.proxy->setKnobs({.uninstallErrorAfterSteps = 1, .errorCode = "APIInternalError", .errorDescription = std::nullopt});
        EXPECT_EQ(phone.uninstall("com.example.app0").error(), DeviceError::service("APIInternalError"));
        EXPECT_TRUE(phone.session->state().isReady());
    }
    {
        SCOPED_TRACE("a read timeout drops the connection");
        // The base type is used because Phone fixes its own limits; the session therefore has to
        // be released by hand at the end.
        SimulatedPhone phone({}, phoneApps());
        // Only the uninstall's reads have a short limit: connecting and listing must not time out on a
        // loaded machine, and any read of the uninstall that does ends the same way as the stall.
        Timeouts timeouts = shortTimeouts(8);
        timeouts.uninstall = 0.2;
        auto session = phone.connected(timeouts);
        phone.proxy->setKnobs({.uninstallStallAfterSteps = 1});
        ASSERT_TRUE(await<std::vector<InstalledApp>>([&](auto done) { session->listApps({}, done); }).ok());
        auto result = await<void>([&](auto done) {
            session->uninstall("com.example.app0", UninstallPolicy::anyUserApp(), {}, done);
        });
        EXPECT_EQ(result.error(), DeviceError::timedOut());
        EXPECT_EQ(session->state(), ConnectionState::failed(DeviceError::timedOut()));
        // A failed session doesn't reconnect by itself: the next operation ends with notConnected.
        EXPECT_EQ(await<std::vector<InstalledApp>>([&](auto done) { session->listApps({}, done); }).error(),
                  DeviceError::notConnected());
        releaseSession(session);
    }
}

TEST(DeviceSessionApps, ACancelBetweenListingAndMeasuringDropsTheConnection)
{
    // The cancel comes with the listing's last page, after its last read: the listing itself ends
    // well, but the cancel has shut down the lockdown connection, so the session must not stay ready.
    Phone phone;
    // With completeOnLastPage the last page itself carries the end of the listing, so no later
    // read could notice the cancel. The session has to find it out before it starts to measure.
    phone.proxy->setKnobs({.pageSize = 3, .completeOnLastPage = true});
    auto inventory = await<AppInventory>([&](auto done) {
        phone.session->scan(
            [&](const ScanProgress& p) {
                // The total is optional, so it is tested before it is used. Pages of three give 3,
                // 6 and 7 of 7, and the cancel comes with the third report.
                if (p.phase == ScanProgress::Phase::listing && p.total && p.completed == *p.total)
                    phone.session->cancel();
            },
            done);
    });
    ASSERT_FALSE(inventory.ok());
    EXPECT_EQ(inventory.error(), DeviceError::cancelled());
    EXPECT_EQ(phone.commands(), std::vector<std::string>{"Browse"});
    EXPECT_EQ(phone.session->state(), ConnectionState::failed(DeviceError::cancelled()));
    EXPECT_EQ(phone.list().error(), DeviceError::notConnected());
}

TEST(DeviceSessionApps, ACancelBetweenPagesEndsTheScanWithoutAPartialListing)
{
    // The cancel comes with a page that is not the last: the next read fails and the apps made so far are
    // dropped, so the last listing stays the one before.
    struct Case {
        ScanProgress::Phase phase;
        std::vector<std::string> commands;
    };
    // The first Browse in both rows is the listing made before the scan. The scan adds one Browse
    // if cancelled while listing and two if cancelled while measuring.
    const Case cases[] = {
        {ScanProgress::Phase::listing, {"Browse", "Browse"}},
        {ScanProgress::Phase::measuring, {"Browse", "Browse", "Browse"}},
    };
    for (const auto& c : cases) {
        Phone phone;
        phone.proxy->setKnobs({.pageSize = 2});
        ASSERT_TRUE(phone.list().ok());
        const std::vector<InstalledApp> before = phone.session->lastListing();
        std::vector<ScanProgress> progress;
        auto inventory = await<AppInventory>([&](auto done) {
            phone.session->scan(
                [&](const ScanProgress& p) {
                    progress.push_back(p);
                    // With pages of two this is the first page of the phase, with five entries
                    // still to come.
                    if (p.phase == c.phase && p.completed == 2)
                        phone.session->cancel();
                },
                done);
        });
        ASSERT_FALSE(inventory.ok());
        EXPECT_EQ(inventory.error(), DeviceError::cancelled());
        // The last report is the one that triggered the cancel, so no later page was passed on.
        // The total is 7 in the measuring phase too, as the device sends its own total here.
        EXPECT_EQ(progress.back(), (ScanProgress{c.phase, 2, 7}));
        EXPECT_EQ(phone.commands(), c.commands);
        // In the measuring row this also shows that the sizes read from the first page didn't get
        // into the listing.
        EXPECT_EQ(phone.session->lastListing(), before);
        EXPECT_EQ(phone.session->state(), ConnectionState::failed(DeviceError::cancelled()));
    }
}

TEST(DeviceSessionApps, AnyTotalTheDeviceClaimsListsTheAppsItSends)
{
    // The listing makes room for the apps a device says it holds only while that is a plausible number.
    const std::int64_t totals[] = {std::numeric_limits<std::int32_t>::max(), 20'001, 20'000, 1, 0, -1,
                                   std::numeric_limits<std::int32_t>::min()};
    // The values cover the extremes of int32, the neighbours 20000 and 20001, and totals below the
    // real count of seven, down to negative ones. They all fit in an int, so the cast below loses
    // nothing.
    for (const std::int64_t total : totals) {
        Phone phone;
        phone.proxy->setKnobs({.pageSize = 3, .total = total});
        std::vector<ScanProgress> progress;
        auto apps = phone.list(&progress);
        ASSERT_TRUE(apps.ok()) << total << ": " << apps.error().what();
        EXPECT_EQ(bundleIDs(*apps), listedIDs) << total;
        ASSERT_FALSE(progress.empty()) << total;
        // The device's total is passed on as it came, even when it contradicts the count: with a
        // total of 1 the last report is 7 of 1.
        EXPECT_EQ(progress.back(), (ScanProgress{ScanProgress::Phase::listing, 7, static_cast<int>(total)})) << total;
    }
}
