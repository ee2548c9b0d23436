/*
 * Checks UserDefaults against a JSON file in a temporary folder. Values set through one instance
 * are read through a second one on the same path, so the comparison covers what reached the file
 * and not just memory. Other tests cover launch arguments, which hide stored values without being
 * written, values read as switches, and the copy kept of a file that does not read.
 */
#include "SorrelbyApp/model/core/UserDefaults.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QTemporaryDir>

#include <cmath>
#include <fstream>
#include <iterator>

namespace Sorrelby {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, so a missing copy shows up as a mismatch
// with the expected bytes.
std::string contents(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Replaces earlier content but creates no folders, so the parent must exist. The stream closes on
// return, which puts the bytes in the file before anyone reads it.
void write(const fs::path& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary);
    file << bytes;
}

class UserDefaultsTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    // Neither inner folder exists at first, so the first write through UserDefaults has to create
    // them.
    fs::path file() const { return fs::path(folder.path().toStdString()) / "config" / "app" / "defaults.json"; }
    const std::vector<std::string> noArguments{"sorrelby"};
};

TEST_F(UserDefaultsTest, EveryKindOfValueComesBackUnchangedFromANewInstance)
{
    // Several values are easily altered on the way: -9007199254740993 lies one beyond 2^53 in size
    // and would change as a double, 2.0 could return as an integer, and JSON has no number for
    // infinity.
    const std::vector<std::pair<std::string, DefaultsValue>> values{
        {"bool", false},
        {"integer", std::int64_t{-9007199254740993}},
        {"real", 0.1},
        {"real.whole", 2.0},
        {"real.infinite", HUGE_VAL},
        {"string", "Gr\u00fc\u00dfe \"quoted\""},
        {"string.empty", ""},
        {"data", DeviceCore::Bytes{0x00, 0xff, 0x22, 0x80}},
        {"data.empty", DeviceCore::Bytes{}},
        {"date", DeviceCore::Date{800000000.125}},
        {"array.one", DefaultsValue::strings({"only"})},
        {"array.mixed", DefaultsValue::Array{true, 3, "x"}},
        {"dictionary", DefaultsValue::Dictionary{{"a", 1}, {"b", DefaultsValue::Dictionary{{"c", false}}}}},
    };
    {
        UserDefaults defaults(file(), noArguments);
        for (const auto& [key, value] : values)
            defaults.set(key, value);
    }
    UserDefaults reread(file(), noArguments);
    for (const auto& [key, value] : values) {
        SCOPED_TRACE(key);
        auto read = reread.object(key);
        ASSERT_TRUE(read);
        // Compared separately, so that 2.0 read back as an integer fails whatever == makes of it.
        EXPECT_EQ(read->type(), value.type());
        EXPECT_EQ(*read, value);
    }
    // Typed reads give a value only of their own kind.
    EXPECT_EQ(reread.boolean("bool"), false);
    EXPECT_FALSE(reread.boolean("integer"));
    EXPECT_FALSE(reread.string("data"));
    EXPECT_EQ(reread.data("data"), (DeviceCore::Bytes{0x00, 0xff, 0x22, 0x80}));
    EXPECT_FALSE(reread.data("string"));
    ASSERT_TRUE(reread.array("array.one"));
    EXPECT_EQ(reread.array("array.one")->size(), 1u);
    EXPECT_FALSE(reread.string("array.one"));
    EXPECT_FALSE(reread.object("missing"));
}

TEST_F(UserDefaultsTest, RemovingAKeyRemovesItFromTheFile)
{
    UserDefaults defaults(file(), noArguments);
    defaults.set("a", 1);
    defaults.set("b", 2);
    defaults.remove("a");
    // The first instance is still alive, so the removal must have reached the file without waiting
    // for its destructor.
    UserDefaults reread(file(), noArguments);
    EXPECT_FALSE(reread.contains("a"));
    EXPECT_EQ(reread.integer("b"), 2);
}

TEST_F(UserDefaultsTest, LaunchArgumentsLieOnTopAndAreNeverWritten)
{
    {
        UserDefaults stored(file(), noArguments);
        stored.set("SorrelbyStartPage", "apps");
    }
    // A dash argument without a plain value after it defines nothing: -SorrelbyNoTips and
    // --appearance-dark are each followed by another dash argument, and -trailing comes last.
    UserDefaults defaults(file(), {"sorrelby", "-SorrelbyNoTips", "-SorrelbyStartPage", "insights", "--appearance-dark",
                                   "-setup.done", "YES", "-trailing"});
    EXPECT_EQ(defaults.string("SorrelbyStartPage"), "insights");
    EXPECT_FALSE(defaults.contains("SorrelbyNoTips"));
    EXPECT_FALSE(defaults.contains("-appearance-dark"));
    EXPECT_FALSE(defaults.contains("trailing"));
    EXPECT_FALSE(defaults.boolean("setup.done")) << "an argument is a string";
    EXPECT_TRUE(defaults.boolValue("setup.done"));
    defaults.set("apps.layout", "grid");
    // Goes to the file beneath the argument: this instance still reads insights, the new one below
    // reads dashboard.
    defaults.set("SorrelbyStartPage", "dashboard");
    EXPECT_EQ(defaults.string("SorrelbyStartPage"), "insights");

    UserDefaults reread(file(), noArguments);
    EXPECT_EQ(reread.string("SorrelbyStartPage"), "dashboard");
    EXPECT_FALSE(reread.contains("setup.done"));
    EXPECT_EQ(reread.string("apps.layout"), "grid");
}

TEST_F(UserDefaultsTest, SwitchesReadLikeTheirWords)
{
    struct Case {
        DefaultsValue value;
        bool expected;
    };
    // Numbers are on unless zero, 0.5 included. A string must match as a whole, so "2x" is off
    // although "1" is on, and data is off even when it is not empty.
    const std::vector<Case> cases{{true, true},   {false, false}, {1, true},      {0, false},     {0.5, true},
                                  {"YES", true},  {"true", true}, {"1", true},    {"no", false},  {"", false},
                                  {"2x", false},  {DeviceCore::Bytes{1}, false}};
    UserDefaults defaults(file(), noArguments);
    for (const auto& c : cases) {
        defaults.set("switch", c.value);
        EXPECT_EQ(defaults.boolValue("switch"), c.expected) << c.value.toJSON().dump();
    }
    EXPECT_FALSE(defaults.boolValue("absent"));
}

TEST_F(UserDefaultsTest, AFileThatDoesNotReadIsKeptBesideItBeforeAWriteReplacesIt)
{
    fs::create_directories(file().parent_path());
    fs::path aside = file();
    aside += ".unreadable";
    // Three kinds of damage: text that is not JSON, JSON with an array at the top, and an object
    // with one good entry beside one whose "string" holds a number.
    const std::vector<std::string> damaged{"{not json", "[1, 2]", R"({"kept": {"string": "x"}, "bad": {"string": 5}})"};
    for (const auto& bytes : damaged) {
        SCOPED_TRACE(bytes);
        // Clears the previous round's copy, so the one compared below was made in this round.
        fs::remove(aside);
        write(file(), bytes);
        UserDefaults defaults(file(), noArguments);
        EXPECT_EQ(contents(file()), bytes) << "reading changes nothing";
        defaults.set("new", true);
        EXPECT_EQ(contents(aside), bytes);
        UserDefaults reread(file(), noArguments);
        EXPECT_EQ(reread.boolean("new"), true);
        // In the third text the good entry survives its bad neighbour and is written back along
        // with the new key; the other two texts have no such entry.
        EXPECT_EQ(reread.string("kept").has_value(), bytes.find("kept") != std::string::npos);
        // Only the first write keeps the old file aside.
        defaults.set("newer", true);
        EXPECT_EQ(contents(aside), bytes);
    }
}

} // namespace
} // namespace Sorrelby
