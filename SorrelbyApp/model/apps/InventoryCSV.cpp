/*
 * Writes the app inventory as CSV text, one line per row under a fixed header. Each row is turned
 * into cells by fields, which prefers the store listing and falls back to the metadata that came
 * with the app, and the CSV helper then joins the cells.
 */
#include "SorrelbyApp/model/apps/InventoryCSV.h"

#include "SorrelbyApp/model/text/CSV.h"

#include "AppStoreMetadata/StoreListing.h"

namespace Sorrelby::InventoryCSV {

namespace {

// An unknown size leaves the cell empty, so it can be told from a size of 0, which is written as
// "0".
std::string bytes(std::optional<std::int64_t> count) { return count ? std::to_string(*count) : std::string(); }

std::string outside(const std::optional<std::string>& text) { return text ? CSV::guarded(*text) : std::string(); }

std::string listingState(const AppRow& row)
{
    // A lookup still pending leaves the cell blank, while one that gave no answer says so.
    switch (row.listingStatus()) {
    case AppRow::ListingStatus::pending: return "";
    case AppRow::ListingStatus::listed: return "Listed";
    case AppRow::ListingStatus::unavailable: return "Not checked";
    case AppRow::ListingStatus::notListed: return "No store listing";
    }
    return "";
}

std::string warnings(const AppRow& row)
{
    std::string joined;
    if (row.sensitive())
        joined = row.sensitive()->kind.title();
    // Joined by a semicolon when both warnings apply, so they share one cell.
    if (row.cannotReinstall())
        joined += (joined.empty() ? "" : "; ") + std::string("Can't be downloaded again");
    return joined;
}

std::vector<std::string> fields(const AppRow& row)
{
    const DeviceCore::InstalledApp& app = row.app();
    const AppStoreMetadata::StoreListing* listing = row.listing();
    const DeviceCore::StoreMetadata* metadata = app.store ? &*app.store : nullptr;
    // The fallback is made for each value alone: a listing without a genre still takes the genre
    // from the metadata, even when its seller name is used.
    std::optional<std::string> category = listing ? listing->primaryGenre : std::nullopt;
    if (!category && metadata)
        category = metadata->genre;
    std::optional<std::string> developer = listing ? listing->sellerName : std::nullopt;
    if (!developer && metadata)
        developer = metadata->artistName;
    std::string released;
    if (listing && listing->currentVersionReleaseDate)
        released = listing->currentVersionReleaseDate->iso8601();
    // The cells must keep the order and number of the titles in header, as nothing here ties a
    // value to its column by name.
    return {
        CSV::guarded(app.name()),
        CSV::guarded(app.bundleID),
        outside(app.shortVersion),
        outside(category),
        outside(developer),
        bytes(app.appSize),
        bytes(app.dataSize),
        bytes(app.totalSize()),
        listing ? outside(listing->formattedPrice) : std::string(),
        listingState(row),
        listing ? outside(listing->version) : std::string(),
        released,
        listing ? outside(listing->storeURL) : std::string(),
        warnings(row),
    };
}

} // namespace

const std::vector<std::string>& header()
{
    static const std::vector<std::string> titles{
        "Name",
        "Bundle ID",
        "Installed version",
        "Category",
        "Developer",
        "App size (bytes)",
        "Documents & data (bytes)",
        "Total (bytes)",
        AppStoreMetadata::StoreListing::priceLabel,
        "Store listing",
        "Store version",
        "Store version released",
        "App Store link",
        "Warnings",
    };
    return titles;
}

std::string text(const std::vector<AppRow>& rows)
{
    std::vector<std::vector<std::string>> lines;
    lines.reserve(rows.size());
    for (const AppRow& row : rows)
        lines.push_back(fields(row));
    return CSV::text(header(), lines);
}

} // namespace Sorrelby::InventoryCSV
