#pragma once
#include "DeviceCore/homescreen/HomeScreenLayout.h"
#include "DeviceCore/homescreen/HomeScreenMetrics.h"
#include "DeviceCore/homescreen/HomeScreenWidget.h"
#include "DeviceCore/plist/Plist.h"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace DeviceCore {

// The editable form of a device's Home Screen: the icon state as property-list bytes. Every edit reads
// the bytes, changes the icon lists and returns a new state, or throws and produces nothing.
class HomeScreenState {
public:
    // Why an edit was refused; what() is the text shown to the user.
    class EditError : public std::runtime_error {
    public:
        enum class Kind { appNotFound, pageFull, dockFull, invalidDestination, malformed };

        static EditError appNotFound(std::string bundleID);
        static EditError pageFull(std::int64_t page);
        static EditError dockFull();
        static EditError invalidDestination();
        static EditError malformed();

        Kind kind() const { return m_kind; }
        const std::string& bundleID() const { return m_bundleID; } // appNotFound
        std::int64_t page() const { return m_page; }                // pageFull
        std::string description() const { return what(); }

        bool operator==(const EditError& other) const
        {
            return m_kind == other.m_kind && m_bundleID == other.m_bundleID && m_page == other.m_page;
        }

    private:
        EditError(Kind kind, std::string bundleID, std::int64_t page, const std::string& text);
        Kind m_kind;
        std::string m_bundleID;
        std::int64_t m_page = 0;
    };

    enum class PageFullPolicy { refuse, pushLastToNextPage, nextPageWithRoom };
    static const std::vector<PageFullPolicy>& allPageFullPolicies();
    static std::optional<PageFullPolicy> pageFullPolicy(std::string_view rawValue);
    static std::string rawValue(PageFullPolicy policy);

    // Where a move puts an app. Absent positions mean "after the last one".
    struct Destination {
        struct Dock {
            std::optional<std::int64_t> index;
            bool operator==(const Dock&) const = default;
        };
        struct Page {
            std::int64_t page = 0;
            std::optional<std::int64_t> index;
            bool operator==(const Page&) const = default;
        };
        struct Folder {
            std::int64_t page = 0;
            std::int64_t folderIndex = 0;
            std::optional<std::int64_t> folderPage;
            std::optional<std::int64_t> index;
            bool operator==(const Folder&) const = default;
        };
        struct DockFolder {
            std::int64_t folderIndex = 0;
            std::optional<std::int64_t> folderPage;
            std::optional<std::int64_t> index;
            bool operator==(const DockFolder&) const = default;
        };

        std::variant<Dock, Page, Folder, DockFolder> value;

        static Destination dock(std::optional<std::int64_t> index = std::nullopt) { return {Dock{index}}; }
        static Destination page(std::int64_t page, std::optional<std::int64_t> index = std::nullopt)
        {
            return {Page{page, index}};
        }
        static Destination folder(std::int64_t page, std::int64_t folderIndex,
                                  std::optional<std::int64_t> folderPage = std::nullopt,
                                  std::optional<std::int64_t> index = std::nullopt)
        {
            return {Folder{page, folderIndex, folderPage, index}};
        }
        static Destination dockFolder(std::int64_t folderIndex, std::optional<std::int64_t> folderPage = std::nullopt,
                                      std::optional<std::int64_t> index = std::nullopt)
        {
            return {DockFolder{folderIndex, folderPage, index}};
        }

        bool operator==(const Destination&) const = default;
    };

    struct MoveResult;

    using IconLists = std::vector<PlistArray>;

    HomeScreenState() = default;
    explicit HomeScreenState(Bytes plist) : m_plist(std::move(plist)) {}
    // Serialises any property-list value, normally the icon lists read from the device.
    static HomeScreenState fromRaw(const Plist& raw);

    const Bytes& plist() const { return m_plist; }

    // The icon lists; throws the reader's error, or `malformed` when the root is not a list of lists.
    IconLists raw() const;
    // Never fails: unreadable data gives the layout of the root message.
    HomeScreenLayout layout() const;
    std::int64_t widgetCount() const;

    static std::int64_t cellsUsed(const PlistArray& iconList, const HomeScreenMetrics& metrics);

    // Moves.
    MoveResult movingReportingDisplaced(const std::string& bundleID, const Destination& to,
                                        const HomeScreenMetrics& metrics, PageFullPolicy whenFull) const;
    HomeScreenState moving(const std::string& bundleID, const Destination& to, const HomeScreenMetrics& metrics,
                           PageFullPolicy whenFull) const;
    // Takes every icon of the app away, as the device does when the app goes: a folder or a page that it
    // leaves empty goes with it. The same state when the app has no icon; throws what raw() throws.
    HomeScreenState removingApp(const std::string& bundleID) const;

    // Folders.
    HomeScreenState makingFolder(const std::string& named, const std::string& from, const std::string& onto) const;
    HomeScreenState creatingFolder(const std::string& named, const std::vector<std::string>& with,
                                   std::optional<std::int64_t> onPage, const HomeScreenMetrics& metrics) const;
    HomeScreenState renamingFolder(std::optional<std::int64_t> page, std::int64_t folderIndex,
                                   const std::string& to) const;
    HomeScreenState dissolvingFolder(std::optional<std::int64_t> page, std::int64_t folderIndex,
                                     const HomeScreenMetrics& metrics) const;
    HomeScreenState movingFolder(std::int64_t onPage, std::int64_t folderIndex, std::int64_t toPage,
                                 std::optional<std::int64_t> index, const HomeScreenMetrics& metrics,
                                 PageFullPolicy whenFull) const;
    // The bundle identifiers in the first folder with that name; absent when there is none. Never throws.
    std::optional<std::vector<std::string>> appsInFolder(const std::string& named) const;

    // Widgets on the pages (never the Dock or folders). Never fail.
    std::vector<HomeScreenWidget> widgets() const;
    std::optional<HomeScreenWidget> widget(const std::string& id) const;

    // Widget edits. Placements refuse a full page; they follow no page-full policy.
    HomeScreenState addingWidget(const std::vector<WidgetSpec>& specs, std::int64_t toPage,
                                 std::optional<std::int64_t> index, const HomeScreenMetrics& metrics) const;
    HomeScreenState movingWidget(const std::string& id, std::int64_t toPage, std::optional<std::int64_t> index,
                                 const HomeScreenMetrics& metrics) const;
    HomeScreenState removingWidget(const std::string& id) const;
    HomeScreenState removingWidgetElement(const std::string& id, std::int64_t at) const;
    HomeScreenState reorderingWidgetStack(const std::string& id, const std::vector<std::int64_t>& order) const;
    HomeScreenState settingTopWidget(const std::string& id, std::int64_t elementIndex) const;
    HomeScreenState settingStackOptions(const std::string& id, std::optional<bool> smartRotate,
                                        std::optional<bool> suggestions) const;
    HomeScreenState stackingWidget(const std::string& id, const std::string& onto) const;
    HomeScreenState unstackingWidgetElement(const std::string& id, std::int64_t at,
                                            const HomeScreenMetrics& metrics) const;

    static HomeScreenState encodeRaw(const IconLists& lists);
    static HomeScreenState encodeRaw(const Plist& raw);

    bool operator==(const HomeScreenState&) const = default;

private:
    Bytes m_plist;
};

struct HomeScreenState::MoveResult {
    HomeScreenState state;
    std::vector<std::string> pushedApps;
    std::vector<std::string> pushedFolders;
    bool redirected = false;
};

void to_json(nlohmann::json& json, HomeScreenState::PageFullPolicy policy);
void from_json(const nlohmann::json& json, HomeScreenState::PageFullPolicy& policy);

std::size_t hashValue(const HomeScreenState& state);
std::size_t hashValue(const HomeScreenState::Destination& destination);

} // namespace DeviceCore

template <> struct std::hash<DeviceCore::HomeScreenState> {
    std::size_t operator()(const DeviceCore::HomeScreenState& v) const { return DeviceCore::hashValue(v); }
};
template <> struct std::hash<DeviceCore::HomeScreenState::Destination> {
    std::size_t operator()(const DeviceCore::HomeScreenState::Destination& v) const { return DeviceCore::hashValue(v); }
};
