/*
 * Checks which rows a search query finds, and the text folding beneath it. The query is trimmed
 * and folded, then looked for in the row's name, bundle identifier, genre and seller.
 * AppSearch::apply uses the same kind of match to filter a list.
 */
#include "SorrelbyApp/model/RowTestSupport.h"

#include "SorrelbyApp/model/apps/AppSearch.h"
#include "SorrelbyApp/model/text/TextFolding.h"

#include <gtest/gtest.h>

namespace Sorrelby {
namespace {

using namespace RowTest;

// A query with nothing left after trimming matches every row. Composed and decomposed accents both
// fold away, so the two spellings of é find the same name. The table refers to the two rows, which
// must therefore outlive it.
TEST(AppSearchTest, MatchesIgnoringCaseAndDiacritics)
{
    const AppRow cafe = row(app("com.example.coffee", [](InstalledApp& a) { a.displayName = "Caf\u00E9"; }));
    const AppRow plain = row(app("a", [](InstalledApp& a) { a.displayName = "a"; }));
    const struct {
        const AppRow& row;
        const char* query;
        bool matches;
    } cases[] = {
        {cafe, "  ", true},
        {cafe, "", true},
        {cafe, "CAFE", true},
        {cafe, "CAFE\t", true},
        {cafe, "\t cafe \u3000", true},    // an ideographic space is a space too
        {cafe, "caf\u00C9", true},
        {cafe, "cafe\u0301", true},        // a decomposed accent in the query
        {cafe, "COFFEE", true},            // the bundle identifier
        {cafe, "tea", false},
        {plain, "a\n", false},             // line breaks are not trimmed
        {plain, "\na", false},
        {plain, "A", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppSearch::matches(c.row, c.query), c.matches) << c.query;
}

// The genre searched is the one the row shows, so a listing's genre hides the device's. The artist
// can appear as the row's vendor and still not be found.
TEST(AppSearchTest, SellerOnlyFromTheListingAndGenreFromEither)
{
    const InstalledApp withArtist = app("x.y", [](InstalledApp& a) {
        a.displayName = "Thing";
        a.store = DeviceCore::StoreMetadata{};
        a.store->artistName = "Acme Studios";
        a.store->genre = "Productivit\u00E9";
    });
    // The device's artist is not searched, but its genre is.
    EXPECT_FALSE(AppSearch::matches(row(withArtist, StoreLookupResult::notListed()), "acme"));
    EXPECT_TRUE(AppSearch::matches(row(withArtist, StoreLookupResult::notListed()), "productivite"));
    const AppRow listedRow = row(withArtist, listed("Thing", [](StoreListing& l) {
                                     l.sellerName = "\u00D8rsted Soft";
                                     l.primaryGenre = "Games";
                                 }));
    EXPECT_TRUE(AppSearch::matches(listedRow, "\u00F8rsted"));
    EXPECT_TRUE(AppSearch::matches(listedRow, "GAMES"));
    EXPECT_FALSE(AppSearch::matches(listedRow, "productivite")) << "the listing's genre stands in for the device's";
}

TEST(AppSearchTest, ApplyKeepsOrder)
{
    const std::vector<AppRow> rows{row(app("b.banana")), row(app("c.cherry")), row(app("a.banana"))};
    EXPECT_EQ(ids(AppSearch::apply(rows, "banana")), (std::vector<std::string>{"b.banana", "a.banana"}));
    // A blank query lets all rows through, in their order.
    EXPECT_EQ(ids(AppSearch::apply(rows, " ")), ids(rows));
}

TEST(TextFoldingTest, Folds)
{
    EXPECT_EQ(TextFolding::lowercased("\u0130STANBUL"), "i\u0307stanbul") << "full mapping, no locale";
    EXPECT_EQ(TextFolding::folded("\u00C5ngstr\u00F6m"), "angstrom");
    EXPECT_EQ(TextFolding::folded("STRASSE"), "strasse");
    // Trimming goes by character, not byte: the no-break space and the em space go, while line
    // breaks and a letter of two bytes stay.
    EXPECT_EQ(TextFolding::trimmedSpacesAndTabs(" \t\u00A0x y\u2003 "), "x y");
    EXPECT_EQ(TextFolding::trimmedSpacesAndTabs("\nx\r\n"), "\nx\r\n");
    EXPECT_EQ(TextFolding::trimmedSpacesAndTabs("\u00E9"), "\u00E9");
    EXPECT_EQ(TextFolding::trimmedSpacesAndTabs("   "), "");
    EXPECT_TRUE(TextFolding::containsFolded("Hello World", "o w"));
    // Only the first text is folded. The second is taken as it stands and must already be folded:
    // é finds nothing in "Hello", though a folded e would.
    EXPECT_FALSE(TextFolding::containsFolded("Hello", "\u00E9"));
    EXPECT_TRUE(TextFolding::containsFolded("H\u00C9LLO", "hel"));
}

} // namespace
} // namespace Sorrelby

namespace Sorrelby {
namespace {

using namespace RowTest;

TEST(AppSearchTest, AMatchLiesWithinOneText)
{
    // Name "ab", bundle identifier "cd": "bc" spans the two and matches neither; a later "bc" does.
    const AppRow spanning = row(app("cd", [](InstalledApp& a) { a.displayName = "ab"; }));
    EXPECT_FALSE(AppSearch::matches(spanning, "bc"));
    // A search that gave up after the hit across the boundary would miss this one, which lies
    // wholly inside the identifier.
    EXPECT_TRUE(AppSearch::matches(row(app("cdbc", [](InstalledApp& a) { a.displayName = "ab"; })), "bc"));
    // An empty name must not keep the identifier from being searched.
    EXPECT_TRUE(AppSearch::matches(row(app("x", [](InstalledApp& a) { a.displayName = ""; })), "x"));
    EXPECT_TRUE(spanning.containsFolded(""));
}

} // namespace
} // namespace Sorrelby
