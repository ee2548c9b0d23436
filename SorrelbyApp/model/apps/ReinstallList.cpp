/*
 * Builds a checklist of apps to install on a new device and renders it as Markdown, as a web page
 * or as CSV. Installed rows and, if asked for, earlier removals become entries of one kind, which
 * build groups by category and sorts. The renderers then only read the groups, so all three show
 * the entries in the same order. Outside text is escaped by each renderer for its own format, and
 * in Markdown and HTML only https store addresses become links.
 */
#include "SorrelbyApp/model/apps/ReinstallList.h"

#include "SorrelbyApp/model/sharing/PhonePage.h"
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
    // The bare scheme with nothing after it is refused as well, and the check keeps the loop below
    // within the text.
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
    // Finds a leading number followed by a full stop, which Markdown would read as an ordered
    // list. "12. Foo" has two digits and becomes "12\. Foo", while "2048" and "3D Chess" stay as
    // they are.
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
    // A space, byte 0x20, becomes %20 and an opening parenthesis, 0x28, becomes %28. The percent
    // sign itself passes unchanged, so an address that is already encoded isn't encoded twice.
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(url.size());
    for (const char c : url) {
        // As a signed char, a byte above 0x7F would be negative: it would pass the test for
        // controls and then index hex out of range.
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

// Takes each value from the store listing first and from the app's own metadata second. The status
// isn't set here, so an installed app keeps the default of Entry.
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
    // A lookup that is pending or gave no answer counts as unknown, which keeps unlistedCount and
    // the warnings from reporting such an app as gone from the store.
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
    // The record's own wasListed is taken as the answer, so a removed app shows the state noted in
    // its record, not a new lookup.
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
    // Apps installed again since their removal are left out, as they already have an entry from
    // their row.
    std::unordered_set<std::string> installed;
    for (const AppRow& row : rows)
        installed.insert(row.bundleID());
    std::vector<const DeletionRecord*> kept;
    // Maps a bundle identifier to its slot in kept, so a later removal can replace an earlier one
    // without changing the app's place.
    std::unordered_map<std::string, std::size_t> index;
    for (const DeletionRecord& record : deletions) {
        // Without a device identifier every record counts, and a record that names no device
        // counts for any of them.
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

// Only for removed entries: the date is dereferenced without a check, so callers test isRemoved
// first.
std::string removalText(const ReinstallList::Entry& entry, const DateText& dates)
{
    return "Removed " + dates.mediumDate(*entry.status.removedDate());
}

// An inline icon is written unescaped, so it must be a PNG data address and nothing more.
bool isInlinePNG(std::string_view address)
{
    static constexpr std::string_view prefix = "data:image/png;base64,";
    if (!address.starts_with(prefix))
        return false;
    // None of the allowed characters can close the quoted src attribute or open a tag, which is
    // what lets html write the address as it is.
    return std::all_of(address.begin() + static_cast<std::ptrdiff_t>(prefix.size()), address.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=';
    });
}

// Each element is written as one line of the style sheet, and neighbouring literals without a
// comma between them form one element. The class names are those html writes. The print and dark
// rules must stay last, since they override earlier rules of equal weight only by coming later.
constexpr const char* htmlStyle[] = {
    "body { font: 15px/1.45 -apple-system, \"Helvetica Neue\", Helvetica, Arial, sans-serif; color: #1d1d1f; "
    "margin: 0; padding: 32px; max-width: 760px; margin-inline: auto; }",
    "h1 { font-size: 26px; margin: 0 0 4px; } .sub { color: #6e6e73; margin-bottom: 28px; }",
    "h2 { font-size: 17px; margin: 28px 0 8px; padding-bottom: 4px; border-bottom: 1px solid #d2d2d7; }",
    "ul { list-style: none; padding: 0; margin: 0; }",
    "li { display: flex; align-items: center; gap: 12px; padding: 7px 0; border-bottom: 1px solid #f0f0f2; }",
    "li input { width: 18px; height: 18px; flex: none; }",
    ".icon { width: 36px; height: 36px; border-radius: 8px; flex: none; background: #e8e8ed; object-fit: cover; }",
    ".name { font-weight: 600; } .meta { color: #6e6e73; font-size: 13px; }",
    ".warn { color: #b3261e; font-size: 13px; } .removed { color: #6e6e73; font-size: 13px; font-style: italic; }",
    ".text { flex: 1; min-width: 0; } a { color: #0066cc; text-decoration: none; } a:hover { text-decoration: "
    "underline; }",
    "a.row { display: flex; align-items: center; gap: 12px; flex: 1; min-width: 0; color: inherit; }",
    ".store { font-size: 14px; font-weight: 600; flex: none; padding: 6px 14px; border-radius: 999px; background: "
    "#0066cc; color: #fff; }",
    ".store.none { background: #e8e8ed; color: #6e6e73; font-weight: 400; }",
    ".hint { font-size: 13px; color: #6e6e73; background: #f5f5f7; border-radius: 8px; padding: 10px 12px; "
    "margin-bottom: 20px; }",
    "@media print { body { padding: 0; } li { break-inside: avoid; } .store, .hint { display: none; } }",
    "@media (prefers-color-scheme: dark) { body { background: #1c1c1e; color: #f5f5f7; } .sub, .meta, .removed { "
    "color: #98989d; } h2 { border-color: #3a3a3c; } li { border-color: #2c2c2e; } .icon { background: #2c2c2e; } "
    "a { color: #409cff; } .store { background: #0a84ff; color: #fff; } .store.none { background: #2c2c2e; color: "
    "#98989d; } .hint { background: #2c2c2e; color: #98989d; } }",
};

} // namespace

ReinstallList ReinstallList::build(const std::vector<AppRow>& rows, const std::vector<DeletionRecord>& deletions,
                                   const std::optional<std::string>& udid, const std::string& deviceName,
                                   const std::string& family, bool includeRemoved, DeviceCore::Date now)
{
    // Installed apps go in before removed ones, and the stable sorts below keep them in that order
    // where names compare equal.
    std::vector<Entry> all;
    all.reserve(rows.size());
    for (const AppRow& row : rows)
        all.push_back(installedEntry(row));
    if (includeRemoved)
        for (const DeletionRecord* record : removedApps(rows, deletions, udid))
            all.push_back(removedEntry(*record));

    ReinstallList list{deviceName, family, now, {}};
    // Holds indexes into the groups, not pointers, because adding a group can move the others in
    // memory. Categories are matched exactly here, so two that differ only in letter case form two
    // groups.
    std::map<std::string, std::size_t> byCategory;
    for (Entry& entry : all) {
        auto [found, added] = byCategory.emplace(entry.category, list.groups.size());
        if (added)
            list.groups.push_back({entry.category, {}});
        list.groups[found->second].entries.push_back(std::move(entry));
    }

    // Names are ordered by the rules of the default locale, ignoring case, so the same apps can
    // come out in a different order under another locale.
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    auto before = [&collator](const std::string& a, const std::string& b) {
        return collator.compare(qString(a), qString(b)) < 0;
    };
    std::stable_sort(list.groups.begin(), list.groups.end(), [&before](const Group& a, const Group& b) {
        const bool aOther = a.category == uncategorised;
        const bool bOther = b.category == uncategorised;
        // When just one of the two is the uncategorised group, the other goes first: for "Games"
        // against it, bOther is true and "Games" comes before. This keeps that group at the end
        // whatever its name sorts as.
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

// Takes the device name as a parameter so that markdown can pass it already escaped, while html
// uses the plain one and escapes the whole sentence. The installed count is always given, the
// other two only when above 0. A removed app that is no longer listed counts in both of those.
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
    // An entry whose listing is unknown isn't counted, and removed entries are included.
    for (const Group& group : groups)
        count += static_cast<int>(std::count_if(group.entries.begin(), group.entries.end(),
                                                [](const Entry& e) { return e.listingKnown && !e.isListed; }));
    return count;
}

std::string ReinstallList::markdown(const std::set<std::string>& ticked, const DateText& dates) const
{
    // The empty strings become the blank lines that set headings, lists and paragraphs apart in
    // Markdown.
    std::vector<std::string> lines{"# " + title(), "", subtitleNaming(markdownText(deviceName), dates), ""};
    for (const Group& group : groups) {
        lines.push_back("## " + markdownText(group.category));
        lines.push_back("");
        for (const Entry& entry : group.entries) {
            // Writes a task list item. Ticks are looked up by bundle identifier, so they hold
            // whatever the app's name or place in the list.
            std::string line = std::string("- [") + (ticked.count(entry.bundleID) ? "x" : " ") + "] ";
            // Without an https address the name stands as plain text, and the item is kept.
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
    // Every line ends in a line break, the last one included.
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// Builds the page as one string with its style sheet inside. Text from the device or the store
// passes through escape at the point where it is written; the inline icon is the exception and
// passes isInlinePNG instead.
std::string ReinstallList::html(const std::set<std::string>& ticked,
                                const std::map<std::string, std::string>& inlineIcons, const DateText& dates) const
{
    using PhonePage::escape;
    std::string page = "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
                       "content=\"width=device-width, initial-scale=1\">\n";
    page += "<title>" + escape(title()) + "</title>\n<style>\n";
    for (const char* line : htmlStyle)
        page += std::string(line) + "\n";
    page += "</style></head><body>\n<h1>" + escape(title()) + "</h1>\n";
    page += "<div class=\"sub\">" + escape(subtitle(dates)) + "</div>\n";
    page += "<p class=\"hint\">On an iPhone or iPad signed in to your Apple ID, tap an app to open it in the App "
            "Store, then tap Get. If taps do nothing in this preview, use the Share button and open the page in "
            "Safari.</p>\n";
    for (const Group& group : groups) {
        page += "<h2>" + escape(group.category) + "</h2>\n<ul>\n";
        for (const Entry& entry : group.entries) {
            // Decided once per entry, because the opening tag, its closing tag and the button at
            // the end must all agree.
            const bool linked = entry.storeURL && isHTTPS(*entry.storeURL);
            // The checkbox stands before the link, not inside it, so ticking an app doesn't open
            // the store. Its label is given apart because the visible name lies in another
            // element.
            page += "<li><input type=\"checkbox\"";
            if (ticked.count(entry.bundleID))
                page += " checked";
            page += " aria-label=\"" + escape(entry.name) + " installed\">";
            if (linked)
                page += "<a class=\"row\" href=\"" + escape(*entry.storeURL) + "\">";
            else
                page += "<span class=\"row\" style=\"display:flex;align-items:center;gap:12px;flex:1;min-width:0\">";
            // An icon embedded in the page is preferred, as it shows without a connection. Next
            // comes the store's icon over https, and last an empty box of the same size that keeps
            // the names aligned.
            const auto icon = inlineIcons.find(entry.bundleID);
            if (icon != inlineIcons.end() && isInlinePNG(icon->second))
                page += "<img class=\"icon\" src=\"" + icon->second + "\" alt=\"\">";
            else if (entry.iconURL && isHTTPS(*entry.iconURL))
                page += "<img class=\"icon\" src=\"" + escape(*entry.iconURL) + "\" alt=\"\">";
            else
                page += "<span class=\"icon\"></span>";
            page += "<div class=\"text\"><div class=\"name\">" + escape(entry.name) + "</div>";
            // Holds pieces of finished HTML, each escaped when it was added, so they are joined
            // below without escaping. With neither vendor nor removal the line is left out.
            std::vector<std::string> meta;
            if (entry.vendor)
                meta.push_back(escape(*entry.vendor));
            if (entry.isRemoved())
                meta.push_back("<span class=\"removed\">" + escape(removalText(entry, dates)) + "</span>");
            if (!meta.empty()) {
                page += "<div class=\"meta\">";
                for (std::size_t i = 0; i < meta.size(); ++i)
                    page += (i ? " \u00B7 " : "") + meta[i];
                page += "</div>";
            }
            if (entry.listingKnown && !entry.isListed)
                page += std::string("<div class=\"warn\">\u26A0\uFE0E ") + escape(unlistedNote) + "</div>";
            page += "</div>";
            // Closes the row before the button, since HTML doesn't allow one link inside another.
            page += linked ? "</a>" : "</span>";
            if (linked)
                page += "<a class=\"store\" href=\"" + escape(*entry.storeURL) + "\">Get</a>";
            else
                page += std::string("<span class=\"store none\">") + (entry.listingKnown ? "Not in store" : "Not checked") +
                        "</span>";
            page += "</li>\n";
        }
        page += "</ul>\n";
    }
    page += "<p class=\"sub\" style=\"margin-top:28px\">Made with Sorrelby. Availability comes from the App Store at "
            "the time of writing.</p>\n</body></html>\n";
    return page;
}

// Writes one line per entry in the order of the groups, with the category as a column in place of
// headings. The store address is kept as text whatever its scheme, since no link is made here.
std::string ReinstallList::csv(const DateText& dates) const
{
    std::vector<std::vector<std::string>> rows;
    for (const Entry& entry : entries()) {
        // An unknown listing has its own value, so that "No" stands only for an app whose listing
        // state is known.
        const std::string inStore = entry.listingKnown ? (entry.isListed ? "Yes" : "No") : "Not checked";
        // The cells follow the order of the titles passed to CSV::text below. Status and store
        // state start with fixed words, so they go in without the guard.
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
