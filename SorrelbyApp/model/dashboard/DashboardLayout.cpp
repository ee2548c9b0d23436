/*
 * Keeps the dashboard's tiles and numbers as ordered lists, edits them and carries them to JSON
 * and back. Tiles and numbers go through the same list helpers, but only tiles have pins, so only
 * tile edits touch that map. Reading starts from the default layout and replaces it field by
 * field, so one damaged field does not cost the others. The tile names written under "known" let a
 * later read tell a tile the owner removed from one that did not exist at the time of writing.
 */
#include "SorrelbyApp/model/dashboard/DashboardLayout.h"

#include <algorithm>
#include <limits>

namespace Sorrelby {

namespace {

template <typename T> bool contains(const std::vector<T>& list, T value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

template <typename T> void eraseAll(std::vector<T>& list, T value)
{
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

// Walks `all` and not `shown`, so the result keeps declaration order however the owner arranged
// the rest.
template <typename T> std::vector<T> hidden(const std::vector<T>& all, const std::vector<T>& shown)
{
    std::vector<T> result;
    for (T value : all)
        if (!contains(shown, value))
            result.push_back(value);
    return result;
}

// The move rule, the same for tiles and numbers.
template <typename T> void moveBefore(std::vector<T>& list, T value, std::optional<T> before)
{
    // Without this check the value would be erased first, its own position could no longer be
    // found, and it would land at the end.
    if (before && *before == value)
        return;
    if (!contains(list, value))
        return;
    eraseAll(list, value);
    // Searched only after the erase, which invalidates earlier iterators. A `before` that is not
    // in the list gives end(), so the value goes last.
    auto at = before ? std::find(list.begin(), list.end(), *before) : list.end();
    list.insert(at, value);
}

// Keeps the first occurrence of each value, so A, B, A becomes A, B.
template <typename T> void dropRepeats(std::vector<T>& list)
{
    std::vector<T> unique;
    for (T value : list)
        if (!contains(unique, value))
            unique.push_back(value);
    list = std::move(unique);
}

// An array of strings mapped through `parse` (unknown names dropped); none when the value is missing or
// is not an array of strings.
template <typename T, typename Parse>
std::optional<std::vector<T>> names(const nlohmann::json& object, const char* key, Parse parse)
{
    auto member = object.find(key);
    if (member == object.end() || !member->is_array())
        return std::nullopt;
    std::vector<T> result;
    for (const auto& element : *member) {
        // One element of another type rejects the whole array, while an unknown name is only
        // skipped. An empty array gives an empty list, not none, so callers do not replace it with
        // defaults.
        if (!element.is_string())
            return std::nullopt;
        if (auto value = parse(element.template get<std::string>()))
            result.push_back(*value);
    }
    return result;
}

} // namespace

DashboardLayout::DashboardLayout()
    : DashboardLayout(DashboardTiles::defaults(), DashboardNumbers::defaults(), true)
{
}

DashboardLayout::DashboardLayout(std::vector<DashboardTile> tiles, std::vector<DashboardNumber> numbers,
                                 bool showNumbers)
    : tiles(std::move(tiles)), numbers(std::move(numbers)), showNumbers(showNumbers),
      known(DashboardTiles::allCases())
{
}

std::vector<DashboardTile> DashboardLayout::hiddenTiles() const { return hidden(DashboardTiles::allCases(), tiles); }

std::vector<DashboardNumber> DashboardLayout::hiddenNumbers() const
{
    return hidden(DashboardNumbers::allCases(), numbers);
}

void DashboardLayout::move(DashboardTile tile, std::optional<DashboardTile> before) { moveBefore(tiles, tile, before); }

// The bounds are compared before adding, so a huge offset cannot overflow `from + by`. With four
// tiles, moving the second by 2 gives from 1, last 3 and target 3; by 9 exceeds 3 - 1 and also
// gives 3.
void DashboardLayout::nudge(DashboardTile tile, std::int64_t by)
{
    auto found = std::find(tiles.begin(), tiles.end(), tile);
    if (found == tiles.end())
        return;
    const std::int64_t from = found - tiles.begin();
    const std::int64_t last = static_cast<std::int64_t>(tiles.size()) - 1;
    std::int64_t target = from;
    if (by < 0)
        target = by < -from ? 0 : from + by;
    else
        target = by > last - from ? last : from + by;
    if (target == from)
        return;
    // `target` is the final index, and it fits the shortened list too: A B C D with B going to 3
    // becomes A C D, then A C D B.
    tiles.erase(found);
    tiles.insert(tiles.begin() + target, tile);
}

void DashboardLayout::remove(DashboardTile tile)
{
    eraseAll(tiles, tile);
    pins.erase(tile);
}

void DashboardLayout::add(DashboardTile tile)
{
    if (!contains(tiles, tile))
        tiles.push_back(tile);
}

void DashboardLayout::place(DashboardTile tile, std::int64_t inColumn, std::optional<DashboardTile> after,
                            std::optional<DashboardTile> before, const std::map<DashboardTile, std::int64_t>& current)
{
    if (!contains(tiles, tile))
        return;
    // Pins for tiles that are not on the dashboard are left as they were, even if `current` names
    // them.
    for (const auto& [shown, column] : current)
        if (contains(tiles, shown))
            pins[shown] = column;
    // Set after the loop so that the drop column wins over the tile's old column in `current`. A
    // negative column becomes 0.
    pins[tile] = std::max<std::int64_t>(0, inColumn);
    eraseAll(tiles, tile);
    // The tile is already out of the list, so naming it as its own neighbour finds nothing and
    // falls through to the next choice.
    if (before && contains(tiles, *before))
        tiles.insert(std::find(tiles.begin(), tiles.end(), *before), tile);
    else if (after && contains(tiles, *after))
        tiles.insert(std::find(tiles.begin(), tiles.end(), *after) + 1, tile);
    else
        tiles.push_back(tile);
}

void DashboardLayout::move(DashboardNumber number, std::optional<DashboardNumber> before)
{
    moveBefore(numbers, number, before);
}

void DashboardLayout::remove(DashboardNumber number) { eraseAll(numbers, number); }

void DashboardLayout::add(DashboardNumber number)
{
    if (!contains(numbers, number))
        numbers.push_back(number);
}

// The arrays and the pins object are created before they are filled, so an empty one is written as
// [] or {} and not as null. "known" comes from the full tile list, not from the member.
nlohmann::ordered_json DashboardLayout::toJSON() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["tiles"] = nlohmann::ordered_json::array();
    for (DashboardTile tile : tiles)
        json["tiles"].push_back(DashboardTiles::rawValue(tile));
    json["numbers"] = nlohmann::ordered_json::array();
    for (DashboardNumber number : numbers)
        json["numbers"].push_back(DashboardNumbers::rawValue(number));
    json["showNumbers"] = showNumbers;
    json["pins"] = nlohmann::ordered_json::object();
    for (const auto& [tile, column] : pins)
        json["pins"][DashboardTiles::rawValue(tile)] = column;
    json["known"] = nlohmann::ordered_json::array();
    for (DashboardTile tile : DashboardTiles::allCases())
        json["known"].push_back(DashboardTiles::rawValue(tile));
    return json;
}

std::optional<DashboardLayout> DashboardLayout::fromJSON(const nlohmann::json& json)
{
    if (!json.is_object())
        return std::nullopt;
    DashboardLayout layout;
    const std::vector<DashboardTile> knownBefore =
        names<DashboardTile>(json, "known", DashboardTiles::fromRawValue).value_or(std::vector<DashboardTile>{});

    // A missing or malformed list means the defaults; a valid empty one stays empty until the loop
    // below adds default tiles that "known" lacks.
    layout.tiles = names<DashboardTile>(json, "tiles", DashboardTiles::fromRawValue).value_or(DashboardTiles::defaults());
    dropRepeats(layout.tiles);
    // If "known" holds device and storage but "tiles" only device, storage was removed and stays
    // hidden, while osUpdate is in neither and is appended. Without a "known" list, every default
    // tile not in "tiles" is appended.
    for (DashboardTile tile : DashboardTiles::defaults())
        if (!contains(knownBefore, tile) && !contains(layout.tiles, tile))
            layout.tiles.push_back(tile);

    layout.numbers =
        names<DashboardNumber>(json, "numbers", DashboardNumbers::fromRawValue).value_or(DashboardNumbers::defaults());
    dropRepeats(layout.numbers);

    auto showNumbers = json.find("showNumbers");
    layout.showNumbers = showNumbers != json.end() && showNumbers->is_boolean() ? showNumbers->get<bool>() : true;

    layout.pins.clear();
    auto pins = json.find("pins");
    if (pins != json.end() && pins->is_object()) {
        // Pins are collected aside, so one bad value leaves no pins at all instead of half of
        // them.
        std::map<DashboardTile, std::int64_t> read;
        bool wellFormed = true;
        for (const auto& [key, value] : pins->items()) {
            // The library counts unsigned values as integers too, so 9223372036854775808 must be
            // refused here, before the conversion to a signed 64-bit column. Fractions such as 1.5
            // are refused as well.
            const bool fits = value.is_number_integer() &&
                              !(value.is_number_unsigned() &&
                                value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
            if (!fits) {
                wellFormed = false;
                break;
            }
            // An unknown tile name is skipped, though its value has already been checked. A column
            // of -2 is read as 0.
            if (auto tile = DashboardTiles::fromRawValue(key))
                read[*tile] = std::max<std::int64_t>(0, value.get<std::int64_t>());
        }
        if (wellFormed)
            layout.pins = std::move(read);
    }
    layout.known = DashboardTiles::allCases();
    return layout;
}

std::optional<DashboardLayout> DashboardLayout::decode(std::string_view text)
{
    // The last argument turns exceptions off, so malformed text comes back as a discarded value.
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded())
        return std::nullopt;
    return fromJSON(json);
}

} // namespace Sorrelby
