// Python's plistlib, which wrote none of this code, must read our output to the same values, and we must read
// what it writes.
#include "DeviceCore/plist/PlistCodec.h"
#include "PlistSamples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>

using namespace DeviceCore;

namespace {

namespace fs = std::filesystem;

// The same table as table() in tests/fixtures/plist/plistlib_oracle.py, without the NaN entry (checked apart).
Plist oracleTable(bool withNaN)
{
    // Byte i is (7i + 3) mod 256, so the run starts 3, 10, 17 and first wraps at i = 37, where 262
    // becomes 6. With 100000 bytes the length no longer fits in 16 bits, which makes the binary
    // form write a wider count.
    Bytes large(100000);
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<std::uint8_t>((i * 7 + 3) & 0xFF);
    PlistArray many;
    for (int i = 0; i < 300; ++i)
        many.emplace_back("item " + std::to_string(i));
    // The numbers sit on the edges where an encoding has to change width or kind: 255 and 256,
    // 65536, 2^32, then 9223372036854775808, which is one above the signed maximum and only fits
    // unsigned. 1.0 and -0.0 have to stay reals, the latter with its sign.
    PlistDictionary table{
        {"zero", 0},
        {"minus one", -1},
        {"byte edge", 255},
        {"two bytes", 256},
        {"four bytes", 65536},
        {"eight bytes", 4294967296LL},
        {"int64 min", std::numeric_limits<std::int64_t>::min()},
        {"int64 max", std::numeric_limits<std::int64_t>::max()},
        {"above int64", 9223372036854775808ULL},
        {"uint64 max", std::numeric_limits<std::uint64_t>::max()},
        {"real", 1.5},
        {"whole real", 1.0},
        {"negative zero", -0.0},
        {"tiny", 5e-324},
        {"huge", 1.7976931348623157e308},
        {"third", 1.0 / 3.0},
        {"infinity", std::numeric_limits<double>::infinity()},
        {"minus infinity", -std::numeric_limits<double>::infinity()},
    };
    // NaN is unequal to itself, so a table that holds it cannot be compared with ==. Callers pass
    // true when the script does the checking and false when they compare the table themselves.
    if (withNaN)
        table.appendUnchecked("not a number", Plist(std::nan("")));
    // The elements of an initializer_list are const, so each entry is copied into the loop
    // variable first; only that copy can have its key and value moved out. In the "latin" entry
    // the literal is split before the e because a hex escape takes in every hex digit that
    // follows, and e is one.
    for (PlistEntry entry : std::initializer_list<PlistEntry>{
             {"true", true},
             {"false", false},
             {"ascii", "hello"},
             {"empty string", ""},
             {"markup", "a & b < c > d ]]>"},
             {"latin", "Gr\xC3\xBC\xC3\x9F" "e"},
             {"bmp", "\xE6\x9D\xB1\xE4\xBA\xAC \xE2\x9C\x93"},
             {"non-BMP", "\xF0\x9F\x98\x80 \xF0\x9D\x84\x9E"},
             {"key \xE2\x9C\x93", "unicode key"},
             {"empty array", PlistArray{}},
             {"empty dict", PlistDictionary{}},
             {"nested", PlistArray{Plist(PlistArray{Plist(PlistDictionary{
                            {"k", PlistArray{Plist(1), Plist("1"), Plist(1.0), Plist(true)}}})})}},
             {"date", *Date::parseISO8601("2026-05-01T09:30:00Z")},
             {"before 2001", *Date::parseISO8601("1999-12-31T23:59:59Z")},
             {"distant past", Date::distantPast()},
             {"data", Bytes{0x00, 0x01, 0xFF}},
             {"empty data", Bytes{}},
         })
        table.appendUnchecked(std::move(entry.key), std::move(entry.value));
    table.appendUnchecked("large data", std::move(large));
    table.appendUnchecked("many", std::move(many));
    return Plist(std::move(table));
}

// Gives each test a scratch folder of its own and a way to run the Python script on files in it. A
// test writes its input with write(), passes the paths to oracle(), and reads results back with
// read(); the folder goes away in TearDown.
class PlistOracleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_python = SORRELBY_PYTHON;
        // Skipping returns from SetUp before a folder is made, so m_folder stays empty and the
        // test body does not run.
        if (m_python.empty())
            GTEST_SKIP() << "python3 was not found when the build was configured";
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/sorrelby-plist-oracle-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped or failed SetUp, when there is no folder to remove.
        if (!m_folder.empty())
            fs::remove_all(m_folder);
    }

    // Runs the oracle script; its exit status and what it printed.
    std::pair<int, std::string> oracle(const std::string& arguments)
    {
        // std::system hands back a status but no text, so the script's output goes through a file.
        // Each run overwrites that of the run before.
        const fs::path output = m_folder / "oracle-output.txt";
        const std::string script = std::string(SORRELBY_FIXTURES) + "/plist/plistlib_oracle.py";
        // The quotes keep paths with spaces in one piece. The arguments are inserted as they are,
        // so callers put quotes around their own paths. Sending stderr to the same file brings a
        // Python traceback into the test's failure message.
        const std::string command =
            "'" + m_python + "' '" + script + "' " + arguments + " >'" + output.string() + "' 2>&1";
        // This is the raw value from std::system, so callers only compare it with 0.
        const int status = std::system(command.c_str());
        std::ifstream in(output);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return {status, text};
    }

    // Returns the full path for use in a command. The stream is closed on return, so the bytes are
    // in the file before a script opens it.
    fs::path write(const std::string& name, std::span<const std::uint8_t> bytes)
    {
        const fs::path path = m_folder / name;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // A file that cannot be opened reads as no bytes, so the failure shows up in the caller's
    // comparison or decoding.
    Bytes read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // The span only points into the text. A temporary string passed here lives until the end of
    // the caller's full expression, which is long enough for a write() in the same expression but
    // not for a span kept longer.
    static std::span<const std::uint8_t> bytesOf(const std::string& text)
    {
        return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
    }

    std::string m_python;
    fs::path m_folder;
};

// Our value with the NaN entry checked and removed, so that the rest compares with ==.
Plist withoutNaN(Plist value)
{
    // The pointer leads into the dictionary, so it has to be used before the erase below. A
    // missing or wrong entry is recorded as a failure.
    const Plist* nan = value.get("not a number");
    EXPECT_TRUE(nan && nan->real() && std::isnan(*nan->real()));
    value.dictionary()->erase("not a number");
    return value;
}

} // namespace

// The values are judged on the Python side: the script compares each file with its own table and
// exits with 0 when they agree. NaN can stay in the table because no == is used here.
TEST_F(PlistOracleTest, PlistlibReadsOurOutputToTheSameValues)
{
    const Plist table = oracleTable(true);
    const auto xml = write("ours.xml", bytesOf(PlistXML::encode(table)));
    const auto binary = write("ours.bplist", PlistBinary::encode(table));
    const auto [xmlStatus, xmlProblem] = oracle("check xml '" + xml.string() + "'");
    EXPECT_EQ(xmlStatus, 0) << xmlProblem;
    const auto [binaryStatus, binaryProblem] = oracle("check binary '" + binary.string() + "'");
    EXPECT_EQ(binaryStatus, 0) << binaryProblem;
}

TEST_F(PlistOracleTest, WeReadWhatPlistlibWrites)
{
    for (const char* format : {"xml", "binary"}) {
        const fs::path path = m_folder / (std::string("theirs.") + format);
        const auto [status, problem] = oracle(std::string("write ") + format + " '" + path.string() + "'");
        // An ASSERT, because without the script's file there is nothing to decode.
        ASSERT_EQ(status, 0) << problem;
        const Bytes bytes = read(path);
        EXPECT_EQ(detectPlistFormat(bytes), std::string(format) == "xml" ? PlistFormat::XML : PlistFormat::Binary);
        const Plist value = withoutNaN(decodePlist(bytes));
        EXPECT_EQ(value, oracleTable(false)) << format;
        // The form of these numbers is checked apart from their value. The sign matters most: -0.0
        // == 0.0 holds for doubles, so an equality alone need not notice that it was lost.
        EXPECT_TRUE(value.get("above int64")->isUnsignedInteger());
        EXPECT_TRUE(std::signbit(*value.get("negative zero")->real()));
        EXPECT_TRUE(value.get("whole real")->isReal());
    }
}

TEST_F(PlistOracleTest, IconStateSurvivesPlistlibInBothFormats)
{
    // Our bytes, read and written again by plistlib, read back by us to the same value.
    const Plist state = PlistSamples::iconState(2);
    const auto ours = write("state.bplist", PlistBinary::encode(state));
    const auto oursXML = write("state.xml", bytesOf(PlistXML::encode(state)));
    // Each pair is an input file and the format to rewrite it in: binary to XML, XML to binary,
    // and binary to binary. The last two share the output path "rewritten.binary", which works
    // because each result is read back before the next pass starts.
    for (const auto& [input, format] : {std::pair{ours, "xml"}, std::pair{oursXML, "binary"}, std::pair{ours, "binary"}}) {
        const fs::path output = m_folder / (std::string("rewritten.") + format);
        const auto [status, problem] =
            oracle(std::string("rewrite ") + format + " '" + input.string() + "' '" + output.string() + "'");
        ASSERT_EQ(status, 0) << problem;
        EXPECT_EQ(decodePlist(read(output)), state) << format;
    }
}
