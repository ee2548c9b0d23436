/*
 * Tests the session calls that copy reports from a phone's crash store, and those that read small
 * facts such as paired watches, the Wi-Fi flag and battery health. reportStore builds the file
 * tree that a simulated phone serves, stabilityReports and usageReports wait for the session's
 * callbacks, and namesOf checks each report's bytes while it collects the names.
 * TemporaryFolderScope redirects TMPDIR, which the whole process shares, so it is set up before
 * the session connects and its tests cannot overlap in one process. Faults and odd replies are set
 * on the simulated services, and the session's state is checked afterwards.
 */
#include "DeviceCore/session/DeviceSession.h"

#include "FactTestSupport.h"
#include "SessionRelease.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

#include <sys/stat.h>

using namespace DeviceCore;
using namespace SessionTest;
using DeviceSim::AFCFault;
using DeviceSim::CompanionReply;
using DeviceSim::DiagnosticsReply;
using DeviceSim::SimulatedDevice;
using DeviceSim::SimulatedFile;
using Operation = DeviceCore::AFCProtocol::Operation;
using Reports = std::vector<DeviceSession::ReportFile>;

namespace {

// Each file's text is derived from its name, so a report returned with another report's data is
// noticed. The name a.ips gives the text {"name":"a.ips"} and a line break.
std::string contentsOf(const std::string& name)
{
    return "{\"name\":\"" + name + "\"}\n";
}

// A crash-report store: `eligible` stability reports named "Report-NNN.ips" in a shuffled listing order,
// the names that are never stability reports, usage reports, and a folder with a report inside.
SimulatedFile reportStore(int eligible)
{
    std::vector<std::string> names;
    for (int index = 0; index < eligible; ++index) {
        char name[32];
        // Three padded digits make byte order equal to number order: Report-009 sorts before
        // Report-010. The longest name used here has 14 characters, well within the buffer.
        std::snprintf(name, sizeof name, "Report-%03d.ips", index);
        names.push_back(name);
    }
    // The first two names are the usage reports. The others are near misses that neither call may
    // return, among them a usage-like prefix, an upper-case extension and a text file.
    for (const char* name : {"xp_amp_app_usage_dnu-2024-01-01-000000.ips", "xp_amp_app_usage_dnu-2024-01-02-000000.ips",
                             "xp_amp_other.ips", "SiriSearchFeedback-1.ips", "SFA-2024-01-01.ips", "ExcUserFault_x.ips",
                             "Retired-1.ips", "log-aggregated.ips", "DiagnosticLogs-1.ips", "ProxiedDevice-1.ips",
                             "Assistant-1.ips", "Cloud-1.ips", "ForceResetTailspins-1.ips", "x.IPS", "notes.txt"})
        names.push_back(name);
    // The fixed seed repeats the same shuffled order on each run, so a result in sorted order must
    // come from the session and not from the listing.
    std::shuffle(names.begin(), names.end(), std::mt19937(7));
    SimulatedFile root = SimulatedFile::folder();
    for (const auto& name : names)
        root.add(name, SimulatedFile::file(contentsOf(name)));
    // The path creates a folder, and its report is in none of the expected lists: only names
    // directly in the store's root count.
    root.add("Retired/Old-1.ips", SimulatedFile::file("old"));
    return root;
}

// Keeps the order of the reports, since callers compare against ordered lists. It fits only stores
// whose files hold contentsOf their name, so the test with changed reports compares the data
// itself.
std::vector<std::string> namesOf(const Reports& reports)
{
    std::vector<std::string> names;
    for (const auto& report : reports) {
        names.push_back(report.name);
        EXPECT_EQ(std::string(report.data.begin(), report.data.end()), contentsOf(report.name)) << report.name;
    }
    return names;
}

// Points the user's temporary folder at a scratch folder for the life of the object.
struct TemporaryFolderScope {
    DeviceCoreTest::ScratchFolder folder;
    std::string previous;
    // Tells a variable that was unset from one that was set to empty text, so the destructor can
    // restore either state.
    bool hadPrevious = false;
    TemporaryFolderScope()
    {
        if (const char* value = std::getenv("TMPDIR")) {
            // The text is copied before setenv runs, because the pointer from getenv may not
            // survive a change to the variable.
            previous = value;
            hadPrevious = true;
        }
        ::setenv("TMPDIR", folder.path().c_str(), 1);
    }
    // The destructor's body runs before the folder member is destroyed, so TMPDIR has stopped
    // naming the scratch folder by the time that folder goes.
    ~TemporaryFolderScope()
    {
        if (hadPrevious)
            ::setenv("TMPDIR", previous.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    // Whether nothing of the report copies is left.
    bool empty() const
    {
        // Only the three name prefixes of report copies count; other entries in the folder are
        // passed over.
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("sorrelby-reports-") || name.starts_with("sorrelby-ips-") ||
                name.starts_with("sorrelby-usage-"))
                return false;
        }
        return true;
    }
};

// Waits for the callback and returns its result. The set of known names is moved into the call, so
// the lambda can be run only once.
Result<Reports> stabilityReports(DeviceSession& session, std::set<std::string> known = {})
{
    return await<Reports>([&](auto done) { session.newStabilityReports(std::move(known), done); });
}

Result<Reports> usageReports(DeviceSession& session, std::set<std::string> known = {})
{
    return await<Reports>([&](auto done) { session.newUsageReports(std::move(known), done); });
}

// The 36-character upper-case text of a random UUID.
bool isUUIDText(std::string_view text)
{
    if (text.size() != 36)
        return false;
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char c = text[index];
        // Groups of 8, 4, 4, 4 and 12 characters put the dashes at 8, 13, 18 and 23. All other
        // places need a digit or a capital A to F.
        if (index == 8 || index == 13 || index == 18 || index == 23) {
            if (c != '-')
                return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    // The first character of the third group is the version, and 4 marks a random UUID.
    return text[14] == '4';
}

} // namespace

// There are 254 eligible names: 249 numbered ones, one JetsamEvent and four mixed ones. The first
// call returns 200 of them, JetsamEvent and Report-000 to Report-198. The second returns the other
// 54, Report-199 to Report-248 and the mixed four. The third has nothing left.
TEST(DeviceSessionReports, StabilityReportsByExactNamesInCodePointOrderTwoHundredAtATime)
{
    FilePhone device(SimulatedFile::folder(), reportStore(249));
    TemporaryFolderScope temporary;
    // Names whose code-point order differs from an order that ignores case or follows a language.
    const std::vector<std::string> mixed{"a-1.ips", "_-1.ips", "\xc3\xa9t\xc3\xa9-1.ips", "Zulu-1.ips"};
    // Replaces the root given to the constructor with one that also holds the extra names. It
    // happens before the session connects, so no call sees the smaller store.
    device.files.crashReports->setRoot([&] {
        SimulatedFile root = reportStore(249);
        root.add("JetsamEvent-2024-01-01-120000.ips", SimulatedFile::file(contentsOf("JetsamEvent-2024-01-01-120000.ips")));
        for (const auto& name : mixed)
            root.add(name, SimulatedFile::file(contentsOf(name)));
        return root;
    }());
    auto session = device.phone.connected();
    ReleasedAtEnd sessionReleased{session};

    std::vector<std::string> eligible;
    for (int index = 0; index < 249; ++index) {
        char name[32];
        std::snprintf(name, sizeof name, "Report-%03d.ips", index);
        eligible.push_back(name);
    }
    eligible.insert(eligible.begin(), "JetsamEvent-2024-01-01-120000.ips"); // "J" before "R"
    // By first byte the order is Z (5A), underscore (5F), a (61) and é (C3), all after the R (52)
    // of the numbered reports.
    for (const char* name : {"Zulu-1.ips", "_-1.ips", "a-1.ips", "\xc3\xa9t\xc3\xa9-1.ips"})
        eligible.push_back(name);

    auto first = stabilityReports(*session);
    ASSERT_TRUE(first.ok()) << first.error().what();
    EXPECT_EQ(namesOf(*first), std::vector<std::string>(eligible.begin(), eligible.begin() + 200));

    // The caller pages through the store by passing back what it already has; here the names of
    // the first batch stand for that memory.
    std::set<std::string> known(eligible.begin(), eligible.begin() + 200);
    auto second = stabilityReports(*session, known);
    ASSERT_TRUE(second.ok()) << second.error().what();
    EXPECT_EQ(namesOf(*second), std::vector<std::string>(eligible.begin() + 200, eligible.end()));

    known.insert(eligible.begin(), eligible.end());
    auto none = stabilityReports(*session, known);
    ASSERT_TRUE(none.ok());
    // Nothing new is a success with an empty list, not an error.
    EXPECT_TRUE(none->empty());
    EXPECT_TRUE(temporary.empty());
}

TEST(DeviceSessionReports, UsageReportsByTheirPrefixWithoutTheKnownOnes)
{
    FilePhone device(SimulatedFile::folder(), reportStore(3));
    TemporaryFolderScope temporary;
    auto session = device.phone.connected();
    ReleasedAtEnd sessionReleased{session};
    auto all = usageReports(*session);
    ASSERT_TRUE(all.ok()) << all.error().what();
    EXPECT_EQ(namesOf(*all), (std::vector<std::string>{"xp_amp_app_usage_dnu-2024-01-01-000000.ips",
                                                       "xp_amp_app_usage_dnu-2024-01-02-000000.ips"}));
    // A known name is left out of the result, and the count of opened files below shows that it
    // was not fetched either.
    auto later = usageReports(*session, {"xp_amp_app_usage_dnu-2024-01-01-000000.ips"});
    ASSERT_TRUE(later.ok());
    EXPECT_EQ(namesOf(*later), (std::vector<std::string>{"xp_amp_app_usage_dnu-2024-01-02-000000.ips"}));
    // Only the last report was copied again.
    std::size_t opened = 0;
    for (const auto& request : device.files.crashReports->requests())
        opened += request.operation == Operation::fileOpen;
    // Two opens for the first call and one for the second. Copying the known report again would
    // make it 4.
    EXPECT_EQ(opened, 3u);
    EXPECT_TRUE(temporary.empty());
}

TEST(DeviceSessionReports, CopiesGoThroughAPrivateFolderThatIsAlwaysRemoved)
{
    FilePhone device(SimulatedFile::folder(), reportStore(5));
    TemporaryFolderScope temporary;
    // While the device serves a copy, look at what is in the temporary folder.
    std::mutex lock;
    struct Seen {
        std::string name;
        unsigned mode = 0;
        std::vector<std::string> inside;
    };
    // Filled by the request hook while the simulator serves a copy and read by the test
    // afterwards, both under the lock.
    std::vector<Seen> seen;
    const std::filesystem::path root = temporary.folder.path();
    device.files.crashReports->setOnRequest([&](const DeviceSim::SimulatedFileService::Request& request) {
        // A read request means that a copy is in progress, which is the moment when the private
        // folder has to exist.
        if (request.operation != Operation::fileRead)
            return;
        std::lock_guard guard(lock);
        for (const auto& entry : std::filesystem::directory_iterator(root)) {
            const std::string name = entry.path().filename().string();
            if (!name.starts_with("sorrelby-"))
                continue;
            struct stat status {};
            ::stat(entry.path().c_str(), &status);
            std::vector<std::string> inside;
            for (const auto& inner : std::filesystem::directory_iterator(entry.path()))
                inside.push_back(inner.path().filename().string());
            // The mask keeps the permission bits and drops the file type, so the mode can be
            // compared with 0700.
            seen.push_back({name, status.st_mode & 0777, inside});
        }
    });
    auto session = device.phone.connected();
    ReleasedAtEnd sessionReleased{session};
    auto reports = stabilityReports(*session);
    ASSERT_TRUE(reports.ok()) << reports.error().what();
    EXPECT_EQ(reports->size(), 5u);
    {
        std::lock_guard guard(lock);
        // Without this check the loop would pass without testing anything if the hook had never
        // caught a folder.
        ASSERT_FALSE(seen.empty());
        for (const auto& entry : seen) {
            EXPECT_TRUE(entry.name.starts_with("sorrelby-reports-")) << entry.name;
            // Only the owner may list or enter the folder, so other users cannot read the reports
            // while they are being copied.
            EXPECT_EQ(entry.mode, 0700u) << entry.name;
            ASSERT_EQ(entry.inside.size(), 1u) << entry.name;
            EXPECT_TRUE(entry.inside[0].starts_with("sorrelby-ips-")) << entry.inside[0];
            // The prefix sorrelby-ips- is 13 characters long, and the whole rest must be a UUID,
            // with no extension after it.
            EXPECT_TRUE(isUUIDText(std::string_view(entry.inside[0]).substr(13))) << entry.inside[0];
        }
    }
    EXPECT_TRUE(temporary.empty());

    // A copy that fails part of the way returns nothing and leaves nothing behind.
    device.files.crashReports->addFault(AFCFault{AFCFault::Kind::status, Operation::fileRead, std::nullopt, 4, 2});
    auto failed = stabilityReports(*session);
    // Reports copied before the failing read are not handed out: the call gives either the full
    // batch or an error.
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().kind(), DeviceError::Kind::protocolFailure);
    EXPECT_TRUE(temporary.empty());
    EXPECT_TRUE(session->state().isReady());
    // The next call on the same session succeeds, so one failed copy does not block later ones.
    auto usage = usageReports(*session);
    EXPECT_TRUE(usage.ok());
    EXPECT_TRUE(temporary.empty());
}

// A report that changes between its information and its copy: one grown past its listed size or shrunk
// below it is copied as it is now, one whose information is refused is copied whole, and one gone by then
// fails the call with the store's answer to its open, leaving nothing behind.
TEST(DeviceSessionReports, AReportThatChangesAfterItsInformationIsCopiedAsItIsNow)
{
    const std::string changed = "Report-001.ips";
    // Slightly over 3 MiB, far more than the few bytes listed before, and not a round size. A copy
    // that trusted the listed size would stop too early.
    Bytes grown(3 * 1024 * 1024 + 5);
    for (std::size_t i = 0; i < grown.size(); ++i)
        grown[i] = static_cast<std::uint8_t>(i * 7);
    // An empty `after` has two meanings, told apart by `refused`: the report is unchanged but its
    // information is refused, or it is gone.
    struct Case {
        const char* name;
        std::optional<Bytes> after; // the report once its information is given; none: gone
        bool refused;               // its information is refused
    };
    const std::vector<Case> cases{
        {"grown", grown, false},
        {"shrunk", Bytes{'x'}, false},
        {"emptied", Bytes{}, false},
        {"information refused", std::nullopt, true},
        {"gone", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FilePhone device(SimulatedFile::folder(), reportStore(3));
        TemporaryFolderScope temporary;
        DeviceSim::SimulatedFileService* store = device.files.crashReports.get();
        if (c.refused)
            store->addFault(AFCFault{AFCFault::Kind::status, Operation::getFileInfo, "/" + changed, 7});
        else
            store->setOnRequest([&](const DeviceSim::SimulatedFileService::Request& request) {
                // Acts only on the information request for the one report, so the swap falls
                // between that request and the open that follows it.
                if (request.operation != Operation::getFileInfo || request.path != "/" + changed)
                    return;
                // Works on a copy of the tree and puts it back whole with setRoot below.
                SimulatedFile root = store->root();
                if (c.after)
                    root.add(changed, SimulatedFile::file(*c.after));
                else
                    std::erase_if(root.children, [&](const auto& child) { return child.first == changed; });
                store->setRoot(root);
            });
        auto session = device.phone.connected();
        ReleasedAtEnd sessionReleased{session};
        auto reports = stabilityReports(*session);
        // Checked before the outcomes part ways, so the folder must be clean after the failing
        // case as well as after the successful ones.
        EXPECT_TRUE(temporary.empty());
        EXPECT_TRUE(session->state().isReady());
        // Only the case where the report is gone fails. A refused information request still gives
        // all three reports.
        if (!c.after && !c.refused) {
            ASSERT_FALSE(reports.ok());
            EXPECT_EQ(reports.error(), DeviceError::protocolFailure(AFCClient::AFCError(8, 13, true).what()));
            continue;
        }
        ASSERT_TRUE(reports.ok()) << reports.error().what();
        ASSERT_EQ(reports->size(), 3u);
        for (const auto& report : *reports) {
            const std::string text = contentsOf(report.name);
            // The replaced content is expected only for the changed report and only if the case
            // has one. With refused information the report still holds its original text.
            const Bytes expected = report.name == changed && c.after ? *c.after : Bytes(text.begin(), text.end());
            EXPECT_EQ(report.data, expected) << report.name;
        }
    }
}

// The store fails at each request of a call in turn, with several requests in flight: the call fails with
// the sentence of that failure and leaves nothing behind.
TEST(DeviceSessionReports, AFailureAtAnyRequestFailsTheCallWithItsOwnSentence)
{
    FilePhone device(SimulatedFile::folder(), reportStore(3));
    TemporaryFolderScope temporary;
    DeviceSim::SimulatedFileService& store = *device.files.crashReports;
    auto session = device.phone.connected();
    ReleasedAtEnd sessionReleased{session};
    // A run without faults records which operations a call sends and in what order; the loops
    // below use that list to pick the request to break.
    ASSERT_TRUE(stabilityReports(*session).ok());
    std::vector<Operation> operations;
    for (const auto& request : store.requests())
        operations.push_back(request.operation);
    // Guards against a list so short that the loops would prove little.
    ASSERT_GT(operations.size(), 10u);
    struct Case {
        AFCFault::Kind kind;
        std::function<DeviceError(Operation)> error;
    };
    // A dropped connection gives the same error at each position. A wrong magic is reported with
    // operation 0, while a huge length names the operation that was asked.
    const std::vector<Case> cases{
        {AFCFault::Kind::drop, [](Operation) { return DeviceError::disconnected(); }},
        {AFCFault::Kind::wrongMagic,
         [](Operation) { return DeviceError::protocolFailure(AFCClient::AFCError(1, 0).what()); }},
        {AFCFault::Kind::hugeLength,
         [](Operation operation) {
             return DeviceError::protocolFailure(AFCClient::AFCError(1, AFCProtocol::code(operation)).what());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        for (std::size_t position = 0; position < operations.size(); ++position) {
            SCOPED_TRACE(position);
            store.clearFaults();
            // Lets `position` requests through and then strikes once: 0 breaks the first request
            // of the call, 1 the second. The fault before it is cleared first, so two never act
            // together.
            store.addFault(AFCFault{c.kind, std::nullopt, std::nullopt, 0, static_cast<int>(position), 1});
            auto failed = stabilityReports(*session);
            ASSERT_FALSE(failed.ok());
            // Matching by position relies on each call sending its requests in the order of the
            // recorded run.
            EXPECT_EQ(failed.error(), c.error(operations[position])) << failed.error().what();
            EXPECT_TRUE(temporary.empty());
            // A lost connection is the session's own; it connects again for the next position.
            if (c.kind == AFCFault::Kind::drop) {
                // Only the drop costs the session its connection. After the two malformed replies
                // it must still be ready without a new connect, as the check below shows.
                ASSERT_TRUE(await<ConnectionState>([&](auto done) { session->connect(done); })->isReady());
            }
            EXPECT_TRUE(session->state().isReady());
        }
    }
    store.clearFaults();
    // After all those failures the same session still returns the complete batch, so none of them
    // left it in a broken state.
    auto whole = stabilityReports(*session);
    ASSERT_TRUE(whole.ok()) << whole.error().what();
    EXPECT_EQ(whole->size(), 3u);
}

TEST(DeviceSessionReports, NamesThatAreNoChildOfTheStoreAreLeftOut)
{
    SimulatedFile store = reportStore(1);
    // Added directly: a path would split these names. Each would name the store's other report.
    for (const char* name : {"xp_amp_app_usage_x/../Report-000.ips", "sub/../Report-000.ips"})
        store.children.emplace_back(name, SimulatedFile::file("never asked for"));
    FilePhone device(SimulatedFile::folder(), store);
    TemporaryFolderScope temporary;
    auto session = device.phone.connected();
    ReleasedAtEnd sessionReleased{session};
    auto usage = usageReports(*session);
    ASSERT_TRUE(usage.ok()) << usage.error().what();
    EXPECT_EQ(namesOf(*usage), (std::vector<std::string>{"xp_amp_app_usage_dnu-2024-01-01-000000.ips",
                                                         "xp_amp_app_usage_dnu-2024-01-02-000000.ips"}));
    auto stability = stabilityReports(*session);
    ASSERT_TRUE(stability.ok()) << stability.error().what();
    EXPECT_EQ(namesOf(*stability), std::vector<std::string>{"Report-000.ips"});
    // The names must not only be missing from the results: no request to the store may carry a
    // path with two dots.
    for (const auto& request : device.files.crashReports->requests())
        EXPECT_EQ(request.path.find(".."), std::string::npos) << request.path;
}

TEST(DeviceSessionReports, AStoreThatCannotBeListedFailsTheCall)
{
    FilePhone device(SimulatedFile::folder(), reportStore(2));
    // The last value, -1, keeps the fault in force, as both calls below have to meet it.
    device.files.crashReports->addFault(AFCFault{AFCFault::Kind::status, Operation::readDirectory, "/", 7, 0, -1});
    auto session = device.phone.connected();
    ReleasedAtEnd sessionReleased{session};
    EXPECT_EQ(stabilityReports(*session).error().kind(), DeviceError::Kind::protocolFailure);
    EXPECT_EQ(usageReports(*session).error().kind(), DeviceError::Kind::protocolFailure);
    // A refused listing is an error of the call alone; the session stays connected.
    EXPECT_TRUE(session->state().isReady());
}

TEST(DeviceSessionReports, CopyingOneCrashReport)
{
    FilePhone device(SimulatedFile::folder(), reportStore(2));
    auto session = device.phone.connected();
    ReleasedAtEnd sessionReleased{session};
    DeviceCoreTest::ScratchFolder folder;
    // Each use writes to the same target file, so the good copy is read back before the missing
    // name is tried.
    const auto copy = [&](const std::string& name) {
        return await<std::int64_t>([&](auto done) { session->copyCrashReport(name, folder.path() / "copy.ips", done); });
    };
    auto written = copy("Report-001.ips");
    ASSERT_TRUE(written.ok()) << written.error().what();
    const std::string expected = contentsOf("Report-001.ips");
    // The result is the number of bytes written. For Report-001.ips that is 26: 9 before the name,
    // 14 for the name and 3 after it.
    EXPECT_EQ(*written, static_cast<std::int64_t>(expected.size()));
    std::ifstream file(folder.path() / "copy.ips", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), expected);

    EXPECT_EQ(copy("Missing.ips").error().kind(), DeviceError::Kind::protocolFailure);
    EXPECT_TRUE(session->state().isReady());
}

TEST(DeviceSessionReports, PairedWatchesOfAnIPhone)
{
    struct Case {
        const char* name;
        std::function<void(DeviceSim::SimulatedCompanionProxy&)> setUp;
        std::optional<int> expected;
    };
    // A registry that can be read and is empty gives 0, while a reply without a usable registry
    // gives none. The two counted cases come first, because nothing in this loop sets the reply
    // back to normal.
    const std::vector<Case> cases{
        {"none paired", [](auto& proxy) { proxy.setWatches(0); }, 0},
        {"two paired", [](auto& proxy) { proxy.setWatches(2); }, 2},
        {"no registry key", [](auto& proxy) { proxy.setReply(CompanionReply::missingKey); }, std::nullopt},
        {"not an array", [](auto& proxy) { proxy.setReply(CompanionReply::notAnArray); }, std::nullopt},
    };
    FactPhone device;
    auto session = device.phone.connected();
    ReleasedAtEnd sessionReleased{session};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.setUp(*device.services.companion);
        auto count = await<std::optional<int>>([&](auto done) { session->pairedWatchCount(done); });
        ASSERT_TRUE(count.ok()) << count.error().what();
        EXPECT_EQ(*count, c.expected);
    }
    device.services.companion->setReply(CompanionReply::nonDictionary);
    // A reply that is no dictionary at all is an error, unlike a dictionary with missing or odd
    // content, which gives none.
    EXPECT_EQ(await<std::optional<int>>([&](auto done) { session->pairedWatchCount(done); }).error(),
              DeviceError::protocolFailure("reply was not a plist dictionary"));
    // With the service gone, lockdown's own refusal reaches the caller instead of an answer of
    // none.
    device.update([](SimulatedDevice& phone) { phone.services.erase("com.apple.companion_proxy"); });
    EXPECT_EQ(await<std::optional<int>>([&](auto done) { session->pairedWatchCount(done); }).error(),
              DeviceError::lockdown("InvalidService"));
    EXPECT_TRUE(session->state().isReady());
}

TEST(DeviceSessionReports, NoWatchesWithoutAnIPhoneAndNoConnectionToAskIt)
{
    FactPhone device([](SimulatedDevice& phone) { phone.domains[""].set("DeviceClass", Plist("iPad")); });
    // Wraps the phone's transport and counts the connections opened, which shows whether a call
    // went to the device at all.
    auto transport = std::make_shared<WatchingTransport>(device.phone.transport);
    auto session = DeviceSession::make(device.phone.usbDevice(), transport, shortTimeouts());
    ReleasedAtEnd sessionReleased{session};
    // No device facts yet.
    auto unknown = await<std::optional<int>>([&](auto done) { session->pairedWatchCount(done); });
    ASSERT_TRUE(unknown.ok());
    EXPECT_EQ(*unknown, std::nullopt);
    EXPECT_EQ(transport->openedCount(), 0u);

    ASSERT_TRUE(await<ConnectionState>([&](auto done) { session->connect(done); })->isReady());
    // Connecting opens connections of its own, so the count is taken afterwards and the watch call
    // must leave it unchanged.
    const std::size_t opened = transport->openedCount();
    auto iPad = await<std::optional<int>>([&](auto done) { session->pairedWatchCount(done); });
    ASSERT_TRUE(iPad.ok());
    EXPECT_EQ(*iPad, std::nullopt);
    EXPECT_EQ(transport->openedCount(), opened);
    // The same rule seen from the phone's side: its watch service was never contacted.
    EXPECT_EQ(device.services.companion->connectionCount(), 0u);
}

TEST(DeviceSessionReports, TheWiFiFlagNeverFails)
{
    // Being constexpr, the name can be used inside the lambdas below although they capture
    // nothing.
    constexpr const char* domain = "com.apple.mobile.wireless_lockdown";
    struct Case {
        const char* name;
        std::function<void(SimulatedDevice&)> setUp;
        std::optional<bool> expected;
    };
    const std::vector<Case> cases{
        {"on", [](SimulatedDevice& device) { device.domains[domain] = {{"EnableWifiConnections", true}}; }, true},
        {"off", [](SimulatedDevice& device) { device.domains[domain] = {{"EnableWifiConnections", false}}; }, false},
        {"absent", [](SimulatedDevice&) {}, std::nullopt},
        {"not a Boolean", [](SimulatedDevice& device) { device.domains[domain] = {{"EnableWifiConnections", 1}}; },
         std::nullopt},
        {"refused", [](SimulatedDevice& device) { device.lockdown.refusedDomains[domain] = "NotAllowed"; }, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedPhone phone(c.setUp);
        auto session = phone.connected();
        ReleasedAtEnd sessionReleased{session};
        auto flag = await<std::optional<bool>>([&](auto done) { session->wifiConnectionsEnabled(done); });
        ASSERT_TRUE(flag.ok());
        EXPECT_EQ(*flag, c.expected);
        EXPECT_TRUE(session->state().isReady());
    }
    SimulatedPhone phone;
    // A session that never connected gives none here, whereas the other calls tested before
    // connecting report notConnected.
    auto never = phone.session();
    ReleasedAtEnd neverReleased{never};
    EXPECT_EQ(await<std::optional<bool>>([&](auto done) { never->wifiConnectionsEnabled(done); }).value(), std::nullopt);
}

TEST(DeviceSessionReports, ALateWiFiFlagGivesNoneAndDropsTheConnection)
{
    // Its late reply would answer the next request on the lockdown channel.
    SimulatedPhone phone([](SimulatedDevice& device) {
        device.domains["com.apple.mobile.wireless_lockdown"] = {{"EnableWifiConnections", true}};
        // The reply is delayed by 0.5, beyond the 0.15 that the session is given below, so the
        // wait is certain to run out first.
        device.lockdown.slowDomains["com.apple.mobile.wireless_lockdown"] = 0.5;
    });
    auto session = phone.connected(shortTimeouts(0.15));
    ReleasedAtEnd sessionReleased{session};
    auto flag = await<std::optional<bool>>([&](auto done) { session->wifiConnectionsEnabled(done); });
    ASSERT_TRUE(flag.ok());
    // The caller sees a plain none. The timeout shows only in the session's state, which the next
    // check reads.
    EXPECT_EQ(*flag, std::nullopt);
    EXPECT_EQ(session->state(), ConnectionState::failed(DeviceError::timedOut()));
    // Later calls report that there is no connection and do not repeat the timeout.
    EXPECT_EQ(await<DeviceOverview>([&](auto done) { session->overview(done); }).error(), DeviceError::notConnected());
}

TEST(DeviceSessionReports, BatteryHealthFromTheDiagnosticsRelay)
{
    const PlistDictionary entry{{"CycleCount", 412}, {"DesignCapacity", 3200}, {"NominalChargeCapacity", 2870}};
    FactPhone device({}, DeviceSim::FactServiceContent{entry, std::nullopt, std::nullopt, 0});
    auto session = device.phone.connected();
    ReleasedAtEnd sessionReleased{session};
    const auto read = [&] { return await<std::optional<BatteryHealth>>([&](auto done) { session->batteryHealth(done); }); };
    auto health = read();
    ASSERT_TRUE(health.ok()) << health.error().what();
    // Both sides go through the same conversion, so the literal cycle count below is needed to
    // catch an error in the conversion itself.
    EXPECT_EQ(*health, BatteryHealth::fromIORegistry(entry));
    EXPECT_EQ((*health)->cycleCount, 412);
    EXPECT_EQ(device.services.diagnostics->requests().back(),
              (PlistDictionary{{"Request", "IORegistry"}, {"EntryClass", "AppleSmartBattery"}}));

    // Replies that are dictionaries but hold no usable battery entry all mean none. Only a reply
    // that is no dictionary, tested after the loop, is an error.
    for (auto reply : {DiagnosticsReply::failure, DiagnosticsReply::missingStatus, DiagnosticsReply::noDiagnostics,
                       DiagnosticsReply::registryNotADictionary, DiagnosticsReply::emptyRegistry}) {
        device.services.diagnostics->setReply(reply);
        auto none = read();
        ASSERT_TRUE(none.ok()) << static_cast<int>(reply);
        EXPECT_EQ(*none, std::nullopt) << static_cast<int>(reply);
    }
    device.services.diagnostics->setReply(DiagnosticsReply::nonDictionary);
    EXPECT_EQ(read().error(), DeviceError::protocolFailure("reply was not a plist dictionary"));
    EXPECT_TRUE(session->state().isReady());
}

TEST(DeviceSessionReports, AProbeStartsTheServiceWithoutConnecting)
{
    // Atomic because the service handler may run on a thread of the simulator. It is declared
    // before the phone, so it is still alive while the phone shuts down.
    std::atomic<int> connections{0};
    SimulatedPhone phone([&](SimulatedDevice& device) {
        device.services["com.example.probed"] = [&](DeviceSim::ServiceConnection&) { ++connections; };
    });
    auto session = phone.connected();
    ReleasedAtEnd sessionReleased{session};
    auto port = await<std::uint16_t>([&](auto done) { session->probeService("com.example.probed", done); });
    ASSERT_TRUE(port.ok()) << port.error().what();
    // A port above 0 proves that lockdown started the service. The count at the end stays 0
    // because the probe stops there and does not open the port.
    EXPECT_GT(*port, 0);
    auto refused = await<std::uint16_t>([&](auto done) { session->probeService("com.example.absent", done); });
    EXPECT_EQ(refused.error(), DeviceError::lockdown("InvalidService"));
    EXPECT_TRUE(session->state().isReady());
    EXPECT_EQ(connections, 0);
}

// Each call is refused by the session itself. The multiplexer sees no Connect request, so nothing
// is opened on the caller's behalf.
TEST(DeviceSessionReports, EveryReportBeforeConnectIsNotConnected)
{
    FilePhone device(SimulatedFile::folder(), reportStore(1));
    auto session = device.phone.session();
    ReleasedAtEnd sessionReleased{session};
    EXPECT_EQ(stabilityReports(*session).error(), DeviceError::notConnected());
    EXPECT_EQ(usageReports(*session).error(), DeviceError::notConnected());
    // The target folder does not exist, yet the error is about the connection, so the missing
    // connection is what the caller hears about.
    EXPECT_EQ(await<std::int64_t>([&](auto done) { session->copyCrashReport("Report-000.ips", "/nonexistent/x", done); })
                  .error(),
              DeviceError::notConnected());
    EXPECT_EQ(await<std::uint16_t>([&](auto done) { session->probeService("com.example.x", done); }).error(),
              DeviceError::notConnected());
    EXPECT_EQ(await<std::optional<BatteryHealth>>([&](auto done) { session->batteryHealth(done); }).error(),
              DeviceError::notConnected());
    EXPECT_EQ(device.phone.simulator.requestCount("Connect"), 0u);
}
