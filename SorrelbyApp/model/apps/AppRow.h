#pragma once
#include "SorrelbyApp/model/apps/AppStability.h"
#include "SorrelbyApp/model/apps/SensitiveApps.h"
#include "SorrelbyApp/model/apps/UsageSummary.h"

#include "AppStoreMetadata/StoreListing.h"
#include "AppStoreMetadata/StoreLookupResult.h"
#include "DeviceCore/models/AppPermission.h"
#include "DeviceCore/models/BackgroundMode.h"
#include "DeviceCore/models/InstalledApp.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Sorrelby {

// One installed app as every list shows it: the device's record joined with its store lookup result,
// the sensitive-app verdict, its usage and stability figures, with sort keys worked out once.
//
// A row is an immutable value that shares its parts: copying one copies a pointer, and the app and the
// store result it was made from are shared with its maker rather than copied. Equality compares the
// values, field by field.
class AppRow {
public:
    enum class ListingStatus { listed, notListed, unavailable, pending };
    // The fields a row can be sorted by.
    enum class Field {
        nameKey,
        genreKey,
        priceSort,
        appSizeSort,
        dataSizeSort,
        totalSizeSort,
        appAndDataSort,
        documentsSort,
        warningSort,
        usageSort,
    };
    using StoreResults = std::map<std::string, AppStoreMetadata::StoreLookupResult>;

    // One row made from copies of its parts.
    AppRow(DeviceCore::InstalledApp app, std::optional<AppStoreMetadata::StoreLookupResult> store,
           std::optional<AppUsage> usage, std::optional<AppStability> stability);
    // One row over parts that its maker keeps unchanged; `store` is null while the lookup has not answered.
    AppRow(std::shared_ptr<const DeviceCore::InstalledApp> app,
           std::shared_ptr<const AppStoreMetadata::StoreLookupResult> store, std::optional<AppUsage> usage,
           std::optional<AppStability> stability);

    // One row per app, in the order of `apps`: each with its store result, its usage (none without a
    // summary, zero usage when the summary does not name the app) and its stability figures.
    static std::vector<AppRow> rows(const std::vector<DeviceCore::InstalledApp>& apps, const StoreResults& store,
                                    const std::optional<UsageSummary>& usage, const AppStability::ByApp& stability);

    // Stored fields.
    const DeviceCore::InstalledApp& app() const;
    // The lookup result; null while the lookup has not answered.
    const AppStoreMetadata::StoreLookupResult* store() const;
    const std::string& nameKey() const;  // `name` lower-cased
    const std::string& genreKey() const; // `genre` lower-cased; U+10FFFF without a genre
    double priceSort() const;            // the price; -1 listed without one, -2 not listed, -3 no answer
    std::int64_t appSizeSort() const;    // sizes: -1 when missing
    std::int64_t dataSizeSort() const;
    std::int64_t totalSizeSort() const;
    std::int64_t appAndDataSort() const;
    std::int64_t documentsSort() const;
    const std::optional<SensitiveMatch>& sensitive() const;
    const std::optional<AppUsage>& usage() const;
    std::int64_t usageSort() const; // foreground seconds; -1 without usage
    const std::optional<AppStability>& stability() const;

    // Derived values.
    const std::string& id() const { return bundleID(); }
    const std::string& bundleID() const;
    const std::string& name() const;
    std::optional<std::string> genre() const;
    // The listing when the store lists the app; null otherwise.
    const AppStoreMetadata::StoreListing* listing() const;
    ListingStatus listingStatus() const;
    std::string storeName() const;
    std::optional<std::string> vendor() const;
    std::optional<std::string> iconURL() const;
    std::optional<std::string> storeURL() const;
    std::optional<bool> isFree() const;
    std::string priceText() const;
    bool cannotReinstall() const;
    std::optional<std::int64_t> appSize() const;
    std::optional<std::int64_t> dataSize() const;
    std::optional<std::int64_t> totalSize() const;
    bool supportsFileSharing() const;
    std::optional<std::int64_t> documentsSize() const;
    std::optional<std::int64_t> appAndDataSize() const;
    bool isOffloaded() const;
    bool permissionsKnown() const;
    std::vector<DeviceCore::AppPermission> permissions() const;
    bool hasPermission(DeviceCore::AppPermission permission) const;
    std::vector<DeviceCore::BackgroundMode> backgroundModes() const;
    bool hasBackgroundMode(DeviceCore::BackgroundMode mode) const;
    bool canUseLocationInBackground() const;
    std::optional<bool> hasInAppPurchases() const;
    std::optional<int> ageRating() const;
    bool isSocial() const;
    int warningSort() const;
    std::optional<std::string> usageText() const;

    // The weight of a kind in the warnings (30 for the serious kinds, 20 carrier and messaging, 10 finance).
    static int warningWeight(SensitiveKind kind);
    // The row's warning weight: its kind's weight (0 without one), plus 5 when the store does not list it.
    int warningWeight() const { return -warningSort(); }

    // Whether the row's name, bundle identifier, listing seller or genre contains `foldedQuery` (a query
    // already folded as the search folds it).
    bool containsFolded(std::string_view foldedQuery) const;
    // The rows that contain `foldedQuery`, in their order.
    static std::vector<const AppRow*> containingFolded(const std::vector<const AppRow*>& rows,
                                                       std::string_view foldedQuery);

    bool operator==(const AppRow& other) const;
    // Both are copies of one made row, which makes them equal without comparing their values.
    bool isCopyOf(const AppRow& other) const { return m_data == other.m_data; }

private:
    struct Base;
    struct ListingTexts;
    struct Data;
    friend class AppRowFactory;
    explicit AppRow(std::shared_ptr<const Data> data) : m_data(std::move(data)) {}

    std::shared_ptr<const Data> m_data;
    friend struct std::hash<AppRow>;
};

// Makes the rows of one device again and again, keeping what depends on an app alone (its name keys, size
// keys, permissions, the name's verdict) for as long as the apps do not change, what depends on its
// listing's seller and genre for as long as those texts do not, and keeping a row whose parts are still
// the very same ones. The rows share the apps and the store results instead of copying
// them.
class AppRowFactory {
public:
    AppRowFactory();
    ~AppRowFactory();
    AppRowFactory(const AppRowFactory&) = delete;
    AppRowFactory& operator=(const AppRowFactory&) = delete;

    // Takes a copy of the apps the next rows are made from.
    void setApps(const std::vector<DeviceCore::InstalledApp>& apps);
    const std::vector<DeviceCore::InstalledApp>& apps() const { return *m_apps; }
    // The bundle identifiers of those apps.
    const std::set<std::string>& bundleIDs() const { return m_bundleIDs; }

    // Takes the usage the next rows are made with: none without a summary; zero usage for an app that the
    // summary leaves out.
    void setUsage(const std::optional<UsageSummary>& usage);

    // Takes the stability figures the next rows are made with, by bundle identifier.
    void setStability(const AppStability::ByApp& stability);

    // Makes one row per app, in order, each app's documents size replaced by its entry in `documentSizes`
    // when there is one; `store` is kept unchanged for as long as the rows live. True when a row was made
    // afresh (the rows may still equal the earlier ones by value); false when every row stands as it was.
    bool update(const std::map<std::string, std::int64_t>& documentSizes,
                const std::shared_ptr<const AppRow::StoreResults>& store);
    const std::vector<AppRow>& rows() const { return m_rows; }

    // Counts the calls of `setApps`, so that a caller can tell whether the rows are still those of the
    // same apps, one per app at the same position.
    std::uint64_t appsGeneration() const { return m_appsGeneration; }
    // Whether the row at `index` is the first one of its bundle identifier.
    bool isFirstWithID(std::size_t index) const { return m_nextWith.size() > index && m_firstOf[index]; }

private:
    // What one row was made from, kept side by side so that checking them touches no row.
    struct Parts {
        std::optional<std::int64_t> documentsSize;
        const AppStoreMetadata::StoreLookupResult* result = nullptr;
        std::optional<AppUsage> usage;
        std::optional<AppStability> stability;
    };

    static constexpr std::size_t none = static_cast<std::size_t>(-1);

    std::shared_ptr<const std::vector<DeviceCore::InstalledApp>> m_apps;
    std::vector<std::size_t> m_byBundleID; // the apps' positions in bundle identifier order
    std::set<std::string> m_bundleIDs;
    std::unordered_map<std::string_view, std::size_t> m_firstWith; // bundle identifier to its first app
    std::vector<std::size_t> m_nextWith;                           // the next app with that identifier, or none
    std::vector<bool> m_firstOf;                                   // the app is the first with its identifier
    std::uint64_t m_appsGeneration = 0;
    std::optional<UsageSummary> m_usage;
    std::vector<std::optional<AppUsage>> m_uses; // per app
    AppStability::ByApp m_stability;
    std::vector<std::optional<AppStability>> m_figures; // per app
    std::vector<std::shared_ptr<const AppRow::Base>> m_bases; // one per app, made on first need
    std::vector<std::optional<std::int64_t>> m_baseDocuments;   // the documents size each base was made with
    std::vector<std::optional<std::int64_t>> m_deviceDocuments; // each app's own documents size
    std::vector<std::shared_ptr<const AppRow::ListingTexts>> m_texts; // one per app, the last made
    std::vector<Parts> m_parts;                               // one per row made, when `m_rows` is whole
    std::vector<AppRow> m_rows;
    bool m_rowsStand = false; // `m_rows` were made from the current apps
    std::shared_ptr<const AppRow::StoreResults> m_resultsOf; // the snapshot that `m_results` point into
    std::vector<const AppStoreMetadata::StoreLookupResult*> m_results; // per app
};

} // namespace Sorrelby

template <> struct std::hash<Sorrelby::AppRow> {
    std::size_t operator()(const Sorrelby::AppRow& row) const noexcept;
};
