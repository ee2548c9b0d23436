/*
 * Drives LockdownClient over in-memory streams. A FakeStream is loaded with the replies that the
 * client will read and gathers in `output` what the client writes; `replies` builds the one and
 * `sent` takes the other apart. Replies are used up in order, so the calls in a test must follow
 * the order in which its replies are listed. TLS comes in as a function passed to the constructor,
 * which lets a test see what it is given or, with `refusingTLS`, fail if it is used at all.
 */
#include "DeviceCore/lockdown/LockdownClient.h"

#include "DeviceCore/lockdown/LockdownError.h"
#include "DeviceCore/plist/PlistCodec.h"
#include "DeviceCore/transport/ByteCodec.h"
#include "DeviceCore/transport/SocketError.h"
#include "support/FakeStream.h"

#include <gtest/gtest.h>

using namespace DeviceCore;
using DeviceCoreTest::FakeStream;

namespace {

// Joins the framed dictionaries in the order given, one for each request to come. An empty {} is
// still a complete reply, a dictionary without keys; the stream ends only after the last frame.
Bytes replies(std::initializer_list<PlistDictionary> dictionaries)
{
    Bytes out;
    for (const auto& d : dictionaries) {
        const Bytes frame = PlistFraming::frame(d);
        out.insert(out.end(), frame.begin(), frame.end());
    }
    return out;
}

// Splits the output into requests. A frame is a four-byte big-endian length followed by that many
// bytes of property list, so a body of 200 bytes at offset 0 puts the next frame at 204. The
// output must consist of whole frames, each holding a dictionary, because the decoded result is
// dereferenced unchecked.
std::vector<PlistDictionary> sent(const Bytes& output)
{
    std::vector<PlistDictionary> out;
    std::size_t at = 0;
    while (at + 4 <= output.size()) {
        const std::uint32_t length = ByteCodec::loadUInt32BE(&output[at]);
        out.push_back(*decodePlist(std::span(output).subspan(at + 4, length)).dictionary());
        at += 4 + length;
    }
    return out;
}

// For sessions that must stay unencrypted. No handler in these tests takes a std::logic_error, so
// an unexpected switch to TLS surfaces as a test failure.
TLSFunction refusingTLS()
{
    return [](std::shared_ptr<ByteStream>, const TLSIdentity&, const std::optional<Bytes>&) -> std::shared_ptr<ByteStream> {
        throw std::logic_error("no TLS expected");
    };
}

} // namespace

TEST(LockdownClientTest, SendsDomainAndKeyOnlyWhenGiven)
{
    // The second and fourth replies have no "Value", which getValue reports as nullopt and not as
    // an error.
    auto stream = std::make_shared<FakeStream>(replies({{{"Value", Plist("Phone")}}, {}, {{"Value", Plist(5)}}, {}}));
    LockdownClient client(stream, refusingTLS());
    EXPECT_EQ(client.getValue(std::nullopt, "DeviceName"), Plist("Phone"));
    EXPECT_EQ(client.getValue(), std::nullopt);
    EXPECT_EQ(client.getValue("com.apple.mobile.battery", "BatteryCurrentCapacity"), Plist(5));
    EXPECT_EQ(client.getValue("com.apple.mobile.battery"), std::nullopt);

    const auto requests = sent(stream->output);
    // Must stop the test on a mismatch, since the loop below indexes four requests.
    ASSERT_EQ(requests.size(), 4u);
    // Whole dictionaries are compared, so sending a Domain or Key with an empty value instead of
    // leaving it out would fail.
    const PlistDictionary expected[] = {
        {{"Label", Plist("Sorrelby")}, {"Request", Plist("GetValue")}, {"Key", Plist("DeviceName")}},
        {{"Label", Plist("Sorrelby")}, {"Request", Plist("GetValue")}},
        {{"Label", Plist("Sorrelby")}, {"Request", Plist("GetValue")}, {"Domain", Plist("com.apple.mobile.battery")},
         {"Key", Plist("BatteryCurrentCapacity")}},
        {{"Label", Plist("Sorrelby")}, {"Request", Plist("GetValue")}, {"Domain", Plist("com.apple.mobile.battery")}},
    };
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(requests[i], expected[i]) << i;
    EXPECT_EQ(client.channel.name, "lockdown");
    EXPECT_EQ(client.channel.maximumFrame, 64u * 1024 * 1024);
}

TEST(LockdownClientTest, QueryTypeAndRefusals)
{
    // The four replies in turn: a type, no type (read as "?"), a refusal, and an "Error" that is a
    // number next to a usable value.
    auto stream = std::make_shared<FakeStream>(replies({{{"Type", Plist("com.apple.mobile.lockdown")}},
                                                        {},
                                                        {{"Error", Plist("MissingValue")}, {"Request", Plist("GetValue")}},
                                                        {{"Error", Plist(3)}, {"Value", Plist(1)}}}));
    LockdownClient client(stream, refusingTLS());
    EXPECT_EQ(client.queryType(), "com.apple.mobile.lockdown");
    EXPECT_EQ(client.queryType(), "?");
    try {
        client.getValue(std::nullopt, "X");
        FAIL();
    } catch (const LockdownError& error) {
        EXPECT_EQ(error.code(), "MissingValue");
        EXPECT_EQ(error.request(), "GetValue");
    }
    // An "Error" that is not a string is no refusal.
    EXPECT_EQ(client.getValue(), Plist(1));

    // `replies` takes dictionaries only, so this frame around an array is put together by hand:
    // the length of the body first, then the body. Such a reply fails as a PlistChannelError, not
    // as a LockdownError.
    Bytes arrayFrame;
    const Bytes body = PlistBinary::encode(Plist(PlistArray{}));
    ByteCodec::appendUInt32BE(arrayFrame, static_cast<std::uint32_t>(body.size()));
    arrayFrame.insert(arrayFrame.end(), body.begin(), body.end());
    auto other = std::make_shared<FakeStream>(arrayFrame);
    LockdownClient second(other, refusingTLS());
    try {
        second.getValue();
        FAIL();
    } catch (const PlistChannelError& error) {
        EXPECT_EQ(error.kind(), PlistChannelError::Kind::notADictionary);
    }
}

TEST(LockdownClientTest, SlowValueRestoresTheTimeoutOnEveryPath)
{
    // Two replies serve three calls, which gives the three ways out: a value, a refusal and the
    // end of the stream.
    auto stream = std::make_shared<FakeStream>(replies({{{"Value", Plist(PlistDictionary{})}}, {{"Error", Plist("Nope")}}}));
    LockdownClient client(stream, refusingTLS());
    EXPECT_EQ(client.getSlowValue("com.apple.disk_usage.factory", 150, 20), Plist(PlistDictionary{}));
    EXPECT_THROW(client.getSlowValue("com.apple.disk_usage.factory", 150, 20), LockdownError);
    EXPECT_THROW(client.getSlowValue("com.apple.disk_usage.factory", 150, 20), SocketError); // stream ended
    // Each call sets 150 before waiting and puts 20 back afterwards, also when it throws. A
    // missing 20 would leave the long timeout in force for later requests on the same stream.
    EXPECT_EQ(stream->timeouts, (std::vector<double>{150, 20, 150, 20, 150, 20}));
}

TEST(LockdownClientTest, StartSessionSwitchesToTLSOnlyWhenAsked)
{
    // Each field gets different bytes, so a certificate and key passed in the wrong order would
    // show in the comparisons below.
    PairRecord record;
    record.hostID = "HOST";
    record.systemBUID = "BUID";
    record.hostCertificateDER = {1, 2};
    record.hostPrivateKey = {3, 4};
    record.deviceCertificateDER = Bytes{5, 6};

    auto plain = std::make_shared<FakeStream>(replies({{{"SessionID", Plist("S1")}, {"EnableSessionSSL", Plist(false)}}}));
    LockdownClient first(plain, refusingTLS());
    first.startSession(record);
    EXPECT_EQ(first.sessionID, "S1");
    EXPECT_FALSE(first.sessionIsEncrypted);
    // Without TLS the channel goes on using the very stream that the client was built with.
    EXPECT_EQ(first.channel.stream, first.rawStream);
    EXPECT_EQ(sent(plain->output).at(0), (PlistDictionary{{"Label", Plist("Sorrelby")}, {"Request", Plist("StartSession")},
                                                         {"HostID", Plist("HOST")}, {"SystemBUID", Plist("BUID")}}));

    auto raw = std::make_shared<FakeStream>(replies({{{"EnableSessionSSL", Plist(true)}}}));
    // The raw stream holds the StartSession reply and nothing more. The "secret" value can be read
    // only if the channel has moved to this stream after the session began.
    auto secured = std::make_shared<FakeStream>(replies({{{"Value", Plist("secret")}}}));
    std::optional<TLSIdentity> presented;
    std::optional<Bytes> expected;
    // Called with the raw stream, and what it returns becomes the channel's stream. The identity
    // and the peer certificate are stored in locals captured by reference, to be compared once
    // startSession has returned.
    LockdownClient second(raw, [&](std::shared_ptr<ByteStream> stream, const TLSIdentity& identity,
                                   const std::optional<Bytes>& peer) -> std::shared_ptr<ByteStream> {
        EXPECT_EQ(stream, raw);
        presented = identity;
        expected = peer;
        return secured;
    });
    second.startSession(record);
    // A reply without a SessionID is accepted; the session starts and the identifier stays unset.
    EXPECT_EQ(second.sessionID, std::nullopt);
    EXPECT_TRUE(second.sessionIsEncrypted);
    EXPECT_EQ(presented, TLSIdentity(Bytes{1, 2}, Bytes{3, 4}));
    EXPECT_EQ(expected, (Bytes{5, 6}));
    EXPECT_EQ(second.getValue(std::nullopt, "X"), Plist("secret"));
    EXPECT_FALSE(secured->output.empty());
}

TEST(LockdownClientTest, StartServiceNeedsAUsablePort)
{
    // `descriptor` is empty for replies that must be refused. A port has to be an integer from 1
    // to 65535: the rows accept both ends and refuse 0, 65536, -1, the text "49152" and a missing
    // port. EnableServiceSSL counts only as a boolean, so "yes" reads as false.
    struct Case {
        PlistDictionary reply;
        std::optional<LockdownClient::ServiceDescriptor> descriptor;
    };
    const Case cases[] = {
        {{{"Port", Plist(49152)}}, LockdownClient::ServiceDescriptor{"svc", 49152, false}},
        {{{"Port", Plist(1)}, {"EnableServiceSSL", Plist(true)}}, LockdownClient::ServiceDescriptor{"svc", 1, true}},
        {{{"Port", Plist(65535)}, {"EnableServiceSSL", Plist("yes")}}, LockdownClient::ServiceDescriptor{"svc", 65535, false}},
        {{}, std::nullopt},
        {{{"Port", Plist(0)}}, std::nullopt},
        {{{"Port", Plist(65536)}}, std::nullopt},
        {{{"Port", Plist(-1)}}, std::nullopt},
        {{{"Port", Plist("49152")}}, std::nullopt},
    };
    for (const auto& c : cases) {
        auto stream = std::make_shared<FakeStream>(replies({c.reply}));
        LockdownClient client(stream, refusingTLS());
        if (c.descriptor) {
            EXPECT_EQ(client.startService("svc"), *c.descriptor);
        } else {
            try {
                client.startService("svc");
                FAIL();
            } catch (const LockdownError& error) {
                // None of these replies has an "Error" key, so the code is raised by the client
                // itself when it judges the port.
                EXPECT_EQ(error.code(), "NoPort");
            }
        }
        // Checked for accepted and refused replies alike, since the request goes out before the
        // port is known.
        EXPECT_EQ(*sent(stream->output).at(0).find("Service")->string(), "svc");
    }
}
