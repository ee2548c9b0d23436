/*
 * Gives the cards values at the edge of what a device or a stored file could hold: the ends of
 * integer ranges, very long names, negative counts, thousands of entries and line breaks. Each
 * test writes such values straight into the model, with no device involved. It then checks either
 * the content a card builds from them or, where width and drawn text matter, the real widget.
 */
#include "SorrelbyApp/views/dashboard/AppleAppsCard.h"
#include "SorrelbyApp/views/dashboard/CellularCard.h"
#include "SorrelbyApp/views/dashboard/ConnectionsCard.h"
#include "SorrelbyApp/views/dashboard/MediaCard.h"
#include "SorrelbyApp/views/dashboard/OffloadedCard.h"
#include "SorrelbyApp/views/dashboard/PowerCard.h"

#include "SorrelbyApp/model/RowTestSupport.h"
#include "SorrelbyApp/model/text/ByteText.h"
#include "SorrelbyApp/views/dashboard/DeviceCardTestSupport.h"

#include <limits>

namespace Sorrelby {
namespace {

using DeviceCore::BatteryHealth;
using DeviceCore::BuiltInAppSize;

class DeviceCardsOutsideInputTest : public ViewTest::ModelWidgetTest {};

TEST_F(DeviceCardsOutsideInputTest, PowerFiguresAtTheEndsOfTheirRange)
{
    BatteryHealth battery;
    battery.externalConnected = true;
    // In watts the ends are 2147483.647 and -2147483.648, and both read as 2147483.6 without a
    // sign. The lower end is the harder one, because its magnitude, 2147483648, does not fit in an
    // int and so cannot be had by negating it as one.
    battery.powerInMilliwatts = std::numeric_limits<int>::max();
    battery.deviceLoadMilliwatts = std::numeric_limits<int>::min();
    battery.batteryPowerMilliwatts = std::numeric_limits<int>::min();
    model->setBattery(battery);
    const CardContent card = PowerCard::content(*model, model->clock()->now());
    const CardLine* flow = DeviceCardTest::kind(card, CardLine::Kind::flow);
    ASSERT_TRUE(flow);
    QStringList values;
    for (const CardLine::Node& node : flow->nodes)
        if (!node.value.isEmpty())
            values << node.value;
    EXPECT_EQ(values, (QStringList{"2147483.6 W", "2147483.6 W", "2147483.6 W"}));
}

TEST_F(DeviceCardsOutsideInputTest, BuiltInSizesTooLargeToAdd)
{
    const std::int64_t most = std::numeric_limits<std::int64_t>::max();
    DeviceDetailsSnapshot details;
    // The sizes of the first app, most + most, overflow, those of the second, most + 1, do so by
    // one, and the total over both does again. The headline is expected to stop at the largest
    // 64-bit value, not to wrap to a negative one.
    details.builtInApps = std::vector<BuiltInAppSize>{{"com.apple.a", "A", most, most}, {"com.apple.b", "B", most, 1}};
    model->setDetails(details);
    const CardContent card = AppleAppsCard::content(*model, model->clock()->now());
    const QString largest = QString::fromStdString(ByteText::string(most));
    EXPECT_EQ(card.lines.front().text, "2 built-in apps use " + largest);
    EXPECT_EQ(DeviceCardTest::rowTexts(card), (std::vector<QString>{"A", "B"}));
}

TEST_F(DeviceCardsOutsideInputTest, LongNamesDoNotWidenTheCard)
{
    // A label that asked for room for all 3000 wide letters would need far more than the 600
    // pixels allowed below.
    const std::string longName(3000, 'W');
    model->setApps({RowTest::app("com.example.long", [&](DeviceCore::InstalledApp& app) {
        app.displayName = longName;
        app.permissionPurposes = std::map<std::string, std::string>{};
        app.isOffloaded = true;
    })});
    DeviceCore::DeviceOverview overview;
    DeviceCore::CellularInfo::Line line;
    line.carrier = longName;
    line.settingsVersion = longName;
    overview.cellular.lines = {line};
    overview.cellular.simStatus = longName;
    model->setOverview(overview);
    OffloadedCard offloaded(*model);
    CellularCard cellular(*model);
    // The casts give both pointers one type, which the braced list needs for its element type to
    // be deduced.
    for (QWidget* card : {static_cast<QWidget*>(&offloaded), static_cast<QWidget*>(&cellular)})
        EXPECT_LT(card->minimumSizeHint().width(), 600) << card->metaObject()->className();
}

TEST_F(DeviceCardsOutsideInputTest, AStoredWatchCountBelowZeroIsNoCount)
{
    model->setDeviceInfo(DeviceCardTest::phone());
    DeviceDetailsSnapshot details;
    details.pairedWatches = -1;
    model->setDetails(details);
    // Checks for the product name and not for one wording, so neither "-1" nor "0" watches may be
    // mentioned.
    for (const QString& text : ConnectionsCard::content(*model, model->clock()->now()).texts())
        EXPECT_FALSE(text.contains("Apple Watch")) << text.toStdString();
}

TEST_F(DeviceCardsOutsideInputTest, ThousandsOfCellularLinesGiveAFewRows)
{
    DeviceCore::DeviceOverview overview;
    for (int n = 0; n < 20000; ++n) {
        DeviceCore::CellularInfo::Line line;
        line.carrier = "Carrier " + std::to_string(n);
        overview.cellular.lines.push_back(line);
    }
    model->setOverview(overview);
    const std::vector<QString> rows = DeviceCardTest::rowTexts(CellularCard::content(*model, model->clock()->now()));
    // Stops here on a wrong size, since front() and back() must not be called on an empty vector.
    // The rows keep the stored order, and counting from 0, "Carrier 7" is the eighth and last one
    // shown.
    ASSERT_EQ(rows.size(), CellularCard::shownLines);
    EXPECT_EQ(rows.front(), "Carrier 0");
    EXPECT_EQ(rows.back(), "Carrier 7");
}

TEST_F(DeviceCardsOutsideInputTest, NamesWithLineBreaksKeepToOneLine)
{
    model->setApps({RowTest::app("com.example.lines", [&](DeviceCore::InstalledApp& app) {
        app.displayName = "First\nSecond\r\nThird";
        app.permissionPurposes = std::map<std::string, std::string>{};
        app.isOffloaded = true;
    })});
    DeviceDetailsSnapshot details;
    details.mediaFolders = std::map<std::string, DeviceCore::MediaFolderSize>{{"Two\nLines", {1000, 1, 0, 0, false}}};
    // The media card lists folders only when a measuring date goes with them.
    details.mediaMeasuredAt = model->clock()->now();
    model->setDetails(details);
    OffloadedCard offloaded(*model);
    MediaCard media(*model);
    struct Case {
        QWidget* card;
        const char* starts;
        QString shown;
    };
    // Each line break character becomes one space: the \n after "First" gives one, the \r\n after
    // "Second" gives two.
    const Case cases[] = {{&offloaded, "First", "First Second  Third"}, {&media, "Two", "Two Lines"}};
    for (const Case& c : cases) {
        // The comparison reads text(), what the label holds at its present width, so the card is
        // given enough room and its layout is run before the labels are read.
        c.card->resize(400, 300);
        c.card->show();
        drainEvents();
        const QLabel* name = nullptr;
        // Searching by the first word finds the label even when the breaks were handled wrongly,
        // so the failure shows the text it really has.
        for (const QLabel* label : c.card->findChildren<QLabel*>())
            if (label->text().startsWith(c.starts))
                name = label;
        ASSERT_TRUE(name) << c.starts;
        EXPECT_EQ(name->text(), c.shown);
    }
}

} // namespace
} // namespace Sorrelby
