/*
 * Builds the list of steps for handing a device on from hand-made overviews, details and app rows,
 * then compares the ids, states and wording of the items that come back. Each call to
 * HandOnChecklist::make gets the same fixed time, so ages such as "yesterday" don't depend on when
 * the tests run. A fact left unset means it is not known, and the tests pin down which steps then
 * disappear and which stay with the status cannotCheck. The device class and the word used for the
 * device in the texts are separate arguments.
 */
#include "SorrelbyApp/model/RowTestSupport.h"

#include "SorrelbyApp/model/phonechange/HandOnChecklist.h"

#include <gtest/gtest.h>

namespace Sorrelby {
namespace {

using namespace RowTest;
using DeviceCore::Date;
using DeviceCore::DeviceOverview;
using Status = HandOnItem::Status;

// Only distances from this moment matter: the backup cases move away from it in seconds, and
// make() measures their age against it.
const Date now{800'000'000};

// Keeps the order of the checklist, so comparing the result pins the sequence of the steps as well
// as their presence.
std::vector<std::string> itemIDs(const std::vector<HandOnItem>& items)
{
    std::vector<std::string> all;
    for (const auto& item : items)
        all.push_back(item.id);
    return all;
}

// The pointer leads into the caller's vector and is valid only as long as that vector is. A result
// kept in a variable therefore needs a named list; with a temporary list it must be used within
// the same expression. An absent step gives null, which the tests use to show that a step was left
// out.
const HandOnItem* find(const std::vector<HandOnItem>& items, const std::string& id)
{
    for (const auto& item : items)
        if (item.id == id)
            return &item;
    return nullptr;
}

// An unset date becomes "never" in the text of the backup step.
DeviceOverview withBackups(std::optional<Date> cloud, std::optional<Date> local)
{
    DeviceOverview overview;
    overview.backups.lastCloud = cloud;
    overview.backups.lastLocal = local;
    return overview;
}

TEST(HandOnChecklistTest, WithNothingKnownOnlyTheThreeStepsOnTheDevice)
{
    const auto items = HandOnChecklist::make(std::nullopt, {}, {}, "iPad", "iPad", now);
    EXPECT_EQ(itemIDs(items), (std::vector<std::string>{"findmy", "signout", "erase"}));
    // None of these three steps can be confirmed from a computer, so they stay in the list even
    // when everything is known.
    for (const auto& item : items)
        EXPECT_EQ(item.status, Status::cannotCheck);
    EXPECT_EQ(items[0].detail, "A computer can't see this. Settings \u203A your name \u203A Find My \u203A Find My iPad "
                               "\u203A off. Until it's off, the next owner can't activate it.");
    EXPECT_EQ(items[1].detail, "A computer can't see this. Settings \u203A your name \u203A Sign Out.");
}

TEST(HandOnChecklistTest, TheBackupStep)
{
    const double hour = 3600;
    const struct {
        const char* what;
        DeviceOverview overview;
        Status status;
        std::string detail;
    } cases[] = {
        {"47 hours", withBackups(now.adding(-47 * hour), std::nullopt), Status::done,
         "iCloud: yesterday \u00B7 computer: never. A backup from the last day exists."},
        {"48 hours", withBackups(now.adding(-48 * hour), std::nullopt), Status::todo,
         "iCloud: 2 days ago \u00B7 computer: never. Back up now (Settings \u203A your name \u203A iCloud \u203A iCloud "
         "Backup \u203A Back Up Now) so a new iPhone can be set up from it."},
        {"in the future", withBackups(std::nullopt, now.adding(5 * hour)), Status::done,
         "iCloud: never \u00B7 computer: today. A backup from the last day exists."},
        {"stale", withBackups(now.adding(-8 * 24 * hour), now.adding(-2 * 24 * hour)), Status::todo,
         "iCloud: 8 days ago \u00B7 computer: 2 days ago. Back up now (Settings \u203A your name \u203A iCloud \u203A "
         "iCloud Backup \u203A Back Up Now) so a new iPhone can be set up from it."},
    };
    for (const auto& c : cases) {
        // The device class is unknown here, and the backup step must appear all the same.
        const auto items = HandOnChecklist::make(c.overview, {}, {}, std::nullopt, "iPhone", now);
        const HandOnItem* backup = find(items, "backup");
        // Stops the test on a missing step, before the pointer is used below.
        ASSERT_TRUE(backup) << c.what;
        EXPECT_EQ(backup->status, c.status) << c.what;
        EXPECT_EQ(backup->detail, c.detail) << c.what;
        EXPECT_EQ(items.front().id, "backup");
    }
}

TEST(HandOnChecklistTest, AppsWatchSimAndManagement)
{
    const auto named = [](const std::string& id, const std::string& name) {
        return app(id, [&](InstalledApp& a) { a.displayName = name; });
    };
    // Each row meets a different rule: the finance app is in neither list, the next two are
    // accounts to move although no store result is given for them, and the last is no longer in
    // the store.
    const std::vector<AppRow> rows{row(named("bank", "Bank"), listed("Bank", [](StoreListing& l) { l.primaryGenre = "Finance"; })),
                                   row(named("auth", "Authenticator")), row(named("tel", "Verizon")),
                                   row(named("old", "Old"), StoreLookupResult::notListed())};
    DeviceDetailsSnapshot details;
    details.pairedWatches = 1;
    DeviceCore::ManagementInfo management;
    // The third value is the organization. Without one, the text falls back to "An organization".
    management.profiles = std::vector<DeviceCore::ManagementInfo::Profile>{{"p", "Profile", std::nullopt}};
    details.management = management;
    DeviceOverview overview;
    overview.cellular.physicalSIMInserted = true;

    const auto items = HandOnChecklist::make(overview, details, rows, "iPhone", "iPhone", now);
    EXPECT_EQ(itemIDs(items), (std::vector<std::string>{"backup", "accounts", "gone", "watch", "sim", "managed",
                                                         "findmy", "signout", "erase"}));
    // The step carries display names for the reader, not bundle ids.
    EXPECT_EQ(find(items, "accounts")->apps, (std::vector<std::string>{"Authenticator", "Verizon"}));
    EXPECT_EQ(find(items, "gone")->apps, (std::vector<std::string>{"Old"}));
    EXPECT_EQ(find(items, "watch")->title, "Unpair the Apple Watch");
    EXPECT_EQ(find(items, "sim")->title, "Take out the SIM card");
    EXPECT_TRUE(find(items, "managed")->detail.starts_with("An organization manages this iPhone."));

    // An empty or blank name is no name: the next profile's counts, or none at all.
    using Profile = DeviceCore::ManagementInfo::Profile;
    // The blank case mixes a tab, a no-break space and an ideographic space. The last two take
    // several bytes in UTF-8, so trimming ASCII spaces alone would leave a name behind.
    const struct {
        const char* what;
        std::vector<Profile> profiles;
        std::string opening;
    } organizations[] = {
        {"empty", {{"p", "Profile", ""}}, "An organization manages this iPhone."},
        {"blank", {{"p", "Profile", " \t\u00A0\u3000\n"}}, "An organization manages this iPhone."},
        {"blank, then named", {{"p", "Profile", "  "}, {"q", "Other", "Acme"}}, "Acme manages this iPhone."},
        {"named first", {{"p", "Profile", "Acme"}, {"q", "Other", "Other Inc"}}, "Acme manages this iPhone."},
    };
    for (const auto& c : organizations) {
        DeviceCore::ManagementInfo info;
        info.profiles = c.profiles;
        DeviceDetailsSnapshot organization;
        organization.management = info;
        const auto checklist = HandOnChecklist::make(std::nullopt, organization, {}, "iPhone", "iPhone", now);
        const HandOnItem* item = find(checklist, "managed");
        ASSERT_TRUE(item) << c.what;
        EXPECT_TRUE(item->detail.starts_with(c.opening)) << c.what << ": " << item->detail;
    }

    // Only a finance app: nothing to move. An iPad never gets the watch step.
    const auto onlyBank = HandOnChecklist::make(std::nullopt, details, {rows[0]}, "iPad", "iPad", now);
    // With rows but no account to move, the step stays and is marked done. With no rows at all, as
    // in the first test, it is left out.
    EXPECT_EQ(find(onlyBank, "accounts")->status, Status::done);
    EXPECT_TRUE(find(onlyBank, "accounts")->apps.empty());
    // The details still report one paired watch, so it is the device class that removes this step.
    EXPECT_FALSE(find(onlyBank, "watch"));
    EXPECT_FALSE(find(onlyBank, "gone"));

    // Zero is a real answer and means done. A missing or negative count tells nothing, so the step
    // stays but can't be checked.
    const struct {
        std::optional<int> watches;
        Status status;
    } watchCases[] = {{0, Status::done}, {std::nullopt, Status::cannotCheck}, {-1, Status::cannotCheck}, {3, Status::todo}};
    for (const auto& c : watchCases) {
        DeviceDetailsSnapshot watch;
        watch.pairedWatches = c.watches;
        EXPECT_EQ(find(HandOnChecklist::make(std::nullopt, watch, {}, "iPhone", "iPhone", now), "watch")->status,
                  c.status);
    }

    DeviceOverview esim;
    esim.cellular.lines.resize(1);
    esim.cellular.firstLineIsESIM = true;
    EXPECT_EQ(find(HandOnChecklist::make(esim, {}, {}, "iPhone", "iPhone", now), "sim")->title,
              "Move or remove the eSIM");
    // Differs from the eSIM case in one flag only, which shows that a device without cellular gets
    // no SIM step even with a line present.
    DeviceOverview noRadio = esim;
    noRadio.cellular.hasCellular = false;
    EXPECT_FALSE(find(HandOnChecklist::make(noRadio, {}, {}, "iPhone", "iPhone", now), "sim"));
    EXPECT_FALSE(find(HandOnChecklist::make(DeviceOverview{}, {}, {}, "iPhone", "iPhone", now), "sim"));

    DeviceCore::ManagementInfo unknown; // nothing read: not known to be managed or not
    DeviceDetailsSnapshot unknownDetails;
    unknownDetails.management = unknown;
    EXPECT_FALSE(find(HandOnChecklist::make(std::nullopt, unknownDetails, {}, "iPad", "iPad", now), "managed"));
    // The details hold their own copy of the management info, so it has to be assigned again after
    // this change. The first profile still has no organization, so the name comes from the second.
    management.profiles->push_back({"q", "Other", "Acme"});
    details.management = management;
    EXPECT_TRUE(find(HandOnChecklist::make(std::nullopt, details, {}, "iPad", "iPad", now), "managed")
                    ->detail.starts_with("Acme manages this iPad."));
}

} // namespace
} // namespace Sorrelby
