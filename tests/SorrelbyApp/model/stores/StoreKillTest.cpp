/*
 * Kills a separate writer program in the middle of its work and checks what it leaves on disk. For
 * each kind of stored data, the test starts the writer on one shared folder, waits until it
 * reports a first whole write, sleeps for a time that differs by round, kills it and runs that
 * kind's check. The checks compare with the same content functions the writer's support header
 * offers, and mostly decode files directly, so damage cannot pass as an empty store. Leftover
 * temporary files are counted after each round.
 */
#include "SorrelbyApp/model/stores/DeletionHistory.h"
#include "SorrelbyApp/model/stores/DeviceHealthStore.h"
#include "SorrelbyApp/model/stores/HomeScreenSnapshots.h"
#include "SorrelbyApp/model/stores/ScanStore.h"

#include "DeviceCore/models/JSONCoding.h"

#include "SorrelbyApp/model/StoreTestSupport.h"
#include "support/storewriter/StoreWriterContent.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace Sorrelby {
namespace {

using namespace StoreTest;
namespace content = StoreWriterContent;
using DeviceCore::JSONCoding::record;
using DeviceCore::JSONCoding::records;

// The writer program, started in its own process and killed with SIGKILL.
class Writer {
public:
    // Starts the program with its standard output connected to a pipe. When the pipe or the start
    // fails, m_pid stays or becomes -1 and waitUntilReady() returns false, so the caller needs no
    // other error check.
    Writer(const std::string& kind, const fs::path& root, std::int64_t firstRound)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child gets the write end as its standard output and drops both original descriptors.
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        // The argument array points into these strings, so they are named locals that live until
        // the spawn call has returned.
        const std::string program = SORRELBY_STORE_WRITER;
        const std::string folder = root.string();
        const std::string round = std::to_string(firstRound);
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(kind.c_str()),
                        const_cast<char*>(folder.c_str()), const_cast<char*>(round.c_str()), nullptr};
        // posix_spawn returns the error number itself, and after a failure the process id must not
        // be relied on.
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, environ) != 0)
            m_pid = -1;
        // The parent's write end is closed next. If it stayed open, a writer that died early would
        // never show as end of file, and the wait would run to its deadline.
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        m_output = fds[0];
    }
    // Ends and reaps the writer also when an assertion leaves the test early; after an explicit
    // kill() the second call does nothing.
    ~Writer()
    {
        kill();
        if (m_output >= 0)
            ::close(m_output);
    }
    // A copy would kill the same process and close the same descriptor a second time.
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // True once the writer reports its first write whole.
    bool waitUntilReady()
    {
        std::string seen;
        // One deadline for the whole wait. The time left is worked out anew on each pass, so
        // interrupted polls and partial output do not extend it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The output is collected in one string because a pipe may deliver the word in pieces,
        // such as "rea" and then "dy".
        while (m_pid > 0 && seen.find("ready\n") == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd descriptor{m_output, POLLIN, 0};
            const int ready = ::poll(&descriptor, 1, static_cast<int>(left.count()));
            // A signal interrupted the poll, which says nothing about the writer, so it is tried
            // again.
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return false;
            char buffer[64];
            const ssize_t n = ::read(m_output, buffer, sizeof buffer);
            // Zero means end of file: the writer closed its output, for instance by exiting,
            // before it was ready.
            if (n <= 0)
                return false;
            seen.append(buffer, static_cast<std::size_t>(n));
        }
        return m_pid > 0;
    }

    // True when the writer was still writing when it was killed.
    bool kill()
    {
        if (m_pid <= 0)
            return false;
        ::kill(m_pid, SIGKILL);
        int status = 0;
        // Waiting collects the exit status and leaves no zombie behind. If it fails for a reason
        // other than a signal, status keeps its 0, which reads as a normal exit and gives false.
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        // Once reaped, the number may be given to another process, so it must not be signalled
        // again.
        m_pid = -1;
        // A writer that had already ended by itself keeps its own exit status, and the result is
        // false.
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

private:
    pid_t m_pid = -1;
    int m_output = -1;
};

std::string bytesText(const DeviceCore::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Parses the file without going through its store. Incomplete JSON throws, which fails the test,
// while a store could treat the same file as unreadable and return nothing.
template <typename T> T decodeStrictly(const fs::path& file)
{
    return record<T>(nlohmann::json::parse(contents(file)), file.filename().string());
}
template <typename T> std::vector<T> decodeListStrictly(const fs::path& file)
{
    return records<T>(nlohmann::json::parse(contents(file)), file.filename().string());
}

// Nothing that a reader treats as damaged: every health file decodes, so none was ever kept aside.
void expectNothingKeptAside(const fs::path& root)
{
    for (const auto& entry : fs::recursive_directory_iterator(root))
        EXPECT_NE(entry.path().extension(), ".unreadable") << entry.path();
}

// The temporary files that killed writers left: every name that starts with "." (no store file does).
int temporaries(const fs::path& root)
{
    int count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        count += entry.path().filename().string().starts_with(".") ? 1 : 0;
    return count;
}

struct KillCase {
    // Serves as the writer's first argument, as the printed parameter and as the test name, so it
    // has to stay a plain word.
    const char* kind;
    std::function<void(const fs::path& root)> check;
    // The files the writer replaces again and again: each may keep one temporary file of a killed write.
    int targets = 1;
};

void PrintTo(const KillCase& c, std::ostream* out) { *out << c.kind; }

std::vector<KillCase> killCases()
{
    const fs::path device = content::udid;
    return {
        {"scans",
         [](const fs::path& root) {
             ScanStore store(root, 3);
             const auto listed = store.list(content::udid);
             ASSERT_FALSE(listed.empty());
             for (const ScanRecord& scan : listed) {
                 EXPECT_FALSE(scan.url.filename().string().starts_with(".")) << scan.url;
                 const auto apps = store.load(scan).apps.size();
                 // The two accepted counts tell the writer's alternating versions apart; another
                 // number would mean a mixed or partial scan.
                 EXPECT_TRUE(apps == 1200 || apps == 1201) << scan.url;
             }
         }},
        {"details",
         [device](const fs::path& root) {
             const auto stored = decodeStrictly<DeviceDetailsSnapshot>(root / device / "details.json");
             EXPECT_TRUE(stored == content::details(0) || stored == content::details(1));
         }},
        {"battery",
         [device](const fs::path& root) {
             EXPECT_FALSE(decodeListStrictly<BatteryReading>(root / device / "battery.json").empty());
         }},
        {"usage",
         [device](const fs::path& root) {
             const auto stored = decodeStrictly<DeviceHealthStore::UsageFile>(root / device / "usage.json");
             EXPECT_FALSE(stored.processed.empty());
             // Ties two lists of one file together: with 3 processed entries there must be 120
             // events. A file that lost part of either list would break the ratio.
             EXPECT_EQ(stored.events.size(), 40 * stored.processed.size());
         }},
        {"stability",
         [device](const fs::path& root) {
             const auto stored = decodeStrictly<DeviceHealthStore::StabilityFile>(root / device / "stability.json");
             EXPECT_FALSE(stored.processed.empty());
             EXPECT_EQ(stored.events.size(), stored.processed.size());
         }},
        {"widgets",
         [](const fs::path& root) {
             EXPECT_FALSE(decodeListStrictly<DeviceCore::WidgetSpec>(root / "widget-catalog.json").empty());
         }},
        {"privacy",
         [device](const fs::path& root) {
             const auto stored = decodeStrictly<PrivacyReport>(root / device / "privacy-report.json");
             EXPECT_TRUE(stored == content::privacy(0) || stored == content::privacy(1));
         }},
        {"homescreen",
         [device](const fs::path& root) {
             const std::string bytes = contents(root / device / "homescreen.plist");
             // Layout and metrics are separate files, so a kill between their writes may leave
             // them at different versions. Each is therefore compared on its own and not with the
             // other.
             EXPECT_TRUE(bytes == bytesText(content::homeScreen(0)) || bytes == bytesText(content::homeScreen(1)))
                 << bytes.size() << " bytes";
             const auto metrics = decodeStrictly<DeviceCore::HomeScreenMetrics>(root / device / "homescreen-metrics.json");
             EXPECT_TRUE(metrics == content::metrics(0) || metrics == content::metrics(1));
         },
         2},
        {"deletions",
         [](const fs::path& root) {
             EXPECT_FALSE(decodeListStrictly<DeletionRecord>(root / "deletions.json").empty());
         }},
        {"snapshots",
         [](const fs::path& root) {
             HomeScreenSnapshots snapshots(root);
             const auto listed = snapshots.list(content::udid);
             ASSERT_FALSE(listed.empty());
             // A kill between a copy's write and the pruning after it leaves one copy more, until the next save.
             EXPECT_LE(listed.size(), HomeScreenSnapshots::kept + 1);
             for (const auto& snapshot : listed) {
                 EXPECT_FALSE(snapshot.url.filename().string().starts_with(".")) << snapshot.url;
                 const std::string bytes = bytesText(snapshots.load(snapshot).plist());
                 EXPECT_TRUE(bytes == bytesText(content::snapshot(0)) || bytes == bytesText(content::snapshot(1)))
                     << snapshot.url << ": " << bytes.size() << " bytes";
             }
         }},
        {"icons",
         [device](const fs::path& root) {
             const auto index = nlohmann::json::parse(contents(root / device / "index.json"));
             // The index uses the identifier with its slash, while the icon's file name below has
             // "_" in that place.
             EXPECT_TRUE(index.is_object() && index.contains("com.example/a") && index.contains("com.example.b"));
             const std::string a = contents(root / device / "com.example_a.png");
             // The two icons differ in size, so one stored under the other's name would not match.
             // Each may be at either version.
             EXPECT_TRUE(a == bytesText(content::png(0, 180)) || a == bytesText(content::png(1, 180)));
             const std::string b = contents(root / device / "com.example.b.png");
             EXPECT_TRUE(b == bytesText(content::png(0, 120)) || b == bytesText(content::png(1, 120)));
         },
         3},
        {"wallpaper",
         [device](const fs::path& root) {
             const std::string bytes = contents(root / device / "wallpaper.png");
             EXPECT_TRUE(bytes == bytesText(content::png(0, 600)) || bytes == bytesText(content::png(1, 600)))
                 << bytes.size() << " bytes";
         }},
    };
}

class StoreKillTest : public testing::TestWithParam<KillCase> {};

// The writer is killed at moments spread over its write cycle, round after round on the same folder: each
// time the file it was replacing is found whole, the old version or the new one, and the temporary files
// that killed writes leave don't pile up: each target keeps at most one, which the next write takes over
// (the scans' and layout copies' new names each time are swept when their folder is pruned).
TEST_P(StoreKillTest, KilledWriterLeavesOnlyWholeFiles)
{
    constexpr int rounds = 24;
    // Made once for all rounds, so every writer after the first starts among the files and
    // leftovers of the killed ones.
    Folder folder;
    const fs::path root = folder.path();
    int killedWhileWriting = 0;
    for (int round = 0; round < rounds; ++round) {
        // Gives each writer its own range of round numbers: the third starts at 200000, clear of
        // the second as long as that one made fewer than 100000 rounds.
        Writer writer(GetParam().kind, root, round * 100000);
        // Guarantees that a whole version exists before the kill, which is why the checks may
        // insist on finding files.
        ASSERT_TRUE(writer.waitUntilReady()) << "round " << round;
        // Spreads the kills over almost 30 milliseconds: round 0 waits 0 microseconds, round 1
        // waits 7919, and round 4 waits 31676 modulo 30000, that is 1676.
        std::this_thread::sleep_for(std::chrono::microseconds((round * 7919) % 30000));
        killedWhileWriting += writer.kill() ? 1 : 0;
        GetParam().check(root);
        expectNothingKeptAside(root);
        EXPECT_LE(temporaries(root), GetParam().targets);
        // A fatal assertion inside a check returns only from its lambda, so the loop is stopped
        // here, before another writer changes the evidence.
        if (HasFailure())
            FAIL() << "after round " << round;
    }
    // A writer that ended on its own would have interrupted nothing, so each round must really
    // have died from the signal.
    EXPECT_EQ(killedWhileWriting, rounds);
}

INSTANTIATE_TEST_SUITE_P(Kill, StoreKillTest, testing::ValuesIn(killCases()),
                         [](const testing::TestParamInfo<KillCase>& info) { return std::string(info.param.kind); });

} // namespace
} // namespace Sorrelby
