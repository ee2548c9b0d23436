/*
 * Checks which warning symbols an app's row earns, what they say and where they sit. A row is
 * built from a display name, an optional App Store answer and an optional genre, and
 * WarningBadge::symbols turns it into an ordered list. The geometry functions work from a count, a
 * size and an area alone, so they are tested without a widget; at the end a real badge must agree
 * with them.
 */
#include "SorrelbyApp/views/ViewsTestSupport.h"
#include "SorrelbyApp/model/RowTestSupport.h"

#include "SorrelbyApp/views/widgets/WarningBadge.h"

#include "AppStoreMetadata/StoreLookupResult.h"

namespace Sorrelby {
namespace {

using namespace RowTest;
using Colour = WarningBadge::Colour;

// A row whose name the classifier takes for the kind's (or for nothing).
AppRow rowNamed(const std::string& name, std::optional<StoreLookupResult> store, const char* genre = nullptr)
{
    return row(app("com.example.x",
                   [&](InstalledApp& a) {
                       a.displayName = name;
                       if (genre) {
                           // The store data is optional and has to be created before its genre can
                           // be set. Without a genre it is left as app() made it.
                           a.store.emplace();
                           a.store->genre = genre;
                       }
                   }),
               std::move(store));
}

TEST(WarningBadgeTest, SymbolsStandForTheKindAndForAMissingListing)
{
    struct Case {
        const char* what;
        AppRow row;
        std::vector<std::pair<std::string, Colour>> symbols;
    };
    // Only a definite "not listed" answer adds the cloud symbol; a failed lookup and a missing
    // answer add nothing. The kind's symbol doesn't depend on the listing and comes first when
    // both are shown.
    const Case cases[] = {
        {"an ordinary listed app", rowNamed("Notes", listed("Notes")), {}},
        {"an ordinary app the lookup failed for", rowNamed("Notes", unavailable()), {}},
        {"an ordinary app without an answer", rowNamed("Notes", std::nullopt), {}},
        {"an ordinary app no longer listed", rowNamed("Notes", StoreLookupResult::notListed()),
         {{"icloud.slash", Colour::red}}},
        {"a wallet", rowNamed("Crypto Wallet", listed("W")), {{"exclamationmark.triangle.fill", Colour::orange}}},
        {"an authenticator", rowNamed("Authenticator", listed("A")), {{"exclamationmark.triangle.fill", Colour::orange}}},
        {"a messenger", rowNamed("WhatsApp", listed("M")), {{"exclamationmark.triangle", Colour::orange}}},
        {"a bank no longer listed", rowNamed("My Bank", StoreLookupResult::notListed(), "Finance"),
         {{"info.circle", Colour::secondary}, {"icloud.slash", Colour::red}}},
        {"a bank the lookup failed for", rowNamed("My Bank", unavailable(), "Finance"), {{"info.circle", Colour::secondary}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<std::string, Colour>> shown;
        for (const WarningBadge::Symbol& symbol : WarningBadge::symbols(c.row))
            shown.emplace_back(symbol.symbol, symbol.colour);
        // Comparing whole lists also catches an extra symbol or a changed order.
        EXPECT_EQ(shown, c.symbols);
    }
}

TEST(WarningBadgeTest, EachSymbolCarriesItsOwnHelpAndAccessibleText)
{
    const AppRow bank = rowNamed("My Bank", StoreLookupResult::notListed(), "Finance");
    const std::vector<WarningBadge::Symbol> symbols = WarningBadge::symbols(bank);
    ASSERT_EQ(symbols.size(), 2u);
    EXPECT_EQ(symbols[0].help, "Banking or finance app \u2014 Banks often tie two-factor sign-in to this phone; check you "
                               "can sign in another way.");
    EXPECT_EQ(symbols[0].accessibleText, "Banking or finance app: Banks often tie two-factor sign-in to this phone; "
                                         "check you can sign in another way.");
    EXPECT_EQ(symbols[1].help, "Not on the App Store anymore \u2014 it can't be downloaded again after deleting.");
    EXPECT_EQ(symbols[1].accessibleText, "Not on the App Store anymore");

    // Laid out 4 px apart; the space between them belongs to neither.
    const QRect area(10, 0, 100, 20);
    // The first symbol starts at the area's left edge, 10, and the second at 10 + 16 + 4 = 30.
    // Both are centred vertically: (20 - 16) / 2 = 2.
    EXPECT_EQ(WarningBadge::layout(2, area, 16), (std::vector<QRect>{QRect(10, 2, 16, 16), QRect(30, 2, 16, 16)}));
    EXPECT_EQ(WarningBadge::symbolAt(2, area, 16, QPoint(12, 10)), 0u);
    // The first symbol covers x 10 to 25 and the second starts at 30, so 28 falls in the gap.
    EXPECT_EQ(WarningBadge::symbolAt(2, area, 16, QPoint(28, 10)), std::nullopt);
    EXPECT_EQ(WarningBadge::symbolAt(2, area, 16, QPoint(31, 10)), 1u);
    EXPECT_EQ(WarningBadge::width(0, 16), 0) << "an empty badge takes no width";

    WarningBadge badge;
    badge.setRow(bank);
    // The badge takes its symbol size from the font's height, so the expected width does too
    // instead of using 16.
    EXPECT_EQ(badge.sizeHint().width(), WarningBadge::width(2, badge.fontMetrics().height()));
    EXPECT_TRUE(badge.accessibleName().startsWith("Banking or finance app: "));
}

} // namespace
} // namespace Sorrelby
