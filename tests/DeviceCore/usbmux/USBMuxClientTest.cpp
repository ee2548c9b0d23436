/*
 * Tests the usbmuxd client with replies preloaded into a fake stream and requests read back from
 * that stream's output. A message is a 16-byte header of four little-endian words followed by an
 * XML plist, and the helpers build and take apart this layout without going through the client.
 * The first tests cover sending and receiving, the middle ones feed dictionaries directly to the
 * static parsers, and the last reads pair records through the whole path with a recorder attached.
 * Malformed replies must end as a USBMuxError of a definite kind, while events have a fallback
 * value instead.
 */
#include "DeviceCore/usbmux/USBMuxClient.h"

#include "DeviceCore/plist/PlistCodec.h"
#include "DeviceCore/transport/ByteCodec.h"
#include "DeviceCore/transport/SocketAddress.h"
#include "DeviceCore/usbmux/USBMuxError.h"
#include "DeviceCore/usbmux/USBMuxProtocol.h"
#include "support/FakeStream.h"
#include "support/MemoryRecorder.h"

#include <gtest/gtest.h>

using namespace DeviceCore;
using DeviceCoreTest::FakeStream;

namespace {

// The first word is the total length, header included, so a 200-byte body gives 216. Passing a
// length puts a false value there and leaves the body as it is. The last word is the tag, here 0.
Bytes message(const Plist& body, std::optional<std::uint32_t> length = std::nullopt)
{
    const std::string xml = PlistXML::encode(body);
    Bytes out;
    ByteCodec::appendUInt32LE(out, length ? *length : static_cast<std::uint32_t>(16 + xml.size()));
    ByteCodec::appendUInt32LE(out, 1);
    ByteCodec::appendUInt32LE(out, 8);
    ByteCodec::appendUInt32LE(out, 0);
    out.insert(out.end(), xml.begin(), xml.end());
    return out;
}

struct Sent {
    std::uint32_t tag;
    PlistDictionary body;
};

// Walks the output from header to header by the length in each. It relies on well-formed output: a
// length below 16 would wrap around in the subtraction, and the body is dereferenced as a
// dictionary without a check.
std::vector<Sent> sentMessages(const Bytes& output)
{
    std::vector<Sent> out;
    std::size_t at = 0;
    while (at + 16 <= output.size()) {
        const std::uint32_t length = ByteCodec::loadUInt32LE(&output[at]);
        EXPECT_EQ(ByteCodec::loadUInt32LE(&output[at + 4]), 1u);
        EXPECT_EQ(ByteCodec::loadUInt32LE(&output[at + 8]), 8u);
        const std::uint32_t tag = ByteCodec::loadUInt32LE(&output[at + 12]);
        const Plist body = PlistXML::decode(std::string_view(reinterpret_cast<const char*>(&output[at + 16]), length - 16));
        out.push_back({tag, *body.dictionary()});
        at += length;
    }
    return out;
}

PlistDictionary result(std::int64_t number)
{
    return {{"MessageType", Plist("Result")}, {"Number", Plist(static_cast<long long>(number))}};
}

// The same shape serves as an entry of a device list and as an attach event.
PlistDictionary entry(const PlistDictionary& properties, std::int64_t id = 7)
{
    return {{"DeviceID", Plist(static_cast<long long>(id))},
            {"MessageType", Plist("Attached")},
            {"Properties", Plist(properties)}};
}

template <typename F> USBMuxError::Kind muxErrorOf(F&& body)
{
    try {
        body();
    } catch (const USBMuxError& error) {
        return error.kind();
    }
    // Reached when nothing was thrown. The failure is recorded, so the kind returned is only there
    // to satisfy the return type.
    ADD_FAILURE() << "no USBMuxError";
    return USBMuxError::Kind::unreachable;
}

} // namespace

TEST(USBMuxClientTest, RequestsCarryTagsFromOneAndTheStandardFields)
{
    // One reply is enough for two requests: send does not wait for an answer, so the reply is left
    // for openTunnel. Its tag is 0 while the request carries 2, so the client does not insist on
    // matching tags.
    Bytes replies = message(Plist(result(0)));
    auto stream = std::make_shared<FakeStream>(replies);
    USBMuxClient client(stream);
    client.send("ListDevices");
    auto tunnel = client.openTunnel(5, 62078);
    // The tunnel is the client's own stream, not a second connection.
    EXPECT_EQ(tunnel, client.stream());

    const auto sent = sentMessages(stream->output);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].tag, 1u);
    EXPECT_EQ(sent[1].tag, 2u);
    EXPECT_EQ(*sent[0].body.find("MessageType")->string(), "ListDevices");
    EXPECT_EQ(*sent[0].body.find("ProgName")->string(), "Sorrelby");
    EXPECT_EQ(*sent[0].body.find("ClientVersionString")->string(), std::string("Sorrelby ") + SORRELBY_VERSION);
    EXPECT_EQ(sent[0].body.find("kLibUSBMuxVersion")->integer(), 3);
    EXPECT_EQ(*sent[1].body.find("MessageType")->string(), "Connect");
    EXPECT_EQ(sent[1].body.find("DeviceID")->integer(), 5);
    EXPECT_EQ(sent[1].body.find("PortNumber")->integer(), 32498); // 62078 with its bytes swapped
}

TEST(USBMuxClientTest, ReceiveChecksTheHeaderLength)
{
    // 0 and 15 are shorter than the header itself, and maximumMessage is already refused, so the
    // largest accepted length lies below it. The last value is the largest a header can hold.
    for (std::uint32_t length : {0u, 15u, USBMuxProtocol::maximumMessage, 0xffffffffu}) {
        auto stream = std::make_shared<FakeStream>(message(Plist(result(0)), length));
        USBMuxClient client(stream);
        EXPECT_EQ(muxErrorOf([&] { client.receive(); }), USBMuxError::Kind::badReply) << length;
        // Just the header was read: a bad length is refused before a body is read or space for it
        // is needed.
        EXPECT_EQ(stream->consumed(), 16u);
    }
    // Here the length is right and the body parses, but an array is not a reply.
    auto stream = std::make_shared<FakeStream>(message(Plist(PlistArray{})));
    USBMuxClient client(stream);
    EXPECT_EQ(muxErrorOf([&] { client.receive(); }), USBMuxError::Kind::badReply);
}

TEST(USBMuxClientTest, CheckResult)
{
    EXPECT_NO_THROW(USBMuxClient::checkResult(result(0)));
    try {
        USBMuxClient::checkResult(result(3));
        FAIL();
    } catch (const USBMuxError& error) {
        EXPECT_EQ(error.kind(), USBMuxError::Kind::result);
        EXPECT_EQ(error.number(), 3);
        EXPECT_STREQ(error.what(), "usbmuxd returned Result 3 (connection refused)");
    }
    // A number without a known meaning still gives a complete message.
    EXPECT_STREQ(USBMuxError::result(42).what(), "usbmuxd returned Result 42 (unknown)");
    // The text "0" does not count as the number 0, so a reply of the wrong type cannot pass for
    // success; neither can a reply without a number.
    EXPECT_EQ(muxErrorOf([] { USBMuxClient::checkResult({{"Number", Plist("0")}}); }), USBMuxError::Kind::badReply);
    EXPECT_EQ(muxErrorOf([] { USBMuxClient::checkResult({}); }), USBMuxError::Kind::badReply);
}

TEST(USBMuxClientTest, ParseDeviceListSkipsEntriesWithoutASerialNumber)
{
    const Bytes address = SocketAddress::ipv4({192, 168, 2, 9}, 0);
    // The same address in the Linux layout, with the family in byte 0, used for the last entry
    // below.
    Bytes linuxAddress = address;
    linuxAddress[0] = 2;
    linuxAddress[1] = 0;
    const PlistDictionary reply{{"DeviceList",
                                 Plist(PlistArray{
                                     Plist(entry({{"SerialNumber", Plist("A")},
                                                  {"ConnectionType", Plist("USB")},
                                                  {"ProductID", Plist(0x12a8)}},
                                                 1)),
                                     Plist(entry({{"ConnectionType", Plist("USB")}}, 2)),           // no serial
                                     Plist(entry({{"SerialNumber", Plist(5)}}, 3)),                  // not a string
                                     Plist(PlistDictionary{{"DeviceID", Plist(4)}}),                 // no properties
                                     Plist(entry({{"SerialNumber", Plist("")},
                                                  {"ConnectionType", Plist("Network")},
                                                  {"NetworkAddress", Plist(address)}},
                                                 5)),
                                     Plist(entry({{"SerialNumber", Plist("C")},
                                                  {"ConnectionType", Plist("Bluetooth")},
                                                  {"NetworkAddress", Plist(linuxAddress)}},
                                                 6)),
                                 })}};
    const auto devices = USBMuxClient::parseDeviceList(reply);
    // Entries 2, 3 and 4 are skipped for want of a serial number text. Entry 5 stays, because an
    // empty serial number is still a string.
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0], (USBMuxDevice{1, "A", "USB", 0x12a8, std::nullopt, std::nullopt}));
    EXPECT_EQ(devices[1], (USBMuxDevice{5, "", "Network", std::nullopt, "192.168.2.9", std::nullopt}));
    EXPECT_EQ(devices[2].connectionType, "Bluetooth");
    // The Linux layout gives the same text as the other one above.
    EXPECT_EQ(devices[2].networkAddress, "192.168.2.9");

    // An incomplete entry is merely skipped, but a missing list, a list of the wrong type or an
    // entry that is no dictionary fails the whole reply.
    for (const PlistDictionary& bad : {PlistDictionary{}, PlistDictionary{{"DeviceList", Plist("x")}},
                                       PlistDictionary{{"DeviceList", Plist(PlistArray{Plist(1)})}}})
        EXPECT_EQ(muxErrorOf([&] { USBMuxClient::parseDeviceList(bad); }), USBMuxError::Kind::badReply);
}

TEST(USBMuxClientTest, ParseEventNeverFails)
{
    const USBMuxDevice device{9, "U", "USB", std::nullopt, std::nullopt, std::nullopt};
    struct Case {
        PlistDictionary message;
        USBMuxEvent event;
    };
    // An attach message without usable properties becomes an "other" event carrying its type.
    // Detached and Paired keep their kind and take -1 when the ID is missing or not a number; the
    // text "4" is not converted. A message without a type gives "other" with an empty text.
    const Case cases[] = {
        {entry({{"SerialNumber", Plist("U")}, {"ConnectionType", Plist("USB")}}, 9), USBMuxEvent::attached(device)},
        {{{"MessageType", Plist("Attached")}}, USBMuxEvent::other("Attached")},
        {{{"MessageType", Plist("Detached")}, {"DeviceID", Plist(9)}}, USBMuxEvent::detached(9)},
        {{{"MessageType", Plist("Detached")}}, USBMuxEvent::detached(-1)},
        {{{"MessageType", Plist("Paired")}, {"DeviceID", Plist(4)}}, USBMuxEvent::paired(4)},
        {{{"MessageType", Plist("Paired")}, {"DeviceID", Plist("4")}}, USBMuxEvent::paired(-1)},
        {{{"MessageType", Plist("Result")}, {"Number", Plist(0)}}, USBMuxEvent::other("Result")},
        {{}, USBMuxEvent::other("")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(USBMuxClient::parseEvent(c.message), c.event);
}

TEST(USBMuxClientTest, ReadPairRecordAndItsFailures)
{
    const PlistDictionary record{{"HostID", Plist("H")}, {"HostPrivateKey", Plist(Bytes{1, 2, 3})}};
    struct Case {
        PlistDictionary reply;
        // Without a value, the reply must give back the record.
        std::optional<USBMuxError::Kind> failure;
    };
    // The record inside the data may be a binary or an XML plist. Result 2 has a kind of its own,
    // so that a host without a record can be told from a broken reply. The remaining cases lack
    // the data, hold a text instead, break off right after the binary plist signature, or decode
    // to an array.
    const Case cases[] = {
        {{{"PairRecordData", Plist(PlistBinary::encode(Plist(record)))}}, std::nullopt},
        {{{"PairRecordData", Plist([&] {
              const std::string xml = PlistXML::encode(Plist(record));
              return Bytes(xml.begin(), xml.end());
          }())}},
         std::nullopt},
        {result(2), USBMuxError::Kind::pairRecordMissing},
        {{}, USBMuxError::Kind::badReply},
        {{{"PairRecordData", Plist("not data")}}, USBMuxError::Kind::badReply},
        {{{"PairRecordData", Plist(Bytes{'b', 'p', 'l', 'i', 's', 't', '0', '0', 1})}}, USBMuxError::Kind::badReply},
        {{{"PairRecordData", Plist(PlistBinary::encode(Plist(PlistArray{})))}}, USBMuxError::Kind::badReply},
    };
    for (const auto& c : cases) {
        auto stream = std::make_shared<FakeStream>(message(Plist(c.reply)));
        auto recorder = std::make_shared<DeviceCoreTest::MemoryRecorder>();
        USBMuxClient client(stream, recorder);
        if (c.failure) {
            EXPECT_EQ(muxErrorOf([&] { client.readPairRecord("UDID"); }), *c.failure);
        } else {
            EXPECT_EQ(client.readPairRecord("UDID"), record);
            // The recorder never sees the record in the clear.
            const auto entries = recorder->entries();
            // The request comes first, then the reply.
            ASSERT_EQ(entries.size(), 2u);
            EXPECT_EQ(*entries[0].plist.find("PairRecordID")->string(), "UDID");
            EXPECT_EQ(entries[1].channel, "usbmuxd");
            // The key is still in the recorded reply, but its value is no longer data, although
            // the caller received the full record with its private key.
            EXPECT_FALSE(entries[1].plist.find("PairRecordData")->data());
        }
    }
}
