/*
 * Pins down the CSV writer at two levels: the escaping, guarding and joining of plain fields, then
 * the inventory export that builds whole rows from apps and store lookups. The export test makes
 * apps with different gaps in their data, turns them into rows and compares the complete text.
 * Expected text is written out byte by byte, so a change in column order, line ending or quoting
 * shows up here.
 */
#include "SorrelbyApp/model/RowTestSupport.h"

#include "SorrelbyApp/model/apps/InventoryCSV.h"
#include "SorrelbyApp/model/text/CSV.h"

#include <gtest/gtest.h>

namespace Sorrelby {
namespace {

using namespace RowTest;

TEST(CSVTest, QuotesOnlyForCommaQuoteAndLineBreaks)
{
    // A field is wrapped in quotes when it holds a comma, a quote, CR or LF, and inner quotes are
    // doubled. The comma followed by a combining accent must still count as a comma; spaces, tabs
    // and semicolons need no quotes.
    const struct {
        const char* field;
        const char* written;
    } cases[] = {
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"l\r\nb", "\"l\r\nb\""},
        {"cr\rend", "\"cr\rend\""},
        {"lf\nend", "\"lf\nend\""},
        {",\u0301", "\",\u0301\""},
        {" spaced\t;semi ", " spaced\t;semi "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CSV::escape(c.field), c.written) << c.field;
}

TEST(CSVTest, JoinsLinesWithCRLF)
{
    EXPECT_EQ(CSV::text({"a", "b"}, {{"x,y", "q\"r"}, {"l\r\nb"}}), "a,b\r\n\"x,y\",\"q\"\"r\"\r\n\"l\r\nb\"\r\n");
    // A short row is not padded to the width of the header.
    EXPECT_EQ(CSV::text({"one", "two", "three"}, {{"1", "2"}}), "one,two,three\r\n1,2\r\n");
    // The last line ends in CRLF too, even when it is the header alone.
    EXPECT_EQ(CSV::text({"h"}, {}), "h\r\n");
    EXPECT_EQ(CSV::line({"a", "", "b"}), "a,,b");
}

TEST(CSVTest, GuardsTextsThatReadAsFormulas)
{
    // Only the first character decides: "-2" gets a leading apostrophe, "1-2" and " =x" do not.
    for (const char* formula : {"=SUM(A1)", "+1", "-2", "@cmd", "\tx", "\rx"})
        EXPECT_EQ(CSV::guarded(formula), std::string("'") + formula);
    for (const char* text : {"", "Plain", " =x", "1-2", "'quoted"})
        EXPECT_EQ(CSV::guarded(text), text);
}

TEST(InventoryCSVTest, HeaderAndRows)
{
    EXPECT_EQ(CSV::line(InventoryCSV::header()),
              "Name,Bundle ID,Installed version,Category,Developer,App size (bytes),Documents & data (bytes),"
              "Total (bytes),Current App Store price,Store listing,Store version,Store version released,"
              "App Store link,Warnings");

    const InstalledApp full = app("com.example.full", [](InstalledApp& a) {
        a.displayName = "Full, Inc.";
        a.shortVersion = "2.1";
        a.appSize = 1000;
        a.dataSize = 24;
        a.store = DeviceCore::StoreMetadata{};
        a.store->genre = "Device Genre";
        a.store->artistName = "Device Artist";
    });
    const auto listedFull = listed("Full Store", [](StoreListing& l) {
        l.primaryGenre = "Games";
        l.sellerName = "Seller";
        l.formattedPrice = "$1,99";
        l.version = "2.2";
        l.currentVersionReleaseDate = DeviceCore::Date::parseISO8601("2024-05-01T09:30:00Z");
        l.storeURL = "https://apps.apple.com/app/id1";
    });
    const auto onlyData = app("data.only", [](InstalledApp& a) { a.dataSize = 2048; });
    const auto noName = app("b.n", [](InstalledApp& a) { a.bundleName = "Bundle Name"; });
    const auto vault = app("com.1password.1password", [](InstalledApp& a) { a.displayName = "1Password"; });
    // Name, bundle ID and version each start like a formula. The apostrophe goes in before the
    // quoting, so the name ends up with both, while the other two hold nothing that needs quotes.
    const auto formula = app("=cmd|' /C calc'!A0", [](InstalledApp& a) {
        a.displayName = "=HYPERLINK(\"http://x\",\"y\")";
        a.shortVersion = "-1";
    });

    const std::string text = InventoryCSV::text({row(full, listedFull), row(full), row(onlyData, unavailable()),
                                                 row(noName), row(vault, StoreLookupResult::notListed()),
                                                 row(formula, StoreLookupResult::notListed())});
    // Each row has 14 fields, so a missing value still leaves its comma. The total is 1000 + 24 =
    // 1024 for the full app and 2048 where only the data size is known. The listing column stays
    // empty without a lookup, which differs from "Not checked" for an unavailable one.
    const std::string expected =
        CSV::line(InventoryCSV::header()) + "\r\n" +
        "\"Full, Inc.\",com.example.full,2.1,Games,Seller,1000,24,1024,\"$1,99\",Listed,2.2,2024-05-01T09:30:00Z,"
        "https://apps.apple.com/app/id1,\r\n"
        // Without a lookup result the device's own store facts fill category and developer.
        "\"Full, Inc.\",com.example.full,2.1,Device Genre,Device Artist,1000,24,1024,,,,,,\r\n"
        "data.only,data.only,,,,,2048,2048,,Not checked,,,,\r\n"
        "Bundle Name,b.n,,,,,,,,,,,,\r\n"
        "1Password,com.1password.1password,,,,,,,,No store listing,,,,Password manager; Can't be downloaded again\r\n"
        "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\",'=cmd|' /C calc'!A0,'-1,,,,,,,No store listing,,,,"
        "Can't be downloaded again\r\n";
    EXPECT_EQ(text, expected);
    EXPECT_EQ(InventoryCSV::text({}), CSV::line(InventoryCSV::header()) + "\r\n");
}

} // namespace
} // namespace Sorrelby
