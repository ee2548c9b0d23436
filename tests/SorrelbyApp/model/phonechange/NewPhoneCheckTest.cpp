/*
 * Compares the apps on a new phone with the saved inventory of the old one. NewPhoneCheck::make
 * sorts the missing apps by prepared store results, counts the apps found only on the new phone
 * and picks the shared ones whose accounts need moving; page() then turns the missing apps into
 * HTML. No store is asked, so an id without a result stands for a question that got no answer.
 */
#include "SorrelbyApp/model/RowTestSupport.h"

#include "SorrelbyApp/model/phonechange/NewPhoneCheck.h"
#include "SorrelbyApp/model/sharing/PhonePage.h"

#include <gtest/gtest.h>

namespace Sorrelby {
namespace {

using namespace RowTest;
using DeviceCore::AppInventory;

// The "User" type matters: an app in the old inventory without it is not reported as missing, as
// "system.app" shows below.
InstalledApp userApp(const std::string& id, const std::string& name)
{
    return app(id, [&](InstalledApp& a) {
        a.displayName = name;
        a.applicationType = "User";
    });
}

std::vector<std::string> itemIDs(const std::vector<NewPhoneCheck::Item>& items)
{
    std::vector<std::string> all;
    for (const auto& item : items)
        all.push_back(item.id());
    return all;
}

TEST(NewPhoneCheckTest, MissingAppsByWhatTheStoreSays)
{
    AppInventory previous;
    previous.scannedAt = DeviceCore::Date{1000};
    previous.apps = {
        userApp("b.second", "beta"), userApp("a", "Zed"),      userApp("b.first", "Beta"),
        userApp("gone", "Old"),      userApp("failed", "F"),   userApp("silent", "S"),
        userApp("here", "Here"),     app("system.app"),        userApp("com.authy", "Authy"),
    };
    // Without a type this app doesn't count as part of the old phone's apps, although the same id
    // is on both phones.
    previous.apps.push_back(app("no.type", [](InstalledApp& a) { a.displayName = "Untyped"; }));
    const std::vector<AppRow> current{row(app("here")), row(app("new")), row(app("new")), row(app("no.type"))};
    // "silent" has no entry while "failed" has an unsuccessful one; both must end up as unknown,
    // not as gone.
    const std::map<std::string, StoreLookupResult> lookups{
        {"a", listed("Alpha", [](StoreListing& l) { l.storeURL = "https://apps.example/a?x=1&y=2"; })},
        {"b.second", listed("beta")},
        {"b.first", listed("Beta")},
        {"com.authy", listed("Authy")},
        {"gone", StoreLookupResult::notListed()},
        {"failed", unavailable()},
    };
    const auto check = NewPhoneCheck::make(current, previous, "Old Phone", lookups, "en_US");
    // Sorted by the store's name, not the saved one: "a" was saved as "Zed" but comes first as
    // "Alpha". Comparing bytes would put "Beta" before "beta".
    EXPECT_EQ(itemIDs(check.reinstallable), (std::vector<std::string>{"a", "com.authy", "b.second", "b.first"}));
    EXPECT_EQ(itemIDs(check.gone), (std::vector<std::string>{"gone"}));
    EXPECT_EQ(itemIDs(check.unknown), (std::vector<std::string>{"failed", "silent"}));
    // 4 to reinstall, 1 gone and 2 unknown make 7.
    EXPECT_EQ(check.missingCount(), 7);
    EXPECT_EQ(check.onlyHere, 2) << "\"new\" once, and the untyped app counts as new";
    EXPECT_EQ(check.previousScanned, DeviceCore::Date{1000});
    // Authy is not on the new phone yet, so it belongs with the apps to reinstall and not here.
    EXPECT_TRUE(check.checkAccounts.empty());
}

TEST(NewPhoneCheckTest, AccountsToMoveMostUrgentFirst)
{
    const auto named = [](const std::string& id, const std::string& name) {
        return app(id, [&](InstalledApp& a) {
            a.displayName = name;
            a.applicationType = "User";
        });
    };
    const std::vector<AppRow> current{
        row(named("msg", "Signal")),
        row(named("carrier", "Verizon"), StoreLookupResult::notListed()),
        row(named("auth", "Authenticator")),
        row(named("bank", "Bank"), listed("Bank", [](StoreListing& l) { l.primaryGenre = "Finance"; })),
        row(named("auth.gone", "2FA codes"), StoreLookupResult::notListed()),
        row(named("msg2", "Telegram")),
        row(named("only.here", "Wallet")),
    };
    AppInventory previous;
    // The saved copies have their id as their name, so "Signal" or "Verizon" can be recognized
    // only from the current rows. "only.here" is left out, which makes it the one new app.
    for (const char* id : {"msg", "carrier", "auth", "bank", "auth.gone", "msg2"})
        previous.apps.push_back(named(id, id));
    const auto check = NewPhoneCheck::make(current, previous, "Old", {});
    // Authenticators come first, then the carrier, then the messengers. The kind outweighs the
    // store's answer: the carrier app is gone from the store but still follows both
    // authenticators. The finance app is not listed.
    EXPECT_EQ(ids(check.checkAccounts), (std::vector<std::string>{"auth.gone", "auth", "carrier", "msg", "msg2"}));
    EXPECT_EQ(check.onlyHere, 1);
}

TEST(NewPhoneCheckTest, TheMissingAppsPage)
{
    AppInventory previous;
    previous.apps = {userApp("com.authy", "Authy"), userApp("notes", "Notes"), userApp("lost", "Lost & Found"),
                     userApp("asked", "Asked")};
    // "asked" has no result and lands under the search heading. "notes" is listed without a link,
    // so its name is printed as plain text.
    const std::map<std::string, StoreLookupResult> lookups{
        {"com.authy", listed("Authy", [](StoreListing& l) { l.storeURL = "https://apps.example/authy"; })},
        {"notes", listed("Notes")},
        {"lost", StoreLookupResult::notListed()},
    };
    // The brackets in the phone's name and the ampersand in an app's name must come out escaped,
    // in the title as well as in the body.
    const auto page = NewPhoneCheck::make({}, previous, "Kim's <iPhone>", lookups).page("iPhone");
    const std::string body =
        "<h1>Apps from Kim's &lt;iPhone&gt;</h1><p class=intro>On Kim's &lt;iPhone&gt; when it was last scanned, not on "
        "this iPhone yet.</p><h2>Download again (2)</h2><ol><li><b><a href=\"https://apps.example/authy\">Authy</a>"
        "</b><div>" +
        SensitiveKind(SensitiveKind::authenticator).reminder() +
        "</div></li><li><b>Notes</b></li></ol><h2>Search the App Store for these (1)</h2><ol><li><b>Asked</b></li>"
        "</ol><h2>Not in the App Store anymore (1)</h2><ol><li><b>Lost &amp; Found</b><div>Can't be downloaded again."
        "</div></li></ol>";
    ASSERT_NE(page.find("<title>Apps from Kim's &lt;iPhone&gt;</title>"), std::string::npos);
    // Skips the 6 characters of the tag itself.
    EXPECT_EQ(page.substr(page.find("<body>") + 6),
              body + "<footer>Made by Sorrelby on your computer. Nothing was sent anywhere else.</footer></body></html>");
    // The expected body calls reminder() itself and would match any wording, so part of the
    // wording is checked separately.
    EXPECT_NE(page.find("Set it up on your new phone first"), std::string::npos);

    // With nothing missing, the page has no section headings at all.
    const auto none = NewPhoneCheck::make({}, AppInventory{}, "Old", {});
    EXPECT_EQ(none.missingCount(), 0);
    EXPECT_EQ(none.page("iPad").find("<h2>"), std::string::npos);
}

} // namespace
} // namespace Sorrelby
