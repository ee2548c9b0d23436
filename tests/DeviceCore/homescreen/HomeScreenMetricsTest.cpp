/*
 * Checks how HomeScreenMetrics is read from a device's dictionary and what follows from its
 * numbers: the posture of a foldable, the cells a widget takes, the aspect ratio, the note on the
 * screen's shape and the JSON form. Most tests start from the iPhone() preset, often through
 * sized(), and change a few fields of the copy. A change to the preset therefore alters
 * expectations throughout.
 */
#include "DeviceCore/homescreen/HomeScreenMetrics.h"

#include "DeviceCore/models/JSONCoding.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace DeviceCore;
using Posture = HomeScreenMetrics::FoldablePosture;

namespace {

// Only the size differs from the preset. An absent side means the size is unknown, which several
// tests keep apart from a side of 0.
HomeScreenMetrics sized(std::optional<std::int64_t> w, std::optional<std::int64_t> h)
{
    HomeScreenMetrics m = HomeScreenMetrics::iPhone();
    m.widthPoints = w;
    m.heightPoints = h;
    return m;
}

} // namespace

TEST(HomeScreenMetricsTest, ReadsTheDevicesDictionary)
{
    const PlistDictionary grid{{"homeScreenIconColumns", 4}, {"homeScreenIconRows", 6}};
    // The fields run columns, rows, dock capacity, folder columns, folder rows, width, height,
    // compact widgets. With only the grid given, the Dock falls back to 4, a folder page to 3 by
    // 3, and the size stays unknown.
    const HomeScreenMetrics plain{4, 6, 4, 3, 3, std::nullopt, std::nullopt, false};
    EXPECT_EQ(HomeScreenMetrics::fromRaw(grid, std::nullopt), plain);
    EXPECT_EQ(HomeScreenMetrics::fromRaw(grid, "iPhone"), plain);
    // The device class is matched exactly, so lower-case "ipad" does not switch on compact
    // widgets.
    EXPECT_EQ(HomeScreenMetrics::fromRaw(grid, "ipad"), plain);
    HomeScreenMetrics pad = plain;
    pad.compactWidgets = true;
    EXPECT_EQ(HomeScreenMetrics::fromRaw(grid, "iPad"), pad);

    struct Case {
        const char* what;
        PlistDictionary raw;
        std::optional<HomeScreenMetrics> metrics;
    };
    // Columns and rows are required, and a row count of 0 gives no metrics at all. The other
    // values are optional, and a string there counts as missing. Reals are cut toward zero, so 5.9
    // becomes 5 and -7.5 becomes -7, and true counts as 1.
    const std::vector<Case> cases = {
        {"empty", PlistDictionary{}, std::nullopt},
        {"rows 0", {{"homeScreenIconColumns", 4}, {"homeScreenIconRows", 0}}, std::nullopt},
        {"columns a string", {{"homeScreenIconColumns", "4"}, {"homeScreenIconRows", 6}}, std::nullopt},
        {"rows missing", {{"homeScreenIconColumns", 4}}, std::nullopt},
        {"dock a string falls back",
         {{"homeScreenIconColumns", 4}, {"homeScreenIconRows", 6}, {"homeScreenIconDockMaxCount", "5"}},
         plain},
        {"reals cut, Booleans count, no range test",
         {{"homeScreenIconColumns", 5.9},
          {"homeScreenIconRows", true},
          {"homeScreenIconDockMaxCount", -2},
          {"homeScreenIconFolderColumns", 0},
          {"homeScreenIconFolderRows", 4.2},
          {"homeScreenWidth", 0},
          {"homeScreenHeight", -7.5}},
         HomeScreenMetrics{5, 1, -2, 0, 4, 0, -7, false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HomeScreenMetrics::fromRaw(c.raw, std::nullopt), c.metrics) << c.what;
}

TEST(HomeScreenMetricsTest, FoldablePosturesAndShowing)
{
    // A posture needs both sides known and above zero. A long screen such as 500 by 950 is an
    // ordinary phone, and the square 600 by 600 counts as closed.
    struct Case {
        std::optional<std::int64_t> w, h;
        std::optional<Posture> posture;
    };
    const std::vector<Case> cases = {
        {951, 669, Posture::open},   {466, 678, Posture::closed},      {440, 956, std::nullopt},
        {500, 950, std::nullopt},    {0, 669, std::nullopt},           {std::nullopt, 669, std::nullopt},
        {600, 600, Posture::closed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sized(c.w, c.h).foldablePosture(), c.posture) << c.w.value_or(-1) << "x" << c.h.value_or(-1);

    HomeScreenMetrics closed = sized(466, 678);
    closed.compactWidgets = true;
    // Showing a posture puts in that posture's fixed size and carries over the rest, which is why
    // compactWidgets was switched on first.
    HomeScreenMetrics opened = closed.showing(Posture::open);
    EXPECT_EQ(opened.widthPoints, 951);
    EXPECT_EQ(opened.heightPoints, 669);
    EXPECT_TRUE(opened.compactWidgets);
    EXPECT_EQ(opened.showing(Posture::closed), closed);
    EXPECT_EQ(closed.showing(Posture::closed), closed);
    // A screen that is no foldable comes back unchanged, whatever posture is asked for.
    EXPECT_EQ(HomeScreenMetrics::iPhone().showing(Posture::open), HomeScreenMetrics::iPhone());
    EXPECT_EQ(sized(0, 669).showing(Posture::closed), sized(0, 669));
}

TEST(HomeScreenMetricsTest, WidgetSpansAspectAndSameScreen)
{
    HomeScreenMetrics compact = HomeScreenMetrics::iPhone();
    compact.compactWidgets = true;
    struct Case {
        const char* gridSize;
        HomeScreenMetrics::WidgetSpan normal, compact;
    };
    // Compact widgets halve both numbers for small, medium and large, but extraLarge goes from 4
    // by 4 to 4 by 2. Names are matched exactly, and an unknown one, such as "Large" or the empty
    // string, counts as small.
    const std::vector<Case> cases = {
        {"small", {2, 2}, {1, 1}}, {"medium", {4, 2}, {2, 1}},     {"large", {4, 4}, {2, 2}},
        {"extraLarge", {4, 4}, {4, 2}}, {"Large", {2, 2}, {1, 1}}, {"", {2, 2}, {1, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HomeScreenMetrics::iPhone().widgetSpan(c.gridSize), c.normal) << c.gridSize;
        EXPECT_EQ(compact.widgetSpan(c.gridSize), c.compact) << c.gridSize;
    }
    // Each is a product of two sides: 4 x 2 for the widget, 4 x 6 for the page and 3 x 3 for the
    // folder page.
    EXPECT_EQ(HomeScreenMetrics::iPhone().widgetCells("medium"), 8);
    EXPECT_EQ(HomeScreenMetrics::iPhone().pageCells(), 24);
    EXPECT_EQ(HomeScreenMetrics::iPhone().folderPageCapacity(), 9);

    // The ratio is height over width. With a side unknown or zero it falls back to 956 / 440, the
    // preset's own, which also avoids dividing by zero.
    EXPECT_DOUBLE_EQ(sized(std::nullopt, std::nullopt).aspectRatio(), 2.172727272727273);
    EXPECT_DOUBLE_EQ(sized(0, 100).aspectRatio(), 2.172727272727273);
    EXPECT_DOUBLE_EQ(sized(200, 100).aspectRatio(), 0.5);

    // Dock capacity, widget size and folder rows do not count toward the same screen; the page
    // grid and the size in points do. Two unknown sizes match each other.
    HomeScreenMetrics other = HomeScreenMetrics::iPhone();
    other.dockCapacity = 5;
    other.compactWidgets = true;
    other.folderRows = 4;
    EXPECT_TRUE(other.sameScreen(HomeScreenMetrics::iPhone()));
    EXPECT_FALSE(sized(std::nullopt, 956).sameScreen(HomeScreenMetrics::iPhone()));
    EXPECT_TRUE(sized(std::nullopt, std::nullopt).sameScreen(sized(std::nullopt, std::nullopt)));
    other.rows = 7;
    EXPECT_FALSE(other.sameScreen(HomeScreenMetrics::iPhone()));
}

TEST(HomeScreenMetricsTest, ScreenShapeNotes)
{
    const std::string foldable = "This is a foldable. The picture is drawn from measurements of Apple's iPhone Duo simulator";
    // The first case has both additions, the remark on small differences and the sentence about
    // the open left half. The closed one, called with true, has neither.
    EXPECT_EQ(sized(951, 669).screenShapeNote("iPhone", false),
              foldable + ", so small differences from the real device are possible." +
                  " Open, the left half is widgets: they can't be read from a computer.");
    EXPECT_EQ(sized(466, 678).screenShapeNote("iPhone", true), foldable + ".");
    // The size alone is not enough: the class must be "iPhone", and an unknown class gives no note
    // either.
    EXPECT_EQ(sized(951, 669).screenShapeNote("iPad", false), std::nullopt);
    EXPECT_EQ(sized(951, 669).screenShapeNote(std::nullopt, false), std::nullopt);
    EXPECT_EQ(sized(440, 956).screenShapeNote("iPhone", false), std::nullopt);
    EXPECT_EQ(sized(std::nullopt, 678).screenShapeNote("iPhone", false), std::nullopt);
}

TEST(HomeScreenMetricsTest, JSONForm)
{
    const nlohmann::json json = HomeScreenMetrics::iPhone();
    EXPECT_EQ(json, nlohmann::json::parse(R"({"columns":4,"rows":6,"dockCapacity":4,"folderColumns":3,
        "folderRows":3,"widthPoints":440,"heightPoints":956,"compactWidgets":false})"));
    EXPECT_EQ(json.get<HomeScreenMetrics>(), HomeScreenMetrics::iPhone());

    // A size in points may be missing. It reads back as unknown and is left out again when
    // written, unlike the keys below, whose absence is an error.
    nlohmann::json noWidth = json;
    noWidth.erase("widthPoints");
    EXPECT_EQ(noWidth.get<HomeScreenMetrics>().widthPoints, std::nullopt);
    EXPECT_FALSE(nlohmann::json(noWidth.get<HomeScreenMetrics>()).contains("widthPoints"));

    for (const char* key : {"compactWidgets", "columns", "folderRows"}) {
        nlohmann::json missing = json;
        missing.erase(key);
        EXPECT_THROW((void)missing.get<HomeScreenMetrics>(), JSONDecodingError) << key;
    }
    nlohmann::json wrongType = json;
    // JSON is stricter than fromRaw, where numbers and Booleans mix: here 1 is no Boolean.
    wrongType["compactWidgets"] = 1;
    EXPECT_THROW((void)wrongType.get<HomeScreenMetrics>(), JSONDecodingError);

    // An unknown width and a width of 0 are different values, and this pair must differ in its
    // hash too.
    EXPECT_NE(std::hash<HomeScreenMetrics>{}(sized(std::nullopt, 956)), std::hash<HomeScreenMetrics>{}(sized(0, 956)));
}
