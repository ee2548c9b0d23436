#include "DeviceCore/session/DeviceManager.h"
#include "DeviceCore/session/NetworkDiscovery.h"

#include "LoopbackDevices.h"
#include "SessionTestSupport.h"
#include "support/FakeBonjourBrowser.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <future>
#include <optional>
#include <sstream>
#include <stop_token>

#include <sys/wait.h>
#include <unistd.h>

using namespace DeviceCore;
using namespace NetworkTest;
using DeviceCoreTest::FakeBonjourBrowser;
using DeviceSim::LockdownFault;
using DeviceSim::SimulatedDevice;

namespace DeviceCore {
// GoogleTest finds PrintTo through the argument's namespace, so it has to stand in DeviceCore. It
// makes a failed comparison readable.
inline void PrintTo(const DeviceManager::DiscoveredDevice& found, std::ostream* out)
{
    *out << found.device.udid << " at " << found.device.networkAddress.value_or("?") << " as "
         << found.identity.toJSON(JSONDateForm::iso8601).dump();
}
inline void PrintTo(const DeviceManager::ReachedDevice& reached, std::ostream* out)
{
    *out << reached.device.udid << " at " << reached.address;
}
} // namespace DeviceCore

namespace {

constexpr const char* phoneUDID = "00008120-00000000000000A2";
constexpr const char* otherUDID = "00008120-00000000000000B3";
constexpr const char* tabletUDID = "00008103-00000000000000C4";

// Waits for a completion that gets one value (at most 10 s, so that a fault fails instead of hanging).
template <typename T, typename Start> std::optional<T> awaitValue(Start start)
{
    // Shared with the callback, so that a completion that comes after the wait was given up still
    // finds a promise to set.
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    start([promise](T value) { promise->set_value(std::move(value)); });
    if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Marks the test as failed without leaving it. The callers then go on with an empty
        // result.
        ADD_FAILURE() << "the completion was not called";
        return std::nullopt;
    }
    return future.get();
}

// The device class is the same for the tablet, because LoopbackDevices::device reports that class
// for all its devices. Addresses, host name and last-seen time stay unset for the tests to fill
// in.
DeviceIdentity identity(const std::string& udid, const std::string& name, const std::string& productType)
{
    DeviceIdentity made;
    made.udid = udid;
    made.name = name;
    made.productType = productType;
    made.deviceClass = "iPhone";
    return made;
}

// The entry that reach is expected to give: the direct address carries port 0, as loopback()
// builds it.
USBMuxDevice directEntry(const std::string& udid, std::uint8_t last)
{
    USBMuxDevice entry;
    entry.udid = udid;
    entry.connectionType = "Network";
    entry.networkAddress = loopbackText(last);
    entry.directAddress = loopback(last);
    return entry;
}

USBMuxDevice discoveredEntry(const std::string& udid, std::uint8_t last)
{
    USBMuxDevice entry = directEntry(udid, last);
    entry.directAddress = FakeBonjourBrowser::ipv4(last); // as the resolver gave it, with its port
    return entry;
}

// Three devices on the network: a phone on .2, a second phone of the same model on .3 and a tablet on .4,
// announced as the resolver gives them.
struct ThreeDevices {
    // Holds the loopback lock for as long as the fixture lives. A second LoopbackDevices made
    // meanwhile, in this process or another, waits for that lock, so a test must not have two at
    // once.
    LoopbackDevices devices;
    std::shared_ptr<FakeBonjourBrowser> browser = std::make_shared<FakeBonjourBrowser>();

    explicit ThreeDevices(const std::function<void(std::uint8_t, SimulatedDevice&)>& customize = {})
    {
        std::array<SimulatedDevice, 3> made{LoopbackDevices::device(phoneUDID, "Sim Phone", "iPhone15,2"),
                                            LoopbackDevices::device(otherUDID, "Other Phone", "iPhone15,2"),
                                            LoopbackDevices::device(tabletUDID, "Tablet", "iPad13,1")};
        // The last byte of the address picks the device: .2 is made[0] and .4 is made[2]. A device
        // is customized before it is added, because it is served from then on.
        for (std::uint8_t last = 2; last <= 4; ++last) {
            if (customize)
                customize(last, made[last - 2]);
            devices.add(last, made[last - 2]);
        }
        // The order counts, as results and trace lines are expected in it. The tablet is written
        // out because it has an address but no host name.
        browser->services = {
            FakeBonjourBrowser::device("phone", "sim-phone.local.", {FakeBonjourBrowser::ipv4(2)}),
            FakeBonjourBrowser::device("other", "other.local", {FakeBonjourBrowser::ipv4(3)}),
            {{"tablet", "_apple-mobdev2._tcp", "local", 2, -1}, std::nullopt, {FakeBonjourBrowser::ipv4(4)}},
        };
    }

    // A new manager for each call shares the transport and the browser, so the browser's count of
    // browses adds up over several discoveries.
    DeviceManager manager() const { return DeviceManager(devices.transport, SessionTest::shortTimeouts(), browser); }

    // Browses for 0.05 s. A completion that never comes gives an empty list here, but awaitValue
    // has marked the test as failed by then.
    std::vector<DeviceManager::DiscoveredDevice> discover(const std::vector<DeviceIdentity>& known,
                                                          std::stop_token stop = {}) const
    {
        const DeviceManager made = manager();
        return awaitValue<std::vector<DeviceManager::DiscoveredDevice>>(
                   [&](auto done) { made.discoverNetworkDevices(known, 0.05, done, stop); })
            .value_or(std::vector<DeviceManager::DiscoveredDevice>{});
    }
};

// Takes the identity by value, so the caller's copy stays without addresses and can still be
// passed as the known one.
DeviceIdentity noted(DeviceIdentity base, std::vector<std::string> addresses, std::optional<std::string> hostName)
{
    base.noteAddresses(addresses, hostName, 6);
    return base;
}

std::optional<DeviceManager::ReachedDevice> reach(const DeviceManager& manager, const DeviceIdentity& target,
                                                  const std::vector<DeviceIdentity>& known,
                                                  const std::vector<std::string>& extra)
{
    // There are two layers of optional: the outer one is empty when no completion came, the inner
    // one when no address was accepted. Both become nullopt, the first with a failure already
    // noted.
    return awaitValue<std::optional<DeviceManager::ReachedDevice>>(
               [&](auto done) { manager.reach(target, known, extra, done); })
        .value_or(std::nullopt);
}

} // namespace

TEST(NetworkDevices, DiscoveryKeepsTheKnownDevicesFound)
{
    ThreeDevices network;
    const DeviceIdentity phone = identity(phoneUDID, "Sim Phone", "iPhone15,2");
    const DeviceIdentity other = identity(otherUDID, "Other Phone", "iPhone15,2");
    const DeviceIdentity tablet = identity(tabletUDID, "Tablet", "iPad13,1");
    // The same phone remembered under a former name, with an address and a host name that no
    // longer lead to it.
    DeviceIdentity renamed = identity(phoneUDID, "Old Name", "iPhone15,2");
    renamed.addresses = std::vector<std::string>{"192.0.2.50"};
    renamed.hostName = "old-name.local";
    renamed.lastSeen = Date{700000000};

    using Found = DeviceManager::DiscoveredDevice;
    const Found phoneFound{discoveredEntry(phoneUDID, 2), noted(phone, {"127.0.0.2"}, "sim-phone.local.")};
    // A name ending in ".local" counts as a host name too; the service's own name does not.
    const Found otherFound{discoveredEntry(otherUDID, 3), noted(other, {"127.0.0.3"}, "other.local")};
    const Found tabletFound{discoveredEntry(tabletUDID, 4), noted(tablet, {"127.0.0.4"}, std::nullopt)};
    // Matched by product type alone: nothing of the device there replaces what is remembered.
    DeviceIdentity kept = renamed;
    // The found identity keeps the remembered name but comes without addresses, host name and
    // last-seen time, so these three are cleared in what is expected.
    kept.addresses.reset();
    kept.hostName.reset();
    kept.lastSeen.reset();
    const Found renamedFound{discoveredEntry(phoneUDID, 2), kept};

    struct Case {
        const char* name;
        std::vector<DeviceIdentity> known;
        std::vector<Found> expected;
    };
    // Results follow the order of the announcements, not that of the known list: tablet, other,
    // phone still gives phone, other, tablet. The renamed phone is matched by its type because it
    // is the one known device of that model. With two known devices of the model and no matching
    // name, the type decides nothing.
    const std::vector<Case> cases{
        {"nothing known", {}, {}},
        // The second phone would match by product type alone, but it reports another UDID.
        {"one phone known by name", {phone}, {phoneFound}},
        {"all known", {tablet, other, phone}, {phoneFound, otherFound, tabletFound}},
        {"renamed phone", {renamed}, {renamedFound}},
        {"two of the model, neither by that name",
         {identity("A", "Someone", "iPhone15,2"), identity("B", "Someone Else", "iPhone15,2")},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(network.discover(c.known), c.expected);
    }
}

TEST(NetworkDevices, DiscoveryLeavesOutWhatCannotBeIdentifiedAndStopsOnRequest)
{
    // Two ways to drop out: .3 loses the connection at its first question, and .4 has the right
    // name and type but reports another UDID. The phone on .2 is untouched and must still be
    // found.
    ThreeDevices network([](std::uint8_t last, SimulatedDevice& device) {
        if (last == 3)
            device.lockdown.faults["QueryType"] = LockdownFault{LockdownFault::Kind::drop, "", -1};
        // Known by name, but it says it is another device.
        if (last == 4)
            device.domains[""].set("UniqueDeviceID", Plist("00008103-SOMEONE-ELSES"));
    });
    const std::vector<DeviceIdentity> known{identity(phoneUDID, "Sim Phone", "iPhone15,2"),
                                            identity(otherUDID, "Other Phone", "iPhone15,2"),
                                            identity(tabletUDID, "Tablet", "iPad13,1")};
    const auto found = network.discover(known);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].device.udid, phoneUDID);

    // Stopped before it starts: every identification fails, the browse still runs to its limit.
    std::stop_source stop;
    stop.request_stop();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(network.discover(known, stop.get_token()).empty());
    // At least the 0.05 s of the browse limit must have passed. The count below shows one browse
    // for each of the two discoveries.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    EXPECT_EQ(network.browser->browses, 2);
}

TEST(NetworkDevices, ReachWithoutCandidatesAnswersAtOnce)
{
    // There is no usbmuxd socket at this path. The answer must come without one, since no
    // candidate is left to probe.
    const DeviceManager manager(std::make_shared<LiveTransport>("/nonexistent/usbmuxd"), SessionTest::shortTimeouts(),
                                std::make_shared<FakeBonjourBrowser>());
    // The host name stays unset on purpose: unlike names in the address list, it would be looked
    // up.
    DeviceIdentity target = identity(phoneUDID, "Sim Phone", "iPhone15,2");
    EXPECT_EQ(reach(manager, target, {target}, {}), std::nullopt);
    // Names are dropped without a lookup.
    target.addresses = std::vector<std::string>{"sim-phone.local", ""};
    EXPECT_EQ(reach(manager, target, {target}, {"iphone", "not an address"}), std::nullopt);
}

TEST(NetworkDevices, ReachAcceptsAnAddressByTheMatchingRules)
{
    // The phone on .2 has been renamed since it was remembered.
    LoopbackDevices devices;
    devices.add(2, LoopbackDevices::device(phoneUDID, "New Name", "iPhone15,2"));
    const DeviceManager manager(devices.transport, SessionTest::shortTimeouts(), std::make_shared<FakeBonjourBrowser>());

    // The device on .2 reports the first UDID, the name New Name and the type iPhone15,2. The
    // identities below differ from that, or from each other, in the one point their case is about.
    DeviceIdentity stored = identity(phoneUDID, "Old Name", "iPhone15,2");
    stored.addresses = std::vector<std::string>{"127.0.0.2"};
    DeviceIdentity byHostName = identity(phoneUDID, "Old Name", "iPhone15,2");
    byHostName.hostName = "127.0.0.2"; // looked up like any host name
    const DeviceIdentity plain = identity(phoneUDID, "Old Name", "iPhone15,2");
    const DeviceIdentity sameName = identity(phoneUDID, "New Name", "iPhone15,2");
    const DeviceIdentity otherModel = identity(phoneUDID, "New Name", "iPhone14,5");
    // Name, type and stored address all fit the device on .2, so the UDID it reports is left as
    // the reason to refuse it.
    DeviceIdentity otherUDIDSameName = identity(otherUDID, "New Name", "iPhone15,2");
    otherUDIDSameName.addresses = stored.addresses;
    const DeviceIdentity secondPhone = identity(otherUDID, "Second", "iPhone15,2");

    struct Case {
        const char* name;
        DeviceIdentity target;
        std::vector<DeviceIdentity> known;
        std::vector<std::string> extra;
        bool reached;
    };
    // A remembered address or host name may lead to a device with another name, provided that one
    // known device has its model; adding secondPhone to the known list makes that ambiguous. An
    // extra address has no such history, so the name must agree, and then a second phone of the
    // model does no harm.
    const std::vector<Case> cases{
        {"stored address, the only phone of the model", stored, {stored}, {}, true},
        {"host name, the only phone of the model", byHostName, {byHostName}, {}, true},
        {"stored address, two phones of the model", stored, {stored, secondPhone}, {}, false},
        {"extra address needs the same name", plain, {plain}, {"127.0.0.2"}, false},
        {"extra address with the same name", sameName, {sameName, secondPhone}, {"127.0.0.2"}, true},
        {"another product type", otherModel, {otherModel}, {"127.0.0.2"}, false},
        {"the device says it is another one", otherUDIDSameName, {otherUDIDSameName}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reached = reach(manager, c.target, c.known, c.extra);
        if (!c.reached) {
            EXPECT_EQ(reached, std::nullopt);
            continue;
        }
        // The entry and the address are the same however the device was found: a host name also
        // ends as the numeric address.
        EXPECT_EQ(reached, (DeviceManager::ReachedDevice{directEntry(c.target.udid, 2), "127.0.0.2"}));
    }
}

TEST(NetworkDevices, ReachTakesTheFirstAnswerAndClosesTheOtherProbes)
{
    SilentPort silent;
    LoopbackDevices devices;
    // The same phone on three addresses: .2 never answers, .3 is another model, .4 answers.
    SimulatedDevice held = LoopbackDevices::device(phoneUDID, "Sim Phone", "iPhone15,2");
    // Replaces the simulated lockdown on this device's port, so a probe connects and then waits
    // for an answer that does not come.
    held.ports[DeviceSession::lockdownPort] = silent.handler();
    devices.add(2, held);
    devices.add(3, LoopbackDevices::device(phoneUDID, "Sim Phone", "iPad13,1"));
    devices.add(4, LoopbackDevices::device(phoneUDID, "Sim Phone", "iPhone15,2"));
    const DeviceManager manager(devices.transport, SessionTest::shortTimeouts(), std::make_shared<FakeBonjourBrowser>());

    DeviceIdentity target = identity(phoneUDID, "Sim Phone", "iPhone15,2");
    // The address .3 is both stored and given as an extra, and .4 is an extra alone, so it is
    // accepted because the name agrees.
    target.addresses = std::vector<std::string>{"127.0.0.2", "127.0.0.3"};
    EXPECT_EQ(reach(manager, target, {target}, {"127.0.0.3", "127.0.0.4"}),
              (DeviceManager::ReachedDevice{directEntry(phoneUDID, 4), "127.0.0.4"}));
    // The probe still waiting on .2 was cancelled: its connection is closed long before its 3 s limit. On a
    // loaded machine .4 can answer before the probe of .2 has even connected; then there is nothing to close.
    if (silent.waitForAccepted(1)) {
        const auto start = std::chrono::steady_clock::now();
        // The test never releases the silent port, so the connection can end within these 2 s
        // because the client closed it, and not through the probe's limit of 3 s.
        EXPECT_TRUE(silent.waitForEnded(1));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    }
}

TEST(NetworkDevices, ReachGivesNoneOnlyAfterTheLastProbe)
{
    SilentPort silent;
    LoopbackDevices devices;
    SimulatedDevice held = LoopbackDevices::device(phoneUDID, "Sim Phone", "iPhone15,2");
    held.ports[DeviceSession::lockdownPort] = silent.handler();
    // This device answers at once but is refused, as UDID, name and type all differ. That leaves
    // the probe of .3 as the last one.
    devices.add(2, LoopbackDevices::device(otherUDID, "Other Phone", "iPhone14,5"));
    devices.add(3, held);
    // The manager's own limits are far shorter than a probe's: a probe waits by its own.
    const DeviceManager manager(devices.transport, SessionTest::shortTimeouts(0.05),
                                std::make_shared<FakeBonjourBrowser>());

    DeviceIdentity target = identity(phoneUDID, "Sim Phone", "iPhone15,2");
    target.addresses = std::vector<std::string>{"127.0.0.2", "127.0.0.3"};
    // The promise is handled here and not by awaitValue, because the test must see that no answer
    // has come yet.
    auto promise = std::make_shared<std::promise<std::optional<DeviceManager::ReachedDevice>>>();
    auto future = promise->get_future();
    manager.reach(target, {target}, {}, [promise](auto reached) { promise->set_value(std::move(reached)); });

    // .2 answers as another device; .3 holds its probe.
    ASSERT_TRUE(silent.waitForAccepted(1));
    // After 300 ms the refusal of .2 is in and the manager's limit of 0.05 has long passed, yet
    // none may be reported while .3 could still turn out to be the phone.
    EXPECT_EQ(future.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    // Ending the connection from the device's side makes the last probe fail, and that brings the
    // answer.
    silent.release();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(future.get(), std::nullopt);
}

TEST(NetworkDevices, AnIdentificationThatTricklesIsGivenUpAtItsDeadline)
{
    using namespace std::chrono_literals;
    // The bounds tell the two ways of giving up apart. Under 3 s is well short of the first case's
    // deadline of 6 s, so the size must have ended it. In the second case the deadline is 1.1 s,
    // while 60000 bytes at 20 ms each would take 20 minutes.
    struct Case {
        const char* name;
        std::uint32_t announced;
        DeviceManager::NetworkLimits limits;
        std::chrono::milliseconds atLeast, atMost;
    };
    // A reply longer than an identification may read is refused at once, long before the deadline of
    // 1 + 5 × 1 s; a short one sent a byte at a time is given up at the deadline of 0.1 + 5 × 0.2 s.
    const std::vector<Case> cases{
        {"60 MiB announced", 60 * 1024 * 1024, {.probeRead = 1, .connect = 1}, 0ms, 3000ms},
        {"a short reply trickled", 60000, {.probeRead = 0.2, .connect = 0.1}, 1000ms, 3000ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so the count of connections checked at the end of the pass
        // starts at 0.
        TricklingPort trickling(c.announced, 20ms);
        LoopbackDevices devices;
        SimulatedDevice trickler = LoopbackDevices::device(phoneUDID, "Sim Phone", "iPhone15,2");
        trickler.ports[DeviceSession::lockdownPort] = trickling.handler();
        devices.add(2, trickler);
        auto browser = std::make_shared<FakeBonjourBrowser>();
        browser->services = {FakeBonjourBrowser::device("phone", "sim-phone.local.", {FakeBonjourBrowser::ipv4(2)})};
        // The manager's own read limit (2 s) is never reached: a byte comes every 20 ms.
        const DeviceManager manager(devices.transport, SessionTest::shortTimeouts(), browser, c.limits);
        DeviceIdentity target = identity(phoneUDID, "Sim Phone", "iPhone15,2");
        target.addresses = std::vector<std::string>{"127.0.0.2"};

        auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(reach(manager, target, {target}, {}), std::nullopt);
        auto took = std::chrono::steady_clock::now() - started;
        EXPECT_GE(took, c.atLeast);
        EXPECT_LT(took, c.atMost);

        // The same device once more, now through discovery: an identification there has to keep to
        // the same bounds, with the short browse on top.
        started = std::chrono::steady_clock::now();
        const auto found = awaitValue<std::vector<DeviceManager::DiscoveredDevice>>(
            [&](auto done) { manager.discoverNetworkDevices({target}, 0.05, done); });
        took = std::chrono::steady_clock::now() - started;
        ASSERT_TRUE(found);
        EXPECT_TRUE(found->empty());
        EXPECT_GE(took, c.atLeast);
        EXPECT_LT(took, c.atMost);
        // One connection from reach and one from the discovery, so neither tries again after
        // giving up.
        EXPECT_EQ(trickling.accepted(), 2);
    }
}

TEST(NetworkDevices, AStopEndsADiscoveryWhoseIdentificationTrickles)
{
    using namespace std::chrono_literals;
    TricklingPort trickling(60000, 20ms);
    LoopbackDevices devices;
    SimulatedDevice trickler = LoopbackDevices::device(phoneUDID, "Sim Phone", "iPhone15,2");
    trickler.ports[DeviceSession::lockdownPort] = trickling.handler();
    devices.add(2, trickler);
    auto browser = std::make_shared<FakeBonjourBrowser>();
    browser->services = {FakeBonjourBrowser::device("phone", "sim-phone.local.", {FakeBonjourBrowser::ipv4(2)})};
    // Made with the default limits, so the stop is what has to end the identification early.
    const DeviceManager manager(devices.transport, SessionTest::shortTimeouts(), browser);

    std::stop_source stop;
    auto promise = std::make_shared<std::promise<std::vector<DeviceManager::DiscoveredDevice>>>();
    auto future = promise->get_future();
    manager.discoverNetworkDevices({identity(phoneUDID, "Sim Phone", "iPhone15,2")}, 0.05,
                                   [promise](auto found) { promise->set_value(std::move(found)); }, stop.get_token());
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // The stop must hit an identification that is under way, so the test waits until the port has
    // accepted its connection.
    while (trickling.accepted() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(trickling.accepted(), 1);
    const auto stopped = std::chrono::steady_clock::now();
    stop.request_stop();
    ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
    // The bytes keep coming, so a stop noticed after the whole reply would be far too late. The
    // completion is still called, with an empty list.
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 1s);
    EXPECT_TRUE(future.get().empty());
}

// The trace is switched once per process, so it is checked in child processes of this program.
TEST(NetworkDevices, DISABLED_TraceChild)
{
    // Each device gives the trace something different: .2 is found, .3 answers but is not known,
    // and .4 drops the connection. GoogleTest skips a test named DISABLED_ unless told otherwise,
    // so this one runs through childTraceLines.
    ThreeDevices network([](std::uint8_t last, SimulatedDevice& device) {
        if (last == 4)
            device.lockdown.faults["QueryType"] = LockdownFault{LockdownFault::Kind::drop, "", -1};
    });
    // Announced but without an address, so it must leave a resolve line and no identify line.
    network.browser->services.push_back(FakeBonjourBrowser::device("gone", "gone.local.", {}));
    const auto found = network.discover({identity(phoneUDID, "Sim Phone", "iPhone15,2")});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].device.udid, phoneUDID);
}

namespace {

// The discovery trace lines a run of one child test of this program writes, with `environment` put
// before the command.
std::vector<std::string> childTraceLines(const std::string& environment, const std::string& child)
{
    // Zeroed and filled to one byte less than its size, because readlink does not end the text
    // with a null.
    char program[4096] = {};
    EXPECT_GT(::readlink("/proc/self/exe", program, sizeof program - 1), 0);
    // The quotes keep a program path with spaces in one piece. The caller must not hold a
    // LoopbackDevices during the run, or a child that needs the loopback lock would wait for it.
    const std::string command = environment + " '" + program +
                                "' --gtest_also_run_disabled_tests --gtest_filter=NetworkDevices." + child;
    std::vector<std::string> lines;
    // Reads the child's standard output, where the trace lines are mixed with GoogleTest's own.
    FILE* output = ::popen(command.c_str(), "r");
    if (!output) {
        ADD_FAILURE() << "cannot run " << command;
        return lines;
    }
    char buffer[4096];
    std::string text;
    while (std::size_t count = std::fread(buffer, 1, sizeof buffer, output))
        text.append(buffer, count);
    // Waits for the child to end. Exit status 0 means that the expectations inside the child test
    // held too, and its whole output is shown if they did not.
    const int status = ::pclose(output);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        // Keeps lines that start with the prefix. A name printed with a raw line break could
        // therefore add a line of its own to the result, which the forging test relies on.
        if (line.rfind("[discovery] ", 0) == 0)
            lines.push_back(line);
    }
    return lines;
}

} // namespace

TEST(NetworkDevices, TraceLinesOnlyWithTheVariable)
{
    const auto run = [](const std::string& environment) {
        return childTraceLines(environment, "DISABLED_TraceChild");
    };
    // The variable is removed and not just left alone, because the child would otherwise inherit
    // it from whoever runs the tests.
    EXPECT_TRUE(run("env -u SORRELBY_DEBUG").empty());
    // Being set is what counts: with or without a value, the trace must be the same.
    for (const char* environment : {"env SORRELBY_DEBUG=", "env SORRELBY_DEBUG=1"}) {
        SCOPED_TRACE(environment);
        const std::vector<std::string> lines = run(environment);
        // The browse results are written again as each service arrives, then come the resolves in
        // the same order, then the identifications. The phone on .2 has no identify line, because
        // it was matched.
        const std::vector<std::string> expected{
            "[discovery] browser state: ready",
            "[discovery] browse results: [\"phone._apple-mobdev2._tcp.local@2\"]",
            "[discovery] browse results: [\"phone._apple-mobdev2._tcp.local@2\", \"other._apple-mobdev2._tcp.local@2\"]",
            "[discovery] browse results: [\"phone._apple-mobdev2._tcp.local@2\", \"other._apple-mobdev2._tcp.local@2\", "
            "\"tablet._apple-mobdev2._tcp.local@2\"]",
            "[discovery] browse results: [\"phone._apple-mobdev2._tcp.local@2\", \"other._apple-mobdev2._tcp.local@2\", "
            "\"tablet._apple-mobdev2._tcp.local@2\", \"gone._apple-mobdev2._tcp.local@2\"]",
            "[discovery] resolve phone: host=sim-phone.local. addresses=1",
            "[discovery] resolve other: host=other.local addresses=1",
            "[discovery] resolve tablet: host=? addresses=1",
            "[discovery] resolve gone: host=gone.local. addresses=0",
            "[discovery] identify 127.0.0.3: Other Phone (iPhone15,2) is not a device this computer has paired with",
            "[discovery] identify 127.0.0.4 failed: " + std::string(DeviceError::disconnected().what()),
        };
        EXPECT_EQ(lines, expected);
    }
}

// A service whose name holds a line break and terminal controls.
TEST(NetworkDevices, DISABLED_HostileTraceChild)
{
    auto browser = std::make_shared<FakeBonjourBrowser>();
    // The line break is followed by a well-formed trace prefix, so writing the name unescaped
    // would produce a second, believable line. The host name tries a carriage return.
    browser->services = {FakeBonjourBrowser::device("evil\n[discovery] identify 127.0.0.9: forged\x1b[2J",
                                                    "evil\r.local.", {})};
    // The service has no address, so nothing is identified and the missing socket does not matter.
    const DeviceManager manager(std::make_shared<LiveTransport>("/nonexistent/usbmuxd"), SessionTest::shortTimeouts(),
                                browser);
    EXPECT_TRUE(awaitValue<std::vector<DeviceManager::DiscoveredDevice>>(
                    [&](auto done) { manager.discoverNetworkDevices({}, 0.05, done); })
                    ->empty());
}

TEST(NetworkDevices, TraceLinesCannotBeForgedByTheNamesTheyShow)
{
    // The doubled backslashes stand for the escaped text the trace must show, a backslash and an n
    // in place of the line break. The whole list is compared, so a further line starting with the
    // prefix would fail as well.
    const std::string name = "evil\\n[discovery] identify 127.0.0.9: forged\\x1b[2J";
    EXPECT_EQ(childTraceLines("env SORRELBY_DEBUG=1", "DISABLED_HostileTraceChild"),
              (std::vector<std::string>{
                  "[discovery] browser state: ready",
                  "[discovery] browse results: [\"" + name + "._apple-mobdev2._tcp.local@2\"]",
                  "[discovery] resolve " + name + ": host=evil\\r.local. addresses=0",
              }));
}
