/*
 * Checks how the model's setters store a value, notify and trigger further work. A signal comes
 * for a real change, while follow-up steps such as rebuilding installedIDs or writing a choice
 * also run for an equal value; the dashboard layout is written on a change alone. To prove this,
 * tests remove a key or empty a set behind the model's back and then repeat the assignment.
 * Further tests cover resetting and cancelling, which renew tokens and cancel task handles, and
 * values worked out from several fields.
 */
#include "SorrelbyApp/model/ModelTestSupport.h"
#include "SorrelbyApp/model/ModelWorld.h"

#include "SorrelbyApp/model/AppModel.h"

#include "DeviceCore/homescreen/HomeScreenTestSupport.h"

#include <gtest/gtest.h>

#include <QMetaMethod>
#include <QSignalSpy>

#include <memory>
#include <vector>

namespace Sorrelby {
namespace {

using DeviceCore::HomeScreenMetrics;
using ModelTest::ModelWorld;
using Posture = HomeScreenMetrics::FoldablePosture;

// Counts every signal of the model.
class EverySignal {
public:
    explicit EverySignal(AppModel& model)
    {
        // Counting starts with construction, so this object has to be made after any setup whose
        // signals should not count. methodOffset leaves out the signals inherited from QObject.
        const QMetaObject* meta = model.metaObject();
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
            if (meta->method(i).methodType() == QMetaMethod::Signal)
                m_spies.push_back(std::make_unique<QSignalSpy>(&model, meta->method(i)));
    }
    // The names of the signals seen, each once.
    std::vector<std::string> seen() const
    {
        // The names follow the order of the model's meta-object and not the order of emission, so
        // an expected list of several names has to use that order too.
        std::vector<std::string> names;
        for (const auto& spy : m_spies)
            if (!spy->isEmpty())
                names.push_back(spy->signal().toStdString());
        return names;
    }

private:
    std::vector<std::unique_ptr<QSignalSpy>> m_spies;
};

DeviceCore::InstalledApp app(const std::string& bundleID)
{
    DeviceCore::InstalledApp installed;
    installed.bundleID = bundleID;
    return installed;
}

using AppModelStateTest = ModelTest::ModelFixture;

TEST_F(AppModelStateTest, AnEqualAssignmentNotifiesNobody)
{
    QSignalSpy tips(model.get(), &AppModel::tipIndexChanged);
    QSignalSpy devices(model.get(), &AppModel::devicesChanged);
    QSignalSpy state(model.get(), &AppModel::connectionStateChanged);
    // Index 0, no devices and a disconnected state are what a new model already holds, so these
    // three assignments change nothing.
    model->setTipIndex(0);
    model->setDevices({});
    model->setConnectionState(DeviceCore::ConnectionState::disconnected());
    EXPECT_EQ(tips.count() + devices.count() + state.count(), 0);
    model->setTipIndex(3);
    model->setTipIndex(3);
    DeviceCore::USBMuxDevice device;
    device.udid = "00008120-AAAA";
    // Equality goes by value: two vectors built separately from the same device count as one
    // change.
    model->setDevices({device});
    model->setDevices({device});
    model->setConnectionState(DeviceCore::ConnectionState::connecting());
    EXPECT_EQ(tips.count(), 1);
    EXPECT_EQ(devices.count(), 1);
    EXPECT_EQ(state.count(), 1);
}

TEST_F(AppModelStateTest, TaskHandlesAreEqualOnlyWhenTheyAreOne)
{
    // Each default-made handle is a task of its own, while a copy stands for the same task. The
    // model's setter relies on this: assigning the copy is no change, assigning the second handle
    // is one.
    const TaskHandle first;
    const TaskHandle second;
    const TaskHandle copy = first;
    EXPECT_NE(first, second);
    EXPECT_EQ(first, copy);
    QSignalSpy spy(model.get(), &AppModel::scanTaskChanged);
    model->setScanTask(first);
    model->setScanTask(copy);
    EXPECT_EQ(spy.count(), 1);
    model->setScanTask(second);
    EXPECT_EQ(spy.count(), 2);
    // Cancelling works on the state the copies share, which is why it is possible on a const
    // handle and is seen through the other copy.
    copy.cancel();
    EXPECT_TRUE(first.isCancelled());
    EXPECT_FALSE(second.isCancelled());
}

TEST_F(AppModelStateTest, AfterSetStepsRunOnEveryAssignment)
{
    // The page: an equal page notifies nobody but still forgets the origin of the app list.
    QSignalSpy page(model.get(), &AppModel::pageChanged);
    QSignalSpy origin(model.get(), &AppModel::appsOriginChanged);
    model->setPage(Page::dashboard);
    page.clear();
    model->setAppsOrigin(Page::insights);
    model->setPage(Page::dashboard);
    EXPECT_EQ(page.count(), 0);
    // One signal comes from setting the origin and one from the equal page clearing it. The first
    // setPage adds none, as there was no origin to clear.
    EXPECT_EQ(origin.count(), 2);
    EXPECT_FALSE(model->appsOrigin());

    // The installed identifiers follow the apps, also when the apps did not change.
    model->setApps({app("a.one"), app("b.two")});
    EXPECT_EQ(model->installedIDs(), (std::set<std::string>{"a.one", "b.two"}));
    // Emptying the set by hand puts it out of step with the apps. The equal setApps below must
    // repair it, which gives one signal for the identifiers and none for the apps.
    model->setInstalledIDs({});
    QSignalSpy apps(model.get(), &AppModel::appsChanged);
    QSignalSpy installed(model.get(), &AppModel::installedIDsChanged);
    model->setApps({app("a.one"), app("b.two")});
    EXPECT_EQ(apps.count(), 0);
    EXPECT_EQ(installed.count(), 1);
    EXPECT_EQ(model->installedIDs(), (std::set<std::string>{"a.one", "b.two"}));
    model->setInstalledIDs({});
    model->setStore({});
    EXPECT_EQ(model->installedIDs().size(), 2u) << "every input of the rows rebuilds them";

    // The details give the built-in identifiers.
    DeviceDetailsSnapshot details;
    details.builtInApps = std::vector<DeviceCore::BuiltInAppSize>(2);
    (*details.builtInApps)[0].bundleID = "com.apple.news";
    (*details.builtInApps)[1].bundleID = "com.apple.podcasts";
    model->setDetails(details);
    EXPECT_EQ(model->builtInIDs(), (std::set<std::string>{"com.apple.news", "com.apple.podcasts"}));
    // The same trick as with the installed identifiers: equal details must fill the emptied set
    // again.
    model->setBuiltInIDs({});
    model->setDetails(details);
    EXPECT_EQ(model->builtInIDs().size(), 2u);
    // Details without a list of built-in apps empty the set instead of leaving the former
    // identifiers in place.
    model->setDetails(DeviceDetailsSnapshot{});
    EXPECT_TRUE(model->builtInIDs().empty());

    // Choices are written back on every assignment; the retention preset also tells the stored-data window.
    world.defaults->remove("apps.layout");
    // Building the model already wrote both keys, so they are removed first. Otherwise the checks
    // below would pass without a write by the setters.
    world.defaults->remove("homescreen.fullPolicy");
    model->setAppsLayout(AppsLayout::list);
    model->setHomeScreenFullPolicy(model->homeScreenFullPolicy());
    EXPECT_EQ(world.defaults->string("apps.layout"), "list");
    EXPECT_EQ(world.defaults->string("homescreen.fullPolicy"), "pushLastToNextPage");
    // The standard preset is already in force, so the step from tick to tick + 1 shows that an
    // equal assignment also counts.
    const int tick = model->storedDataTick();
    model->setScanRetentionPreset(ScanRetention::Preset::standard);
    EXPECT_EQ(model->storedDataTick(), tick + 1);
    model->setScanRetentionPreset(ScanRetention::Preset::light);
    // The preset has to reach the scan store as well as the settings, or the store would go on
    // with the former retention.
    EXPECT_EQ(world.scanStore->retention(), ScanRetention::light());
    EXPECT_EQ(world.defaults->string("scans.retention"), "light");
}

TEST_F(AppModelStateTest, TheDashboardLayoutIsWrittenOnlyOnARealChange)
{
    EXPECT_FALSE(world.defaults->contains("dashboard.layout"));
    // A new layout equals the one the model holds, so nothing is written, unlike the choices in
    // the test above.
    model->setDashboardLayout(DashboardLayout());
    EXPECT_FALSE(world.defaults->contains("dashboard.layout"));
    DashboardLayout changed;
    changed.remove(DashboardTile::storage);
    model->setDashboardLayout(changed);
    // The layout is stored as raw bytes, so it is turned into a string before decoding.
    const auto written = world.defaults->data("dashboard.layout");
    ASSERT_TRUE(written);
    EXPECT_EQ(DashboardLayout::decode(std::string(written->begin(), written->end())), changed);
    // With the key gone, a write for the equal layout would bring it back, so its absence below
    // shows that none took place.
    world.defaults->remove("dashboard.layout");
    model->setDashboardLayout(changed);
    EXPECT_FALSE(world.defaults->contains("dashboard.layout"));
}

HomeScreenMetrics metrics(std::int64_t width, std::int64_t height)
{
    // Starting from the iPhone's metrics fills the remaining fields, and the two sizes then decide
    // the posture.
    HomeScreenMetrics m = HomeScreenMetrics::iPhone();
    m.widthPoints = width;
    m.heightPoints = height;
    return m;
}

TEST_F(AppModelStateTest, TheChosenPostureLastsWhileThePostureOfTheMetricsStays)
{
    // Height by width gives 700/400 = 1.75 and 720/410, about 1.76, for the two closed sizes, and
    // 700/800 = 0.875 for the open one.
    const auto closed = metrics(400, 700);      // taller than wide, below 1.9
    const auto closedOther = metrics(410, 720); // another size, the same posture
    const auto open = metrics(800, 700);
    ASSERT_EQ(closed.foldablePosture(), Posture::closed);
    ASSERT_EQ(open.foldablePosture(), Posture::open);
    model->setHomeScreenMetrics(closed);
    // The chosen pose differs on purpose from the posture of the metrics, so losing the choice
    // would be noticed.
    model->setHomeScreenPose(Posture::open);
    model->setHomeScreenMetrics(closed);
    model->setHomeScreenMetrics(closedOther);
    EXPECT_EQ(model->homeScreenPose(), Posture::open);
    model->setHomeScreenMetrics(open);
    EXPECT_FALSE(model->homeScreenPose());
    model->setHomeScreenPose(Posture::closed);
    // Going from an open posture to no metrics is a change of posture too, so the chosen pose is
    // dropped.
    model->setHomeScreenMetrics(std::nullopt);
    EXPECT_FALSE(model->homeScreenPose());
    // Metrics of no foldable posture at all, before and after.
    model->setHomeScreenPose(Posture::closed);
    // Before this call there were no metrics and now there are some without a posture. Both count
    // as none, so the choice stays.
    model->setHomeScreenMetrics(HomeScreenMetrics::iPhone());
    EXPECT_EQ(model->homeScreenPose(), Posture::closed);
}

TEST_F(AppModelStateTest, ResettingTheScanDropsARunningScan)
{
    const TaskHandle scan;
    const QUuid token = model->scanToken();
    model->setScanTask(scan);
    model->setScanPhase(AppModel::ScanPhase::measuring);
    model->setScanProgress(DeviceCore::ScanProgress{DeviceCore::ScanProgress::Phase::measuring, 3, 9});
    model->setStoreProgress(AppModel::StoreProgress{1, 2});
    model->setIconProgress(AppModel::IconProgress{3, 4});
    model->setApps({app("a.one")});
    model->setLastScan(DeviceCore::Date{1});
    // The reset drops what belongs to the running scan: its task, phase and three progress values.
    // The apps and the date of the last scan are results and stay.
    model->resetScanState();
    EXPECT_TRUE(scan.isCancelled());
    EXPECT_FALSE(model->scanTask());
    EXPECT_NE(model->scanToken(), token);
    EXPECT_EQ(model->scanPhase(), AppModel::ScanPhase::idle);
    EXPECT_FALSE(model->scanProgress());
    EXPECT_FALSE(model->storeProgress());
    EXPECT_FALSE(model->iconProgress());
    EXPECT_EQ(model->apps().size(), 1u);
    EXPECT_TRUE(model->lastScan());

    // With no scan running the token is still renewed.
    const QUuid idle = model->scanToken();
    // Made after the first reset, when the other fields are already at rest, so the new token is
    // the one change left to report.
    EverySignal spied(*model);
    model->resetScanState();
    EXPECT_NE(model->scanToken(), idle);
    EXPECT_EQ(spied.seen(), std::vector<std::string>{"scanTokenChanged()"});
}

TEST_F(AppModelStateTest, CancellingDeviceWorkEndsAndClearsIt)
{
    const TaskHandle details, media, appChange, rescan;
    model->setDetailsTask(details);
    model->setMediaTask(media);
    model->setAppChangeTask(appChange);
    model->setPendingRescan(rescan);
    const QUuid detailsToken = model->detailsToken();
    const QUuid mediaToken = model->mediaToken();
    // The flags, the error and the failure count are given values other than their resting ones,
    // so that the clearing below can be seen.
    model->setIsReadingStorageDetails(true);
    model->setIsMeasuringMedia(true);
    model->setMediaError("stopped");
    model->setLightRefreshFailures(1);
    model->cancelDeviceWork();
    // These local handles share their state with the copies in the model, so they show the
    // cancellation even after the model's fields are emptied.
    for (const TaskHandle& handle : {details, media, appChange, rescan})
        EXPECT_TRUE(handle.isCancelled());
    EXPECT_FALSE(model->detailsTask() || model->mediaTask() || model->appChangeTask() || model->pendingRescan());
    EXPECT_NE(model->detailsToken(), detailsToken);
    EXPECT_NE(model->mediaToken(), mediaToken);
    EXPECT_FALSE(model->isReadingStorageDetails());
    EXPECT_FALSE(model->isMeasuringMedia());
    EXPECT_FALSE(model->mediaError());
    EXPECT_EQ(model->lightRefreshFailures(), 0);
}

TEST_F(AppModelStateTest, TheDeviceWord)
{
    DeviceCore::DeviceIdentity pod{"00008120-POD", "Pod", "iPod9,1", std::nullopt, std::nullopt, std::nullopt,
                                   std::nullopt};
    model->setIdentities({{pod.udid, pod}});
    // The iPod is remembered but not selected, so the word falls back to iPhone, as it does below
    // for a selected device without an identity.
    EXPECT_EQ(model->deviceWord(), "iPhone");
    model->setSelectedUDID("00008120-POD");
    EXPECT_EQ(model->deviceWord(), "iPod touch");
    model->setSelectedUDID("00008120-UNKNOWN");
    EXPECT_EQ(model->deviceWord(), "iPhone");
    // The info of the device at hand comes before the selection, which still names an unknown
    // device here.
    model->setDeviceInfo(DeviceCore::DeviceInfo{"u", "Tab", "iPad13,4", "17.5", false, "iPad", "USB"});
    EXPECT_EQ(model->deviceWord(), "iPad");
}

TEST_F(AppModelStateTest, TheHomeScreenShownIsTheEditedCopyElseTheOneRead)
{
    using namespace HomeScreenTest;
    EXPECT_FALSE(model->currentHomeScreenState());
    EXPECT_FALSE(model->homeScreen());
    const auto read = stateOf({appList({"d.one"}), appList({"a.one"})});
    // The edited copy has one app more than the layout read, so the two apps on the first page
    // below show which of them was drawn from.
    const auto edited = stateOf({appList({"d.one"}), appList({"a.one", "a.two"})});
    model->setHomeScreenState(read);
    EXPECT_EQ(model->currentHomeScreenState(), read);
    model->setEditedHomeScreen(edited);
    EXPECT_EQ(model->currentHomeScreenState(), edited);
    ASSERT_TRUE(model->homeScreen());
    EXPECT_EQ(model->homeScreen()->pages.front().size(), 2u);
}

} // namespace
} // namespace Sorrelby
