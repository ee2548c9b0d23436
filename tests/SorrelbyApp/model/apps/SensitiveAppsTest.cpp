/*
 * Checks how SensitiveApps::classify decides whether an app needs extra care before removal, and
 * which reason it gives. It looks for the exact bundle identifier in a table, then for keywords in
 * the name, then at the genre, and stops at the first hit. The result is a SensitiveMatch, a kind
 * with a reason. The other tests cover the fixed texts and severities that a SensitiveKind
 * carries, and the equality and hashing that let matches be kept in a set.
 */
#include "SorrelbyApp/model/apps/SensitiveApps.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace Sorrelby {
namespace {

// One input to classify with the result expected from it. A row with no kind expects no match, and
// its reason is then null and is not compared.
struct Case {
    const char* bundleID;
    const char* name;
    std::optional<std::string> genre;
    std::optional<SensitiveKind> kind;
    const char* reason;
};

TEST(SensitiveAppsTest, ClassifiesByTableThenNameThenGenre)
{
    // Rows with the identifier "a.b" miss the table, so only the name and the genre decide there.
    // The order of the keyword rows matters as well: "Signal Wallet" is a wallet because that row
    // is tried before the messaging one.
    const Case cases[] = {
        // A table hit ignores the name and the genre.
        {"com.google.Authenticator", "Signal Wallet", "Finance", SensitiveKind::authenticator,
         "known authenticator app"},
        {"net.whatsapp.WhatsApp", "", std::nullopt, SensitiveKind::messaging, "known messaging app with local history"},
        {"com.8bit.bitwarden", "x", std::nullopt, SensitiveKind::passwordManager, "known password manager"},
        // Another letter case is not a known app and goes on to the name.
        {"com.google.authenticator", "Codes", std::nullopt, std::nullopt, nullptr},
        {"com.google.authenticator", "Google Authenticator", std::nullopt, SensitiveKind::authenticator,
         "name contains \u201Cauthenticator\u201D"},
        // The first keyword of a row wins, not the first one in the name.
        {"a.b", "2FA Authenticator", std::nullopt, SensitiveKind::authenticator,
         "name contains \u201Cauthenticator\u201D"},
        {"a.b", "My 2FA", std::nullopt, SensitiveKind::authenticator, "name contains \u201C2fa\u201D"},
        // "verify" counts only beside "okta" or "id", else the later rows and the genre have their turn.
        {"a.b", "Okta Verify", std::nullopt, SensitiveKind::authenticator, "name contains \u201Cverify\u201D"},
        {"a.b", "Verify ID", std::nullopt, SensitiveKind::authenticator, "name contains \u201Cverify\u201D"},
        {"a.b", "Verify Email", std::nullopt, std::nullopt, nullptr},
        {"a.b", "Verify Wallet", std::nullopt, SensitiveKind::wallet, "name contains \u201Cwallet\u201D"},
        {"a.b", "Verify Email", "Finance", SensitiveKind::finance, "Finance category"},
        // The earliest row decides between kinds.
        {"a.b", "Signal Wallet", std::nullopt, SensitiveKind::wallet, "name contains \u201Cwallet\u201D"},
        {"a.b", "AT&T", std::nullopt, SensitiveKind::carrier, "name contains \u201Cat&t\u201D"},
        {"a.b", "KEEPER Security", std::nullopt, SensitiveKind::passwordManager, "name contains \u201Ckeeper\u201D"},
        // Full lower-casing, then a literal substring.
        {"a.b", "\u00DCberWALLET", std::nullopt, SensitiveKind::wallet, "name contains \u201Cwallet\u201D"},
        {"a.b", "Telegra", std::nullopt, std::nullopt, nullptr},
        // The genre: a whole-text comparison that ignores case.
        {"a.b", "Bank", "finance", SensitiveKind::finance, "Finance category"},
        {"a.b", "Bank", "FINANCE", SensitiveKind::finance, "Finance category"},
        {"a.b", "Bank", "Finance & Banking", std::nullopt, nullptr},
        {"a.b", "Bank", std::nullopt, std::nullopt, nullptr},
        // An empty name hits no keyword.
        {"a.b", "", std::nullopt, std::nullopt, nullptr},
    };
    for (const Case& c : cases) {
        // Adds the row's identifier and name to any failure message, since all rows share the same
        // checks below.
        SCOPED_TRACE(std::string(c.bundleID) + " / " + c.name);
        const auto match = SensitiveApps::classify(c.bundleID, c.name, c.genre);
        // This has to be an ASSERT: once both sides agree, a present match means a present kind,
        // and the dereferences below are valid. A mismatch ends the test, so later rows are not
        // run.
        ASSERT_EQ(match.has_value(), c.kind.has_value());
        if (!match)
            continue;
        EXPECT_EQ(match->kind, *c.kind);
        EXPECT_EQ(match->reason, c.reason);
    }
}

TEST(SensitiveAppsTest, KindsCarryTheirTextsAndSeverities)
{
    std::vector<std::string> raw;
    // Each raw value must lead back to its own kind. In the ASCII check the cast to unsigned char
    // matters, because where char is signed a byte of 0x80 or more is negative and would pass as
    // small.
    for (const SensitiveKind kind : SensitiveKind::allCases()) {
        raw.push_back(kind.rawValue());
        EXPECT_EQ(SensitiveKind::fromRawValue(kind.rawValue()), kind);
        // Only the keyword reasons have curly quotes; the fixed texts are plain ASCII.
        for (const std::string& text : {kind.title(), kind.warning(), kind.reminder(), kind.aiTask()})
            for (const char c : text)
                EXPECT_LT(static_cast<unsigned char>(c), 0x80) << text;
        // The task is a phrase without a closing full stop. Calling back() also requires that no
        // kind returns an empty one.
        EXPECT_NE(kind.aiTask().back(), '.');
    }
    // Pins both the spelling of the raw values and the order of allCases(); a new or moved kind
    // has to be changed here too.
    EXPECT_EQ(raw, (std::vector<std::string>{"authenticator", "passwordManager", "wallet", "carrier", "messaging",
                                             "finance"}));
    // Raw values are matched with their exact case, so "Wallet" is not "wallet".
    EXPECT_EQ(SensitiveKind::fromRawValue("Wallet"), std::nullopt);
    EXPECT_EQ(SensitiveKind(SensitiveKind::wallet).title(), "Wallet or crypto app");
    EXPECT_EQ(SensitiveKind(SensitiveKind::messaging).title(), "Messaging app with local history");
    EXPECT_EQ(SensitiveKind(SensitiveKind::carrier).warning(),
              "Carrier apps can hold eSIM, account and plan tools you may need to transfer service.");
    EXPECT_EQ(SensitiveKind(SensitiveKind::finance).aiTask(),
              "keep access to my account and its sign-in codes when I remove the app from this phone");

    using Severity = SensitiveKind::Severity;
    EXPECT_EQ(SensitiveKind(SensitiveKind::authenticator).severity(), Severity::serious);
    EXPECT_EQ(SensitiveKind(SensitiveKind::carrier).severity(), Severity::caution);
    EXPECT_EQ(SensitiveKind(SensitiveKind::finance).severity(), Severity::note);
    // Severities can be compared, from note as the lowest to serious as the highest.
    EXPECT_LT(Severity::note, Severity::caution);
    EXPECT_LT(Severity::caution, Severity::serious);
    // The static form takes a number; 2 is the highest valid one, and values on either side of the
    // range give nothing instead of being clamped.
    EXPECT_EQ(SensitiveKind::severity(2), Severity::serious);
    EXPECT_EQ(SensitiveKind::severity(3), std::nullopt);
    EXPECT_EQ(SensitiveKind::severity(-1), std::nullopt);
}

TEST(SensitiveAppsTest, MatchesCompareAndHashByKindAndReason)
{
    // "a" and "b" are equal, "c" differs only in its reason and "d" only in its kind, so a
    // comparison that skipped one of the two fields would fail.
    const SensitiveMatch a{SensitiveKind::wallet, "x"};
    const SensitiveMatch b{SensitiveKind::wallet, "x"};
    const SensitiveMatch c{SensitiveKind::wallet, "y"};
    const SensitiveMatch d{SensitiveKind::finance, "x"};
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_NE(a, d);
    // Equal values must have equal hashes, or an unordered_set could keep both. Different values
    // may still share a hash, so that is not tested.
    EXPECT_EQ(std::hash<SensitiveMatch>{}(a), std::hash<SensitiveMatch>{}(b));
    const std::unordered_set<SensitiveMatch> set{a, b, c, d};
    // Four matches go in and three stay, because "b" repeats "a".
    EXPECT_EQ(set.size(), 3u);
}

} // namespace
} // namespace Sorrelby
