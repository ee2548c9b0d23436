/*
 * Checks the values behind removing apps and deleting Home Screen icons, with no device involved.
 * Small builders make AppRow values, and request() hands them to UninstallRequest with the
 * any-user-app policy; the tests then read which items are refused, which need a tick and how many
 * bytes they free. UninstallRun is driven by writing item statuses directly and reading its totals
 * back. The last tests compare user-visible sentences literally, so new wording in the model has
 * to be repeated here.
 */
#include "SorrelbyApp/model/RowTestSupport.h"

#include "SorrelbyApp/model/uninstall/PlaceholderDeleteRequest.h"
#include "SorrelbyApp/model/uninstall/UninstallRequest.h"
#include "SorrelbyApp/model/uninstall/UninstallRun.h"

#include "DeviceCore/models/UninstallPolicy.h"

#include <gtest/gtest.h>

#include <limits>

namespace Sorrelby {
namespace {

using DeviceCore::UninstallPolicy;
using DeviceCore::UninstallProgress;
using Origin = UninstallRequest::Origin;
using RowTest::app;
using RowTest::row;

// The User type gets these rows past the policy's type check, so a refusal in the size tests rests
// on the id, as with com.apple.x. A size of nullopt means unknown, which the tests below keep
// apart from a known 0.
AppRow sized(const std::string& id, std::optional<std::int64_t> appSize, std::optional<std::int64_t> dataSize)
{
    return row(app(id, [&](DeviceCore::InstalledApp& a) {
        a.applicationType = "User";
        a.appSize = appSize;
        a.dataSize = dataSize;
    }));
}

// The change runs after the type is set, so it can override it. An empty std::function throws when
// called, hence the check before the call. A store of nullopt means no lookup result at all,
// unlike notListed() or a failed lookup.
AppRow user(const std::string& id, const std::function<void(DeviceCore::InstalledApp&)>& change = {},
            std::optional<AppStoreMetadata::StoreLookupResult> store = std::nullopt)
{
    return row(app(id, [&](DeviceCore::InstalledApp& a) {
                   a.applicationType = "User";
                   if (change)
                       change(a);
               }),
               std::move(store));
}

// Keeps the order of the items, so one comparison checks both membership and order.
std::vector<std::string> ids(const std::vector<UninstallRequest::Item>& items)
{
    std::vector<std::string> result;
    for (const auto& item : items)
        result.push_back(item.id());
    return result;
}

// The origin defaults to direct, so only cases that name the tray get its stricter confirmation.
UninstallRequest request(std::vector<AppRow> rows, Origin origin = Origin::direct)
{
    return UninstallRequest(rows, UninstallPolicy::anyUserApp(), origin);
}

TEST(UninstallRequest, RefusalsComeFromThePolicyAndKeepTheOrder)
{
    // Allowed rows stand at both ends with the refused ones between them, so each filtered list
    // also shows that the order holds. com.apple.x has the User type and is refused for its id;
    // com.example.untyped is given no type here and is refused for that.
    const auto made = request({user("com.example.big"), user("com.apple.x"),
                               row(app("com.example.sys", [](auto& a) { a.applicationType = "System"; })),
                               row(app("com.example.untyped")), user("com.example.small")});
    // An ASSERT, because the next lines index into items and would read past the end of a shorter
    // list.
    ASSERT_EQ(made.items.size(), 5u);
    EXPECT_EQ(made.items[1].refusal, "com.apple.x is an Apple app");
    EXPECT_EQ(made.items[2].refusal, "com.example.sys is not a user-installed app (System)");
    EXPECT_EQ(made.items[3].refusal, "com.example.untyped is not a user-installed app (unknown type)");
    EXPECT_EQ(ids(made.allowed()), (std::vector<std::string>{"com.example.big", "com.example.small"}));
    EXPECT_EQ(ids(made.refused()), (std::vector<std::string>{"com.apple.x", "com.example.sys", "com.example.untyped"}));
    // Even a request without rows gets an id of its own.
    EXPECT_NE(made.id, request({}).id) << "every request is new";
}

TEST(UninstallRequest, WhatNeedsATick)
{
    using AppStoreMetadata::StoreLookupResult;
    // Puts the genre into the app's own store metadata and not into a lookup result, so it can be
    // combined with a separate notListed() answer below.
    const auto finance = [](DeviceCore::InstalledApp& a) {
        a.store = DeviceCore::StoreMetadata{};
        a.store->genre = "Finance";
    };
    // The two flags are separate because neither implies the other: a messaging app needs a tick
    // though it can be installed again, and a refused app that is not listed can't be reinstalled
    // yet needs no tick, since it won't be removed.
    struct Case {
        const char* what;
        AppRow row;
        bool needs;
        bool cannotReinstall;
    };
    // Only a definite notListed() counts as a reason; a failed lookup proves nothing and asks for
    // no tick. The finance genre alone asks for none either, and refusal overrides every reason
    // for one.
    const Case cases[] = {
        {"plain", user("com.example.plain"), false, false},
        {"not listed", user("com.example.gone", {}, StoreLookupResult::notListed()), true, true},
        {"lookup failed", user("com.example.failed", {}, RowTest::unavailable()), false, false},
        {"listed", user("com.example.listed", {}, RowTest::listed("Listed")), false, false},
        {"messaging", user("com.viber"), true, false},
        {"authenticator", user("com.google.Authenticator"), true, false},
        {"finance", user("com.example.bank", finance), false, false},
        {"finance not listed", user("com.example.bank2", finance, StoreLookupResult::notListed()), true, true},
        {"refused and sensitive", row(app("com.apple.x", [](auto& a) { a.applicationType = "User"; a.displayName = "Authenticator"; })), false, false},
        {"refused and not listed", row(app("com.example.sys", [](auto& a) { a.applicationType = "System"; }),
                                       StoreLookupResult::notListed()), false, true},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        const auto made = request({each.row});
        EXPECT_EQ(made.items[0].needsAcknowledgement(), each.needs);
        EXPECT_EQ(made.items[0].cannotReinstall(), each.cannotReinstall);
        // With one row in the request, the list must hold that row exactly when its flag is set.
        EXPECT_EQ(made.itemsNeedingAcknowledgement().size(), each.needs ? 1u : 0u);
    }
}

TEST(UninstallRequest, FreedBytesAndTheFinalConfirmation)
{
    // Adding anything positive to this value overflows a signed integer, which is undefined
    // behaviour, so the sum has to be clamped before it gets that far.
    constexpr auto most = std::numeric_limits<std::int64_t>::max();
    // A freed value of nullopt means that no allowed app has a known size, while 0 is a known
    // result. The final confirmation is expected from the tray whatever the rows, even with none,
    // and otherwise when more than one distinct app is allowed.
    struct Case {
        const char* what;
        std::vector<AppRow> rows;
        Origin origin;
        std::optional<std::int64_t> freed;
        bool final;
    };
    // Each size is clamped by itself before adding: -500 and 20, then 30 and -1, give 0 + 20 + 30
    // + 0 = 50. Refused rows add neither bytes nor to the count that calls for confirmation, so 7
    // beside a refused 100 stays 7 and unconfirmed. A repeated app gives 105, not 210, and still
    // counts as one.
    const Case cases[] = {
        {"nothing, direct", {}, Origin::direct, std::nullopt, false},
        {"nothing, from the bin", {}, Origin::tray, std::nullopt, true},
        {"one app, direct", {sized("a.b", 100, std::nullopt)}, Origin::direct, 100, false},
        {"one app, from the bin", {sized("a.b", 100, 5)}, Origin::tray, 105, true},
        {"two apps, one without sizes", {sized("a.b", 100, std::nullopt), sized("a.c", std::nullopt, std::nullopt)},
         Origin::direct, 100, true},
        {"two apps without sizes", {sized("a.b", std::nullopt, std::nullopt), sized("a.c", std::nullopt, std::nullopt)},
         Origin::direct, std::nullopt, true},
        {"a known zero", {sized("a.b", 0, 0)}, Origin::direct, 0, false},
        {"one allowed, refused ones beside it", {sized("a.b", 7, 0), sized("com.apple.x", 50, 50)}, Origin::direct, 7, false},
        {"every app refused", {sized("com.apple.x", 50, 50), sized("com.apple.y", 1, 1)}, Origin::direct, std::nullopt,
         false},
        {"absurd sizes saturate", {sized("a.b", most, most), sized("a.c", most, 1)}, Origin::direct, most, true},
        {"a negative size counts as 0", {sized("a.b", -500, 20), sized("a.c", 30, -1)}, Origin::direct, 50, true},
        {"only negative sizes", {sized("a.b", -500, std::nullopt)}, Origin::direct, 0, false},
        {"one app listed twice counts once", {sized("a.b", 100, 5), sized("a.b", 100, 5)}, Origin::direct, 105, false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        const auto made = request(each.rows, each.origin);
        EXPECT_EQ(made.freedBytes(), each.freed);
        EXPECT_EQ(made.requiresFinalConfirmation(), each.final);
    }
}

TEST(UninstallRequest, EachAppOnceAtItsFirstPlace)
{
    // The repeated row has a different size so that the total shows which one was kept: 300 + 200
    // + 10 = 510, whereas the later row would give 311.
    const auto made = request({sized("a.big", 300, 0), sized("a.twice", 200, 0), sized("a.small", 10, 0),
                               sized("a.twice", 1, 0)});
    EXPECT_EQ(ids(made.items), (std::vector<std::string>{"a.big", "a.twice", "a.small"}));
    EXPECT_EQ(made.items[1].row.app().appSize, 200) << "the first row stays";
    EXPECT_EQ(made.freedBytes(), 510);
}

TEST(UninstallRun, CountsAndStatuses)
{
    // The rows' sizes alone free nothing: the total stays 0 until a status of Done brings its own
    // byte count.
    UninstallRun run({sized("a.one", 100, 20), sized("a.two", 5, std::nullopt), sized("a.three", 1, 1),
                      sized("a.four", 1, 1)});
    EXPECT_FALSE(run.isFinished);
    for (const auto& item : run.items)
        EXPECT_EQ(item.status, UninstallRun::Status(UninstallRun::Waiting{}));
    EXPECT_EQ(run.completed(), 0);
    EXPECT_EQ(run.freedBytes(), 0);
    run.items[0].status = UninstallRun::Done{120};
    // Done without a size counts as completed but adds no bytes, even though this row has an app
    // size of 5; the total is therefore 120 and not 125.
    run.items[1].status = UninstallRun::Done{std::nullopt};
    run.items[2].status = UninstallRun::Failed{"Cancelled."};
    run.items[3].status = UninstallRun::Failed{"Skipped"};
    EXPECT_EQ(run.completed(), 2);
    EXPECT_EQ(run.failed(), 2) << "skipped items count as failed";
    EXPECT_EQ(run.freedBytes(), 120);
    // Counted as it stands, -80 would pull the total down to 40.
    run.items[2].status = UninstallRun::Done{-80};
    EXPECT_EQ(run.freedBytes(), 120) << "a negative size frees nothing";
    // App and data size are clamped separately and then added, so -80 and 30 give 30, not 0 from a
    // clamped sum of -50. One known size is enough for a result; only two unknown ones give
    // nullopt.
    EXPECT_EQ(removedBytes(sized("a.n", -80, std::nullopt).app()), 0);
    EXPECT_EQ(removedBytes(sized("a.n", -80, 30).app()), 30);
    EXPECT_EQ(removedBytes(sized("a.n", std::nullopt, std::nullopt).app()), std::nullopt);

    const UninstallRun empty({});
    EXPECT_TRUE(empty.items.empty());
    EXPECT_EQ(empty.completed() + empty.failed() + empty.freedBytes(), 0);

    using Status = UninstallRun::Status;
    // Statuses compare by kind and by content, so Waiting differs from Running even when the
    // running text is empty.
    EXPECT_EQ(Status(UninstallRun::Running{"Removing\u2026"}), Status(UninstallRun::Running{"Removing\u2026"}));
    EXPECT_NE(Status(UninstallRun::Done{100}), Status(UninstallRun::Done{std::nullopt}));
    EXPECT_NE(Status(UninstallRun::Waiting{}), Status(UninstallRun::Running{""}));
}

TEST(UninstallRun, ProgressTexts)
{
    // Known status names get a readable text and an unknown one is shown as it came, so a new step
    // still says something. The percentage is appended only when there is one, and the byte count
    // of completed() never shows.
    const std::pair<UninstallProgress, std::string> cases[] = {
        {UninstallProgress::status("RemovingApplication", std::nullopt), "Removing app\u2026"},
        {UninstallProgress::status("RemovingApplication", 40), "Removing app\u2026 40%"},
        {UninstallProgress::status("GeneratingApplicationMap", 90), "Updating Home Screen\u2026 90%"},
        {UninstallProgress::status("Complete", std::nullopt), "Done"},
        {UninstallProgress::status("SandboxingApplication", 7), "SandboxingApplication 7%"},
        {UninstallProgress::status("", std::nullopt), ""},
        {UninstallProgress::completed(123), "Done"},
        {UninstallProgress::verifying(), "Verifying\u2026"},
    };
    for (const auto& [progress, text] : cases)
        EXPECT_EQ(uninstallProgressText(progress), text);
}

// Item i gets the letter 'A' + i as its name, so the count must stay within 26 for the names to be
// letters.
PlaceholderDeleteRequest icons(int count)
{
    std::vector<PlaceholderDeleteRequest::Item> items;
    for (int i = 0; i < count; ++i)
        items.push_back({"com.example.i" + std::to_string(i), std::string(1, static_cast<char>('A' + i))});
    return PlaceholderDeleteRequest(items);
}

TEST(PlaceholderDeleteRequest, TitleAndMessage)
{
    // Singular and plural messages share this ending. It names the iPad itself, so it fits only
    // calls that pass "iPad".
    const std::string tail = ", only their icons are. Deleting does what touching and holding an icon and choosing "
                             "Remove App \u203A Delete App does on the iPad. No app or data is lost; an app can be "
                             "downloaded again from the App Store.";
    // Up to six names are written out; beyond that the rest are counted, so 7 icons give "and 1
    // more" and 9 give "and 3 more". The cases at 6 and 7 hold that limit in place.
    const auto one = icons(1);
    EXPECT_EQ(one.title(), "Delete the A icon?");
    EXPECT_EQ(one.message("iPad"), "A isn't on this iPad" + tail);
    EXPECT_EQ(icons(3).title(), "Delete 3 icons for apps that aren't downloaded?");
    EXPECT_EQ(icons(3).message("iPad"), "A, B, C aren't on this iPad" + tail);
    EXPECT_EQ(icons(6).message("iPad"), "A, B, C, D, E, F aren't on this iPad" + tail);
    EXPECT_EQ(icons(7).message("iPad"), "A, B, C, D, E, F and 1 more aren't on this iPad" + tail);
    EXPECT_EQ(icons(9).message("iPad"), "A, B, C, D, E, F and 3 more aren't on this iPad" + tail);
}

TEST(PlaceholderDeleteRequest, TheOutcomeSentence)
{
    const std::vector<std::string> xyz{"X", "Y", "Z"};
    // What was deleted is worked out from the read-back, as requested minus still present: 3 - 1 =
    // 2. A reported failure doesn't lower that number, so Y can be cancelled and 3 still be
    // deleted. Without a read-back no number is claimed, but failures are still listed.
    struct Case {
        std::vector<std::string> requested, still, failures;
        bool readBack;
        std::string text;
    };
    const Case cases[] = {
        {xyz, {}, {}, true, "Deleted 3 icons from the iPhone."},
        {{"X"}, {}, {}, true, "Deleted 1 icon from the iPhone."},
        {xyz, {"Z"}, {}, true, "Deleted 2 icons from the iPhone. Still on the iPhone: Z."},
        {xyz, xyz, {}, true, "Still on the iPhone: X, Y, Z."},
        {xyz, {}, {"Y: Cancelled."}, true, "Deleted 3 icons from the iPhone. Couldn't delete: Y: Cancelled."},
        {xyz, {"X"}, {"X: a", "Y: b"}, true, "Deleted 2 icons from the iPhone. Still on the iPhone: X. Couldn't delete: X: a; Y: b"},
        {xyz, {}, {}, false, "The iPhone accepted the request, but its Home Screen couldn't be read back to check."},
        {xyz, {}, {"Y: gone"}, false,
         "The iPhone accepted the request, but its Home Screen couldn't be read back to check. Couldn't delete: Y: gone"},
    };
    for (const Case& each : cases)
        EXPECT_EQ(placeholderDeletionSummary(each.requested, each.still, each.failures, each.readBack, "iPhone"), each.text);
}

} // namespace
} // namespace Sorrelby
