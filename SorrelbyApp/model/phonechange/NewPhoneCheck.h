#pragma once
#include "SorrelbyApp/model/apps/AppRow.h"
#include "SorrelbyApp/model/apps/SensitiveApps.h"

#include "AppStoreMetadata/StoreLookupResult.h"
#include "DeviceCore/models/AppInventory.h"
#include "DeviceCore/models/InstalledApp.h"
#include "DeviceCore/plist/Date.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Sorrelby {

// What an earlier device had at its last saved scan that the connected one lacks, split by what the App
// Store says about it, and the sign-in and money apps on both whose accounts still have to move.
struct NewPhoneCheck {
    // An app of the earlier device that is missing here.
    struct Item {
        DeviceCore::InstalledApp app;
        std::optional<AppStoreMetadata::StoreLookupResult> store;
        std::optional<SensitiveMatch> sensitive;

        const std::string& id() const { return app.bundleID; }
        // The listing's name when listed, else the app's own.
        std::string name() const;
        std::optional<std::string> storeURL() const;
        std::optional<std::int64_t> bytes() const;
        bool operator==(const Item&) const = default;
    };

    std::string previousName;
    DeviceCore::Date previousScanned;
    std::vector<Item> reinstallable;
    std::vector<Item> gone;
    std::vector<Item> unknown; // no answer, or the lookup failed
    std::vector<AppRow> checkAccounts; // most urgent first
    int onlyHere = 0;

    int missingCount() const { return static_cast<int>(reinstallable.size() + gone.size() + unknown.size()); }

    // Names sort by `localeName` (the user's locale when empty), ignoring case.
    static NewPhoneCheck make(const std::vector<AppRow>& current, const DeviceCore::AppInventory& previous,
                              const std::string& previousName,
                              const std::map<std::string, AppStoreMetadata::StoreLookupResult>& lookups,
                              const std::string& localeName = {});

    // The missing apps as a page for the phone.
    std::string page(const std::string& deviceWord) const;
};

} // namespace Sorrelby
