/*
 * Checks each SpringboardClient call as one request and one reply over a FakeStream, comparing the
 * exact command sent and what the client makes of the reply. The calls treat an "error" key
 * differently: setIconState throws, iconPNG throws only when there is no image, wallpaperPNG
 * returns nothing, and iconState and request pass it through. Replies are queued before the call
 * that reads them, and several calls on one client take them in order.
 */
#include "DeviceCore/services/SpringboardClient.h"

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

std::vector<PlistDictionary> sentFrames(const FakeStream& stream)
{
    std::vector<PlistDictionary> frames;
    std::size_t offset = 0;
    while (offset + 4 <= stream.output.size()) {
        // The length does not count its own four bytes, hence the 4 added both to find the payload
        // and to step to the next frame.
        const std::uint32_t length = ByteCodec::loadUInt32BE(stream.output.data() + offset);
        Plist value = decodePlist(std::span(stream.output).subspan(offset + 4, length));
        frames.push_back(*value.dictionary());
        offset += 4 + length;
    }
    return frames;
}

// Accepts any plist value, not just a dictionary, so that tests can also send arrays, which some
// calls must refuse.
Bytes frameOf(const Plist& value)
{
    const std::string xml = PlistXML::encode(value);
    Bytes frame;
    ByteCodec::appendUInt32BE(frame, static_cast<std::uint32_t>(xml.size()));
    frame.insert(frame.end(), xml.begin(), xml.end());
    return frame;
}

// The client is built from stream, so stream must be declared first. The shared pointer leaves the
// test able to feed replies and read the output afterwards.
struct Fixture {
    std::shared_ptr<FakeStream> stream = std::make_shared<FakeStream>();
    SpringboardClient client{stream};

    void reply(const Plist& message) { stream->feed(frameOf(message)); }
    PlistDictionary request(std::size_t index = 0) const { return sentFrames(*stream).at(index); }
};

// Tests compare these bytes with what the client returns, so the image data has to come back
// unaltered.
const Bytes tenBytes{0x89, 'P', 'N', 'G', 1, 2, 3, 4, 5, 6};

} // namespace

TEST(SpringboardClient, IconStateAsksForFormatTwoAsTextAndPassesTheReplyThrough)
{
    // The empty inner array has to survive the round trip as well: the reply is compared as a
    // whole with this value.
    const Plist state = PlistArray{Plist(PlistArray{}), Plist(PlistArray{Plist(PlistDictionary{{"bundleIdentifier", "a"}})})};
    Fixture f;
    f.reply(state);
    EXPECT_EQ(f.client.iconState(), state);
    const PlistDictionary sent = f.request();
    // Compared as a list of entries, so "command" has to come first. The version is the text "2",
    // not the number 2.
    EXPECT_EQ(sent.entries(), (std::vector<PlistEntry>{{"command", "getIconState"}, {"formatVersion", "2"}}));
    EXPECT_TRUE(sent.find("formatVersion")->isString());

    // No type test: whatever the device sends is the state.
    Fixture odd;
    // The same kind of reply makes setIconState throw; here it is returned like any other value.
    odd.reply(PlistDictionary{{"error", "x"}});
    EXPECT_EQ(odd.client.iconState(), Plist(PlistDictionary{{"error", "x"}}));
}

TEST(SpringboardClient, SetIconStateSendsTheValueAndChecksTheReply)
{
    const Plist state = PlistArray{Plist(PlistArray{Plist(PlistDictionary{{"bundleIdentifier", "a"}})})};
    Fixture ok;
    // An empty dictionary is enough to count as success; the client asks for no confirming key.
    ok.reply(PlistDictionary{});
    ok.client.setIconState(state);
    EXPECT_EQ(ok.request().entries(), (std::vector<PlistEntry>{{"command", "setIconState"}, {"iconState", state}}));

    Fixture numberError; // only a string "error" is a refusal
    numberError.reply(PlistDictionary{{"error", 5}});
    EXPECT_NO_THROW(numberError.client.setIconState(state));

    Fixture refused;
    refused.reply(PlistDictionary{{"error", "no"}});
    try {
        refused.client.setIconState(state);
        FAIL() << "no error";
    } catch (const SpringboardError& error) {
        EXPECT_EQ(error, SpringboardError("no"));
        EXPECT_EQ(error.description(), "springboardservices: no");
    }

    Fixture array;
    // Accepting any type holds for iconState only: the answer to setIconState has to be a
    // dictionary, and an array is a channel error, not a refusal by the device.
    array.reply(PlistArray{Plist(1)});
    EXPECT_THROW(array.client.setIconState(state), PlistChannelError);

    Fixture silent; // a read that fails is thrown, the timeout included
    // No reply is queued and the limit is 0, so the first read already times out.
    silent.stream->timeOutAfter(0);
    EXPECT_THROW(silent.client.setIconState(state), SocketError);
}

TEST(SpringboardClient, IconPNGPrefersTheImageOverTheError)
{
    // At most one of expected and error is set; with both empty the call returns nothing and does
    // not throw.
    struct Case {
        const char* name;
        PlistDictionary reply;
        std::optional<Bytes> expected;
        std::optional<std::string> error;
    };
    // The image is looked at first and wins over an error, but an empty one counts as no image, so
    // the error beside it is then thrown. "not data" is text where bytes are needed and is treated
    // as missing.
    const Case cases[] = {
        {"image", {{"pngData", tenBytes}}, tenBytes, std::nullopt},
        {"image and error", {{"pngData", tenBytes}, {"error", "x"}}, tenBytes, std::nullopt},
        {"empty image", {{"pngData", Bytes{}}}, std::nullopt, std::nullopt},
        {"empty image and error", {{"pngData", Bytes{}}, {"error", "x"}}, std::nullopt, "springboardservices: x"},
        {"nothing", {}, std::nullopt, std::nullopt},
        {"image as text", {{"pngData", "not data"}}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.reply(c.reply);
        try {
            EXPECT_EQ(f.client.iconPNG("com.example.one"), c.expected) << c.name;
            // Reached only when nothing was thrown, so a case that names an error fails here. In
            // the other direction, an unexpected exception fails in the handler, where c.error is
            // empty.
            EXPECT_FALSE(c.error) << c.name;
        } catch (const SpringboardError& error) {
            EXPECT_EQ(c.error, std::string(error.what())) << c.name;
        }
        // "bundleId" with a lower-case d.
        EXPECT_EQ(f.request().entries(),
                  (std::vector<PlistEntry>{{"command", "getIconPNGData"}, {"bundleId", "com.example.one"}}))
            << c.name;
    }
    Fixture array;
    array.reply(PlistArray{});
    EXPECT_THROW(array.client.iconPNG("a"), PlistChannelError);
}

TEST(SpringboardClient, WallpaperMetricsOrientationAndRawRequests)
{
    Fixture wallpaper;
    // An error in place of the wallpaper gives no image and no exception, unlike iconPNG. The
    // three replies are used up by the three calls below, in this order.
    wallpaper.reply(PlistDictionary{{"error", "none"}});
    wallpaper.reply(PlistDictionary{{"pngData", tenBytes}, {"error", "ignored"}});
    wallpaper.reply(PlistDictionary{{"pngData", Bytes{}}});
    EXPECT_EQ(wallpaper.client.wallpaperPNG(), std::nullopt);
    EXPECT_EQ(wallpaper.client.wallpaperPNG(), tenBytes);
    EXPECT_EQ(wallpaper.client.wallpaperPNG(), std::nullopt);
    EXPECT_EQ(wallpaper.request(), (PlistDictionary{{"command", "getHomeScreenWallpaperPNGData"}}));

    // The key "extra" shows that the dictionary is returned whole, not cut down to known metrics.
    const PlistDictionary metrics{{"homeScreenIconColumns", 4}, {"homeScreenIconRows", 6}, {"extra", "kept"}};
    Fixture metricsFixture;
    metricsFixture.reply(metrics);
    metricsFixture.reply(PlistArray{});
    EXPECT_EQ(metricsFixture.client.homeScreenIconMetrics(), metrics);
    EXPECT_THROW(metricsFixture.client.homeScreenIconMetrics(), PlistChannelError);
    EXPECT_EQ(metricsFixture.request(), (PlistDictionary{{"command", "getHomeScreenIconMetrics"}}));

    // A fraction is cut off, not rounded, so 2.9 gives 2. The text "3" is not read as a number and
    // gives the same empty result as a missing key.
    const std::pair<PlistDictionary, std::optional<std::int64_t>> orientations[] = {
        {{{"interfaceOrientation", 3}}, 3},
        {{{"interfaceOrientation", 2.9}}, 2},
        {{}, std::nullopt},
        {{{"interfaceOrientation", "3"}}, std::nullopt},
    };
    for (const auto& [reply, expected] : orientations) {
        Fixture f;
        f.reply(reply);
        EXPECT_EQ(f.client.interfaceOrientation(), expected);
        EXPECT_EQ(f.request(), (PlistDictionary{{"command", "getInterfaceOrientation"}}));
    }

    const PlistDictionary message{{"command", "somethingElse"}, {"Number", 7}};
    Fixture raw;
    // The raw request sends the caller's dictionary unchanged and leaves the meaning of the reply
    // to the caller, "error" included. It still insists on a dictionary, so the array queued next
    // is refused.
    raw.reply(PlistDictionary{{"error", "not looked at"}});
    raw.reply(PlistArray{Plist("x")});
    EXPECT_EQ(raw.client.request(message), (PlistDictionary{{"error", "not looked at"}}));
    EXPECT_EQ(raw.request(), message);
    // Written out instead of using EXPECT_THROW because the kind of the error is checked too.
    try {
        raw.client.request(message);
        FAIL() << "no error";
    } catch (const PlistChannelError& error) {
        EXPECT_EQ(error.kind(), PlistChannelError::Kind::notADictionary);
    }
}

TEST(SpringboardClient, ChannelRecorderTimeoutAndClose)
{
    // The stream starts with its one reply already in place, an empty dictionary, which
    // setIconState accepts.
    auto stream = std::make_shared<FakeStream>(frameOf(PlistDictionary{}));
    auto recorder = std::make_shared<DeviceCoreTest::MemoryRecorder>();
    SpringboardClient client(stream, recorder);
    EXPECT_EQ(client.channel.name, "springboardservices");
    EXPECT_EQ(SpringboardClient::serviceName, std::string("com.apple.springboardservices"));
    client.setIconState(PlistArray{});
    const auto entries = recorder->entries();
    // One exchange gives two records, the request and then the reply. The test ends here if one is
    // missing, before the indexes below are used.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].channel, "springboardservices");
    EXPECT_EQ(entries[0].direction, MessageDirection::sent);
    EXPECT_EQ(entries[1].direction, MessageDirection::received);

    client.setReadTimeout(1.5);
    // Exactly one value: the exchange above left the stream's timeout alone, and the client passes
    // 1.5 on unchanged.
    EXPECT_EQ(stream->timeouts, std::vector<double>{1.5});
    client.close();
    EXPECT_TRUE(stream->isClosed());
}
