/*
 * Checks the card that compares the device's system version with the newest one in Apple's public
 * release catalogue. The model asks CountingFeedClient for that catalogue, and its counter shows
 * whether an appearance or a rebuild caused a request. Requests run as tasks, so a test shows the
 * card, waits in settled() and only then looks at the feed or the counter. The wording is mostly
 * checked through content(), which works from the model without going through the widget.
 */
#include "SorrelbyApp/views/dashboard/OSUpdateCard.h"

#include "SorrelbyApp/model/text/ByteText.h"
#include "SorrelbyApp/views/dashboard/DeviceCardTestSupport.h"

#include <atomic>
#include <fstream>
#include <iterator>

namespace Sorrelby {
namespace {

using C = CardLine::Colour;

// Answers the release catalogue from the fixture (or not at all) and counts what it is asked for it.
class CountingFeedClient final : public AppStoreMetadata::StoreHTTPClient {
public:
    // Mutable because get() is const, and atomic so that counting stays correct when a request
    // runs on another thread than the test.
    mutable std::atomic<int> feedRequests = 0;
    std::atomic<bool> answers = true;

    AppStoreMetadata::HTTPResponse get(const std::string& url, std::stop_token) const override
    {
        // Other requests are refused before the counter is reached, so it holds catalogue requests
        // alone.
        if (url.find("pmv") == std::string::npos)
            throw AppStoreMetadata::StoreLookupError::offline("only the catalogue answers");
        // Counted before the answer is decided, so that failed requests show up as well.
        ++feedRequests;
        if (!answers)
            throw AppStoreMetadata::StoreLookupError::offline("the catalogue does not answer");
        // A fixture that cannot be opened would give an empty body with status 200, not an
        // exception; the tests would then notice it by the absent feed.
        std::ifstream file(std::string(SORRELBY_FIXTURES) + "/osfeed/pmv.json", std::ios::binary);
        return {std::string(std::istreambuf_iterator<char>(file), {}), 200};
    }
};

class OSUpdateCardTest : public ModelTest::TaskTest {
protected:
    ViewTest::ViewWorld world;
    std::shared_ptr<CountingFeedClient> client = std::make_shared<CountingFeedClient>();
    std::unique_ptr<AppModel> model;

    void SetUp() override
    {
        auto defaults = std::make_shared<UserDefaults>(world.defaultsFile, world.arguments);
        // Handing over client here is what sends the model's catalogue requests to the counter.
        // The stores write below world.root, so no test touches real user data.
        model = std::make_unique<AppModel>(
            std::make_shared<DeviceCore::DeviceManager>(std::make_shared<DeviceCore::LiveTransport>(world.socket.path()),
                                                        DeviceCore::Timeouts{5, 5, 5, 5, 5}),
            client, world.root / "cache" / "StoreLookup",
            std::make_shared<DeletionHistory>(world.root / "data" / "deletions.json"), defaults,
            std::make_shared<IconStore>(world.root / "cache" / "Icons"),
            std::make_shared<HomeScreenSnapshots>(world.root / "data" / "HomeScreenLayouts"), world.scanStore,
            std::make_shared<DeviceHealthStore>(world.root / "data" / "Health"), world.clock);
    }

    // The model is destroyed before the clock jumps by an hour, so the jump cannot set off any
    // more work in it.
    void TearDown() override
    {
        model.reset();
        world.clock->advance(3600);
        TaskTest::TearDown();
    }

    CardContent content() const { return OSUpdateCard::content(*model, model->clock()->now()); }

    // Keeps the event loop running until no task is left. It returns false when the limit runs out
    // first, so callers assert it before relying on any result.
    bool settled() const
    {
        return ModelTest::pumpUntil([] { return runningTasks() == 0; }, 5);
    }

    // Changes only the device info; an overview set earlier stays in the model and has to be
    // replaced or cleared separately.
    void setDevice(const std::string& productType, const std::string& version, const std::string& deviceClass = "iPhone")
    {
        DeviceCore::DeviceInfo info = DeviceCardTest::phone("USB", deviceClass);
        info.productType = productType;
        info.productVersion = version;
        model->setDeviceInfo(info);
    }
};

TEST_F(OSUpdateCardTest, OneRefreshPerAppearanceAndNoneFromRebuilds)
{
    // Without an answer the model never gets a feed, so each new appearance has a reason to ask
    // again.
    client->answers = false;
    OSUpdateCard card(*model);
    EXPECT_EQ(client->feedRequests, 0) << "nothing before it comes into view";
    card.show();
    ASSERT_TRUE(settled());
    EXPECT_EQ(client->feedRequests, 1);
    EXPECT_EQ(card.built().texts().front(), "Checking Apple's public update list\u2026");

    // Showing the card has already built it, so the loop is measured against this starting count.
    const int before = card.rebuilds();
    for (int n = 0; n < 30; ++n) {
        // Each round sets a different version, 17.0 to 17.29, and lets events run before the next.
        // Changes made in one go could be merged into fewer rebuilds than the 30 expected.
        setDevice("iPhone15,2", "17." + std::to_string(n));
        drainEvents();
    }
    ASSERT_TRUE(settled());
    EXPECT_EQ(card.rebuilds() - before, 30);
    EXPECT_EQ(client->feedRequests, 1) << "rebuilds never refresh";

    card.hide();
    card.show();
    ASSERT_TRUE(settled());
    EXPECT_EQ(client->feedRequests, 2) << "a catalogue that never answers is asked once per appearance";

    // The third appearance gets its answer. The clock does not move before the fourth, so the feed
    // is still fresh and the counter stays at 3.
    client->answers = true;
    card.hide();
    card.show();
    ASSERT_TRUE(settled());
    EXPECT_EQ(client->feedRequests, 3);
    ASSERT_TRUE(model->osFeed());
    card.hide();
    card.show();
    ASSERT_TRUE(settled());
    EXPECT_EQ(client->feedRequests, 3) << "a catalogue fetched just now is kept";
}

TEST_F(OSUpdateCardTest, TheThreeStates)
{
    OSUpdateCard card(*model);
    // Shown only to load the feed into the model; the checks below call content() directly.
    card.show();
    ASSERT_TRUE(settled());
    ASSERT_TRUE(model->osFeed());
    const QString footnote = "From Apple's public update list; nothing about the iPhone is sent.";

    EXPECT_EQ(content().texts(), (QStringList{"Apple's update list doesn't include this model.", footnote}))
        << "no product type known yet";
    setDevice("iPhone1,1", "3.0");
    EXPECT_EQ(content().texts().front(), "Apple's update list doesn't include this model.");

    setDevice("iPhone15,2", "18.0");
    CardContent shown = content();
    EXPECT_EQ(shown.lines.front().text, "Up to date: iOS 18.0 is the newest Apple lists for this iPhone.");
    EXPECT_EQ(shown.lines.front().colour, C::green);
    // A device ahead of the catalogue's 18.0 counts as up to date, and the sentence names the
    // device's own version.
    setDevice("iPhone15,2", "18.1");
    EXPECT_EQ(content().lines.front().text, "Up to date: iOS 18.1 is the newest Apple lists for this iPhone.");

    setDevice("iPhone15,2", "17.5");
    shown = content();
    ASSERT_EQ(shown.lines.size(), 3u) << "no overview, no free-space sentence";
    // Only both ends are compared, which leaves open what stands between the brackets.
    EXPECT_TRUE(shown.lines[0].text.startsWith("iOS 18.0 is out ("));
    EXPECT_TRUE(shown.lines[0].text.endsWith("); this iPhone is on 17.5."));
    EXPECT_EQ(shown.lines[0].colour, C::accent);
    EXPECT_EQ(shown.lines[1].text, "On the iPhone: Settings \u203A General \u203A Software Update.");

    // With storage known, a sentence about free space moves in as the second line and makes four
    // lines out of three.
    DeviceCore::DeviceOverview overview;
    overview.identity.productType = "iPhone15,2";
    overview.identity.productVersion = "17.5";
    overview.storage.totalDataAvailable = 5'000'000'000;
    model->setOverview(overview);
    shown = content();
    ASSERT_EQ(shown.lines.size(), 4u);
    EXPECT_EQ(shown.lines[1].text, QString::fromStdString(ByteText::string(5'000'000'000))
                                       + " free now. Apple doesn't publish how much space an update needs; if "
                                         "Software Update says there isn't enough, Free Up Space can help.");

    setDevice("iPad13,1", "17.5", "iPad");
    // The overview still describes the iPhone, so it is cleared before the iPad's wording is
    // checked.
    model->setOverview(std::nullopt);
    shown = content();
    EXPECT_TRUE(shown.lines[0].text.startsWith("iPadOS 18.0 is out")) << shown.lines[0].text.toStdString();
    EXPECT_EQ(shown.lines.back().text, "From Apple's public update list; nothing about the iPad is sent.");

    // The action is offered without an overview too, since it does not depend on the free-space
    // sentence.
    ASSERT_TRUE(shown.action);
    EXPECT_EQ(shown.actionTitle, "Free Up Space");
    shown.action(*model);
    EXPECT_EQ(model->page(), Page::freeUpSpace);
}

} // namespace
} // namespace Sorrelby
