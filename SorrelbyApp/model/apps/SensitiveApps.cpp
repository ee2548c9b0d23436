/*
 * Recognises apps whose removal could cost the user something, and supplies the fixed texts shown
 * for each kind. classify lower-cases the name and hands over to classifyLowercased, which tries
 * the exact bundle identifier, then keywords in the name, then the genre, and stops at the first
 * hit. A hit carries a SensitiveKind and a readable reason. The kind itself is only an enum value;
 * its accessors look up severity and wording in one constant table indexed by that value. The
 * lookup tables are constant, so calls share no changing state.
 */
#include "SorrelbyApp/model/apps/SensitiveApps.h"

#include "SorrelbyApp/model/text/TextFolding.h"

#include <array>
#include <functional>
#include <unordered_map>

namespace Sorrelby {

namespace {

// One row of the text table. The kind field is read only by fromRawValue; the accessors reach a
// row by its position instead, so the two must agree.
struct KindTexts {
    SensitiveKind::Case kind;
    const char* rawValue;
    const char* title;
    SensitiveKind::Severity severity;
    const char* warning;
    const char* reminder;
    const char* aiTask;
};

using Severity = SensitiveKind::Severity;

// Rows must stand in the order of SensitiveKind::Case, because texts() uses the enum value as the
// index: wallet has value 2 and so reads the third row. A new case needs a row here, a larger
// array size and an entry in allCases(). A row left out would be filled with null pointers, not
// reported by the compiler.
constexpr std::array<KindTexts, 6> kindTexts{{
    {SensitiveKind::authenticator, "authenticator", "Authenticator app", Severity::serious,
     "Deleting this can lock you out of every account that uses it for sign-in codes.",
     "Set it up on your new phone first (most authenticators have a transfer or export option), or confirm "
     "cloud backup is on, and keep each account's recovery codes.",
     "move my two-factor authentication accounts to a new phone safely"},
    {SensitiveKind::passwordManager, "passwordManager", "Password manager", Severity::serious,
     "If its vault isn't synced or exported, deleting this loses your passwords.",
     "Confirm the vault is synced to the app's account or export it, and make sure you can sign in on "
     "another device.",
     "make sure my password vault is backed up and available on another device"},
    {SensitiveKind::wallet, "wallet", "Wallet or crypto app", Severity::serious,
     "Funds and keys are only recoverable with the recovery phrase or backup the app gave you.",
     "Write down or verify the recovery phrase and any backup, and confirm you can restore on another device.",
     "make sure I can restore this wallet on another device before removing it"},
    {SensitiveKind::carrier, "carrier", "Carrier app", Severity::caution,
     "Carrier apps can hold eSIM, account and plan tools you may need to transfer service.",
     "Finish any eSIM transfer or account changes in the carrier app before removing it.",
     "transfer my carrier account and eSIM to a new phone"},
    {SensitiveKind::messaging, "messaging", "Messaging app with local history", Severity::caution,
     "Chat history may live only on this phone unless the app's backup is turned on.",
     "Turn on the app's chat backup or export the conversations you want to keep.",
     "back up my chat history before removing the app"},
    {SensitiveKind::finance, "finance", "Banking or finance app", Severity::note,
     "Banks often tie two-factor sign-in to this phone; check you can sign in another way.",
     "Confirm you have another way to receive sign-in codes before removing it.",
     "keep access to my account and its sign-in codes when I remove the app from this phone"},
}};

// No bounds check is made: the index is valid as long as the kind holds one of the six named
// cases.
const KindTexts& texts(SensitiveKind kind) { return kindTexts[static_cast<std::size_t>(kind.value())]; }

// Keywords have to be written in lower case, since they are searched for in a lower-cased name and
// are not folded themselves.
struct KeywordRow {
    SensitiveKind::Case kind;
    std::vector<std::string_view> keywords;
};

// Built once, on first use, and only read afterwards (the initialisation of a function's static is
// thread-safe).
const std::unordered_map<std::string_view, SensitiveKind::Case>& knownApps()
{
    // Keys are compared exactly, letter case included, and the identifier is not folded before the
    // lookup. The string_view keys point at string literals, which live as long as the program, so
    // they cannot dangle; a key made from a temporary string would.
    static const std::unordered_map<std::string_view, SensitiveKind::Case> table{
        {"com.google.Authenticator", SensitiveKind::authenticator},
        {"com.microsoft.azureauthenticator", SensitiveKind::authenticator},
        {"com.authy", SensitiveKind::authenticator},
        {"com.okta.mobile", SensitiveKind::authenticator},
        {"com.duosecurity.DuoMobile", SensitiveKind::authenticator},
        {"com.verisign.mvip.iphone", SensitiveKind::authenticator},
        {"com.yubico.yubioath", SensitiveKind::authenticator},
        {"com.agilebits.onepassword-ios", SensitiveKind::passwordManager},
        {"com.1password.1password", SensitiveKind::passwordManager},
        {"com.8bit.bitwarden", SensitiveKind::passwordManager},
        {"com.lastpass.ilastpass", SensitiveKind::passwordManager},
        {"com.dashlane.dashlanephonefinal", SensitiveKind::passwordManager},
        {"com.callpod.keeper", SensitiveKind::passwordManager},
        {"org.toshi", SensitiveKind::wallet},
        {"io.metamask.MetaMask", SensitiveKind::wallet},
        {"com.vilcsak.bitcoin2", SensitiveKind::wallet},
        {"com.tmobile.tuesdays", SensitiveKind::carrier},
        {"com.vzw.hss.myverizon", SensitiveKind::carrier},
        {"net.whatsapp.WhatsApp", SensitiveKind::messaging},
        {"org.whispersystems.signal", SensitiveKind::messaging},
        {"ph.telegra.Telegraph", SensitiveKind::messaging},
        {"com.viber", SensitiveKind::messaging},
    };
    return table;
}

// The order of the rows and of the keywords in a row decides which keyword names the match.
const std::vector<KeywordRow>& keywordRows()
{
    // Rows are tried from top to bottom, so a name that fits two kinds gets the earlier one:
    // "proton pass authenticator" becomes an authenticator, not a password manager. Finance has no
    // row because it is recognised by genre alone.
    static const std::vector<KeywordRow> rows{
        {SensitiveKind::authenticator, {"authenticator", "2fa", "one-time password", "otp auth", "verify"}},
        {SensitiveKind::passwordManager,
         {"1password", "bitwarden", "lastpass", "dashlane", "keeper", "enpass", "nordpass", "proton pass",
          "password manager", "passwords"}},
        {SensitiveKind::wallet, {"wallet", "coinbase", "metamask", "crypto"}},
        {SensitiveKind::carrier, {"t-mobile", "verizon", "at&t", "mint mobile", "xfinity mobile", "google fi"}},
        {SensitiveKind::messaging, {"whatsapp", "signal", "telegram", "viber"}},
    };
    return rows;
}

// A plain substring test without word boundaries: "crypto" is also found in "cryptocurrency". An
// empty part is found in every text, so an empty keyword would match every name.
bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Only the first text is folded. The second must already be lower case, or the comparison can
// never succeed.
bool equalsIgnoringCase(std::string_view text, std::string_view lowerASCII)
{
    return TextFolding::lowercased(text) == lowerASCII;
}

} // namespace

const std::vector<SensitiveKind>& SensitiveKind::allCases()
{
    // Kept by hand in the order of the enum. The returned reference stays valid for the rest of
    // the program.
    static const std::vector<SensitiveKind> cases{authenticator, passwordManager, wallet, carrier, messaging, finance};
    return cases;
}

std::optional<SensitiveKind> SensitiveKind::fromRawValue(std::string_view rawValue)
{
    // The inverse of rawValue(): both read the same column, so a kind written out as its raw value
    // is found again here. Changing a string in that column makes values saved under the old one
    // unreadable.
    for (const KindTexts& entry : kindTexts)
        if (rawValue == entry.rawValue)
            return SensitiveKind(entry.kind);
    return std::nullopt;
}

std::optional<SensitiveKind::Severity> SensitiveKind::severity(int rawValue)
{
    // The bounds mirror the first and last enumerators, note and serious. The check must precede
    // the cast, which would otherwise yield a Severity that has no name; a new level needs a new
    // upper bound.
    if (rawValue < 0 || rawValue > 2)
        return std::nullopt;
    return static_cast<Severity>(rawValue);
}

// These accessors, apart from severity(), build a new string from the table on each call, so the
// caller owns the result.
std::string SensitiveKind::rawValue() const { return texts(*this).rawValue; }
std::string SensitiveKind::title() const { return texts(*this).title; }
SensitiveKind::Severity SensitiveKind::severity() const { return texts(*this).severity; }
std::string SensitiveKind::warning() const { return texts(*this).warning; }
std::string SensitiveKind::reminder() const { return texts(*this).reminder; }
std::string SensitiveKind::aiTask() const { return texts(*this).aiTask; }

namespace SensitiveApps {

std::optional<SensitiveMatch> classify(std::string_view bundleID, std::string_view name,
                                       const std::optional<std::string>& genre)
{
    // The bundle identifier is passed on unchanged, because the table of known apps is
    // case-sensitive.
    return classifyLowercased(bundleID, TextFolding::lowercased(name), genre);
}

std::optional<SensitiveMatch> classifyLowercased(std::string_view bundleID, std::string_view lowercasedName,
                                                 const std::optional<std::string>& genre)
{
    // The identifier decides before the name is looked at, so a listed app keeps its kind even
    // when its name holds another kind's keyword.
    if (auto known = knownApps().find(bundleID); known != knownApps().end()) {
        const SensitiveKind kind(known->second);
        // The title is lower-cased to read on after "known": "com.authy" gives "known
        // authenticator app".
        return SensitiveMatch{kind, "known " + TextFolding::lowercased(kind.title())};
    }
    // For the name "verify wallet", the word "verify" is found without "okta" or "id", so the
    // first row is left; the wallet row then matches on "wallet". "okta verify" is accepted in the
    // first row.
    for (const KeywordRow& row : keywordRows()) {
        for (std::string_view keyword : row.keywords) {
            if (!contains(lowercasedName, keyword))
                continue;
            // "verify" alone is too common a word: it counts only beside "okta" or "id", and otherwise
            // the later rows still get their turn.
            if (keyword == "verify" && !contains(lowercasedName, "okta") && !contains(lowercasedName, "id"))
                break;
            // The first keyword found ends the search and is quoted in the reason, so moving
            // keywords within a row can change the text the user sees.
            return SensitiveMatch{SensitiveKind(row.kind),
                                  "name contains \u201C" + std::string(keyword) + "\u201D"};
        }
    }
    // Reached only when neither the identifier nor the name matched, so a finance genre never
    // overrides a more specific kind.
    return genreMatch(genre);
}

std::optional<SensitiveMatch> genreMatch(const std::optional<std::string>& genre)
{
    // An absent genre gives no match. The whole genre must equal the word, so "FINANCE" counts and
    // "Personal Finance" does not.
    if (genre && equalsIgnoringCase(*genre, "finance"))
        return SensitiveMatch{SensitiveKind::finance, "Finance category"};
    return std::nullopt;
}

} // namespace SensitiveApps
} // namespace Sorrelby

std::size_t std::hash<Sorrelby::SensitiveKind>::operator()(Sorrelby::SensitiveKind kind) const noexcept
{
    // Kinds that compare equal share a raw value and therefore a hash, as unordered containers
    // require.
    return std::hash<std::string>{}(kind.rawValue());
}

std::size_t std::hash<Sorrelby::SensitiveMatch>::operator()(const Sorrelby::SensitiveMatch& match) const noexcept
{
    std::size_t seed = std::hash<Sorrelby::SensitiveKind>{}(match.kind);
    // Mixes in the reason, the second field that equality compares. The shifts of the earlier seed
    // make the result depend on the order of mixing; the unsigned arithmetic may wrap without
    // harm.
    seed ^= std::hash<std::string>{}(match.reason) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
}
