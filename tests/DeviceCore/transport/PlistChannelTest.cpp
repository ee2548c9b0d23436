/*
 * Checks the framing of plist messages over an in-memory stream: a 4-byte big-endian body length,
 * then the body. The tests either send and inspect the stream's output, or preload frames and
 * receive them in the order they were laid down. Where a recorder is attached, it must show the
 * same messages that passed through the channel. The failure tests separate refused lengths, wrong
 * value types, timeouts and unreadable bodies, since each surfaces as its own kind of error.
 */
#include "DeviceCore/transport/PlistChannel.h"

#include "DeviceCore/plist/PlistCodec.h"
#include "DeviceCore/transport/ByteCodec.h"
#include "DeviceCore/transport/SocketError.h"
#include "support/FakeStream.h"
#include "support/MemoryRecorder.h"

#include <gtest/gtest.h>

using namespace DeviceCore;
using DeviceCoreTest::FakeStream;
using DeviceCoreTest::MemoryRecorder;

namespace {

// Takes raw body bytes instead of a dictionary, so that binary plists, empty bodies and broken XML
// can be framed too.
Bytes frameOf(const Bytes& body)
{
    Bytes out;
    ByteCodec::appendUInt32BE(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes bytesOf(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

} // namespace

TEST(PlistChannelTest, SendsXMLFramesAndRecordsThem)
{
    auto stream = std::make_shared<FakeStream>();
    auto recorder = std::make_shared<MemoryRecorder>();
    PlistChannel channel(stream, "lockdown");
    channel.recorder = recorder;
    const PlistDictionary message{{"Request", Plist("QueryType")}, {"Label", Plist("Sorrelby")}};
    channel.send(message);

    EXPECT_EQ(stream->output, PlistFraming::frame(message));
    const std::uint32_t length = ByteCodec::loadUInt32BE(stream->output.data());
    // The length counts the body alone, without its own four bytes.
    ASSERT_EQ(length, stream->output.size() - 4);
    const std::string body(stream->output.begin() + 4, stream->output.end());
    EXPECT_EQ(body, PlistXML::encode(Plist(message)));

    const auto entries = recorder->entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].channel, "lockdown");
    EXPECT_EQ(entries[0].direction, MessageDirection::sent);
    EXPECT_EQ(entries[0].plist, message);
}

TEST(PlistChannelTest, ReceivesAnyFormatEmptyFramesAndWrapsNonDictionaries)
{
    const PlistDictionary reply{{"Type", Plist("com.apple.mobile.lockdown")}};
    const Plist array = PlistArray{Plist(1), Plist("two")};
    Bytes input = frameOf(bytesOf(PlistXML::encode(Plist(reply))));
    const Bytes binary = frameOf(PlistBinary::encode(Plist(reply)));
    input.insert(input.end(), binary.begin(), binary.end());
    // An empty body makes a frame of four zero bytes.
    const Bytes empty = frameOf({});
    input.insert(input.end(), empty.begin(), empty.end());
    const Bytes arrayFrame = frameOf(PlistBinary::encode(array));
    input.insert(input.end(), arrayFrame.begin(), arrayFrame.end());

    auto stream = std::make_shared<FakeStream>(input);
    auto recorder = std::make_shared<MemoryRecorder>();
    PlistChannel channel(stream, "svc");
    channel.recorder = recorder;
    EXPECT_EQ(channel.receiveAny(), Plist(reply));
    EXPECT_EQ(channel.receiveAny(), Plist(reply));
    // A frame without a body is read as an empty dictionary, not as a parse error, and it is
    // recorded like the others.
    EXPECT_EQ(channel.receiveAny(), Plist(PlistDictionary{}));
    EXPECT_EQ(channel.receiveAny(), array);

    const auto entries = recorder->entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[2].plist, PlistDictionary{});
    EXPECT_EQ(entries[3].direction, MessageDirection::received);
    // The recorder stores dictionaries, so the array is wrapped under "_root" for it; the caller
    // above still got the bare array.
    EXPECT_EQ(entries[3].plist, (PlistDictionary{{"_root", array}}));
}

TEST(PlistChannelTest, RefusesAnOversizedFrameWithoutReadingOn)
{
    Bytes input;
    ByteCodec::appendUInt32BE(input, 1001);
    // Enough body bytes are really there, so the refusal cannot come from a stream that ran dry.
    input.resize(input.size() + 2000, 'x');
    auto stream = std::make_shared<FakeStream>(input);
    PlistChannel channel(stream, "lockdown");
    channel.maximumFrame = 1000;
    try {
        channel.receiveAny();
        FAIL();
    } catch (const PlistChannelError& error) {
        EXPECT_EQ(error.kind(), PlistChannelError::Kind::oversizedFrame);
        EXPECT_STREQ(error.what(), "refusing a 1001-byte frame");
    }
    // Just the length prefix was read: 1001 is one over the maximum of 1000, and that is decided
    // before the body is touched.
    EXPECT_EQ(stream->consumed(), 4u);
    EXPECT_STREQ(PlistChannelError::notADictionary().what(), "reply was not a plist dictionary");
}

TEST(PlistChannelTest, ReceiveDictionaryRefusesOtherValues)
{
    // The body is a valid plist holding a string, so it parses and the failure comes from the
    // check of its type.
    auto stream = std::make_shared<FakeStream>(frameOf(PlistBinary::encode(Plist("text"))));
    PlistChannel channel(stream, "x");
    try {
        channel.receiveDictionary();
        FAIL();
    } catch (const PlistChannelError& error) {
        EXPECT_EQ(error.kind(), PlistChannelError::Kind::notADictionary);
    }
}

TEST(PlistChannelTest, ATimeoutInsideAFrameResumesTheSameFrame)
{
    const PlistDictionary first{{"Value", Plist(42)}};
    const PlistDictionary second{{"Value", Plist("next")}};
    Bytes input = PlistFraming::frame(first);
    const Bytes more = PlistFraming::frame(second);
    input.insert(input.end(), more.begin(), more.end());

    auto stream = std::make_shared<FakeStream>(input);
    PlistChannel channel(stream, "x");
    // The first cut lands inside the 4-byte length prefix and the last one inside the body, so
    // both parts of a frame must survive an interruption.
    for (std::size_t cut : {2u, 4u, 30u}) {
        // Times out at several places of the first frame, then continues.
        stream->timeOutAfter(cut);
        EXPECT_THROW(channel.receiveAny(), SocketError) << cut;
    }
    stream->clearTimeout();
    // Had a timeout dropped the bytes already read, the channel would now take bytes from the
    // middle of the frame for a length. The second frame then shows that the resumed read stopped
    // exactly at the boundary.
    EXPECT_EQ(channel.receiveAny(), Plist(first));
    EXPECT_EQ(channel.receiveAny(), Plist(second));
}

TEST(PlistChannelTest, AnUnreadableBodyFailsWithTheParseError)
{
    // The frame is complete by its length, but the XML inside ends with open elements, so the
    // error is a PlistError and not a SocketError.
    auto stream = std::make_shared<FakeStream>(frameOf(bytesOf("<plist><dict><key>a</key>")));
    PlistChannel channel(stream, "x");
    EXPECT_THROW(channel.receiveAny(), PlistError);
}
