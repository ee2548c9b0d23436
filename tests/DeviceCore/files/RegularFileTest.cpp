/*
 * Checks readRegularFile against a folder holding files, links, a pipe and a folder link. Each row
 * gives a name and a size limit with the bytes or the error code expected, so a refusal must also
 * come for the right reason.
 */
#include "DeviceCore/files/RegularFile.h"

#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace DeviceCore {
namespace {

namespace fs = std::filesystem;
using DeviceCoreTest::ScratchFolder;

void write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

// Only a regular file within the limit is read, also through a link; nothing else is even opened.
TEST(RegularFileTest, OnlyARegularFileWithinTheLimitIsRead)
{
    ScratchFolder folder;
    const fs::path root = folder.path();
    write(root / "ten", "0123456789");
    write(root / "empty", "");
    fs::create_symlink(root / "ten", root / "link");
    // An endless device behind a link: a reader that judged the link and not its target would go
    // on reading zeros.
    fs::create_symlink("/dev/zero", root / "zero");
    // Opening a pipe to read blocks until a writer comes, so a reader that opened it before
    // checking its type would hang here.
    ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);
    fs::create_symlink(root / "pipe", root / "pipe-link");
    fs::create_symlink(root, root / "folder-link");
    fs::create_symlink(root / "nowhere", root / "dangling");
    // A link to itself, which the system gives up resolving with "too many symbolic link levels".
    fs::create_symlink(root / "loop", root / "loop");
    // The limit is inclusive: ten bytes pass at 10 and are refused at 9, and an empty file passes
    // at 0. Nothing is cut to fit; a refusal gives no bytes. The value std::errc{} stands for
    // success.
    const struct {
        const char* name;
        std::size_t limit;
        std::optional<std::string> bytes;
        std::errc error;
    } cases[] = {
        {"ten", 10, "0123456789", std::errc{}},
        {"ten", 9, std::nullopt, std::errc::file_too_large},
        {"empty", 0, "", std::errc{}},
        {"missing", 10, std::nullopt, std::errc::no_such_file_or_directory},
        {"link", 10, "0123456789", std::errc{}},
        {"link", 9, std::nullopt, std::errc::file_too_large},
        {"zero", 10, std::nullopt, std::errc::invalid_argument},
        {"pipe", 10, std::nullopt, std::errc::invalid_argument},
        {"pipe-link", 10, std::nullopt, std::errc::invalid_argument},
        {"folder-link", 10, std::nullopt, std::errc::is_a_directory},
        {"dangling", 10, std::nullopt, std::errc::no_such_file_or_directory},
        {"loop", 10, std::nullopt, std::errc::too_many_symbolic_link_levels},
        {".", 10, std::nullopt, std::errc::is_a_directory},
    };
    for (const auto& c : cases) {
        // Fresh for each row, so no error is left over from the row before.
        std::error_code error;
        EXPECT_EQ(readRegularFile(root / c.name, c.limit, error), c.bytes) << c.name;
        if (c.error == std::errc{})
            EXPECT_FALSE(error) << c.name << ": " << error.message();
        else
            EXPECT_EQ(error, std::make_error_code(c.error)) << c.name << ": " << error.message();
    }
    std::error_code error;
    // A device named directly, without a link in between, is refused in the same way.
    EXPECT_FALSE(readRegularFile("/dev/null", 10, error));
    EXPECT_EQ(error, std::errc::invalid_argument);
}

} // namespace
} // namespace DeviceCore
