/*
 * Holds a parsed Home Screen as plain values that can be compared, hashed and written to or read
 * from JSON. Parsing turns a property list into a tree: the Dock and each page are lists of items,
 * and a folder item holds pages of further items. Queries then take a bundle identifier and answer
 * from that tree, returning an empty optional when they have no answer. Equality, hashing and JSON
 * are declared for the layout, the folder and the item alike, because each contains the next.
 */
#pragma once
#include "DeviceCore/plist/Date.h"
#include "DeviceCore/plist/Plist.h"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace DeviceCore {

// The read-only model of a device's icon state: the Dock, the pages, folders (which may hold folders),
// widgets and other icons, and what the parser did not understand.
struct HomeScreenLayout {
    // Declared ahead because a folder holds items and an item may hold a folder. The cycle passes
    // through std::vector, which may name an element type that is still incomplete, so both types
    // keep a finite size.
    struct Item;

    // Item is incomplete throughout this struct, so the members that copy or compare items are
    // only declared here; their bodies need the full Item definition.
    struct Folder {
        std::string name;
        std::vector<std::vector<Item>> pages;

        // Reading a value out of JSON starts from a default-constructed object that from_json then
        // fills, so this constructor has to stay.
        Folder() = default;
        Folder(std::string name, std::vector<std::vector<Item>> pages);
        // The folder's pages joined in order.
        std::vector<Item> items() const;
        bool operator==(const Folder& other) const;
    };

    // One icon position, holding exactly one of four cases. A default-constructed Item is an App
    // with an empty bundleID, since a variant starts out as its first alternative; reordering the
    // alternatives would change that.
    struct Item {
        struct App {
            std::string bundleID;
            std::optional<std::string> name;
            std::optional<Date> iconModified;
            bool operator==(const App&) const = default;
        };
        struct WidgetStack {
            std::string gridSize;
            std::vector<std::string> containerBundleIDs;
            bool operator==(const WidgetStack&) const = default;
        };
        struct Other {
            std::string kind;
            std::optional<std::string> name;
            bool operator==(const Other&) const = default;
        };
        // The cases in their order: app, folder, widgetStack, other.
        using Value = std::variant<App, Folder, WidgetStack, Other>;

        Value value;

        static Item app(std::string bundleID, std::optional<std::string> name = std::nullopt,
                        std::optional<Date> iconModified = std::nullopt);
        static Item folder(Folder folder);
        static Item widgetStack(std::string gridSize, std::vector<std::string> containerBundleIDs);
        static Item other(std::string kind, std::optional<std::string> name = std::nullopt);

        // These four accessors return null when the item holds another case. The pointer refers
        // into this item, so it must not outlive the item or a change of its value.
        const App* asApp() const { return std::get_if<App>(&value); }
        const Folder* asFolder() const { return std::get_if<Folder>(&value); }
        const WidgetStack* asWidgetStack() const { return std::get_if<WidgetStack>(&value); }
        const Other* asOther() const { return std::get_if<Other>(&value); }

        // The app's bundle identifier; absent for every other case.
        std::optional<std::string> bundleID() const;
        // Two variants are equal only if they hold the same case and equal contents, so an App
        // never equals an Other, even with the same name.
        bool operator==(const Item& other) const { return value == other.value; }
    };

    struct Location {
        // An absent page and page 0 are different places: dock() does not compare equal to
        // onPage(0).
        struct Container {
            // `page` carries the page's position; the Dock has none.
            std::optional<std::int64_t> page;
            static Container dock() { return Container{}; }
            static Container onPage(std::int64_t n) { return Container{n}; }
            bool isDock() const { return !page.has_value(); }
            bool operator==(const Container&) const = default;
        };

        // The only way to set the fields; afterwards they can be read but not changed one by one.
        Location(Container container, std::optional<std::string> folderName, std::optional<std::int64_t> folderPage,
                 std::int64_t index);

        const Container& container() const { return m_container; }
        const std::optional<std::string>& folderName() const { return m_folderName; }
        const std::optional<std::int64_t>& folderPage() const { return m_folderPage; }
        std::int64_t index() const { return m_index; }
        // "Dock" or "Page N", then " › " and the folder's name (with " (page N)" past its first page).
        std::string description() const;

        bool operator==(const Location&) const = default;

    private:
        Container m_container;
        std::optional<std::string> m_folderName;
        std::optional<std::int64_t> m_folderPage;
        std::int64_t m_index = 0;
    };

    // Kept apart from the pages, so an index into `pages` counts pages only and needs no offset
    // for the Dock.
    std::vector<Item> dock;
    std::vector<std::vector<Item>> pages;
    std::vector<std::string> unknownKeys;

    static constexpr const char* rootMessage = "<root is not an array of arrays>";

    // Never fails: what it cannot read is recorded in `unknownKeys` or dropped.
    static HomeScreenLayout parse(const Plist& iconState);

    std::optional<Location> location(const std::string& bundleID) const;
    std::optional<std::string> name(const std::string& forBundleID) const;
    std::vector<std::string> allBundleIDs() const;
    std::map<std::string, Date> iconModificationDates() const;
    std::int64_t folderCount() const;
    bool isUnrecognised() const;

    // Compares unknownKeys too, so two layouts with identical icons still differ if the parser
    // recorded different unknown keys.
    bool operator==(const HomeScreenLayout&) const = default;
};

// The JSON library finds these overloads through the namespace of their argument, so they must
// stay in DeviceCore beside the types.
void to_json(nlohmann::json& json, const HomeScreenLayout& layout);
void from_json(const nlohmann::json& json, HomeScreenLayout& layout);
void to_json(nlohmann::json& json, const HomeScreenLayout::Folder& folder);
void from_json(const nlohmann::json& json, HomeScreenLayout::Folder& folder);
void to_json(nlohmann::json& json, const HomeScreenLayout::Item& item);
void from_json(const nlohmann::json& json, HomeScreenLayout::Item& item);

// Equal values must give equal hashes. Whatever goes into a hash must therefore also take part in
// the matching operator==.
std::size_t hashValue(const HomeScreenLayout& layout);
std::size_t hashValue(const HomeScreenLayout::Folder& folder);
std::size_t hashValue(const HomeScreenLayout::Item& item);

} // namespace DeviceCore

// These specialisations let the three types be keys in unordered containers. Each must be visible
// before the first use that would need it.
template <> struct std::hash<DeviceCore::HomeScreenLayout> {
    std::size_t operator()(const DeviceCore::HomeScreenLayout& v) const { return DeviceCore::hashValue(v); }
};
template <> struct std::hash<DeviceCore::HomeScreenLayout::Folder> {
    std::size_t operator()(const DeviceCore::HomeScreenLayout::Folder& v) const { return DeviceCore::hashValue(v); }
};
template <> struct std::hash<DeviceCore::HomeScreenLayout::Item> {
    std::size_t operator()(const DeviceCore::HomeScreenLayout::Item& v) const { return DeviceCore::hashValue(v); }
};
