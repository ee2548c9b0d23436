/*
 * Checks how the model fetches the catalogue of system releases, how long it keeps it and what
 * update status it derives from it. The fixture's tests run against a loopback server with
 * scripted replies, while the address test puts in a client that only records what it is asked
 * for. A refresh works in a background task, so the tests wait until no task is running before
 * they look at the feed. A feed that is still fresh stops a new request, so the clock has to be
 * advanced before a second one can be expected.
 */
#include "SorrelbyApp/model/HealthTestSupport.h"
#include "SorrelbyApp/model/LoopbackHTTPSServer.h"
#include "SorrelbyApp/model/ModelWorld.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <mutex>

namespace Sorrelby {
namespace {

using DeviceCore::Date;
using ModelTest::pumpUntil;
using Testing::LoopbackHTTPSServer;
using Reply = LoopbackHTTPSServer::Reply;
using json = nlohmann::json;

std::string fixture()
{
    // A file that cannot be opened gives an empty string and no error here, so the failure shows
    // only later, as a missing feed.
    std::ifstream file(std::string(SORRELBY_FIXTURES) + "/osfeed/pmv.json", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

std::string catalogueOf(const std::string& version)
{
    // One release for one device type is enough for a feed. phoneInfo uses the same type, so the
    // two fit together.
    return json{{"PublicAssetSets",
                 {{"iOS", json::array({{{"ProductVersion", version}, {"SupportedDevices", {"iPhone15,2"}}}})}}}}
        .dump();
}

// The catalogue followed by white space up to `size` bytes.
std::string paddedTo(std::string catalogue, std::size_t size)
{
    // JSON allows trailing white space, so the text stays valid and only its length can get it
    // refused. A size below the text's own length would cut it off.
    catalogue.resize(size, ' ');
    return catalogue;
}

DeviceCore::DeviceInfo phoneInfo(const std::string& version)
{
    DeviceCore::DeviceInfo info;
    info.udid = "00008120-0000000000000001";
    info.productType = "iPhone15,2";
    info.productVersion = version;
    return info;
}

// The model's feed over the real HTTP client against a plain loopback server.
class AppModelOSFeedTest : public ModelTest::ModelFixture {
protected:
    // Declared before the server, which works in this folder: members are built in this order and
    // destroyed in reverse, so the folder outlasts the server.
    QTemporaryDir serverFolder;
    LoopbackHTTPSServer server{serverFolder.path().toStdString(), LoopbackHTTPSServer::Security::plain};

    void SetUp() override
    {
        // The port is known only once the server exists, so the address is handed over here, as a
        // command-line setting.
        model = world.make({"sorrelby", std::string("-") + AppModel::osFeedURLKey,
                            "http://127.0.0.1:" + std::to_string(server.port()) + "/v2/pmv"});
    }

    // Refreshes and waits until the server has seen `requests` requests and the tasks have ended.
    void refresh(std::size_t requests)
    {
        model->refreshOSFeed();
        // The number is the total since the server started, not the number of new requests. A
        // refresh that sends nothing therefore passes with the old total, and the caller has to
        // check the exact count itself. A failed ASSERT here leaves only this helper, and the test
        // goes on.
        ASSERT_TRUE(pumpUntil([&] { return server.requests().size() >= requests && runningTasks() == 0; }));
    }
};

TEST_F(AppModelOSFeedTest, FetchesTheCatalogueAndKeepsItForTwelveHours)
{
    server.setFallback(Reply::ok(fixture()));
    int changes = 0;
    QObject::connect(model.get(), &AppModel::osFeedChanged, model.get(), [&] { ++changes; });
    refresh(1);
    ASSERT_TRUE(model->osFeed());
    EXPECT_EQ(model->osFeed()->releases.size(), 3u);
    EXPECT_EQ(model->osFeed()->fetched, world.clock->now());
    EXPECT_EQ(changes, 1);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/v2/pmv");
    const auto accept = std::find_if(requests[0].headers.begin(), requests[0].headers.end(),
                                     [](const auto& header) { return header.first == "Accept"; });
    ASSERT_NE(accept, requests[0].headers.end());
    EXPECT_EQ(accept->second, "application/json");

    // One second short of the limit the feed still counts as fresh. At exactly the limit it is
    // fetched again.
    world.clock->advance(OSUpdateFeed::freshSeconds - 1);
    refresh(1);
    EXPECT_EQ(server.requests().size(), 1u);
    world.clock->advance(1);
    refresh(2);
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(AppModelOSFeedTest, AFailedFetchKeepsTheOlderFeed)
{
    server.script(Reply::ok(catalogueOf("17.5")));
    refresh(1);
    ASSERT_TRUE(model->osFeed());
    const OSUpdateFeed older = *model->osFeed();
    // The two error statuses carry a perfectly good catalogue, so only the status can be the
    // reason to refuse them. The last row would show 18.9 if the limit were off by a single byte.
    const struct {
        const char* name;
        Reply reply;
    } cases[] = {
        {"500", Reply::withStatus(500, fixture())},
        {"404", Reply::withStatus(404, fixture())},
        {"no JSON", Reply::ok("<html>")},
        {"a non-object release", Reply::ok(R"({"PublicAssetSets":{"iOS":[1]}})")},
        {"no usable release", Reply::ok(R"({"PublicAssetSets":{"iOS":[{"ProductVersion":"18"}]}})")},
        {"nested 100,000 deep", Reply::ok(std::string(100000, '[') + std::string(100000, ']'))},
        {"a good catalogue over the feed's limit", Reply::ok(paddedTo(catalogueOf("18.9"), OSUpdateFeed::maximumBytes + 1))},
    };
    std::size_t sent = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the advance, the first case would find a fresh feed and send nothing, and
        // refresh would wait in vain for its request.
        world.clock->advance(OSUpdateFeed::freshSeconds);
        server.script(c.reply);
        refresh(++sent);
        EXPECT_EQ(model->osFeed(), older);
    }
}

TEST_F(AppModelOSFeedTest, NoFeedWithoutAGoodAnswer)
{
    server.script(Reply::withStatus(500));
    refresh(1);
    EXPECT_FALSE(model->osFeed());
    // The device's version is known, so the unknown status can only be due to the missing feed.
    model->setDeviceInfo(phoneInfo("17.5"));
    EXPECT_TRUE(model->osUpdateStatus().isUnknown());
}

TEST_F(AppModelOSFeedTest, AFeedFetchedInTheFutureIsFresh)
{
    // The feed's age is -3600 s, which is below the limit. The server has a good reply ready, so
    // an unwanted fetch would succeed and be seen in its request list.
    model->setOSFeed(OSUpdateFeed::fromJSON(catalogueOf("17.5"), world.clock->now().adding(3600)));
    server.setFallback(Reply::ok(fixture()));
    model->refreshOSFeed();
    EXPECT_TRUE(pumpUntil([] { return runningTasks() == 0; }));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(AppModelOSFeedTest, TwoHeldFetchesBothAssignTheLaterWinning)
{
    // Both replies are held, so no feed is stored when the second call comes and freshness cannot
    // stop it. A fetch under way does not stop it either.
    server.script(Reply::held(Reply::ok(catalogueOf("17.1"))));
    server.script(Reply::held(Reply::ok(catalogueOf("17.2"))));
    std::vector<std::string> seen;
    QObject::connect(model.get(), &AppModel::osFeedChanged, model.get(),
                     [&] { seen.push_back(model->osFeed()->releases[0].version); });
    model->refreshOSFeed();
    model->refreshOSFeed();
    ASSERT_TRUE(pumpUntil([&] { return server.requests().size() == 2; }));
    server.release();
    ASSERT_TRUE(pumpUntil([] { return runningTasks() == 0; }));
    ASSERT_EQ(seen.size(), 2u);
    // Which of the two replies arrives last is not fixed, so the feed is compared with the last
    // change seen and not with 17.2.
    EXPECT_EQ(model->osFeed()->releases[0].version, seen.back());
}

TEST_F(AppModelOSFeedTest, AModelGoneDuringAHeldFetchIsNotTouched)
{
    server.script(Reply::held(Reply::ok(fixture())));
    model->refreshOSFeed();
    ASSERT_TRUE(pumpUntil([&] { return server.requests().size() == 1; }));
    // The model is destroyed while the reply is still held, so the task ends without a model to
    // assign to. It must still end, or the wait below runs out.
    model.reset();
    server.release();
    EXPECT_TRUE(pumpUntil([] { return runningTasks() == 0; }));
}

TEST_F(AppModelOSFeedTest, StatusFromTheOverviewElseTheDeviceInformation)
{
    server.setFallback(Reply::ok(fixture()));
    refresh(1);
    EXPECT_TRUE(model->osUpdateStatus().isUnknown()); // no device at all
    model->setDeviceInfo(phoneInfo("17.5"));
    EXPECT_EQ(model->osUpdateStatus(),
              OSUpdateStatus::available("17.5", "18.0", Date::parseISO8601("2024-09-16T00:00:00Z")));
    DeviceCore::DeviceOverview overview;
    overview.identity.productType = "iPhone15,2";
    // The device information still says 17.5, so an up-to-date status shows that the overview goes
    // first. Being past the 18.0 offered above is not an error.
    overview.identity.productVersion = "18.1";
    model->setOverview(overview);
    EXPECT_EQ(model->osUpdateStatus(), OSUpdateStatus::upToDate("18.1"));
    // The catalogue has nothing for this type. The answer is unknown, and the device information,
    // which would still offer 18.0, is not used instead.
    overview.identity.productType = "iPhone99,1";
    model->setOverview(overview);
    EXPECT_TRUE(model->osUpdateStatus().isUnknown());
}

// Records the addresses asked for and answers nothing useful.
class RecordingStoreClient final : public AppStoreMetadata::StoreHTTPClient {
public:
    AppStoreMetadata::HTTPResponse get(const std::string& url, std::stop_token) const override
    {
        // The fetch may run on another thread while the test reads the list, so both sides take
        // the lock. The members are mutable because get is const.
        std::lock_guard guard(m_lock);
        m_urls.push_back(url);
        // The error status ends the fetch without a feed; the test needs only the address.
        return {"", 500};
    }
    std::vector<std::string> urls() const
    {
        std::lock_guard guard(m_lock);
        return m_urls;
    }

private:
    mutable std::mutex m_lock;
    mutable std::vector<std::string> m_urls;
};

TEST(AppModelOSFeedAddressTest, TheStoredAddressWhenItIsAWebAddressElseTheCatalogue)
{
    // Unset and empty are separate rows, since an empty stored value is still a value. An address
    // counts only with a web scheme, which the ftp and relative rows lack.
    const struct {
        const char* name;
        std::optional<std::string> stored;
        std::string asked;
    } cases[] = {
        {"unset", std::nullopt, OSUpdateFeed::url()},
        {"empty", "", OSUpdateFeed::url()},
        {"ftp", "ftp://x", OSUpdateFeed::url()},
        {"relative", "/v2/pmv", OSUpdateFeed::url()},
        {"loopback", "http://127.0.0.1:8123/v2/pmv", "http://127.0.0.1:8123/v2/pmv"},
    };
    EXPECT_EQ(OSUpdateFeed::url().rfind("https://", 0), 0u);
    // The last seven characters are the path. Scheme and path are checked, while the host is left
    // open.
    EXPECT_EQ(OSUpdateFeed::url().substr(OSUpdateFeed::url().size() - 7), "/v2/pmv");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModelTest::ModelWorld world;
        auto client = std::make_shared<RecordingStoreClient>();
        world.storeClient = client;
        if (c.stored)
            world.stored().set(AppModel::osFeedURLKey, *c.stored);
        auto model = world.make();
        model->refreshOSFeed();
        ASSERT_TRUE(pumpUntil([&] { return !client->urls().empty() && runningTasks() == 0; }));
        // Comparing the whole list also shows that exactly one request was sent.
        EXPECT_EQ(client->urls(), std::vector<std::string>{c.asked});
    }
}

} // namespace
} // namespace Sorrelby

namespace Sorrelby::HealthTesting {
namespace {

// TEST_F takes the fixture's plain name for the suite, so this test stands in the fixture's own
// namespace.
TEST_F(HealthTest, TheFeedOutlivesAChangeOfDevice)
{
    addPhone();
    addPad();
    connect();
    ASSERT_TRUE(ModelTest::eventually([&] { return model->osFeed().has_value(); }));
    const OSUpdateFeed feed = *model->osFeed();
    // Connecting alone has started the fetch, and the default address is asked because none is
    // stored.
    EXPECT_EQ(world.storeClient->catalogueRequests(), 1);
    EXPECT_EQ(world.storeClient->lastCatalogueURL(), OSUpdateFeed::url());
    switchTo(pad->udid);
    EXPECT_EQ(model->osFeed(), feed);
    EXPECT_EQ(world.storeClient->catalogueRequests(), 1); // still fresh
}

} // namespace
} // namespace Sorrelby::HealthTesting
