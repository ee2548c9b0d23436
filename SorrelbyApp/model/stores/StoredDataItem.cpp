/*
 * Describes the kinds of stored data from one table of raw values, titles and details. The list of
 * kinds, the texts of a kind and the way back from a raw value all read that table. Whether a kind
 * can be cleared or is a cache is decided apart from it, by comparing kinds.
 */
#include "SorrelbyApp/model/stores/StoredDataItem.h"

namespace Sorrelby {

namespace {

struct KindTexts {
    StoredDataItem::Kind kind;
    const char* raw;
    const char* title;
    const char* detail;
};

// The rows must stand in the order of the enum, because textsOf uses the kind's number as the
// index.
constexpr KindTexts texts[] = {
    {StoredDataItem::Kind::scans, "scans", "Saved scans",
     "Every scan of each device, so Insights can say what changed. Thinned out automatically (see Automatic cleanup)."},
    {StoredDataItem::Kind::layouts, "layouts", "Home Screen layout copies",
     "A copy of the Home Screen saved before every change Sorrelby writes, so Restore can undo it."},
    {StoredDataItem::Kind::readings, "readings", "Readings and reports",
     "Screen time, battery, storage details, crash reports and the privacy report. The devices don't keep these for "
     "long, so Sorrelby keeps them; Forget Device removes one device's."},
    {StoredDataItem::Kind::history, "history", "Deletion history", "The apps you removed with Sorrelby."},
    {StoredDataItem::Kind::exports, "exports", "Exported lists",
     "Reinstall lists and pages Sorrelby wrote to share with a device."},
    {StoredDataItem::Kind::iconCache, "iconCache", "Icons and wallpapers",
     "Copied from the devices; fetched again on the next scan."},
    {StoredDataItem::Kind::storeCache, "storeCache", "App Store details",
     "Store listings, kept up to a week; fetched again as needed."},
};

// Kind::history is 3 and picks the fourth row. A kind without a row would read past the end of the
// table.
const KindTexts& textsOf(StoredDataItem::Kind kind) { return texts[static_cast<int>(kind)]; }

} // namespace

const std::vector<StoredDataItem::Kind>& StoredDataItem::allKinds()
{
    // Built once, on the first call, which C++ makes thread-safe for a static local; the returned
    // reference stays valid afterwards.
    static const std::vector<Kind> kinds = [] {
        std::vector<Kind> all;
        for (const auto& entry : texts)
            all.push_back(entry.kind);
        return all;
    }();
    return kinds;
}

std::string StoredDataItem::rawValue(Kind kind) { return textsOf(kind).raw; }

std::optional<StoredDataItem::Kind> StoredDataItem::fromRawValue(std::string_view raw)
{
    // Compares characters, not pointers, and case matters: "Scans" matches no row.
    for (const auto& entry : texts)
        if (raw == entry.raw)
            return entry.kind;
    return std::nullopt;
}

std::string StoredDataItem::title() const { return textsOf(kind).title; }

std::string StoredDataItem::detail() const { return textsOf(kind).detail; }

bool StoredDataItem::canClear() const
{
    // Scans, readings and history give false, as does a new kind until it is added here.
    return kind == Kind::layouts || kind == Kind::exports || kind == Kind::iconCache || kind == Kind::storeCache;
}

bool StoredDataItem::isCache() const { return kind == Kind::iconCache || kind == Kind::storeCache; }

} // namespace Sorrelby
