#pragma once
#include "SorrelbyApp/model/apps/AppRow.h"
#include "SorrelbyApp/model/stores/DeletionRecord.h"
#include "SorrelbyApp/model/text/DateText.h"

#include "DeviceCore/plist/Date.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Sorrelby {

// The apps to install on a new device: every app on the current one and, when asked for, the apps removed
// from it earlier, grouped by App Store category and sorted by name. An immutable value once built.
struct ReinstallList {
    // On the device now, or removed on a date.
    class Status {
    public:
        static Status installed() { return Status(std::nullopt); }
        static Status removed(DeviceCore::Date date) { return Status(date); }
        bool isRemoved() const { return m_removed.has_value(); }
        // The date of the removal; none for an installed app.
        const std::optional<DeviceCore::Date>& removedDate() const { return m_removed; }
        bool operator==(const Status&) const = default;

    private:
        explicit Status(std::optional<DeviceCore::Date> removed) : m_removed(removed) {}
        std::optional<DeviceCore::Date> m_removed;
    };

    struct Entry {
        std::string bundleID;
        std::string name;
        std::optional<std::string> vendor;
        std::string category;
        std::optional<std::string> storeURL;
        std::optional<std::string> iconURL;
        bool isListed = false;     // the store offers it (for a removed app: offered it then)
        bool listingKnown = false; // the lookup answered: listed or not listed
        Status status = Status::installed();

        const std::string& id() const { return bundleID; }
        bool isRemoved() const { return status.isRemoved(); }
        bool operator==(const Entry&) const = default;
    };

    struct Group {
        std::string category;
        std::vector<Entry> entries;

        const std::string& id() const { return category; }
        bool operator==(const Group&) const = default;
    };

    static constexpr const char* uncategorised = "Other";
    static constexpr const char* unlistedNote = "Not in the App Store any more \u2014 can't be downloaded again";

    std::string deviceName;
    std::string family;
    DeviceCore::Date generatedAt;
    std::vector<Group> groups;

    // One entry per row and, with `includeRemoved`, one per app removed from this device earlier that is
    // not installed now (the latest removal of each); grouped by category ("Other" last) and sorted by name,
    // both by the user's locale, ignoring case. Never fails.
    static ReinstallList build(const std::vector<AppRow>& rows, const std::vector<DeletionRecord>& deletions,
                               const std::optional<std::string>& udid, const std::string& deviceName,
                               const std::string& family, bool includeRemoved, DeviceCore::Date now);

    std::string title() const;
    // "From <device> on <date> · 12 installed · 2 removed earlier with Sorrelby · 1 no longer in the App Store".
    std::string subtitle(const DateText& dates = DateText::current()) const;
    std::vector<Entry> entries() const;
    int installedCount() const;
    int removedCount() const;
    int unlistedCount() const;

    // A checklist in Markdown, the entries in `ticked` ticked. Only https addresses become links; outside
    // texts (names, sellers, categories, the device's name) read literally, never as Markdown or HTML.
    std::string markdown(const std::set<std::string>& ticked, const DateText& dates = DateText::current()) const;
    // Every entry as CSV; texts from the device or the store are guarded against being read as formulas.
    std::string csv(const DateText& dates = DateText::current()) const;
    // A self-contained web page for a phone, a browser or a printer. Only https addresses make a link or an
    // image; an inline icon counts only as a Base64 PNG data address (`inlineIcons` by bundle identifier).
    std::string html(const std::set<std::string>& ticked, const std::map<std::string, std::string>& inlineIcons,
                     const DateText& dates = DateText::current()) const;

    bool operator==(const ReinstallList&) const = default;

private:
    std::string subtitleNaming(const std::string& device, const DateText& dates) const;
};

} // namespace Sorrelby
