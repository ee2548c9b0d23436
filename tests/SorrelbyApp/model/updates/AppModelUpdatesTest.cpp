/*
 * Drives the model's update command with a fake feed. feedModel() installs a checker whose fetch
 * counts its calls and answers after a short timer; checkForUpdates() only queues the check, and
 * pumpUntil() lets it run until the expected state is reached. Expectations placed before the
 * pumping therefore describe the moment the command returns.
 */
#include "SorrelbyApp/model/ModelWorld.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/updates/UpdateChecker.h"
#include "SorrelbyApp/model/updates/UpdaterBridge.h"

#include <gtest/gtest.h>

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <memory>

namespace Sorrelby {
namespace {

using ModelTest::pumpUntil;
using Status = UpdateChecker::Status;

// Both 1.10 and 110 are newer than the installed 1.2 and 12 only when read as numbers; compared as
// text, each would sort lower and no update would be offered.
const QByteArray feed = R"(<?xml version="1.0"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel>
  <item><sparkle:shortVersionString>1.10</sparkle:shortVersionString>
        <enclosure url="https://example.org/1.10.tar.xz" sparkle:version="110"/></item>
</channel></rss>)";

// The body is taken by value because the coroutine suspends before using it, and a reference could
// dangle by then.
QCoro::Task<QByteArray> answerLater(QByteArray body)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(30));
    co_return body;
}

class AppModelUpdatesTest : public ModelTest::ModelFixture {
protected:
    // Shared with the fetch closure, so the count can still be read after the model and its
    // checker are gone.
    std::shared_ptr<int> fetches = std::make_shared<int>(0);

    // Call it before checkForUpdates(), since it replaces the model's checker. An address of
    // nullopt stands for a build without a feed.
    void feedModel(std::optional<QUrl> address)
    {
        auto counter = fetches;
        UpdateChecker::Fetch fetch = [counter](QUrl, std::stop_token) {
            ++*counter;
            return answerLater(feed);
        };
        model->setUpdates(std::make_unique<UpdateChecker>(std::move(address), "1.2", "12", std::move(fetch)));
    }
};

TEST_F(AppModelUpdatesTest, TheModelsCheckerIsTheBuildsAndWaitsUnpresented)
{
    // Compared with the static functions and not with literals, so the test holds whatever version
    // or feed the build has.
    const UpdateChecker& updates = model->updates();
    EXPECT_EQ(updates.status(), Status::idle());
    EXPECT_FALSE(updates.isPresented());
    EXPECT_EQ(updates.feedURL(), UpdateChecker::feedURLFromBundle());
    EXPECT_EQ(updates.currentVersion(), UpdateChecker::currentAppVersion());
    EXPECT_EQ(updates.systemVersion(), UpdateChecker::currentSystemVersion());
    // No update framework here: the command always runs the own check.
    EXPECT_FALSE(UpdaterBridge::isConfigured());
    EXPECT_FALSE(model->updaterBridge().hasController());
}

TEST_F(AppModelUpdatesTest, TheCommandRunsTheOwnCheckAfterItReturns)
{
    feedModel(QUrl("https://updates.example.org/appcast.xml"));
    model->checkForUpdates();
    // Started as a task of its own: nothing has happened yet.
    EXPECT_FALSE(model->updates().isPresented());
    EXPECT_EQ(*fetches, 0);

    ASSERT_TRUE(pumpUntil([&] { return model->updates().status().is<Status::Available>(); }));
    EXPECT_TRUE(model->updates().isPresented());
    EXPECT_EQ(model->updates().status().get<Status::Available>()->release.version, "1.10");
    EXPECT_EQ(*fetches, 1);
}

TEST_F(AppModelUpdatesTest, ASecondCommandDuringACheckStartsAnother)
{
    feedModel(QUrl("https://updates.example.org/appcast.xml"));
    model->checkForUpdates();
    model->checkForUpdates();
    // The count rises when a fetch starts, about 30 ms before its answer, so the wait also needs
    // the running tasks to end.
    ASSERT_TRUE(pumpUntil([&] { return *fetches == 2 && Sorrelby::runningTasks() == 0; }));
    EXPECT_TRUE(model->updates().status().is<Status::Available>());
}

TEST_F(AppModelUpdatesTest, WithoutAFeedTheCommandPresentsNotConfiguredAndFetchesNothing)
{
    feedModel(std::nullopt);
    model->checkForUpdates();
    ASSERT_TRUE(pumpUntil([&] { return model->updates().isPresented(); }));
    EXPECT_EQ(model->updates().status(), Status::notConfigured());
    EXPECT_EQ(*fetches, 0);
}

TEST_F(AppModelUpdatesTest, AModelGoneBeforeItsCheckStartsLeavesNothingRunning)
{
    feedModel(QUrl("https://updates.example.org/appcast.xml"));
    model->checkForUpdates();
    // Destroys the model while its check is still queued; the task must then end without touching
    // it or fetching.
    model.reset();
    EXPECT_TRUE(pumpUntil([] { return Sorrelby::runningTasks() == 0; }));
    EXPECT_EQ(*fetches, 0);
}

} // namespace
} // namespace Sorrelby
