#include "SorrelbyApp/model/apps/ReinstallList.h"

#include "SorrelbyApp/model/text/CSV.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include <QCollator>
#include <QLocale>
#include <QString>

namespace Sorrelby {

namespace {

QString qString(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Only a secure web address becomes a link; any other scheme counts as no address.
bool isHTTPS(const std::string& url)
{
    static constexpr std::string_view scheme = "https://";
    if (url.size() <= scheme.size())
        return false;
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i])
            return false;
    return true;
}

// Outside text (a name from the device or the store) as Markdown shows it literally: each character that
// means something in Markdown takes a backslash, and so does a start that would open a list item. A line
// break becomes a space so the text can't start lines of its own.
std::string markdownText(std::string_view text)
{
    static constexpr std::string_view special = "\\`*_[]()<>#";
    std::string escaped;
    escaped.reserve(text.size() + 8);
    std::size_t digits = 0;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits])))
        ++digits;
    const bool numbered = digits > 0 && digits < text.size() && text[digits] == '.';
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n' || c == '\r') {
            escaped += ' ';
            continue;
        }
        const bool listStart = (i == 0 && (c == '-' || c == '+')) || (numbered && i == digits);
        if (listStart || special.find(c) != std::string_view::npos)
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// A link's address with every character percent-encoded that could end it early (and let a second link
// follow it): spaces and controls, parentheses, angle brackets and the backslash.
std::string markdownAddress(std::string_view url)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(url.size());
    for (const char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F || c == '(' || c == ')' || c == '<' || c == '>' || c == '\\') {
            encoded += '%';
            encoded += hex[byte >> 4];
            encoded += hex[byte & 0xF];
        } else {
            encoded += c;
        }
    }
    return encoded;
}

ReinstallList::Entry installedEntry(const AppRow& row)
{
    const DeviceCore::InstalledApp& app = row.app();
    const AppStoreMetadata::StoreListing* listing = row.listing();
    const DeviceCore::StoreMetadata* metadata = app.store ? &*app.store : nullptr;
    ReinstallList::Entry entry;
    entry.bundleID = app.bundleID;
    entry.name = listing ? listing->name : app.name();
    if (listing && listing->sellerName)
        entry.vendor = listing->sellerName;
    else if (metadata && metadata->artistName)
        entry.vendor = metadata->artistName;
    if (listing && listing->primaryGenre)
        entry.category = *listing->primaryGenre;
    else if (metadata && metadata->genre)
        entry.category = *metadata->genre;
    else
        entry.category = ReinstallList::uncategorised;
    if (listing) {
        entry.storeURL = listing->storeURL;
        entry.iconURL = listing->iconURL;
    }
    const auto status = row.listingStatus();
    entry.isListed = status == AppRow::ListingStatus::listed;
    entry.listingKnown = status == AppRow::ListingStatus::listed || status == AppRow::ListingStatus::notListed;
    return entry;
}

ReinstallList::Entry removedEntry(const DeletionRecord& record)
{
    ReinstallList::Entry entry;
    entry.bundleID = record.bundleID;
    entry.name = record.name;
    entry.category = record.genre.value_or(ReinstallList::uncategorised);
    entry.storeURL = record.storeURL;
    entry.isListed = record.wasListed;
    entry.listingKnown = true;
    entry.status = ReinstallList::Status::removed(record.date);
    return entry;
}

// The latest removal of each app removed from this device that is not installed now, in the order the
// apps first appear among the records.
std::vector<const DeletionRecord*> removedApps(const std::vector<AppRow>& rows,
                                               const std::vector<DeletionRecord>& deletions,
                                               const std::optional<std::string>& udid)
{
    std::unordered_set<std::string> installed;
    for (const AppRow& row : rows)
        installed.insert(row.bundleID());
    std::vector<const DeletionRecord*> kept;
    std::unordered_map<std::string, std::size_t> index;
    for (const DeletionRecord& record : deletions) {
        const bool thisDevice = !udid || record.deviceUDID == *udid || record.deviceUDID.empty();
        if (!thisDevice || installed.count(record.bundleID))
            continue;
        auto [found, added] = index.emplace(record.bundleID, kept.size());
        if (added)
            kept.push_back(&record);
        else if (!(kept[found->second]->date > record.date))
            kept[found->second] = &record;
    }
    return kept;
}

std::string removalText(const ReinstallList::Entry& entry, const DateText& dates)
{
    return "Removed " + dates.mediumDate(*entry.status.removedDate());
}

} // namespace

ReinstallList ReinstallList::build(const std::vector<AppRow>& rows, const std::vector<DeletionRecord>& deletions,
                                   const std::optional<std::string>& udid, const std::string& deviceName,
                                   const std::string& family, bool includeRemoved, DeviceCore::Date now)
{
    std::vector<Entry> all;
    all.reserve(rows.size());
    for (const AppRow& row : rows)
        all.push_back(installedEntry(row));
    if (includeRemoved)
        for (const DeletionRecord* record : removedApps(rows, deletions, udid))
            all.push_back(removedEntry(*record));

    ReinstallList list{deviceName, family, now, {}};
    std::map<std::string, std::size_t> byCategory;
    for (Entry& entry : all) {
        auto [found, added] = byCategory.emplace(entry.category, list.groups.size());
        if (added)
            list.groups.push_back({entry.category, {}});
        list.groups[found->second].entries.push_back(std::move(entry));
    }

    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    auto before = [&collator](const std::string& a, const std::string& b) {
        return collator.compare(qString(a), qString(b)) < 0;
    };
    std::stable_sort(list.groups.begin(), list.groups.end(), [&before](const Group& a, const Group& b) {
        const bool aOther = a.category == uncategorised;
        const bool bOther = b.category == uncategorised;
        if (aOther != bOther)
            return bOther;
        return before(a.category, b.category);
    });
    for (Group& group : list.groups)
        std::stable_sort(group.entries.begin(), group.entries.end(),
                         [&before](const Entry& a, const Entry& b) { return before(a.name, b.name); });
    return list;
}

std::string ReinstallList::title() const { return "Apps to install on a new " + family; }

std::string ReinstallList::subtitle(const DateText& dates) const { return subtitleNaming(deviceName, dates); }

std::string ReinstallList::subtitleNaming(const std::string& device, const DateText& dates) const
{
    std::string text = "From " + device + " on " + dates.longDateShortTime(generatedAt);
    text += " \u00B7 " + std::to_string(installedCount()) + " installed";
    if (const int removed = removedCount(); removed > 0)
        text += " \u00B7 " + std::to_string(removed) + " removed earlier with Sorrelby";
    if (const int unlisted = unlistedCount(); unlisted > 0)
        text += " \u00B7 " + std::to_string(unlisted) + " no longer in the App Store";
    return text;
}

std::vector<ReinstallList::Entry> ReinstallList::entries() const
{
    std::vector<Entry> all;
    for (const Group& group : groups)
        all.insert(all.end(), group.entries.begin(), group.entries.end());
    return all;
}

int ReinstallList::installedCount() const
{
    int count = 0;
    for (const Group& group : groups)
        count += static_cast<int>(std::count_if(group.entries.begin(), group.entries.end(),
                                                [](const Entry& e) { return !e.isRemoved(); }));
    return count;
}

int ReinstallList::removedCount() const
{
    int count = 0;
    for (const Group& group : groups)
        count += static_cast<int>(std::count_if(group.entries.begin(), group.entries.end(),
                                                [](const Entry& e) { return e.isRemoved(); }));
    return count;
}

int ReinstallList::unlistedCount() const
{
    int count = 0;
    for (const Group& group : groups)
        count += static_cast<int>(std::count_if(group.entries.begin(), group.entries.end(),
                                                [](const Entry& e) { return e.listingKnown && !e.isListed; }));
    return count;
}

std::string ReinstallList::markdown(const std::set<std::string>& ticked, const DateText& dates) const
{
    std::vector<std::string> lines{"# " + title(), "", subtitleNaming(markdownText(deviceName), dates), ""};
    for (const Group& group : groups) {
        lines.push_back("## " + markdownText(group.category));
        lines.push_back("");
        for (const Entry& entry : group.entries) {
            std::string line = std::string("- [") + (ticked.count(entry.bundleID) ? "x" : " ") + "] ";
            if (entry.storeURL && isHTTPS(*entry.storeURL))
                line += "[" + markdownText(entry.name) + "](" + markdownAddress(*entry.storeURL) + ")";
            else
                line += markdownText(entry.name);
            if (entry.vendor)
                line += " \u2014 " + markdownText(*entry.vendor);
            if (entry.isRemoved())
                line += " _(" + removalText(entry, dates) + ")_";
            if (entry.listingKnown && !entry.isListed)
                line += std::string(" \u26A0\uFE0F ") + unlistedNote;
            lines.push_back(std::move(line));
        }
        lines.push_back("");
    }
    lines.push_back("Made with Sorrelby. Prices and availability come from the App Store at the time of writing.");
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

std::string ReinstallList::csv(const DateText& dates) const
{
    std::vector<std::vector<std::string>> rows;
    for (const Entry& entry : entries()) {
        const std::string inStore = entry.listingKnown ? (entry.isListed ? "Yes" : "No") : "Not checked";
        rows.push_back({
            CSV::guarded(entry.name),
            entry.vendor ? CSV::guarded(*entry.vendor) : std::string(),
            CSV::guarded(entry.category),
            CSV::guarded(entry.bundleID),
            entry.isRemoved() ? removalText(entry, dates) : "Installed now",
            inStore,
            entry.storeURL ? CSV::guarded(*entry.storeURL) : std::string(),
        });
    }
    return CSV::text({"Name", "Developer", "Category", "Bundle ID", "Status", "In the App Store", "App Store link"},
                     rows);
}

} // namespace Sorrelby
