/*
 * Builds the rows of the app list and answers what the list asks of them: sort keys, search
 * matches, warnings and display texts. A row is a shared pointer to constant data in three layers:
 * what follows from the app, the texts from its seller and genre, and the store result, usage and
 * stability on top. The factory takes the apps first, then usage and stability, and update()
 * combines them with document sizes and store results. It remakes just the rows whose parts
 * changed and reuses the layers that still hold, so copies of older rows stay valid.
 */
#include "SorrelbyApp/model/apps/AppRow.h"

#include "SorrelbyApp/model/text/ByteText.h"
#include "SorrelbyApp/model/text/TextFolding.h"

#include "DeviceCore/models/PlistReading.h"

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <unordered_map>

namespace Sorrelby {

using AppStoreMetadata::StoreListing;
using AppStoreMetadata::StoreLookupResult;
using DeviceCore::AppPermission;
using DeviceCore::BackgroundMode;
using DeviceCore::InstalledApp;

namespace {

// U+10FFFF, the last code point: a row without a genre sorts after every genre.
const std::string noGenreKey = "\xF4\x8F\xBF\xBF";

// One bit per case, at the position of the case's number: number 3 gives 8. The number must stay
// below 32, or the shift is undefined and the mask has no room for it.
std::uint32_t bit(AppPermission permission) { return std::uint32_t{1} << static_cast<unsigned>(permission); }
std::uint32_t bit(BackgroundMode mode) { return std::uint32_t{1} << static_cast<unsigned>(mode); }

const std::unordered_map<std::string_view, AppPermission>& permissionByKey()
{
    // Built once, on first use. emplace keeps the first entry, so a key listed under two
    // permissions belongs to the earlier one in case order. The table holds views, so the key
    // texts must live as long as the program.
    static const std::unordered_map<std::string_view, AppPermission> table = [] {
        std::unordered_map<std::string_view, AppPermission> keys;
        for (const AppPermission permission : DeviceCore::AppPermissions::allCases())
            for (const std::string_view key : DeviceCore::AppPermissions::usageKeys(permission))
                keys.emplace(key, permission);
        return keys;
    }();
    return table;
}

std::uint32_t permissionBits(const InstalledApp& app)
{
    std::uint32_t bits = 0;
    // Keys the table does not know are ignored. Missing purposes give 0, the same as purposes
    // without a known key; permissionsKnown() tells the two apart.
    if (app.permissionPurposes)
        for (const auto& entry : *app.permissionPurposes)
            if (auto found = permissionByKey().find(entry.first); found != permissionByKey().end())
                bits |= bit(found->second);
    return bits;
}

std::uint32_t backgroundBits(const InstalledApp& app)
{
    std::uint32_t bits = 0;
    if (app.backgroundModeValues)
        for (const std::string& value : *app.backgroundModeValues)
            if (auto mode = DeviceCore::BackgroundModes::fromRawValue(value))
                bits |= bit(*mode);
    return bits;
}

// The total without the documents, for apps that share files. A total of 500 with 120 of documents
// gives 380; the same app without file sharing gives 500. If the total is unknown, or the
// documents of a sharing app are, the result is none rather than a guess.
std::optional<std::int64_t> appAndData(const InstalledApp& app)
{
    const auto total = app.totalSize();
    if (!total)
        return std::nullopt;
    if (!app.supportsFileSharing.value_or(false))
        return total;
    if (!app.documentsSize)
        return std::nullopt;
    std::int64_t rest = 0;
    // On overflow the result is pinned to the end it ran past: subtracting a negative size
    // overflows upwards, to the maximum, and any other overflow ends at 0. The clamp below covers
    // ordinary negatives, so a total of 100 with 150 of documents gives 0, not -50.
    if (__builtin_sub_overflow(*total, *app.documentsSize, &rest))
        rest = *app.documentsSize < 0 ? std::numeric_limits<std::int64_t>::max() : 0;
    return std::max<std::int64_t>(rest, 0);
}

// Texts a search looks in, folded as the search folds, one after another in one block, with where each
// ends.
template <std::size_t count> struct SearchTexts {
    std::string folded;
    std::array<std::size_t, count> ends{};

    // Must be called once per index, in rising order from 0, because the end of one text is also
    // the start of the next.
    void add(std::size_t index, std::string_view text)
    {
        folded += TextFolding::isASCII(text) ? TextFolding::lowercased(text) : TextFolding::folded(text);
        ends[index] = folded.size();
    }
    // Whether one of the texts, on its own, contains the query.
    bool contain(std::string_view foldedQuery) const
    {
        // An empty query matches every row, even one whose texts are all empty.
        if (foldedQuery.empty())
            return true;
        std::size_t start = 0;
        for (const std::size_t end : ends) {
            // Each text is searched within its own bounds, so no match can straddle two of them.
            // With "ab" and "c" stored as "abc" and ends 2 and 3, the query "bc" is not found.
            if (holds(std::string_view(folded).substr(start, end - start), foldedQuery))
                return true;
            start = end;
        }
        return false;
    }

private:
    // The texts are short, so a plain walk beats a general search.
    static bool holds(std::string_view text, std::string_view query)
    {
        // This test comes first because the subtraction below is unsigned and would wrap around
        // for a query longer than the text.
        if (query.size() > text.size())
            return false;
        const std::size_t last = text.size() - query.size();
        for (std::size_t i = 0; i <= last; ++i) {
            std::size_t j = 0;
            while (j < query.size() && text[i + j] == query[j])
                ++j;
            if (j == query.size())
                return true;
        }
        return false;
    }
};

const std::string* genreOf(const InstalledApp& app, const StoreListing* listing)
{
    // The listing's genre wins over the one recorded with the app. The pointer leads into the
    // listing or the app, so it must not be kept longer than they are.
    if (listing && listing->primaryGenre)
        return &*listing->primaryGenre;
    if (app.store && app.store->genre)
        return &*app.store->genre;
    return nullptr;
}

const std::string* sellerOf(const StoreListing* listing)
{
    return listing && listing->sellerName ? &*listing->sellerName : nullptr;
}

bool sameText(const std::optional<std::string>& kept, const std::string* text)
{
    // Equal when both are missing or both hold the same text; a missing text differs from an empty
    // one.
    return kept ? text && *kept == *text : !text;
}

} // namespace

// What depends on the (prepared) app alone.
struct AppRow::Base {
    std::shared_ptr<const InstalledApp> app;
    std::string nameKey;
    // In these sort keys -1 stands for an unknown size, so that it ranks below a real size of 0
    // when the largest come first.
    std::int64_t appSizeSort = -1;
    std::int64_t dataSizeSort = -1;
    std::int64_t totalSizeSort = -1;
    std::int64_t appAndDataSort = -1;
    std::int64_t documentsSort = -1;
    std::uint32_t permissions = 0;
    std::uint32_t backgroundModes = 0;
    std::optional<SensitiveMatch> nameMatch; // the verdict of the known apps and the name's keywords
    SearchTexts<2> search;                   // the name and the bundle identifier

    explicit Base(std::shared_ptr<const InstalledApp> prepared) : app(std::move(prepared))
    {
        const InstalledApp& a = *app;
        nameKey = TextFolding::lowercased(a.name());
        appSizeSort = a.appSize.value_or(-1);
        dataSizeSort = a.dataSize.value_or(-1);
        totalSizeSort = a.totalSize().value_or(-1);
        appAndDataSort = appAndData(a).value_or(-1);
        // Stays at -1 for an app that does not share files, even if a documents size is recorded
        // for it.
        documentsSort = a.supportsFileSharing.value_or(false) ? a.documentsSize.value_or(-1) : -1;
        permissions = permissionBits(a);
        backgroundModes = backgroundBits(a);
        // Needs nameKey, so it must follow the lowercasing above. The genre is passed as none
        // because its verdict is kept in ListingTexts, which can change while this object is
        // reused.
        nameMatch = SensitiveApps::classifyLowercased(a.bundleID, nameKey, std::nullopt);
        search.add(0, a.name());
        search.add(1, a.bundleID);
    }
};

// What depends on the listing's seller and the genre alone, which a new listing of the same app nearly
// always keeps: made again only when one of the two texts changes.
struct AppRow::ListingTexts {
    std::optional<std::string> seller;
    std::optional<std::string> genre; // the listing's, else the one the device recorded
    std::string genreKey;
    std::optional<SensitiveMatch> genreMatch;
    SearchTexts<2> search; // the seller and the genre

    ListingTexts(const std::string* sellerName, const std::string* genreName)
    {
        if (sellerName)
            seller = *sellerName;
        if (genreName)
            genre = *genreName;
        genreKey = genre ? TextFolding::lowercased(*genre) : noGenreKey;
        genreMatch = SensitiveApps::genreMatch(genre);
        search.add(0, seller ? std::string_view(*seller) : std::string_view());
        search.add(1, genre ? std::string_view(*genre) : std::string_view());
    }

    // The texts of `app` with `listing`, reusing `kept` when they are the same.
    static std::shared_ptr<const ListingTexts> of(const InstalledApp& app, const StoreListing* listing,
                                                  const std::shared_ptr<const ListingTexts>& kept)
    {
        const std::string* sellerName = sellerOf(listing);
        const std::string* genreName = genreOf(app, listing);
        // Both texts must match, since the folded search texts, the genre key and the genre
        // verdict are all worked out from these two. When they do, the old object is shared and
        // none of that work is repeated.
        if (kept && sameText(kept->seller, sellerName) && sameText(kept->genre, genreName))
            return kept;
        return std::make_shared<const ListingTexts>(sellerName, genreName);
    }
};

struct AppRow::Data {
    std::shared_ptr<const Base> base;
    std::shared_ptr<const StoreLookupResult> store;
    std::shared_ptr<const ListingTexts> texts;
    const StoreListing* listing = nullptr; // inside `store`
    double priceSort = -3.0;
    std::optional<AppUsage> usage;
    std::int64_t usageSort = -1;
    std::optional<AppStability> stability;

    // `app` is the app of `madeBase` or the one it was prepared from.
    Data(std::shared_ptr<const Base> madeBase, const InstalledApp& app, std::shared_ptr<const StoreLookupResult> result,
         const std::shared_ptr<const ListingTexts>& keptTexts, const std::optional<AppUsage>& appUsage,
         const std::optional<AppStability>& figures)
        : base(std::move(madeBase)), store(std::move(result)), usage(appUsage), stability(figures)
    {
        // Has to come before the texts and the price, which both read it. The pointer stays valid
        // because `store` keeps the result alive for as long as this object exists.
        listing = store ? store->listingIfListed() : nullptr;
        texts = ListingTexts::of(app, listing, keptTexts);
        // The values below zero rank the rows that have no price: -3 with no result or a failed
        // lookup, -2 when the store has no listing, -1 for a listing without a price. A free app
        // has 0 and so sorts after all of these in rising order.
        if (!store || store->kind() == StoreLookupResult::Kind::unavailable)
            priceSort = -3.0;
        else if (!listing)
            priceSort = -2.0;
        else
            priceSort = listing->price.value_or(-1.0);
        usageSort = usage ? usage->foregroundSeconds : -1;
    }
};

AppRow::AppRow(InstalledApp app, std::optional<StoreLookupResult> store, std::optional<AppUsage> usage,
               std::optional<AppStability> stability)
    : AppRow(std::make_shared<const InstalledApp>(std::move(app)),
             store ? std::make_shared<const StoreLookupResult>(std::move(*store)) : nullptr, usage, stability)
{
}

AppRow::AppRow(std::shared_ptr<const InstalledApp> app, std::shared_ptr<const StoreLookupResult> store,
               std::optional<AppUsage> usage, std::optional<AppStability> stability)
{
    auto base = std::make_shared<const Base>(std::move(app));
    // Taken before `base` is moved from in the next line. The reference stays good because the new
    // Data holds the same base, which holds the app.
    const InstalledApp& made = *base->app;
    m_data = std::make_shared<const Data>(std::move(base), made, std::move(store), nullptr, usage, stability);
}

std::vector<AppRow> AppRow::rows(const std::vector<InstalledApp>& apps, const StoreResults& store,
                                 const std::optional<UsageSummary>& usage, const AppStability::ByApp& stability)
{
    // The rows outlive this local factory: they share ownership of the copied apps and of the
    // store snapshot their results lie in.
    AppRowFactory factory;
    factory.setApps(apps);
    factory.setUsage(usage);
    factory.setStability(stability);
    factory.update({}, std::make_shared<const StoreResults>(store));
    return factory.rows();
}

const InstalledApp& AppRow::app() const { return *m_data->base->app; }
const StoreLookupResult* AppRow::store() const { return m_data->store.get(); }
const std::string& AppRow::nameKey() const { return m_data->base->nameKey; }
const std::string& AppRow::genreKey() const { return m_data->texts->genreKey; }
double AppRow::priceSort() const { return m_data->priceSort; }
std::int64_t AppRow::appSizeSort() const { return m_data->base->appSizeSort; }
std::int64_t AppRow::dataSizeSort() const { return m_data->base->dataSizeSort; }
std::int64_t AppRow::totalSizeSort() const { return m_data->base->totalSizeSort; }
std::int64_t AppRow::appAndDataSort() const { return m_data->base->appAndDataSort; }
std::int64_t AppRow::documentsSort() const { return m_data->base->documentsSort; }
const std::optional<SensitiveMatch>& AppRow::sensitive() const
{
    // The verdict on the name and identifier goes before the one on the genre, which counts when
    // the first found nothing.
    return m_data->base->nameMatch ? m_data->base->nameMatch : m_data->texts->genreMatch;
}
const std::optional<AppUsage>& AppRow::usage() const { return m_data->usage; }
std::int64_t AppRow::usageSort() const { return m_data->usageSort; }
const std::optional<AppStability>& AppRow::stability() const { return m_data->stability; }

const std::string& AppRow::bundleID() const { return app().bundleID; }
const std::string& AppRow::name() const { return app().name(); }

std::optional<std::string> AppRow::genre() const { return m_data->texts->genre; }

const StoreListing* AppRow::listing() const { return m_data->listing; }

AppRow::ListingStatus AppRow::listingStatus() const
{
    // No result at all means that the lookup has not answered for this app yet, unlike
    // `unavailable`, where an answer came without a usable result.
    if (!m_data->store)
        return ListingStatus::pending;
    switch (m_data->store->kind()) {
    case StoreLookupResult::Kind::listed: return ListingStatus::listed;
    case StoreLookupResult::Kind::notListed: return ListingStatus::notListed;
    case StoreLookupResult::Kind::unavailable: return ListingStatus::unavailable;
    }
    return ListingStatus::pending;
}

std::string AppRow::storeName() const { return listing() ? listing()->name : name(); }

std::optional<std::string> AppRow::vendor() const
{
    if (listing() && listing()->sellerName)
        return listing()->sellerName;
    if (app().store && app().store->artistName)
        return app().store->artistName;
    return std::nullopt;
}

std::optional<std::string> AppRow::iconURL() const { return listing() ? listing()->iconURL : std::nullopt; }
std::optional<std::string> AppRow::storeURL() const { return listing() ? listing()->storeURL : std::nullopt; }

std::optional<bool> AppRow::isFree() const { return listing() ? listing()->isFree() : std::nullopt; }

std::string AppRow::priceText() const
{
    switch (listingStatus()) {
    case ListingStatus::pending: return "\u2026";
    case ListingStatus::unavailable: return "\u2014";
    case ListingStatus::notListed: return "No store listing";
    // A listed app always has a listing to read here; if that has no formatted price, the row
    // shows the same dash as a failed lookup.
    case ListingStatus::listed: return listing()->formattedPrice.value_or("\u2014");
    }
    return "\u2014";
}

bool AppRow::cannotReinstall() const { return listingStatus() == ListingStatus::notListed; }

std::optional<std::int64_t> AppRow::appSize() const { return app().appSize; }
std::optional<std::int64_t> AppRow::dataSize() const { return app().dataSize; }
std::optional<std::int64_t> AppRow::totalSize() const { return app().totalSize(); }
bool AppRow::supportsFileSharing() const { return app().supportsFileSharing.value_or(false); }

std::optional<std::int64_t> AppRow::documentsSize() const
{
    return supportsFileSharing() ? app().documentsSize : std::nullopt;
}

std::optional<std::int64_t> AppRow::appAndDataSize() const { return appAndData(app()); }

bool AppRow::isOffloaded() const { return app().isOffloaded.value_or(false); }
bool AppRow::permissionsKnown() const { return app().permissionPurposes.has_value(); }

std::vector<AppPermission> AppRow::permissions() const
{
    std::vector<AppPermission> result;
    for (const AppPermission permission : DeviceCore::AppPermissions::allCases())
        if (hasPermission(permission))
            result.push_back(permission);
    return result;
}

bool AppRow::hasPermission(AppPermission permission) const { return (m_data->base->permissions & bit(permission)) != 0; }

std::vector<BackgroundMode> AppRow::backgroundModes() const { return app().backgroundModes(); }

bool AppRow::hasBackgroundMode(BackgroundMode mode) const { return (m_data->base->backgroundModes & bit(mode)) != 0; }

bool AppRow::canUseLocationInBackground() const
{
    return hasPermission(AppPermission::locationAlways) || hasBackgroundMode(BackgroundMode::location);
}

std::optional<bool> AppRow::hasInAppPurchases() const
{
    return app().store ? app().store->hasInAppPurchases : std::nullopt;
}

std::optional<int> AppRow::ageRating() const
{
    if (!listing() || !listing()->contentRating)
        return std::nullopt;
    std::int64_t value = 0;
    bool any = false;
    // Gathers all digits of the rating into one number and skips every other character: "17+" goes
    // 1, then 17, and the sign is passed over. A rating without digits gives none.
    for (const char c : *listing()->contentRating) {
        if (c < '0' || c > '9')
            continue;
        any = true;
        value = value * 10 + (c - '0');
        // Checked after each digit, so the 64-bit value never grows far past the range of int, and
        // the cast at the end loses nothing.
        if (value > std::numeric_limits<int>::max())
            return std::nullopt;
    }
    if (!any)
        return std::nullopt;
    return static_cast<int>(value);
}

bool AppRow::isSocial() const
{
    // The genre must match exactly, letter case included. An app of another genre still counts
    // when its sensitive match is of the messaging kind.
    if (m_data->texts->genre == "Social Networking")
        return true;
    return sensitive() && sensitive()->kind == SensitiveKind::messaging;
}

int AppRow::warningWeight(SensitiveKind kind)
{
    switch (kind.value()) {
    case SensitiveKind::authenticator:
    case SensitiveKind::passwordManager:
    case SensitiveKind::wallet: return 30;
    case SensitiveKind::carrier:
    case SensitiveKind::messaging: return 20;
    case SensitiveKind::finance: return 10;
    }
    return 0;
}

int AppRow::warningSort() const
{
    // Negated so that a rising sort puts the strongest warning first. A wallet that cannot be
    // reinstalled has 30 + 5 and sorts at -35; an app without any warning sorts at 0.
    const int weight = (sensitive() ? warningWeight(sensitive()->kind) : 0) + (cannotReinstall() ? 5 : 0);
    return -weight;
}

std::optional<std::string> AppRow::usageText() const
{
    if (!usage())
        return std::nullopt;
    const AppUsage& use = *usage();
    // Both figures must be zero. An app with foreground time but no launches still shows its
    // duration, followed by "0 opens".
    if (use.launches == 0 && use.foregroundSeconds == 0)
        return "Not opened";
    return UsageText::duration(use.foregroundSeconds) + " \u00B7 " + std::to_string(use.launches) + " open" +
           (use.launches == 1 ? "" : "s");
}

bool AppRow::containsFolded(std::string_view foldedQuery) const
{
    // The query must already be folded the way the stored texts are, since the bytes are compared
    // as they stand.
    return m_data->base->search.contain(foldedQuery) || m_data->texts->search.contain(foldedQuery);
}

std::vector<const AppRow*> AppRow::containingFolded(const std::vector<const AppRow*>& rows,
                                                    std::string_view foldedQuery)
{
    std::vector<const AppRow*> kept;
    kept.reserve(rows.size());
    const std::size_t count = rows.size();
    for (std::size_t i = 0; i < count; ++i) {
        // Each row's texts sit at the end of a chain of pointers, which is followed a few rows ahead so
        // that the texts are at hand when their row comes.
        constexpr std::size_t ahead = 12;
        // The chain is fetched in three stages, 12, 6 and 3 rows ahead, each reading what an
        // earlier stage asked for. At row 0 that is the data of row 12, the base and texts of row
        // 6 and the folded text of row 3. The bounds checks keep the last rows from reading past
        // the end; the result is the same with or without the fetching.
        if (i + ahead < count)
            __builtin_prefetch(rows[i + ahead]->m_data.get());
        if (i + ahead / 2 < count) {
            const Data& data = *rows[i + ahead / 2]->m_data;
            __builtin_prefetch(data.base.get());
            __builtin_prefetch(data.texts.get());
        }
        if (i + ahead / 4 < count) {
            const Data& data = *rows[i + ahead / 4]->m_data;
            __builtin_prefetch(data.base->search.folded.data());
            __builtin_prefetch(data.texts->search.folded.data());
        }
        if (rows[i]->containsFolded(foldedQuery))
            kept.push_back(rows[i]);
    }
    return kept;
}

bool AppRow::operator==(const AppRow& other) const
{
    // Every stored field is worked out from the app, the store result, the usage and the stability.
    const Data& a = *m_data;
    const Data& b = *other.m_data;
    // Copies of a row share their data, so this settles most unchanged rows without comparing any
    // content.
    if (&a == &b)
        return true;
    // The same base means the same app, so the costly comparison runs just for different bases.
    // The store results below are treated alike, with a missing result equal only to another
    // missing one.
    if (a.base != b.base && *a.base->app != *b.base->app)
        return false;
    if (a.store != b.store && (!a.store || !b.store || *a.store != *b.store))
        return false;
    return a.usage == b.usage && a.stability == b.stability;
}

// The factory.

namespace {

// For every app, the entry of a map keyed by bundle identifier, or null: one walk through the apps in
// bundle identifier order beside the map's own order.
template <typename Map>
std::vector<const typename Map::mapped_type*> entriesFor(const std::vector<InstalledApp>& apps,
                                                        const std::vector<std::size_t>& byBundleID, const Map& map)
{
    // The pointers lead into the map, so it must stay alive and unchanged while they are used. The
    // map must order its keys as plain strings, as byBundleID does, or the walk would pass entries
    // by.
    std::vector<const typename Map::mapped_type*> entries(apps.size(), nullptr);
    auto entry = map.begin();
    for (const std::size_t i : byBundleID) {
        const std::string& bundleID = apps[i].bundleID;
        int order = -1;
        while (entry != map.end() && (order = entry->first.compare(bundleID)) < 0)
            ++entry;
        if (entry == map.end())
            break;
        // The entry is not stepped past after a match, so a repeated identifier finds it again:
        // apps a, c, c beside a map of b and c give null, then c's entry twice.
        if (order == 0)
            entries[i] = &entry->second;
    }
    return entries;
}

} // namespace

AppRowFactory::AppRowFactory() : m_apps(std::make_shared<const std::vector<InstalledApp>>()) {}
AppRowFactory::~AppRowFactory() = default;

void AppRowFactory::setApps(const std::vector<InstalledApp>& apps)
{
    // Copied into a new shared vector rather than changed in place, because existing rows may
    // still point into the old one.
    m_apps = std::make_shared<const std::vector<InstalledApp>>(apps);
    m_byBundleID.resize(m_apps->size());
    for (std::size_t i = 0; i < m_byBundleID.size(); ++i)
        m_byBundleID[i] = i;
    std::stable_sort(m_byBundleID.begin(), m_byBundleID.end(),
                     [this](std::size_t a, std::size_t b) { return (*m_apps)[a].bundleID < (*m_apps)[b].bundleID; });
    m_bundleIDs.clear();
    m_firstWith.clear();
    m_firstWith.reserve(m_apps->size());
    m_nextWith.assign(m_apps->size(), none);
    // Walks backwards so that m_firstWith ends up with the lowest position and m_nextWith links to
    // the later ones. For an identifier at 1 and 4, position 4 is entered first; then 1 links to 4
    // and takes its place, giving the chain 1, 4, none.
    for (std::size_t i = m_apps->size(); i-- > 0;) {
        const std::string& bundleID = (*m_apps)[i].bundleID;
        m_bundleIDs.insert(bundleID);
        auto [first, added] = m_firstWith.emplace(bundleID, i);
        if (!added) {
            m_nextWith[i] = first->second;
            first->second = i;
        }
    }
    m_firstOf.assign(m_apps->size(), false);
    for (const auto& [bundleID, first] : m_firstWith)
        m_firstOf[first] = true;
    // Lets AppModel::rebuildRows() tell a new list of apps from an update of the same one.
    ++m_appsGeneration;
    m_bases.assign(m_apps->size(), nullptr);
    m_baseDocuments.assign(m_apps->size(), std::nullopt);
    m_deviceDocuments.resize(m_apps->size());
    for (std::size_t i = 0; i < m_apps->size(); ++i)
        m_deviceDocuments[i] = (*m_apps)[i].documentsSize;
    // Dropped with the bases, since positions now mean other apps. The calls below must come after
    // the identifier order and the chains are rebuilt, because they use them to match their
    // entries.
    m_texts.assign(m_apps->size(), nullptr);
    setUsage(m_usage);         // the same usage, matched to the new apps
    setStability(m_stability); // and the same figures
    m_parts.clear();
    m_rows.clear();
    m_rowsStand = false;
    m_results.clear();
    m_resultsOf = nullptr;
}

void AppRowFactory::setUsage(const std::optional<UsageSummary>& usage)
{
    // setApps() passes the member itself to have it matched again, and there is nothing to copy
    // then.
    if (&usage != &m_usage)
        m_usage = usage;
    m_uses.assign(m_apps->size(), std::nullopt);
    if (!m_usage)
        return;
    const auto entries = entriesFor(*m_apps, m_byBundleID, m_usage->perApp);
    // With a summary, an app it does not mention gets a default AppUsage. None is kept for the
    // case where there is no summary at all.
    for (std::size_t i = 0; i < m_uses.size(); ++i)
        m_uses[i] = entries[i] ? *entries[i] : AppUsage{};
}

void AppRowFactory::setStability(const AppStability::ByApp& stability)
{
    if (&stability != &m_stability)
        m_stability = stability;
    // The figures are few beside the apps, so each is matched to its apps rather than each app looked up.
    m_figures.assign(m_apps->size(), std::nullopt);
    // Follows the chain from the first app with the identifier to the last, so repeated ones all
    // receive the figures. Figures for apps that are not in the list are dropped.
    for (const auto& [bundleID, entry] : m_stability)
        if (auto first = m_firstWith.find(bundleID); first != m_firstWith.end())
            for (std::size_t i = first->second; i != none; i = m_nextWith[i])
                m_figures[i] = entry;
}

bool AppRowFactory::update(const std::map<std::string, std::int64_t>& documentSizes,
                           const std::shared_ptr<const AppRow::StoreResults>& store)
{
    const std::vector<InstalledApp>& apps = *m_apps;
    // The results of each app are looked up once per snapshot of them.
    if (store != m_resultsOf || m_results.size() != apps.size()) {
        m_results = store ? entriesFor(apps, m_byBundleID, *store)
                          : std::vector<const StoreLookupResult*>(apps.size(), nullptr);
        // Holding the snapshot keeps the pointers in m_results valid, and makes comparing the two
        // pointers a sure sign of whether it is the same snapshot.
        m_resultsOf = store;
    }
    // New apps always give new rows, even none at all in place of some.
    const bool whole = m_rowsStand && m_rows.size() == apps.size();
    // Rows and parts are started over together, so that position i means the same app in both.
    if (!whole) {
        m_rows.clear();
        m_parts.assign(apps.size(), Parts{});
    }
    m_rowsStand = true;

    bool remade = !whole;
    const std::size_t count = apps.size();
    for (std::size_t i = 0; i < count; ++i) {
        // A remade row reads its result, listing and kept texts, which lie all over memory: they are
        // fetched a few rows ahead.
        if (constexpr std::size_t ahead = 8; i + ahead < count) {
            if (const StoreLookupResult* result = m_results[i + ahead])
                __builtin_prefetch(result);
            if (const AppRow::ListingTexts* texts = m_texts[i + ahead].get())
                __builtin_prefetch(texts);
            // Half as far ahead the result itself has been asked for already, so it can be read to
            // find the listing's fields.
            if (const StoreLookupResult* result = m_results[i + ahead / 2]) {
                if (const StoreListing* listing = result->listingIfListed()) {
                    __builtin_prefetch(&listing->sellerName);
                    __builtin_prefetch(&listing->primaryGenre);
                    __builtin_prefetch(&listing->price);
                }
            }
            if (whole)
                __builtin_prefetch(m_rows[i + ahead].m_data.get());
        }
        Parts parts;
        parts.documentsSize = m_deviceDocuments[i];
        // A measured size replaces the one the device gave: with 100 from the device and 250
        // measured, the row is made with 250. Without a measurement the device's figure stays.
        if (!documentSizes.empty())
            if (auto measured = documentSizes.find(apps[i].bundleID); measured != documentSizes.end())
                parts.documentsSize = measured->second;
        parts.result = m_results[i];
        parts.usage = m_uses[i];
        parts.stability = m_figures[i];

        // The row made last time stands when it was made from these very parts.
        Parts& before = m_parts[i];
        // `whole` must be part of the test: on a fresh start an app without any parts would equal
        // its empty entry, be skipped and leave every later row one place off. Results are
        // compared by address, so a new snapshot remakes the rows that have a result, even an
        // equal one. The old row still owns its snapshot, so an old address cannot have been
        // reused for a new result.
        if (whole && before.documentsSize == parts.documentsSize && before.result == parts.result &&
            before.usage == parts.usage && before.stability == parts.stability)
            continue;

        const InstalledApp& app = apps[i];
        std::shared_ptr<const AppRow::Base>& base = m_bases[i];
        // The base depends on the app and its documents size alone, so new store results, usage or
        // stability leave it as it is.
        if (!base || m_baseDocuments[i] != parts.documentsSize) {
            std::shared_ptr<const InstalledApp> prepared;
            if (parts.documentsSize == app.documentsSize) {
                // Shares ownership of the whole app list while pointing at one app, which spares a
                // copy. A differing documents size needs a copy of its own, as the list must not
                // change.
                prepared = std::shared_ptr<const InstalledApp>(m_apps, &app);
            } else {
                auto copy = std::make_shared<InstalledApp>(app);
                copy->documentsSize = parts.documentsSize;
                prepared = std::move(copy);
            }
            base = std::make_shared<const AppRow::Base>(std::move(prepared));
            m_baseDocuments[i] = parts.documentsSize;
        }
        std::shared_ptr<const StoreLookupResult> result;
        // Points at the one result but owns the whole snapshot, so the result lives as long as any
        // row that uses it.
        if (parts.result)
            result = std::shared_ptr<const StoreLookupResult>(store, parts.result);
        std::shared_ptr<const AppRow::ListingTexts>& texts = m_texts[i];
        auto data =
            std::make_shared<const AppRow::Data>(base, app, std::move(result), texts, parts.usage, parts.stability);
        // Keeps the texts for the next update, whether reused or new. It must come before `data`
        // is moved into the row.
        texts = data->texts;
        AppRow row(std::move(data));
        if (whole)
            m_rows[i] = std::move(row);
        else
            m_rows.push_back(std::move(row));
        // Recorded last, once the row made from these parts is in place.
        before = std::move(parts);
        remade = true;
    }
    return remade;
}

} // namespace Sorrelby

std::size_t std::hash<Sorrelby::AppRow>::operator()(const Sorrelby::AppRow& row) const noexcept
{
    // Hashes values that equal rows must share, so rows that compare equal get the same hash.
    // Several fields that equality checks, such as the data size, are not mixed in, so different
    // rows may collide and the comparison decides.
    std::size_t seed = std::hash<std::string>{}(row.bundleID());
    auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    mix(std::hash<std::string>{}(row.nameKey()));
    mix(std::hash<std::int64_t>{}(row.totalSizeSort()));
    mix(std::hash<double>{}(row.priceSort()));
    mix(std::hash<std::int64_t>{}(row.usageSort()));
    // A missing result or missing figures mix in 0, which keeps the number and order of the steps
    // the same for all rows.
    mix(row.store() ? std::hash<AppStoreMetadata::StoreLookupResult>{}(*row.store()) : 0);
    mix(row.stability() ? std::hash<Sorrelby::AppStability>{}(*row.stability()) : 0);
    return seed;
}
