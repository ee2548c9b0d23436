/*
 * Turns what is already known about a device into the ordered steps for giving it away. make goes
 * through the topics once, from backup to erasing, and appends at most one item for each. Where
 * the data behind a topic is missing, the step is either left out or marked cannotCheck, so that
 * nothing unread is reported as done. The last three steps need no data to appear, so the list is
 * never empty.
 */
#include "SorrelbyApp/model/phonechange/HandOnChecklist.h"

#include "SorrelbyApp/model/health/BackupAge.h"
#include "SorrelbyApp/model/health/ManagingOrganization.h"

#include <algorithm>
#include <cctype>

namespace Sorrelby::HandOnChecklist {

using Status = HandOnItem::Status;

namespace {

std::string lowercased(std::string text)
{
    // The unsigned char parameter matters: std::tolower is undefined for a negative char, which
    // the bytes of a UTF-8 character can be.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Stricter than the kind alone: a backup that is recent but two days old still leaves the step to
// do.
bool isFresh(const BackupAge& age) { return age.kind == BackupAge::Kind::recent && age.days <= 1; }

// Only severities above note count, so an app that merely earns a note is neither named nor able
// to keep the step open.
bool movesAccounts(const AppRow& row)
{
    return row.sensitive() && row.sensitive()->kind.severity() > SensitiveKind::Severity::note;
}

} // namespace

std::vector<HandOnItem> make(const std::optional<DeviceCore::DeviceOverview>& overview,
                             const DeviceDetailsSnapshot& details, const std::vector<AppRow>& rows,
                             const std::optional<std::string>& deviceClass, const std::string& deviceWord,
                             std::optional<DeviceCore::Date> now)
{
    // One moment serves both backup ages, and passing now makes the result repeatable.
    const DeviceCore::Date at = now.value_or(DeviceCore::Date::now());
    std::vector<HandOnItem> items;

    if (overview) {
        const BackupAge cloud = BackupAge::of(overview->backups.lastCloud, at, 7);
        // Nothing here backs a phone up: a computer backup is one made elsewhere.
        const BackupAge local = BackupAge::of(overview->backups.lastLocal, at, 7);
        // One fresh backup is enough: a computer backup from today makes the step done even when
        // the iCloud one is weeks old.
        const bool fresh = isFresh(cloud) || isFresh(local);
        std::string detail = "iCloud: " + lowercased(cloud.text()) + " \u00B7 computer: " + lowercased(local.text()) + ". ";
        detail += fresh ? "A backup from the last day exists."
                        : "Back up now (Settings \u203A your name \u203A iCloud \u203A iCloud Backup \u203A Back Up Now) "
                          "so a new " + deviceWord + " can be set up from it.";
        items.push_back({"backup", "Back it up", detail, fresh ? Status::done : Status::todo, {}});
    }

    // With no rows there is no basis for saying that none were found, so the step is left out.
    if (!rows.empty()) {
        std::vector<std::string> names;
        for (const AppRow& row : rows)
            if (movesAccounts(row))
                names.push_back(row.name());
        if (!names.empty())
            items.push_back({"accounts", "Move sign-in and money apps",
                             "Authenticators, password managers, wallets and banking apps often keep codes on this " +
                                 deviceWord + " only. Set each up on the new device and check it works before erasing "
                                              "this one.",
                             Status::todo, names});
        else
            items.push_back({"accounts", "Move sign-in and money apps",
                             "No authenticators, password managers, wallets or banking apps were found.", Status::done,
                             {}});
    }

    std::vector<std::string> gone;
    // A row without a store result is not counted: only a definite notListed puts an app here.
    for (const AppRow& row : rows)
        if (row.store() && row.store()->kind() == AppStoreMetadata::StoreLookupResult::Kind::notListed)
            gone.push_back(row.name());
    if (!gone.empty())
        items.push_back({"gone", "Apps that won't come back",
                         "Not in the App Store anymore, so a new " + deviceWord +
                             " can't download them. Export anything you need from them first.",
                         Status::todo, gone});

    if (deviceClass == "iPhone") {
        // An empty pairedWatches is kept apart from 0: 0 closes the step, while empty leads to the
        // cannotCheck wording at the end.
        if (details.pairedWatches && *details.pairedWatches >= 1)
            items.push_back({"watch", "Unpair the Apple Watch",
                             "Unpair it in the Watch app first; that also backs it up to this iPhone.", Status::todo,
                             {}});
        else if (details.pairedWatches && *details.pairedWatches == 0)
            items.push_back({"watch", "Apple Watch", "No Apple Watch is paired.", Status::done, {}});
        else
            items.push_back({"watch", "Apple Watch",
                             "Couldn't read whether one is paired. If so, unpair it in the Watch app first.",
                             Status::cannotCheck, {}});
    }

    if (overview) {
        const DeviceCore::CellularInfo& cellular = overview->cellular;
        const bool physical = cellular.physicalSIMInserted.value_or(false);
        // Comparing the optional with false lets an unknown hasCellular through; only a definite
        // false stops here. There must also be a line or a physical SIM to act on.
        if (cellular.hasCellular != false && (!cellular.lines.empty() || physical)) {
            // An eSIM on the first line wins even when a card is inserted too. With a line present
            // but its kind unread and no physical SIM, neither branch adds a step.
            if (cellular.firstLineIsESIM.value_or(false))
                items.push_back({"sim", "Move or remove the eSIM",
                                 "Transfer it to the new device (Settings \u203A Cellular \u203A Set Up Cellular), or "
                                 "delete it when erasing; erasing asks.",
                                 Status::todo, {}});
            else if (physical)
                items.push_back({"sim", "Take out the SIM card", "A physical SIM is in the tray.", Status::todo, {}});
        }
    }

    if (details.management) {
        // An empty answer adds no step, so nothing is claimed either way.
        if (const std::optional<bool> managed = details.management->isManaged()) {
            if (*managed) {
                const std::string organization =
                    managingOrganization(*details.management).value_or("An organization");
                items.push_back({"managed", "Managed by an organization",
                                 organization + " manages this " + deviceWord +
                                     ". Ask them to release it; otherwise the next owner may be locked into their setup.",
                                 Status::todo, {}});
            } else {
                items.push_back({"managed", "Not managed", "No profiles, not supervised.", Status::done, {}});
            }
        }
    }

    // These three steps are added for any device. Erasing stays last because the steps before it
    // are done on a device that is still set up.
    items.push_back({"findmy", "Turn off Find My",
                     "A computer can't see this. Settings \u203A your name \u203A Find My \u203A Find My " + deviceWord +
                         " \u203A off. Until it's off, the next owner can't activate it.",
                     Status::cannotCheck, {}});
    items.push_back({"signout", "Sign out of your Apple Account",
                     "A computer can't see this. Settings \u203A your name \u203A Sign Out.", Status::cannotCheck, {}});
    items.push_back({"erase", "Erase it",
                     "Last: Settings \u203A General \u203A Transfer or Reset " + deviceWord +
                         " \u203A Erase All Content and Settings.",
                     Status::cannotCheck, {}});
    return items;
}

} // namespace Sorrelby::HandOnChecklist
