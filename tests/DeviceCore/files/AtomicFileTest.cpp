#include "DeviceCore/files/AtomicFile.h"

#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <optional>
#include <iterator>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace DeviceCore {
namespace {

namespace fs = std::filesystem;
using DeviceCoreTest::ScratchFolder;

std::string contents(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

// A file last written two hours ago.
void writeOld(const fs::path& file, const std::string& text)
{
    write(file, text);
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(2));
}

std::vector<std::string> names(const fs::path& folder)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder))
        found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
}

// A writer's hold on a temporary file, as a running writer has it.
class Hold {
public:
    explicit Hold(const fs::path& file) : m_fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600))
    {
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        EXPECT_EQ(::fcntl(m_fd, F_OFD_SETLK, &lock), 0);
    }
    ~Hold() { ::close(m_fd); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    int m_fd;
};

TEST(AtomicFileTest, TheTemporaryFileOfAKilledWriteIsTakenOverByTheNextWrite)
{
    ScratchFolder folder;
    const fs::path target = folder.path() / "details.json";
    EXPECT_EQ(temporaryFile(target), folder.path() / ".details.json.tmp");
    // What a writer killed in the middle leaves: half a file under the temporary name.
    write(temporaryFile(target), "{\"half\": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12");
    ::chmod(temporaryFile(target).c_str(), 0600);
    ASSERT_TRUE(writeFileAtomically(target, "{}"));
    EXPECT_EQ(contents(target), "{}");
    EXPECT_EQ(names(folder.path()), std::vector<std::string>{"details.json"});
    struct stat status {};
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);

    // Something else at the temporary name, a link or a pipe, is no file of a writer: it goes.
    write(folder.path() / "elsewhere", "kept");
    fs::create_symlink(folder.path() / "elsewhere", temporaryFile(target));
    ASSERT_TRUE(writeFileAtomically(target, "[1]"));
    EXPECT_EQ(contents(folder.path() / "elsewhere"), "kept");
    ASSERT_EQ(::mkfifo(temporaryFile(target).c_str(), 0600), 0);
    ASSERT_TRUE(writeFileAtomically(target, "[2]"));
    EXPECT_EQ(contents(target), "[2]");
    EXPECT_EQ(names(folder.path()), (std::vector<std::string>{"details.json", "elsewhere"}));
}

// Writers of one target, in one process or several, take turns on its one temporary file: every version
// the target shows is whole.
TEST(AtomicFileTest, WritersOfOneTargetTakeTurns)
{
    ScratchFolder folder;
    const fs::path target = folder.path() / "shared.json";
    const std::string versions[] = {std::string(100000, 'a'), std::string(3, 'b'), std::string(50000, 'c')};
    ASSERT_TRUE(writeFileAtomically(target, versions[0]));
    std::atomic<bool> done = false;
    std::vector<std::thread> writers;
    for (int writer = 0; writer < 3; ++writer)
        writers.emplace_back([&, writer] {
            for (int round = 0; round < 30; ++round)
                EXPECT_TRUE(writeFileAtomically(target, versions[(writer + round) % 3]));
        });
    std::thread reader([&] {
        while (!done) {
            const std::string seen = contents(target);
            EXPECT_TRUE(seen == versions[0] || seen == versions[1] || seen == versions[2]) << seen.size() << " bytes";
        }
    });
    for (auto& writer : writers)
        writer.join();
    done = true;
    reader.join();
    EXPECT_EQ(names(folder.path()), std::vector<std::string>{"shared.json"});
}

// Another live writer holding the target's temporary file (stopped, or hung on its file system) never
// makes a write wait: it goes through a temporary file of its own and leaves the held one alone.
TEST(AtomicFileTest, AWriterNeverWaitsForAHeldTemporaryFile)
{
    for (const std::string& name : {std::string("details.json"), std::string(252, 'x')}) {
        ScratchFolder folder;
        const fs::path target = folder.path() / name;
        std::optional<Hold> running(std::in_place, temporaryFile(target));
        auto writing = std::async(std::launch::async, [&] { return writeFileAtomically(target, "{}"); });
        if (writing.wait_for(std::chrono::seconds(1)) == std::future_status::timeout) {
            ADD_FAILURE() << "waits for the writer that holds " << temporaryFile(target);
            running.reset();
        }
        EXPECT_TRUE(writing.get()) << name.size();
        EXPECT_EQ(contents(target), "{}");
        EXPECT_EQ(names(folder.path()), (std::vector<std::string>{temporaryFile(target).filename().string(), name}))
            << "the held file stays, nothing else is left";
    }
}

// A folder at the temporary name, which a writer can't take, doesn't stop the write, and stays.
TEST(AtomicFileTest, AFolderAtTheTemporaryNameDoesntStopTheWrite)
{
    ScratchFolder folder;
    const fs::path target = folder.path() / "a.json";
    fs::create_directories(temporaryFile(target) / "inside");
    std::error_code error;
    EXPECT_TRUE(writeFileAtomically(target, "{}", 0644, error)) << error.message();
    EXPECT_EQ(contents(target), "{}");
    EXPECT_TRUE(fs::is_directory(temporaryFile(target) / "inside"));
    EXPECT_EQ(names(folder.path()), (std::vector<std::string>{".a.json.tmp", "a.json"})) << "nothing else is left";
}

// The first write of a target removes what earlier versions' writers of it, and writers of it that found
// its temporary file taken, left when they were killed.
TEST(AtomicFileTest, TheFirstWriteOfATargetRemovesItsLeftTemporaries)
{
    ScratchFolder folder;
    const fs::path root = folder.path();
    const std::string longName(252, 'x');
    writeOld(root / ".deletions.json.Ab12Z9", "x");
    writeOld(root / ("." + std::string(247, 'x') + ".Q1w2E3"), "x");
    // A write of an earlier version that may still be going on, and another file's.
    write(root / ".deletions.json.Young1", "x");
    writeOld(root / ".usage.json.Cd34Y8", "x");
    ASSERT_TRUE(writeFileAtomically(root / "deletions.json", "[]"));
    ASSERT_TRUE(writeFileAtomically(root / longName, "[]"));
    EXPECT_EQ(names(root), (std::vector<std::string>{".deletions.json.Young1", ".usage.json.Cd34Y8", "deletions.json",
                                                      longName}));
}

TEST(AtomicFileTest, TheSweepRemovesOnlyTemporaryFilesNoWriterHolds)
{
    ScratchFolder folder;
    const fs::path root = folder.path();
    const std::vector<std::string> stale{".a.json.tmp", ".b.json.tmp", ".2024-05-01T09-30-00.json.Ab12Z9",
                                         ".deletions.json.000000"};
    const std::vector<std::string> kept{"a.json", ".hidden", ".a.json.tm", ".a.json.Ab12Z", ".a.json.Ab1-Z9", ".tmp",
                                        "a.json.tmp", "b.png"};
    for (const auto& name : stale)
        writeOld(root / name, "x");
    for (const auto& name : kept)
        writeOld(root / name, "x");
    // An earlier version's file of a write that may still be going on.
    write(root / ".c.json.Young1", "x");
    fs::create_symlink(root / "a.json", root / ".link.json.tmp");
    fs::create_directories(root / ".folder.json.tmp");
    const Hold running(root / ".held.json.tmp");

    EXPECT_EQ(removeStaleTemporaries(root), static_cast<int>(stale.size()));
    std::vector<std::string> left = kept;
    left.insert(left.end(), {".c.json.Young1", ".folder.json.tmp", ".held.json.tmp", ".link.json.tmp"});
    std::sort(left.begin(), left.end());
    EXPECT_EQ(names(root), left);
    EXPECT_EQ(contents(root / "a.json"), "x");

    // One target's only.
    for (const auto& name : {".a.json.tmp", ".b.json.tmp", ".a.json.q1w2e3", ".b.json.q1w2e3"})
        writeOld(root / name, "x");
    EXPECT_EQ(removeStaleTemporariesOf(root / "a.json"), 2);
    EXPECT_TRUE(fs::exists(root / ".b.json.tmp"));
    EXPECT_TRUE(fs::exists(root / ".b.json.q1w2e3"));
    EXPECT_EQ(removeStaleTemporaries(root / "missing"), 0);
}

// The temporary name stays within the file system's 255 bytes for every name it takes.
TEST(AtomicFileTest, TemporaryNamesStayWithinTheNameLimit)
{
    ScratchFolder folder;
    const std::string e = "\xC3\xA9"; // two bytes
    const std::vector<std::string> targets{"a",
                                           std::string(247, 'x'),
                                           std::string(248, 'x'),
                                           std::string(250, 'x'),
                                           std::string(251, 'x'),
                                           std::string(255, 'x'),
                                           std::string(249, 'y') + e + "yyyy",
                                           std::string(251, 'z') + e + "zz"};
    for (const std::string& name : targets) {
        const fs::path target = folder.path() / name;
        const std::string temporary = temporaryFile(target).filename().string();
        EXPECT_LE(temporary.size(), 255u) << name.size();
        EXPECT_TRUE(temporary.starts_with(".") && temporary.ends_with(".tmp")) << name.size();
        std::error_code error;
        EXPECT_TRUE(writeFileAtomically(target, name, 0644, error)) << name.size() << ": " << error.message();
        EXPECT_EQ(contents(target), name) << name.size();
    }
    EXPECT_EQ(names(folder.path()).size(), targets.size()) << "no temporary file is left";
    // Two long names that share their start share the temporary file; each still gets its own bytes.
    EXPECT_EQ(temporaryFile(folder.path() / (std::string(251, 'x') + "1")),
              temporaryFile(folder.path() / (std::string(251, 'x') + "2")));
}

} // namespace
} // namespace DeviceCore
