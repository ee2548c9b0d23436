/*
 * Builds thousands of apps with their store results, usage and events in one constructor, then
 * loads them into a model that has no device. Remainders of the app's index decide which apps get
 * a gap or a special case, while a generator with a fixed seed fills in the values, so repeated
 * runs of a build measure the same data. Store results and usage are keyed by bundle identifier,
 * and events point back to apps by index. modelWith hands over apps, usage and events but not the
 * store results, which a benchmark has to take from the inventory itself.
 */
#pragma once
// The seeded inventory of a device with 5,000 apps that the app list benchmarks share: names with
// accents and sensitive words, sizes with gaps, permissions, store results of every kind, usage and
// stability events.
#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/apps/AppRow.h"
#include "SorrelbyApp/model/apps/UsageSummary.h"

#include "AppStoreMetadata/StoreListing.h"
#include "AppStoreMetadata/StoreLookupError.h"
#include "AppStoreMetadata/StoreLookupResult.h"
#include "AppStoreMetadata/URLSessionHTTPClient.h"
#include "DeviceCore/models/AppPermission.h"
#include "DeviceCore/models/InstalledApp.h"
#include "DeviceCore/models/StabilityReport.h"
#include "DeviceCore/transport/LiveTransport.h"

#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace SeededInventory {

using namespace Sorrelby;
using AppStoreMetadata::StoreListing;
using AppStoreMetadata::StoreLookupError;
using AppStoreMetadata::StoreLookupResult;
using DeviceCore::InstalledApp;

// Changing this shifts the whole data set: it bounds the app loop and also the random index from
// which each event picks its app.
inline constexpr int appCount = 5'000;
inline constexpr int eventCount = 2'000;

inline const char* const words[] = {"Photo", "Banana", "Note", "Planet", "Maps", "Cinema", "Garden", "Runner", "Piano",
                             "Scanner", "Ocean", "Tandem", "Radio", "Lantern", "Weather", "Chess"};
inline const char* const accented[] = {"Caf\u00E9", "\u00D1and\u00FA", "\u00DCberweisung", "Cr\u00E8me", "S\u00E3o Paulo",
                                "Ma\u00F1ana"};
inline const char* const sensitive[] = {"Wallet", "Authenticator", "Signal", "Bank", "Verizon", "Passwords"};
// The first six apps take these identifiers in order; the rest get generated ones.
inline const char* const knownIDs[] = {"com.google.Authenticator", "com.8bit.bitwarden", "net.whatsapp.WhatsApp",
                                "io.metamask.MetaMask", "com.viber", "com.tmobile.tuesdays"};
inline const char* const genres[] = {"Games", "Utilities", "Productivity", "Social Networking", "Finance", "Photo & Video",
                              "Entertainment", "Music"};
inline const char* const modes[] = {"audio", "location", "fetch", "remote-notification", "voip", "processing"};

// Filled completely by its constructor. The position of an app in apps equals the index it was
// generated from, which the events rely on.
struct Inventory {
    std::vector<InstalledApp> apps;
    AppRow::StoreResults store;
    UsageSummary usage;
    std::vector<DeviceCore::StabilityEvent> events;

    Inventory()
    {
        // Every random value comes from this one sequence, so adding, removing or moving a draw
        // changes all the values drawn after it.
        std::mt19937 random(20240501);
        // Takes the list by reference, since std::size needs the array itself and not a pointer to
        // its first element.
        auto pick = [&random](auto& list) { return list[random() % std::size(list)]; };
        const auto& keys = DeviceCore::AppPermissions::allKeys();
        // The sentence has 79 characters, so the loop stops after 19 copies with 1,501. The text
        // is built once and copied into each listing.
        const std::string description = [] {
            std::string text;
            while (text.size() < 1'500)
                text += "A longer description of what the app does, how it helps and what is new in it. ";
            return text;
        }();
        for (int i = 0; i < appCount; ++i) {
            InstalledApp app;
            // Indexes 0 to 5 use knownIDs and index 6 becomes com.example.app6. The identifiers
            // must stay distinct, because emplace into the store results would otherwise drop the
            // later app's result.
            app.bundleID = i < static_cast<int>(std::size(knownIDs)) ? knownIDs[i]
                                                                     : "com.example.app" + std::to_string(i);
            std::string name = std::string(pick(words)) + " " + pick(words);
            // Replaces the plain name for 500 apps, while the next condition extends the name of
            // 200. No app meets both, as the first needs a remainder of 1 by 5 and the second a
            // remainder of 2.
            if (i % 10 == 1)
                name = std::string(pick(accented)) + " " + pick(words);
            if (i % 25 == 2)
                name += std::string(" ") + pick(sensitive);
            app.displayName = name;
            app.shortVersion = "1." + std::to_string(i % 40);
            // Indexes 3, 23, 43 and so on keep no app size, and 4, 19, 34 and so on no data size.
            // The two series never meet, so each app has at least one of the sizes.
            if (i % 20 != 3)
                app.appSize = 1'000'000 + static_cast<std::int64_t>(random() % 900'000'000);
            if (i % 15 != 4)
                app.dataSize = static_cast<std::int64_t>(random() % 2'000'000'000);
            // Always set, to true or false; only the apps with true get a documents size.
            app.supportsFileSharing = i % 7 == 0;
            if (*app.supportsFileSharing)
                app.documentsSize = static_cast<std::int64_t>(random() % 100'000'000);
            std::map<std::string, std::string> purposes;
            // Up to eight draws, but a key drawn twice is stored once, so an app can end up with
            // fewer. The list of keys must not be empty, or the remainder would divide by zero.
            for (unsigned n = random() % 9; n > 0; --n)
                purposes[keys[random() % keys.size()]] = "To do what the app does.";
            app.permissionPurposes = purposes;
            std::vector<std::string> background;
            // None, one or two modes; unlike the purposes above, the same mode can appear twice.
            for (unsigned n = random() % 3; n > 0; --n)
                background.push_back(pick(modes));
            app.backgroundModeValues = background;
            app.executable = "Exec" + std::to_string(i);
            // A draw of 3 leaves the key unset, so about a quarter of the apps belong to no
            // account.
            if (const unsigned account = random() % 4; account < 3)
                app.accountKey = "account-" + std::to_string(account);
            DeviceCore::StoreMetadata metadata;
            metadata.genre = pick(genres);
            metadata.artistName = "Artist " + std::to_string(i % 300);
            metadata.hasInAppPurchases = i % 3 == 0;
            app.store = metadata;

            // Per 20 apps one is not listed, one failed with a rate limit and 18 are listed: 250,
            // 250 and 4,500 in all.
            if (const int kind = i % 20; kind == 0) {
                store.emplace(app.bundleID, StoreLookupResult::notListed());
            } else if (kind == 10) {
                store.emplace(app.bundleID, StoreLookupResult::unavailable(StoreLookupError::rateLimited()));
            } else {
                StoreListing listing;
                listing.bundleID = app.bundleID;
                listing.trackID = 1'000'000 + i;
                listing.name = name;
                listing.sellerName = "Seller " + std::to_string(i % 500) + (i % 9 == 0 ? " Caf\u00E9 GmbH" : " Inc.");
                listing.description = description;
                // Drawn anew, so it can differ from the genre in the app's own metadata above.
                listing.primaryGenre = pick(genres);
                listing.genres = {*listing.primaryGenre};
                listing.iconURL = "https://is1-ssl.mzstatic.com/image/thumb/" + std::to_string(i) + "/512x512bb.jpg";
                listing.price = i % 6 == 0 ? 2.99 : 0.0;
                listing.formattedPrice = i % 6 == 0 ? "$2.99" : "Free";
                listing.currency = "USD";
                listing.storefront = "US";
                listing.version = "1." + std::to_string(i % 40);
                listing.storeURL = "https://apps.apple.com/us/app/id" + std::to_string(1'000'000 + i);
                listing.contentRating = i % 8 == 0 ? "17+" : "4+";
                store.emplace(app.bundleID, StoreLookupResult::listed(std::move(listing)));
            }
            // Every fifth app has no entry at all, which is different from an entry with zeros.
            if (i % 5 != 0)
                usage.perApp[app.bundleID] = AppUsage{static_cast<std::int64_t>(random() % 200),
                                                      static_cast<std::int64_t>(random() % 50'000), std::nullopt};
            // The app is moved from here, so everything that reads its bundle identifier has to
            // come before.
            apps.push_back(std::move(app));
        }
        // Runs after the app loop because it looks up finished apps by index.
        for (int e = 0; e < eventCount; ++e) {
            DeviceCore::StabilityEvent event;
            event.kind = static_cast<DeviceCore::StabilityEvent::Kind>(e % 3);
            const int app = static_cast<int>(random() % appCount);
            // Even events name the app by bundle identifier, odd ones only by process. That name
            // repeats the executable given above, so index 42 is found through "Exec42".
            if (e % 2 == 0)
                event.bundleID = apps[static_cast<std::size_t>(app)].bundleID;
            else
                event.process = "Exec" + std::to_string(app);
            // Each date is 1 greater than the one before, so the events are already in ascending
            // order.
            event.date = DeviceCore::Date{700'000'000.0 + e};
            events.push_back(std::move(event));
        }
    }
};

// A real model with its stores in `root` and no device behind it.
inline std::unique_ptr<AppModel> detachedModel(const std::filesystem::path& root)
{
    auto transport = std::make_shared<DeviceCore::LiveTransport>("/nonexistent/usbmuxd");
    // Every store gets its own name below root, so two models given the same root would point at
    // the same files.
    return std::make_unique<AppModel>(
        std::make_shared<DeviceCore::DeviceManager>(transport, DeviceCore::Timeouts{1, 1, 1, 1, 1}),
        std::make_shared<const AppStoreMetadata::URLSessionHTTPClient>(1), root / "StoreLookup",
        std::make_shared<DeletionHistory>(root / "deletions.json"),
        std::make_shared<UserDefaults>(root / "defaults.json", std::vector<std::string>{"bench"}),
        std::make_shared<IconStore>(root / "Icons"), std::make_shared<HomeScreenSnapshots>(root / "Layouts"),
        std::make_shared<ScanStore>(root / "Scans", ScanRetention::newest(50)),
        std::make_shared<DeviceHealthStore>(root / "Health"), std::make_shared<VirtualClock>());
}

// A detached model holding the inventory's apps, usage and stability events.
inline std::unique_ptr<AppModel> modelWith(const Inventory& inventory, const std::filesystem::path& root)
{
    auto model = detachedModel(root);
    model->setApps(inventory.apps);
    model->setUsageSummary(inventory.usage);
    model->setStabilityEvents(inventory.events);
    return model;
}

} // namespace SeededInventory
