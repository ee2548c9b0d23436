/*
 * Checks on disk how writeJSONFile creates parent folders, replaces earlier content and behaves
 * when the target cannot be replaced. Each test works in its own temporary folder and compares raw
 * bytes, so spacing changes in the compact output fail too.
 */
#include "SorrelbyApp/model/stores/JSONFile.h"

#include "DeviceCore/plist/Date.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <iterator>

namespace Sorrelby {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string, so a missing file shows up as a
    // mismatch in the comparison, not as an exception.
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(JSONFileTest, MakesTheFolderChainAndReplacesTheFileWhole)
{
    QTemporaryDir root;
    const fs::path file = fs::path(root.path().toStdString()) / "a" / "b" / "c.json";
    writeJSONFile(nlohmann::json{{"when", DeviceCore::Date::parseISO8601("2026-05-01T09:30:00Z")->iso8601()}}, file);
    EXPECT_EQ(contents(file), R"({"when":"2026-05-01T09:30:00Z"})");
    writeJSONFile(nlohmann::json::array({1, 2}), file);
    EXPECT_EQ(contents(file), "[1,2]");
}

TEST(JSONFileTest, AFailedWriteLeavesTheOldBytes)
{
    QTemporaryDir root;
    const fs::path folder = fs::path(root.path().toStdString());
    const fs::path file = folder / "kept.json";
    writeJSONFile(nlohmann::json{{"a", 1}}, file);
    // A folder where the file goes fails the rename even for root.
    const fs::path blocked = folder / "blocked.json";
    fs::create_directories(blocked / "inside");
    writeJSONFile(nlohmann::json{{"b", 2}}, blocked);
    EXPECT_TRUE(fs::is_directory(blocked / "inside"));
    EXPECT_EQ(contents(file), R"({"a":1})");
    // A temporary file left behind by the failed write would appear here as a third name.
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_TRUE(entry.path().filename() == "kept.json" || entry.path().filename() == "blocked.json")
            << entry.path();
}

} // namespace
} // namespace Sorrelby
