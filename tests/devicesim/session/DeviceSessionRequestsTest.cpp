/*
 * Drives a DeviceSession's single-shot requests against a simulated phone and checks both the
 * answer and what the request did to the connection. A test sets up the simulator, gets a session,
 * turns the asynchronous call into a value with await, and then compares counters or recorded
 * requests on the device side. The failures fall into two groups: a refused service, a reply of
 * the wrong type, a missing folder or an error reply leaves the session ready, while a device that
 * stays silent past the limit turns the state to failed. Locals are declared so that the session's
 * guard is destroyed before the phone and services it talks to.
 */
#include "DeviceCore/session/DeviceSession.h"

#include "FactTestSupport.h"
#include "SessionRelease.h"
#include "support/MemoryRecorder.h"
#include "tools/devicesim/SimulatedSpringboard.h"

#include <gtest/gtest.h>

using namespace DeviceCore;
using namespace SessionTest;
using DeviceSim::SimulatedDevice;
using DeviceSim::SimulatedFile;
using DeviceSim::SpringboardContent;
using DeviceSim::SpringboardFault;

namespace {

constexpr const char* echoService = "com.example.echo";

// Echoes each message; a message holding "array" is answered with an array.
Plist echo(const PlistDictionary& message)
{
    // An array is still a valid plist, so this reply passes decoding and fails only at the later
    // check that the reply is a dictionary.
    if (message.contains("array"))
        return Plist(PlistArray{Plist("not"), Plist("a dictionary")});
    return Plist(PlistDictionary{{"echo", message}});
}

} // namespace

TEST(DeviceSessionRequests, OneMessageToANamedService)
{
    ScriptedService service{echo};
    SimulatedPhone phone(service.installer(echoService));
    auto recorder = std::make_shared<DeviceCoreTest::MemoryRecorder>();
    auto session = phone.session(shortTimeouts(), recorder);
    // Declared after service and phone, so it is destroyed before them and the session no longer
    // uses the simulator when that goes away.
    ReleasedAtEnd sessionReleased{session};
    ASSERT_TRUE(await<ConnectionState>([&](auto done) { session->connect(done); })->isReady());

    const PlistDictionary message{{"Request", "Hello"}};
    auto reply = await<PlistDictionary>([&](auto done) { session->serviceRequest(echoService, message, done); });
    ASSERT_TRUE(reply.ok()) << reply.error().what();
    EXPECT_EQ(*reply, (PlistDictionary{{"echo", message}}));
    // The service counts the close on the simulator's side, some time after the reply has reached
    // the test, so the counter is polled instead of read once.
    EXPECT_TRUE(eventually([&] { return service.closed == 1; }));
    // The channel is named after the service and reported to the session's recorder.
    int recorded = 0;
    for (const auto& entry : recorder->entries())
        recorded += entry.channel == echoService;
    // One message and its one reply make two entries.
    EXPECT_EQ(recorded, 2);

    auto refused = await<PlistDictionary>([&](auto done) { session->serviceRequest(echoService, {{"array", 1}}, done); });
    // The wrong type is an error of this one request: its connection is closed as after a success,
    // which takes the count from 1 to 2, and the session stays ready.
    EXPECT_EQ(refused.error(), DeviceError::protocolFailure("reply was not a plist dictionary"));
    EXPECT_TRUE(eventually([&] { return service.closed == 2; }));
    EXPECT_TRUE(session->state().isReady());

    // Here the refusal comes from lockdown, before any connection to a service exists, so
    // service.closed is not checked again.
    auto unknown = await<PlistDictionary>([&](auto done) { session->serviceRequest("com.example.absent", {}, done); });
    EXPECT_EQ(unknown.error(), DeviceError::lockdown("InvalidService"));
    EXPECT_TRUE(session->state().isReady());
}

TEST(DeviceSessionRequests, AServiceThatDoesNotAnswerTimesOutAndDropsTheConnection)
{
    ScriptedService service{[](const PlistDictionary&) {
        // The answer takes 500 ms against the limit of 0.2 s set below, so the wait always ends
        // first.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return Plist(PlistDictionary{});
    }};
    SimulatedPhone phone(service.installer(echoService));
    auto session = phone.connected(shortTimeouts(0.2));
    ReleasedAtEnd sessionReleased{session};
    auto reply = await<PlistDictionary>([&](auto done) { session->serviceRequest(echoService, {}, done); });
    EXPECT_EQ(reply.error(), DeviceError::timedOut());
    // Unlike a reply of the wrong type, a timeout costs the whole session its connection, and the
    // state keeps the same error the caller got.
    EXPECT_EQ(session->state(), ConnectionState::failed(DeviceError::timedOut()));
}

TEST(DeviceSessionRequests, AConversationSendsEachMessageAfterThePreviousReply)
{
    ScriptedService service{echo};
    SimulatedPhone phone(service.installer(echoService));
    auto session = phone.connected();
    ReleasedAtEnd sessionReleased{session};
    const std::vector<PlistDictionary> messages{{{"n", 1}}, {{"n", 2}}, {{"n", 3}}};
    auto replies = await<std::vector<PlistDictionary>>(
        [&](auto done) { session->serviceConversation(echoService, messages, done); });
    ASSERT_TRUE(replies.ok()) << replies.error().what();
    ASSERT_EQ(replies->size(), 3u);
    // The last reply echoes the last message, which shows that replies come back in the order of
    // the messages.
    EXPECT_EQ((*replies)[2], (PlistDictionary{{"echo", messages[2]}}));

    // The second reply is no dictionary: the third message is never sent and nothing is returned.
    service.messages = 0;
    // Message 1 gets a dictionary, message 2 gets the array and ends the conversation, so the
    // service counts 2 messages and the good first reply is not handed out either.
    const std::vector<PlistDictionary> broken{{{"n", 1}}, {{"array", 1}}, {{"n", 3}}};
    auto failed = await<std::vector<PlistDictionary>>(
        [&](auto done) { session->serviceConversation(echoService, broken, done); });
    EXPECT_EQ(failed.error(), DeviceError::protocolFailure("reply was not a plist dictionary"));
    EXPECT_EQ(service.messages, 2);

    // No messages: the service is still opened and closed again.
    ASSERT_TRUE(eventually([&] { return service.closed == 2; }));
    // The wait above lets the two earlier conversations finish closing first, so that the third
    // close can only come from this empty one.
    auto none = await<std::vector<PlistDictionary>>([&](auto done) { session->serviceConversation(echoService, {}, done); });
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none->empty());
    EXPECT_TRUE(eventually([&] { return service.closed == 3; }));
    EXPECT_TRUE(session->state().isReady());
}

TEST(DeviceSessionRequests, FolderNamesOfTheCrashReportStoreAndTheMediaService)
{
    SimulatedFile media = SimulatedFile::folder();
    // The path is given whole, yet the listing of /DCIM/100APPLE further down returns just the
    // last part, IMG_0001.HEIC.
    media.add("DCIM/100APPLE/IMG_0001.HEIC", SimulatedFile::file("x"));
    media.add("Books", SimulatedFile::folder());
    SimulatedFile reports = SimulatedFile::folder();
    for (const char* name : {"b.ips", "a.ips", "Retired"})
        reports.add(name, SimulatedFile::file("r"));
    FilePhone device(media, reports);
    auto session = device.phone.connected();
    ReleasedAtEnd sessionReleased{session};

    auto names = await<std::vector<std::string>>([&](auto done) { session->crashReportNames(done); });
    ASSERT_TRUE(names.ok()) << names.error().what();
    // The names come back in the order they were added, b before a, so the session must not sort
    // them.
    EXPECT_EQ(*names, (std::vector<std::string>{"b.ips", "a.ips", "Retired"}));

    auto listed = await<std::vector<std::string>>([&](auto done) { session->mediaListing("/DCIM/100APPLE", done); });
    ASSERT_TRUE(listed.ok()) << listed.error().what();
    EXPECT_EQ(*listed, (std::vector<std::string>{"IMG_0001.HEIC"}));

    auto missing = await<std::vector<std::string>>([&](auto done) { session->mediaListing("/Nowhere", done); });
    ASSERT_FALSE(missing.ok());
    // Only the kind is compared. The path that does not exist fails this call alone, and the
    // listing of the root below proves that the media service can still be reached.
    EXPECT_EQ(missing.error().kind(), DeviceError::Kind::protocolFailure);
    EXPECT_TRUE(session->state().isReady());
    EXPECT_TRUE(await<std::vector<std::string>>([&](auto done) { session->mediaListing("/", done); }).ok());
}

TEST(DeviceSessionRequests, RawBrowseAndLookup)
{
    SimulatedPhone phone;
    auto session = phone.connected();
    ReleasedAtEnd sessionReleased{session};
    auto sized = await<std::vector<PlistDictionary>>([&](auto done) { session->browseAllAttributesWithSizes("User", done); });
    ASSERT_TRUE(sized.ok()) << sized.error().what();
    EXPECT_EQ(sized->size(), 5u);
    auto all = await<std::vector<PlistDictionary>>(
        [&](auto done) { session->browseAllAttributes("User", {{"ApplicationType", "Any"}}, done); });
    ASSERT_TRUE(all.ok()) << all.error().what();
    auto looked = await<std::map<std::string, PlistDictionary>>(
        [&](auto done) { session->lookupApps({"com.example.app1", "com.example.none"}, "User", {}, done); });
    ASSERT_TRUE(looked.ok()) << looked.error().what();
    // An identifier the device does not know is left out of the map and is no error: two were
    // asked for, one is found.
    EXPECT_EQ(looked->size(), 1u);
    EXPECT_TRUE(looked->count("com.example.app1"));

    const auto requests = phone.proxy->requests();
    ASSERT_EQ(requests.size(), 3u);
    // The indexes follow the order of the calls above: 0 is the browse with sizes, 1 the browse
    // with the caller's own options, 2 the lookup.
    const auto options = [&](std::size_t index) { return *requests[index].find("ClientOptions")->dictionary(); };
    EXPECT_EQ(*options(0).find("ReturnAttributes"),
              Plist(PlistArray{Plist("CFBundleIdentifier"), Plist("StaticDiskUsage"), Plist("DynamicDiskUsage")}));
    // Asking for all attributes means leaving the key out, not sending an empty list; the caller's
    // ApplicationType is still passed on.
    EXPECT_FALSE(options(1).contains("ReturnAttributes"));
    EXPECT_EQ(*options(1).find("ApplicationType"), Plist("Any"));
    EXPECT_FALSE(options(2).contains("ReturnAttributes"));

    // An error reply of the device is a service failure; the session stays.
    phone.proxy->setKnobs({.browseErrorAfterPages = 0});
    // The error is set to come after 0 pages, so the device refuses before it has delivered
    // anything.
    auto refused = await<std::vector<PlistDictionary>>([&](auto done) { session->browseAllAttributes("User", {}, done); });
    EXPECT_EQ(refused.error().kind(), DeviceError::Kind::service);
    EXPECT_TRUE(session->state().isReady());
}

TEST(DeviceSessionRequests, EveryRequestBeforeConnectIsNotConnected)
{
    SimulatedPhone phone;
    auto session = phone.session();
    ReleasedAtEnd sessionReleased{session};
    using Names = std::vector<std::string>;
    using Entries = std::vector<PlistDictionary>;
    // Even empty messages, an empty conversation and an empty lookup must be refused, so the
    // connection is checked before a call with nothing to do could count as a success.
    EXPECT_EQ(await<PlistDictionary>([&](auto done) { session->serviceRequest("x", {}, done); }).error(),
              DeviceError::notConnected());
    EXPECT_EQ(await<Entries>([&](auto done) { session->serviceConversation("x", {}, done); }).error(),
              DeviceError::notConnected());
    EXPECT_EQ(await<Names>([&](auto done) { session->crashReportNames(done); }).error(), DeviceError::notConnected());
    EXPECT_EQ(await<Names>([&](auto done) { session->mediaListing("/", done); }).error(), DeviceError::notConnected());
    EXPECT_EQ(await<Entries>([&](auto done) { session->browseAllAttributesWithSizes("User", done); }).error(),
              DeviceError::notConnected());
    EXPECT_EQ(await<Entries>([&](auto done) { session->browseAllAttributes("User", {}, done); }).error(),
              DeviceError::notConnected());
    using Looked = std::map<std::string, PlistDictionary>;
    EXPECT_EQ(await<Looked>([&](auto done) { session->lookupApps({}, "User", {}, done); }).error(),
              DeviceError::notConnected());
    // The refusals happen inside the session: usbmuxd was never asked for a connection and the
    // installation proxy saw nothing.
    EXPECT_EQ(phone.simulator.requestCount("Connect"), 0u);
    EXPECT_TRUE(phone.proxy->requests().empty());
}

TEST(DeviceSessionRequests, TheInterfaceOrientationFromSpringboardServices)
{
    // Filled in by the callback that sets up the device, and kept so that the test can change the
    // answer while the session is connected.
    std::shared_ptr<DeviceSim::SimulatedSpringboard> springboard;
    SimulatedPhone phone([&](SimulatedDevice& device) {
        springboard = DeviceSim::installSpringboard(device, {});
        springboard->update([](SpringboardContent& content) { content.orientation.emplace(3); });
    });
    auto transport = std::make_shared<WatchingTransport>(phone.transport);
    auto session = DeviceSession::make(phone.usbDevice(), transport, shortTimeouts(0.3));
    ReleasedAtEnd sessionReleased{session};
    ASSERT_TRUE(await<ConnectionState>([&](auto done) { session->connect(done); })->isReady());
    const auto orientation = [&] {
        return await<std::optional<std::int64_t>>([&](auto done) { session->interfaceOrientation(done); });
    };

    // Taken after the connect, so that the checks below count only what the orientation request
    // itself opens.
    std::size_t opened = transport->openedCount();
    auto portrait = orientation();
    ASSERT_TRUE(portrait.ok()) << portrait.error().what();
    EXPECT_EQ(*portrait, 3);
    EXPECT_EQ(springboard->commands(), (std::vector<std::string>{"getInterfaceOrientation"}));
    // The service's connection is closed when the answer is in.
    EXPECT_EQ(transport->openedCount(), opened + 1);
    EXPECT_TRUE(transport->allClosedFrom(opened));

    springboard->update([](SpringboardContent& content) { content.orientation.reset(); });
    auto none = orientation();
    ASSERT_TRUE(none.ok()) << none.error().what();
    // A device that reports no orientation gives a successful result holding nothing, which
    // callers must tell apart from a failed request.
    EXPECT_EQ(*none, std::nullopt);

    // A device that does not answer drops the connection.
    opened = transport->openedCount();
    springboard->update([](SpringboardContent& content) {
        content.faults["getInterfaceOrientation"] = SpringboardFault{.kind = SpringboardFault::Kind::silence};
    });
    EXPECT_EQ(orientation().error(), DeviceError::timedOut());
    EXPECT_EQ(session->state(), ConnectionState::failed(DeviceError::timedOut()));
    // The count was read again before the silent request, so this covers the connection that timed
    // out and not the one checked earlier.
    EXPECT_TRUE(transport->allClosedFrom(opened));
    EXPECT_EQ(orientation().error(), DeviceError::notConnected());
}
