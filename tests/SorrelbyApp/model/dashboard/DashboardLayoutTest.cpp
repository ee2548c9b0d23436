/*
 * Checks the saved arrangement of the dashboard: which tiles and numbers are shown, in what order,
 * and which column a tile is pinned to. The first test fixes the vocabulary and the default
 * layout, the next two follow a layout from JSON and back, and the last two apply edits to a
 * layout and compare the lists that result. The list of known tiles ties these together: it
 * records which tiles a saved layout had already been offered, so decoding can tell a tile the
 * user removed from one that is new.
 */
#include "SorrelbyApp/model/dashboard/DashboardLayout.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace Sorrelby {
namespace {

using T = DashboardTile;
using N = DashboardNumber;

// Gives a braced list of tiles a type. EXPECT_EQ is built on templates, which cannot deduce a type
// from a bare list.
std::vector<T> tiles(std::initializer_list<T> list) { return list; }

TEST(DashboardLayoutTest, VocabularyAndTheDefaultLayout)
{
    // These totals must agree with the shown and hidden lists further down: 16 + 6 = 22 tiles and
    // 6 + 7 = 13 numbers. A new case in either enum has to be added to one of those lists as well.
    ASSERT_EQ(DashboardTiles::allCases().size(), 22u);
    ASSERT_EQ(DashboardNumbers::allCases().size(), 13u);
    // The JSON holds raw values, so each must lead back to its own case. If two tiles shared one,
    // at least one of them would fail here.
    for (T tile : DashboardTiles::allCases())
        EXPECT_EQ(DashboardTiles::fromRawValue(DashboardTiles::rawValue(tile)), tile);
    for (N number : DashboardNumbers::allCases())
        EXPECT_EQ(DashboardNumbers::fromRawValue(DashboardNumbers::rawValue(number)), number);
    EXPECT_EQ(DashboardTiles::rawValue(T::recentDeletions), "recentDeletions");
    EXPECT_EQ(DashboardTiles::title(T::flags), "Think Twice");
    EXPECT_EQ(DashboardTiles::symbol(T::backups), "externaldrive.badge.timemachine");
    EXPECT_EQ(DashboardTiles::summary(T::recentDeletions), "What Sorrelby removed lately");
    EXPECT_EQ(DashboardNumbers::title(N::purgeable), "Purgeable (iOS can clear)");
    // Raw values are matched with their case, so "Device" is not "device".
    EXPECT_FALSE(DashboardTiles::fromRawValue("Device"));
    // The same raw value stands for a tile and for a number, so the enum that is asked decides
    // which one comes back.
    EXPECT_EQ(DashboardTiles::fromRawValue("offloaded"), T::offloaded);
    EXPECT_EQ(DashboardNumbers::fromRawValue("offloaded"), N::offloaded);

    const DashboardLayout layout;
    EXPECT_EQ(layout.tiles, DashboardTiles::defaults());
    EXPECT_EQ(layout.tiles.size(), 16u);
    EXPECT_EQ(layout.numbers, (std::vector<N>{N::appCount, N::appBytes, N::free, N::thinkTwice, N::notListed,
                                              N::recycleBin}));
    EXPECT_TRUE(layout.showNumbers);
    EXPECT_TRUE(layout.pins.empty());
    EXPECT_EQ(layout.known, DashboardTiles::allCases());
    EXPECT_EQ(layout.hiddenTiles(),
              tiles({T::appleApps, T::media, T::connections, T::background, T::offloaded, T::stability}));
    EXPECT_EQ(layout.hiddenNumbers(), (std::vector<N>{N::purgeable, N::batteryHealth, N::notOpened,
                                                      N::backgroundLocation, N::tracking, N::offloaded, N::photos}));
}

TEST(DashboardLayoutTest, DecodingRepairsEveryField)
{
    // This is the default order without device and storage. A layout that lists just those two and
    // no known tiles is expected to get the other 14 defaults appended in this order.
    std::vector<T> restOfDefaults;
    for (T tile : DashboardTiles::defaults())
        if (tile != T::device && tile != T::storage)
            restOfDefaults.push_back(tile);
    std::vector<T> deviceStorageThenRest{T::device, T::storage};
    deviceStorageThenRest.insert(deviceStorageThenRest.end(), restOfDefaults.begin(), restOfDefaults.end());

    // Builds a JSON list as text. The opening bracket makes the size 1, so the first name gets no
    // comma before it and the later ones do. The names are pasted in unescaped, which works as
    // long as no raw value holds a quote or backslash.
    std::string allKnown = "[";
    for (T tile : DashboardTiles::allCases())
        allKnown += (allKnown.size() > 1 ? ",\"" : "\"") + DashboardTiles::rawValue(tile) + "\"";
    allKnown += "]";
    // Names only the default tiles as known. The six others are then new to the layout, yet an
    // emptied dashboard must stay empty, because only new tiles from the defaults are added by
    // themselves.
    std::string defaultsKnown = "[";
    for (T tile : DashboardTiles::defaults())
        defaultsKnown += (defaultsKnown.size() > 1 ? ",\"" : "\"") + DashboardTiles::rawValue(tile) + "\"";
    defaultsKnown += "]";

    // The member defaults are what decoding falls back to, so a case spells out only the fields it
    // expects to differ.
    struct Case {
        const char* name;
        std::string json;
        std::vector<T> tiles;
        std::vector<N> numbers = DashboardNumbers::defaults();
        bool showNumbers = true;
        std::map<T, std::int64_t> pins = {};
    };
    // Unknown names and repeats are dropped one by one, but a value of the wrong type spoils its
    // whole field: ["device",1] gives the default tiles, not just device. A pin column of -3
    // becomes 0, while 1.5 loses the pin. The pin of a tile that is not shown is kept, so media
    // stays at column 4.
    const std::vector<Case> cases{
        {"tiles only: new default tiles come at the end", R"({"tiles":["device","storage","nope","device"]})",
         deviceStorageThenRest},
        {"with every tile known, removed tiles stay removed",
         R"({"tiles":["device","storage","nope","device"],"known":)" + allKnown + "}", tiles({T::device, T::storage})},
        {"an emptied dashboard stays empty", R"({"tiles":[],"known":)" + defaultsKnown + "}", {}},
        {"tiles that are no list", R"({"tiles":"device"})", DashboardTiles::defaults()},
        {"tiles holding a non-string", R"({"tiles":["device",1],"known":)" + allKnown + "}",
         DashboardTiles::defaults()},
        {"pins: negative column and unknown names",
         R"({"tiles":["storage"],"known":)" + allKnown + R"(,"pins":{"storage":-3,"nope":2}})", tiles({T::storage}),
         DashboardNumbers::defaults(), true, {{T::storage, 0}}},
        {"pins of another shape", R"({"tiles":["storage"],"known":)" + allKnown + R"(,"pins":{"storage":1.5}})",
         tiles({T::storage})},
        {"pins of a tile not shown stay", R"({"tiles":[],"known":)" + allKnown + R"(,"pins":{"media":4}})", {},
         DashboardNumbers::defaults(), true, {{T::media, 4}}},
        {"showNumbers of the wrong type", R"({"showNumbers":"no"})", DashboardTiles::defaults()},
        {"showNumbers false, numbers repeated", R"({"showNumbers":false,"numbers":["free","free","photos","x"]})",
         DashboardTiles::defaults(), {N::free, N::photos}, false},
        {"numbers that are no list", R"({"numbers":{}})", DashboardTiles::defaults()},
        {"an empty object", "{}", DashboardTiles::defaults()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto layout = DashboardLayout::decode(c.json);
        ASSERT_TRUE(layout);
        EXPECT_EQ(layout->tiles, c.tiles);
        EXPECT_EQ(layout->numbers, c.numbers);
        EXPECT_EQ(layout->showNumbers, c.showNumbers);
        EXPECT_EQ(layout->pins, c.pins);
        // Whatever the text listed as known, the decoded layout knows all current tiles, so the
        // next save records them as offered.
        EXPECT_EQ(layout->known, DashboardTiles::allCases());
    }
    // Single fields are repaired, but the text as a whole must be a JSON object. A list, a string
    // and null are valid JSON and are still refused.
    for (const char* text : {"[]", "\"tiles\"", "null", "not json", ""})
        EXPECT_FALSE(DashboardLayout::decode(text)) << text;
}

TEST(DashboardLayoutTest, EncodingWritesEveryFieldAndAlwaysEveryKnownTile)
{
    DashboardLayout layout({T::storage, T::device}, {N::free}, false);
    layout.pins[T::device] = 2;
    // Narrowed on purpose: encoding must write all 22 tiles even when the layout in memory knows
    // only one.
    layout.known = {T::device};
    const auto json = layout.toJSON();
    const std::string text = json.dump();
    // Comparing the start of the text also fixes the order of the keys. Sorted by name, they would
    // begin with "known" instead of "tiles".
    EXPECT_TRUE(text.starts_with(
        R"({"tiles":["storage","device"],"numbers":["free"],"showNumbers":false,"pins":{"device":2},"known":["device","appUse",)"))
        << text;
    EXPECT_EQ(json["known"].size(), 22u);
    auto back = DashboardLayout::decode(json.dump());
    ASSERT_TRUE(back);
    // The decoded copy knows every tile because the text listed them all, so the original must be
    // filled up before the two can be equal.
    layout.known = DashboardTiles::allCases();
    EXPECT_EQ(*back, layout);
}

TEST(DashboardLayoutTest, TileEdits)
{
    const std::vector<T> five{T::device, T::storage, T::appUse, T::battery, T::privacy};
    struct Case {
        const char* name;
        std::function<void(DashboardLayout&)> edit;
        std::vector<T> tiles;
        std::map<T, std::int64_t> pins = {};
    };
    // Stands for the columns tiles occupy at the moment of a drop. Media is not among the five
    // shown tiles, so its entry must not reach the pins of the layout.
    const std::map<T, std::int64_t> current{{T::device, 0}, {T::storage, 1}, {T::media, 3}};
    // The third argument of place is the tile to go after and the fourth the tile to go before,
    // which wins when both are given: privacy lands before appUse, not right behind device. If
    // neither is shown, the tile goes to the end. Nudges stop at the ends of the list, so +10 from
    // the first place gives the last. Editing a tile that is not shown changes nothing, and then
    // the current columns are not taken over as pins either.
    const std::vector<Case> cases{
        {"nudge first by -1", [](auto& l) { l.nudge(T::device, -1); }, five},
        {"nudge last by +1", [](auto& l) { l.nudge(T::privacy, 1); }, five},
        {"nudge first by +10", [](auto& l) { l.nudge(T::device, 10); },
         tiles({T::storage, T::appUse, T::battery, T::privacy, T::device})},
        {"nudge last-but-one by +1", [](auto& l) { l.nudge(T::battery, 1); },
         tiles({T::device, T::storage, T::appUse, T::privacy, T::battery})},
        {"nudge by the most negative offset", [](auto& l) { l.nudge(T::privacy, std::numeric_limits<std::int64_t>::min()); },
         tiles({T::privacy, T::device, T::storage, T::appUse, T::battery})},
        {"nudge a hidden tile", [](auto& l) { l.nudge(T::media, 1); }, five},
        {"move before itself", [](auto& l) { l.move(T::appUse, T::appUse); }, five},
        {"move a hidden tile", [](auto& l) { l.move(T::media, T::device); }, five},
        {"move to the end", [](auto& l) { l.move(T::device, std::nullopt); },
         tiles({T::storage, T::appUse, T::battery, T::privacy, T::device})},
        {"move before another", [](auto& l) { l.move(T::privacy, T::storage); },
         tiles({T::device, T::privacy, T::storage, T::appUse, T::battery})},
        {"move before a hidden tile goes to the end", [](auto& l) { l.move(T::device, T::media); },
         tiles({T::storage, T::appUse, T::battery, T::privacy, T::device})},
        {"place a hidden tile", [&](auto& l) { l.place(T::media, 1, std::nullopt, std::nullopt, current); }, five},
        {"place prefers before over after",
         [&](auto& l) { l.place(T::privacy, -2, T::device, T::appUse, current); },
         tiles({T::device, T::storage, T::privacy, T::appUse, T::battery}),
         {{T::device, 0}, {T::storage, 1}, {T::privacy, 0}}},
        {"place after", [&](auto& l) { l.place(T::privacy, 2, T::device, std::nullopt, current); },
         tiles({T::device, T::privacy, T::storage, T::appUse, T::battery}),
         {{T::device, 0}, {T::storage, 1}, {T::privacy, 2}}},
        {"place at the end", [&](auto& l) { l.place(T::device, 5, T::media, T::media, current); },
         tiles({T::storage, T::appUse, T::battery, T::privacy, T::device}), {{T::device, 5}, {T::storage, 1}}},
        {"remove drops the pin, add appends without one",
         [&](auto& l) {
             // Without neighbours this moves device to the end, and with no current columns its
             // own pin is the only one. The remove and add that follow must leave device last but
             // unpinned.
             l.place(T::device, 1, std::nullopt, std::nullopt, {});
             l.remove(T::device);
             l.add(T::device);
             // Storage is shown already, so adding it again must neither repeat nor move it.
             l.add(T::storage);
         },
         tiles({T::storage, T::appUse, T::battery, T::privacy, T::device})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DashboardLayout layout(five, DashboardNumbers::defaults(), true);
        c.edit(layout);
        EXPECT_EQ(layout.tiles, c.tiles);
        EXPECT_EQ(layout.pins, c.pins);
    }
}

TEST(DashboardLayoutTest, NumberEdits)
{
    DashboardLayout layout;
    // Of the six edits, three change nothing: adding free, which is shown, moving photos, which is
    // not, and moving free before itself. The others put recycleBin in front, take out appBytes
    // and append photos.
    layout.add(N::free);
    EXPECT_EQ(layout.numbers, DashboardNumbers::defaults());
    layout.move(N::recycleBin, N::appCount);
    layout.move(N::photos, N::appCount);
    layout.move(N::free, N::free);
    layout.remove(N::appBytes);
    layout.add(N::photos);
    EXPECT_EQ(layout.numbers, (std::vector<N>{N::recycleBin, N::appCount, N::free, N::thinkTwice, N::notListed,
                                              N::photos}));
    EXPECT_TRUE(layout.showNumbers);
    EXPECT_TRUE(layout.pins.empty());
}

} // namespace
} // namespace Sorrelby
