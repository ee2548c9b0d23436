/*
 * Scripted conversations with InstallationProxyClient over a FakeStream: a test queues framed
 * replies, makes a call, then compares the results, callbacks, exceptions and written frames with
 * what it expects. Replies have to be queued before the call, because the client reads them while
 * it runs and a drained stream counts as a closed connection. Browse replies are read page by page
 * until a "Complete" status, an error or a failed read, and the last test puts the same replies
 * through both browse and browseEach to hold the two forms together.
 */
#include "DeviceCore/services/InstallationProxyClient.h"

#include "DeviceCore/plist/PlistCodec.h"
#include "DeviceCore/transport/ByteCodec.h"
#include "DeviceCore/transport/PlistChannel.h"
#include "DeviceCore/transport/SocketError.h"
#include "support/FakeStream.h"
#include "support/MemoryRecorder.h"

#include <gtest/gtest.h>

using namespace DeviceCore;
using DeviceCoreTest::FakeStream;

namespace {

// Numbers run from first to first + count - 1, so pages made by successive calls join without
// gaps: entries(200, 37) ends at app236. A lost, repeated or reordered page then shows in the
// identifiers.
PlistArray entries(int first, int count)
{
    PlistArray list;
    for (int index = first; index < first + count; ++index)
        list.emplace_back(PlistDictionary{{"CFBundleIdentifier", "com.example.app" + std::to_string(index)}});
    return list;
}

// The dictionaries the client wrote, frame by frame.
std::vector<PlistDictionary> sentFrames(const FakeStream& stream)
{
    std::vector<PlistDictionary> frames;
    std::size_t offset = 0;
    // Each frame is a four-byte big-endian length followed by that many bytes of plist. A 300-byte
    // payload at offset 0 moves offset to 304, and the loop ends once fewer than four bytes are
    // left for another length.
    while (offset + 4 <= stream.output.size()) {
        const std::uint32_t length = ByteCodec::loadUInt32BE(stream.output.data() + offset);
        Plist value = decodePlist(std::span(stream.output).subspan(offset + 4, length));
        // Requests are expected to be dictionaries, so the result of dictionary() is used without
        // a test. The list keeps its own dictionary, since value is gone at the end of the round.
        frames.push_back(*value.dictionary());
        offset += 4 + length;
    }
    return frames;
}

// Members are initialised in the order they are declared, so stream has to stand before client,
// which is built from it. Sharing the pointer lets a test feed and inspect the stream while the
// client uses it.
struct Fixture {
    std::shared_ptr<FakeStream> stream = std::make_shared<FakeStream>();
    InstallationProxyClient client{stream};

    void reply(const PlistDictionary& message) { stream->feed(PlistFraming::frame(message)); }
    // Decodes the whole output again on each call, so it reflects what has been written so far.
    // With too few frames at() throws, and the test fails instead of reading past the list.
    PlistDictionary request(std::size_t index = 0) const { return sentFrames(*stream).at(index); }
};

} // namespace

TEST(InstallationProxyClient, AttributeListsAreExact)
{
    const auto& identity = InstallationProxyClient::identityAttributes();
    // An assertion that ends the test, because the fixed indexes below would run past a shorter
    // list. Together with the first, last and two middle positions, the count catches an attribute
    // added, dropped or moved across the join at 12 and 13.
    ASSERT_EQ(identity.size(), 42u);
    EXPECT_EQ(identity.front(), "CFBundleIdentifier");
    EXPECT_EQ(identity[12], "ApplicationDSID");
    EXPECT_EQ(identity[13], "NSLocationAlwaysAndWhenInUseUsageDescription");
    EXPECT_EQ(identity.back(), "NSNearbyInteractionAllowOnceUsageDescription");
    EXPECT_EQ(InstallationProxyClient::sizeAttributes(),
              (std::vector<std::string>{"CFBundleIdentifier", "StaticDiskUsage", "DynamicDiskUsage"}));
}

TEST(InstallationProxyClient, ClientOptionsOrderAndOverrides)
{
    // An absent list of bundle identifiers leaves out its key altogether; no empty "BundleIDs" is
    // sent. Comparing entries() as a vector makes the order of the keys part of the test.
    const PlistDictionary browse =
        InstallationProxyClient::clientOptions("User", std::nullopt, std::vector<std::string>{"A", "B"}, {});
    EXPECT_EQ(browse.entries(), (std::vector<PlistEntry>{{"ApplicationType", "User"},
                                                         {"ReturnAttributes", PlistArray{Plist("A"), Plist("B")}}}));

    // An extra option with a known key replaces the value where it stands, so "System" takes the
    // place of "Any" and stays first, while the new key "Extra" goes to the end. The identifiers
    // keep the caller's order, b before a, and are not sorted.
    const PlistDictionary lookup = InstallationProxyClient::clientOptions(
        "Any", std::vector<std::string>{"b", "a"}, std::nullopt, {{"ApplicationType", "System"}, {"Extra", true}});
    EXPECT_EQ(lookup.entries(), (std::vector<PlistEntry>{{"ApplicationType", "System"},
                                                         {"BundleIDs", PlistArray{Plist("b"), Plist("a")}},
                                                         {"Extra", true}}));
}

TEST(InstallationProxyClient, BrowseGathersPagesAndReportsChunks)
{
    Fixture f;
    f.reply({{"CurrentList", entries(0, 100)}, {"Total", 237}, {"Status", "BrowsingApplications"}});
    f.reply({{"CurrentList", entries(100, 100)}, {"Total", 237}, {"Status", "BrowsingApplications"}});
    // The reply that says "Complete" also carries entries, so the client has to take its page
    // before it stops: 100 + 100 + 37 gives the 237 checked below.
    f.reply({{"CurrentList", entries(200, 37)}, {"Total", 237}, {"Status", "Complete"}});
    std::vector<std::pair<int, std::optional<int>>> chunks;
    const auto result = f.client.browse("User", std::vector<std::string>{"CFBundleIdentifier"}, {},
                                        [&](int gathered, std::optional<int> total) { chunks.emplace_back(gathered, total); });
    ASSERT_EQ(result.size(), 237u);
    // Index 236 holds app236 only if the pages were joined in the order they arrived.
    EXPECT_EQ(*result[236].find("CFBundleIdentifier"), Plist("com.example.app236"));
    // The first number is the running count, not the size of the page: the last page holds 37
    // entries but reports 237.
    EXPECT_EQ(chunks, (std::vector<std::pair<int, std::optional<int>>>{{100, 237}, {200, 237}, {237, 237}}));
    EXPECT_EQ(f.request(),
              (PlistDictionary{{"Command", "Browse"},
                               {"ClientOptions", PlistDictionary{{"ApplicationType", "User"},
                                                                 {"ReturnAttributes", PlistArray{Plist("CFBundleIdentifier")}}}}}));
    // Nothing left unread shows that the client went on to the "Complete" reply and did not stop
    // earlier.
    EXPECT_EQ(f.stream->remaining(), 0u);
}

TEST(InstallationProxyClient, BrowseEachHandsOverEntriesPageByPage)
{
    // Each page's entries come before its chunk; a page holding anything but dictionaries gives neither,
    // and the count of what was handed over goes on from the last page that counted.
    Fixture f;
    f.reply({{"CurrentList", entries(0, 2)}, {"Total", 5}, {"Status", "BrowsingApplications"}});
    // One dictionary and one string: the string spoils the page, so "com.example.odd" is not
    // handed over either. There is no "Status" here, and the client has to keep reading.
    f.reply({{"CurrentList", PlistArray{PlistDictionary{{"CFBundleIdentifier", "com.example.odd"}}, Plist("odd")}},
             {"Total", 5}});
    f.reply({{"CurrentList", entries(2, 3)}, {"Total", 5}, {"Status", "Complete"}});
    std::vector<std::string> calls;
    f.client.browseEach(
        "User", std::nullopt,
        [&](PlistDictionary& entry) {
            // The identifier is copied out before the entry is emptied on the next line. Emptying
            // it must not disturb the count, which the chunk after it still reports in full.
            calls.push_back(*entry.find("CFBundleIdentifier")->string());
            entry = PlistDictionary{}; // the callee may take what it was given
        },
        {}, [&](int gathered, std::optional<int> total) {
            calls.push_back(std::to_string(gathered) + "/" + std::to_string(total.value_or(-1)));
        });
    // The skipped page leaves no trace: the count goes from 2 straight to 2 + 3 = 5, and each
    // chunk follows the entries it counts.
    EXPECT_EQ(calls, (std::vector<std::string>{"com.example.app0", "com.example.app1", "2/5", "com.example.app2",
                                               "com.example.app3", "com.example.app4", "5/5"}));
    EXPECT_EQ(f.stream->remaining(), 0u);
}

TEST(InstallationProxyClient, BrowseEdgeReplies)
{
    {
        // Only "Complete": empty, no chunk; no attribute list means no "ReturnAttributes".
        Fixture f;
        f.reply({{"Status", "Complete"}});
        int chunks = 0;
        EXPECT_TRUE(f.client.browse("Any", std::nullopt, {}, [&](int, std::optional<int>) { ++chunks; }).empty());
        EXPECT_EQ(chunks, 0);
        // The dictionary returned by request() lives until the end of the full expression, so what
        // find() points to inside it can still be used here.
        EXPECT_FALSE(f.request().find("ClientOptions")->dictionary()->contains("ReturnAttributes"));
    }
    {
        // No "Total" (or a non-integer one) gives an absent total; a non-string "Error" is no error.
        Fixture f;
        // Without a "Status" the client reads on, so this page and the next add up to three
        // entries.
        f.reply({{"CurrentList", entries(0, 2)}, {"Error", 5}});
        f.reply({{"CurrentList", entries(2, 1)}, {"Total", "3"}, {"Status", "Complete"}});
        std::vector<std::optional<int>> totals;
        EXPECT_EQ(f.client.browse("User", std::nullopt, {}, [&](int, std::optional<int> total) { totals.push_back(total); })
                      .size(),
                  3u);
        // The text "3" is not turned into a number. Both pages still report a chunk, only without
        // a total.
        EXPECT_EQ(totals, (std::vector<std::optional<int>>{std::nullopt, std::nullopt}));
    }
}

TEST(InstallationProxyClient, ErrorRepliesThrowTheDeviceText)
{
    {
        Fixture f;
        f.reply({{"CurrentList", entries(0, 100)}, {"Total", 300}});
        f.reply({{"CurrentList", entries(100, 100)}, {"Total", 300}});
        // The error counts for more than the list sent with it. The call throws, so the 200
        // entries gathered from the first two pages are not returned either.
        f.reply({{"Error", "E"}, {"ErrorDescription", "D"}, {"CurrentList", entries(200, 100)}});
        try {
            f.client.browse("User", std::nullopt);
            // FAIL leaves the test function by returning, so a missing exception cannot be
            // mistaken for the one caught below.
            FAIL() << "no error";
        } catch (const InstallationProxyError& error) {
            EXPECT_EQ(error, InstallationProxyError("E", "D"));
            EXPECT_STREQ(error.what(), "installation_proxy error E: D");
        }
    }
    {
        Fixture f;
        // A description that is not text is dropped, not converted: detail() is empty and the
        // message ends after the error's name, without a colon.
        f.reply({{"Error", "NoSuchThing"}, {"ErrorDescription", 7}});
        try {
            f.client.lookup({"x"}, "User", std::nullopt);
            FAIL() << "no error";
        } catch (const InstallationProxyError& error) {
            EXPECT_EQ(error.detail(), std::nullopt);
            EXPECT_STREQ(error.what(), "installation_proxy error NoSuchThing");
        }
    }
    {
        // A reply that is not a dictionary.
        Fixture f;
        // Fixture::reply accepts only dictionaries, so this frame is put together by hand: the
        // length of the XML in big-endian order, then the XML itself.
        const std::string xml = PlistXML::encode(Plist(PlistArray{Plist(1)}));
        Bytes frame;
        ByteCodec::appendUInt32BE(frame, static_cast<std::uint32_t>(xml.size()));
        frame.insert(frame.end(), xml.begin(), xml.end());
        f.stream->feed(frame);
        EXPECT_THROW(f.client.uninstall("com.x"), PlistChannelError);
    }
}

TEST(InstallationProxyClient, LookupReturnsTheResultOrNothing)
{
    {
        Fixture f;
        // Two identifiers are asked for and the device knows one. The unknown "com.b" is simply
        // missing from the result; it gets neither an empty entry nor an error.
        f.reply({{"LookupResult", PlistDictionary{{"com.a", PlistDictionary{{"CFBundleIdentifier", "com.a"}}}}}});
        const auto found = f.client.lookup({"com.a", "com.b"}, "User", std::vector<std::string>{"CFBundleIdentifier"});
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(*found.at("com.a").find("CFBundleIdentifier"), Plist("com.a"));
        EXPECT_EQ(*f.request().find("Command"), Plist("Lookup"));
        EXPECT_EQ(*f.request().find("ClientOptions")->dictionary()->find("BundleIDs"),
                  Plist(PlistArray{Plist("com.a"), Plist("com.b")}));
    }
    {
        Fixture f;
        // A reply without "LookupResult" means nothing was found, and gives an empty result
        // instead of an exception.
        f.reply({{"Status", "Complete"}});
        EXPECT_TRUE(f.client.lookup({"com.a"}, "User", std::nullopt).empty());
    }
}

TEST(InstallationProxyClient, UninstallReportsEveryReplyUntilComplete)
{
    Fixture f;
    // Four replies test the defaults: a missing status is reported as "?", a percentage of 90.5 is
    // left out because it is not an integer, and the closing "Complete" is reported like the
    // others.
    f.reply({{"Status", "RemovingApplication"}, {"PercentComplete", 40}});
    f.reply({{"PercentComplete", 60}});
    f.reply({{"Status", "GeneratingApplicationMap"}, {"PercentComplete", 90.5}});
    f.reply({{"Status", "Complete"}});
    std::vector<UninstallStatus> seen;
    f.client.uninstall("com.example.app1", [&](const UninstallStatus& status) { seen.push_back(status); });
    EXPECT_EQ(seen, (std::vector<UninstallStatus>{{"RemovingApplication", 40},
                                                  {"?", 60},
                                                  {"GeneratingApplicationMap", std::nullopt},
                                                  {"Complete", std::nullopt}}));
    // "ClientOptions" is sent even when there is nothing to put in it.
    EXPECT_EQ(f.request(), (PlistDictionary{{"Command", "Uninstall"},
                                            {"ApplicationIdentifier", "com.example.app1"},
                                            {"ClientOptions", PlistDictionary{}}}));
}

TEST(InstallationProxyClient, ChannelFailuresPassThroughAndTheRecorderSeesMessages)
{
    auto recorder = std::make_shared<DeviceCoreTest::MemoryRecorder>();
    auto stream = std::make_shared<FakeStream>();
    InstallationProxyClient client(stream, recorder);
    // This status does not end the uninstall, so the client reads again and meets the end of the
    // stream.
    stream->feed(PlistFraming::frame({{"Status", "RemovingApplication"}}));
    EXPECT_THROW(client.uninstall("com.x"), SocketError); // the peer closed after one reply
    const auto recorded = recorder->entries();
    // One request and one reply were recorded; the read that failed adds no entry. The assertion
    // stops the test before the indexes below could go out of range.
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[0].channel, "installation_proxy");
    EXPECT_EQ(recorded[0].direction, MessageDirection::sent);
    EXPECT_EQ(recorded[1].direction, MessageDirection::received);

    client.setReadTimeout(1.5);
    client.close();
    // The list holds just this value, so the uninstall above set no timeout of its own on the
    // stream.
    EXPECT_EQ(stream->timeouts, std::vector<double>{1.5});
    EXPECT_TRUE(stream->isClosed());
}

TEST(InstallationProxyClient, BrowsingFollowsAHostileDevice)
{
    // Gathering the entries and handing them over one by one see the same chunks and end, whatever the
    // device sends: absurd or negative totals, pages of other values, no end, a stall, an error.
    const std::vector<std::string> three{"com.example.app0", "com.example.app1", "com.example.app2"};
    // The replies are fed in order. With stall set, the stream times out once they are used up,
    // where it would otherwise report a closed connection. The field end holds "complete" or the
    // text of the exception.
    struct Case {
        const char* what;
        std::vector<PlistDictionary> replies;
        bool stall;
        std::vector<std::string> chunks;
        std::vector<std::string> entries; // of a browse that ends well
        std::string end;
    };
    const Plist notDictionaries = PlistArray{Plist("x"), Plist(PlistArray{})};
    // A total is passed on as sent when it fits an int, even -5 or 2147483647; 1 << 40 does not
    // fit and becomes "none". Pages without a usable list give no chunk, so "pages of other
    // values" reports only 3/3. "Done" does not end a browse, so that case reads on until the
    // connection closes. After the error the client stops, and the "Complete" page queued behind
    // it gives no chunk.
    const Case cases[] = {
        {"the largest total", {{{"CurrentList", entries(0, 2)}, {"Total", 2147483647}, {"Status", "Complete"}}},
         false, {"2/2147483647"}, {three[0], three[1]}, "complete"},
        {"a total past any int", {{{"CurrentList", entries(0, 2)}, {"Total", std::int64_t(1) << 40}}, {{"Status", "Complete"}}},
         false, {"2/none"}, {three[0], three[1]}, "complete"},
        {"a negative total",
         {{{"CurrentList", entries(0, 2)}, {"Total", -5}}, {{"CurrentList", entries(2, 1)}, {"Total", -5}}, {{"Status", "Complete"}}},
         false, {"2/-5", "3/-5"}, three, "complete"},
        {"pages of other values",
         {{{"CurrentList", notDictionaries}, {"Total", 3}}, {{"CurrentList", "odd"}},
          {{"CurrentList", entries(0, 3)}, {"Total", 3}, {"Status", "Complete"}}},
         false, {"3/3"}, three, "complete"},
        {"no end",
         {{{"CurrentList", entries(0, 2)}, {"Total", 4}, {"Status", "BrowsingApplications"}},
          {{"CurrentList", entries(2, 2)}, {"Total", 4}, {"Status", "Done"}}},
         false, {"2/4", "4/4"}, {}, "connection closed by peer"},
        {"a stall", {{{"CurrentList", entries(0, 2)}, {"Total", 4}}}, true, {"2/4"}, {}, "the device did not answer in time"},
        {"an error mid-way",
         {{{"CurrentList", entries(0, 2)}, {"Total", 6}}, {{"Error", "E"}, {"ErrorDescription", "D"}, {"CurrentList", entries(2, 2)}},
          {{"CurrentList", entries(4, 2)}, {"Status", "Complete"}}},
         false, {"2/6"}, {}, "installation_proxy error E: D"},
    };
    for (const auto& c : cases) {
        // Each form gets a new Fixture, so the second run starts with the full set of replies.
        for (const bool each : {false, true}) {
            Fixture f;
            for (const auto& reply : c.replies)
                f.reply(reply);
            // Has to come after the replies are fed, since the limit is whatever is unread at this
            // moment: all replies arrive and the next read times out.
            if (c.stall)
                f.stream->timeOutAfter(f.stream->remaining());
            std::vector<std::string> chunks, handed;
            const auto chunk = [&](int gathered, std::optional<int> total) {
                if (each) { // each page's entries come before its chunk
                    // Holds only for browseEach. With browse, handed is filled after the call has
                    // returned, so it would still be empty here.
                    EXPECT_EQ(static_cast<std::size_t>(gathered), handed.size()) << c.what;
                }
                chunks.push_back(std::to_string(gathered) + "/" + (total ? std::to_string(*total) : "none"));
            };
            std::string end = "complete";
            try {
                if (each) {
                    f.client.browseEach(
                        "User", std::nullopt,
                        [&](PlistDictionary& entry) { handed.push_back(*entry.find("CFBundleIdentifier")->string()); },
                        {}, chunk);
                } else {
                    // When browse throws, the loop body does not run and handed stays empty.
                    for (const auto& entry : f.client.browse("User", std::nullopt, {}, chunk))
                        handed.push_back(*entry.find("CFBundleIdentifier")->string());
                }
            } catch (const std::exception& error) {
                end = error.what();
            }
            EXPECT_EQ(chunks, c.chunks) << c.what << (each ? ", one by one" : "");
            EXPECT_EQ(end, c.end) << c.what << (each ? ", one by one" : "");
            // After a failure the two forms rightly differ: in "no end", browseEach has already
            // handed over four entries while browse returns none. Entries are therefore compared
            // only for a browse that completed.
            if (end == "complete") {
                EXPECT_EQ(handed, c.entries) << c.what << (each ? ", one by one" : "");
            }
        }
    }
}
