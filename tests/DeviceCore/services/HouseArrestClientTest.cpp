/*
 * Tests a vend end to end against an in-memory stream: replies are fed in first, the client is
 * run, and then the bytes it wrote or the error it threw are checked. A successful vend turns one
 * connection from length-prefixed plists to AFC packets, so the output holds one plist frame
 * followed by raw AFC bytes. The remaining cases cover replies that refuse, replies of the wrong
 * shape, and what a recorder is told.
 */
#include "DeviceCore/services/HouseArrestClient.h"

#include "DeviceCore/plist/PlistCodec.h"
#include "DeviceCore/services/InstallationProxyClient.h"
#include "DeviceCore/transport/ByteCodec.h"
#include "support/FakeStream.h"
#include "support/MemoryRecorder.h"

#include <gtest/gtest.h>

using namespace DeviceCore;
using DeviceCoreTest::FakeStream;

namespace {

// The payload is a 64-bit little-endian zero; the vend test feeds it as the answer to
// listDirectory.
Bytes statusPacket()
{
    Bytes data;
    ByteCodec::appendUInt64LE(data, 0);
    return AFCProtocol::packet(1, 1, data);
}

// The request frame the client wrote, and the AFC bytes after it.
std::pair<PlistDictionary, Bytes> split(const FakeStream& stream)
{
    // The frame starts with a four-byte big-endian length that doesn't count itself, so the AFC
    // bytes begin at 4 + length. A whole frame must have been written before this is called.
    const std::uint32_t length = ByteCodec::loadUInt32BE(stream.output.data());
    Plist request = decodePlist(std::span(stream.output).subspan(4, length));
    return {*request.dictionary(), Bytes(stream.output.begin() + 4 + length, stream.output.end())};
}

} // namespace

TEST(HouseArrestClient, AVendHandsTheConnectionToAnAFCClient)
{
    for (const bool container : {false, true}) {
        auto stream = std::make_shared<FakeStream>();
        // An empty dictionary is enough for the vend to succeed: no Status key is needed.
        stream->feed(PlistFraming::frame({}));
        stream->feed(statusPacket());
        HouseArrestClient client(stream);
        AFCClient afc = container ? client.vendContainer("com.example.notes") : client.vendDocuments("com.example.notes");
        EXPECT_EQ(afc.stream(), client.stream);
        // The counter is still 0 here and the first request carries 1, so it advances before a
        // packet is numbered.
        EXPECT_EQ(afc.packetNumber(), 0u);
        afc.listDirectory("/");

        const auto [request, afcBytes] = split(*stream);
        EXPECT_EQ(request, (PlistDictionary{{"Command", container ? "VendContainer" : "VendDocuments"},
                                            {"Identifier", "com.example.notes"}}));
        // A 40-byte AFC header plus "/" and its terminating NUL makes 42. Asserting the size first
        // keeps the eight-byte read at offset 24 in bounds.
        ASSERT_EQ(afcBytes.size(), 42u);
        EXPECT_EQ(ByteCodec::loadUInt64LE(afcBytes.data() + 24), 1u); // the first AFC request is number 1
        // Handing the stream over must leave it open, as the AFC client goes on using it.
        EXPECT_EQ(stream->closes, 0);
    }
}

TEST(HouseArrestClient, OnlyAStringErrorRefuses)
{
    auto stream = std::make_shared<FakeStream>();
    // An integer Error doesn't count as a refusal, and neither does an unfamiliar Status.
    stream->feed(PlistFraming::frame({{"Error", 5}, {"Status", "Whatever"}}));
    HouseArrestClient client(stream);
    EXPECT_NO_THROW(client.vendDocuments("a"));

    auto refusing = std::make_shared<FakeStream>();
    refusing->feed(PlistFraming::frame({{"Error", "ContainerLookupFailed"}}));
    HouseArrestClient refused(refusing);
    try {
        refused.vendContainer("a");
        // This records a failure without throwing, so the handler below sees only what the vend
        // threw.
        ADD_FAILURE() << "no refusal";
    } catch (const InstallationProxyError& error) {
        EXPECT_EQ(error, InstallationProxyError("ContainerLookupFailed", "house_arrest VendContainer"));
        EXPECT_STREQ(error.what(), "installation_proxy error ContainerLookupFailed: house_arrest VendContainer");
    }
}

TEST(HouseArrestClient, AReplyThatIsNoDictionaryFails)
{
    auto stream = std::make_shared<FakeStream>();
    // The frame is built by hand to carry a valid plist whose root is an array, so decoding works
    // and only the dictionary check can fail.
    PlistArray array{Plist("x")};
    const std::string body = PlistXML::encode(Plist(array));
    Bytes frame;
    ByteCodec::appendUInt32BE(frame, static_cast<std::uint32_t>(body.size()));
    frame.insert(frame.end(), body.begin(), body.end());
    stream->feed(frame);
    HouseArrestClient client(stream);
    try {
        client.vendDocuments("a");
        ADD_FAILURE() << "no failure";
    } catch (const PlistChannelError& error) {
        EXPECT_EQ(error.kind(), PlistChannelError::Kind::notADictionary);
    }
}

TEST(HouseArrestClient, TheRecorderSeesTheVend)
{
    auto stream = std::make_shared<FakeStream>();
    stream->feed(PlistFraming::frame({{"Status", "Complete"}}));
    auto recorder = std::make_shared<DeviceCoreTest::MemoryRecorder>();
    HouseArrestClient client(stream, recorder);
    client.vendDocuments("a");
    const auto entries = recorder->entries();
    // Stops the test before entries[0] is read from a list that might be empty.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].channel, "house_arrest");
    EXPECT_EQ(entries[0].direction, MessageDirection::sent);
}
