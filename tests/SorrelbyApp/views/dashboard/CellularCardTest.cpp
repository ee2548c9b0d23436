/*
 * Checks the lines, details, colours and actions of the cellular and the connections card by
 * comparing card content as data, without drawing a widget. A test puts device facts into the
 * fixture's model, then asks the card's content function for a fresh CardContent at the model
 * clock's current time. Most of the checks run as tables of cases over one model, so a round has
 * to overwrite what the round before left there. Facts that were not read are passed as empty
 * optionals, and the tables pin down which of them drop a line and which leave a placeholder.
 */
#include "SorrelbyApp/views/dashboard/CellularCard.h"
#include "SorrelbyApp/views/dashboard/ConnectionsCard.h"

#include "SorrelbyApp/views/dashboard/DeviceCardTestSupport.h"

namespace Sorrelby {
namespace {

using C = CardLine::Colour;
using DeviceCore::CellularInfo;

class CellularCardTest : public ViewTest::ModelWidgetTest {
protected:
    CardContent cellular() const { return CellularCard::content(*model, model->clock()->now()); }
    CardContent connections() const { return ConnectionsCard::content(*model, model->clock()->now()); }

    // Replaces the whole overview, so nothing but the given cellular facts is set in it. Content
    // is computed on request, so the next cellular() call already sees the change.
    void setCellular(const CellularInfo& info)
    {
        DeviceCore::DeviceOverview overview;
        overview.cellular = info;
        model->setOverview(overview);
    }
};

// Takes the four facts as optionals, so that a case can leave out any one of them with {} and see
// what the card makes of the gap.
CellularInfo::Line line(std::optional<std::string> carrier, std::optional<std::string> settings,
                        std::optional<std::string> mcc, std::optional<std::string> mnc)
{
    CellularInfo::Line made;
    made.carrier = std::move(carrier);
    made.settingsVersion = std::move(settings);
    made.mcc = std::move(mcc);
    made.mnc = std::move(mnc);
    return made;
}

TEST_F(CellularCardTest, SentencesBeforeAnyLine)
{
    CardContent card = cellular();
    EXPECT_EQ(card.title, "Cellular");
    EXPECT_EQ(card.texts(), QStringList{"Appears once the iPhone is connected."});
    ASSERT_TRUE(card.action) << "Details is offered before the overview is read";
    // The action is run against the model itself, and the page it leaves behind shows where the
    // button leads.
    card.action(*model);
    EXPECT_EQ(model->page(), Page::overview);

    struct Case {
        std::function<void(CellularInfo&)> info;
        const char* sentence;
    };
    // The first case carries a complete Telekom line and still expects only the radio sentence: a
    // device without cellular wins over any line stored for it. The other two have no lines, and
    // there the SIM status, when known, is put in front of the same closing sentence.
    const Case cases[] = {
        {[](CellularInfo& c) {
             c.hasCellular = false;
             c.lines = {line("Telekom", {}, "262", "01")};
         },
         "This iPhone has no cellular radio."},
        {[](CellularInfo& c) { c.simStatus = "kCTSIMSupportSIMStatusNotInserted"; },
         "SIM: kCTSIMSupportSIMStatusNotInserted. No carrier reported."},
        {[](CellularInfo&) {}, "No carrier reported."},
    };
    for (const Case& c : cases) {
        // Starts from a fresh info each round, so that hasCellular or a SIM status set by one case
        // doesn't reach the next.
        CellularInfo info;
        c.info(info);
        setCellular(info);
        EXPECT_EQ(cellular().texts(), QStringList{c.sentence});
    }
}

TEST_F(CellularCardTest, LineTitlesAndDetails)
{
    struct Case {
        CellularInfo::Line line;
        const char* title;
        const char* detail;
    };
    // A missing carrier name falls back to the network code, with a question mark for each absent
    // half: mcc 262 without mnc gives "Carrier 262-?". The detail is stricter and names a network
    // only if at least one half is known, so with both absent it holds the settings version alone,
    // or nothing.
    const Case cases[] = {
        {line({}, {}, "262", {}), "Carrier 262-?", "network 262-?"},
        {line({}, "47.1", {}, {}), "Carrier ?-?", "Carrier settings 47.1"},
        {line({}, {}, {}, {}), "Carrier ?-?", ""},
        {line("Telekom", "47.1", "262", "01"), "Telekom", "Carrier settings 47.1 \u00B7 network 262-01"},
    };
    for (const Case& c : cases) {
        CellularInfo info;
        info.lines = {c.line};
        setCellular(info);
        const CardContent card = cellular();
        // Has to stop the test when it fails, since the checks below index the first line.
        ASSERT_EQ(card.lines.size(), 1u) << c.title;
        EXPECT_EQ(card.lines[0].text, c.title);
        EXPECT_EQ(card.lines[0].detail, QString::fromUtf8(c.detail)) << c.title;
    }
}

TEST_F(CellularCardTest, TwoLinesThenOneSimLabel)
{
    CellularInfo info;
    info.lines = {line("Telekom", {}, "262", "01"), line("Vodafone", {}, "262", "02")};
    info.firstLineIsESIM = true;
    info.simStatus = "Ready";
    setCellular(info);
    CardContent card = cellular();
    // rowTexts gives the two carriers although the card holds three lines; the third is the SIM
    // label, checked by index below.
    EXPECT_EQ(DeviceCardTest::rowTexts(card), (std::vector<QString>{"Telekom", "Vodafone"}));
    ASSERT_EQ(card.lines.size(), 3u);
    EXPECT_EQ(card.lines[2].symbol, "simcard");
    EXPECT_TRUE(card.lines[2].text.startsWith("eSIM"));

    // Both facts have to go: the label is expected to vanish only when neither the eSIM flag nor
    // the SIM status is known.
    info.firstLineIsESIM.reset();
    info.simStatus.reset();
    setCellular(info);
    EXPECT_EQ(cellular().lines.size(), 2u) << "no SIM facts give no SIM label";
}

TEST_F(CellularCardTest, ConnectionLines)
{
    struct Case {
        const char* name;
        std::optional<DeviceCore::DeviceInfo> info;
        std::optional<bool> wifiSync;
        std::optional<int> watches;
        QStringList texts;
    };
    const QString footnote = "iOS hides the Wi-Fi network name and doesn't share Bluetooth devices with a computer, "
                             "so they aren't shown.";
    // A watch count shows only for a connected iPhone: 2 stored without a device and 1 stored for
    // an iPad both give no watch line. Zero and unread differ as well, since 0 reads "No Apple
    // Watch paired" while an empty count leaves the line out. The footnote closes the list in each
    // case.
    const Case cases[] = {
        {"nothing connected, watches stored", std::nullopt, std::nullopt, 2, {"Not connected", footnote}},
        {"USB, sync on, no watch", DeviceCardTest::phone("USB"), true, 0,
         {"Connected by USB", "Wi-Fi sync is on: Sorrelby can find it on this network", "No Apple Watch paired",
          footnote}},
        {"Wi-Fi, sync off, one watch", DeviceCardTest::phone("Wi-Fi"), false, 1,
         {"Connected over Wi-Fi", "Wi-Fi sync is off: connect by USB",
          "1 Apple Watch paired: deleting an app also removes its watch app", footnote}},
        {"two watches", DeviceCardTest::phone("USB"), std::nullopt, 2,
         {"Connected by USB", "2 Apple Watches paired: deleting an app also removes its watch app", footnote}},
        {"an iPad with a stored count", DeviceCardTest::phone("USB", "iPad"), std::nullopt, 1,
         {"Connected by USB", footnote}},
        {"count not read", DeviceCardTest::phone("USB"), std::nullopt, std::nullopt, {"Connected by USB", footnote}},
    };
    for (const Case& c : cases) {
        // All three values are set in every round, the empty ones too, because the model is shared
        // by the whole table.
        model->setDeviceInfo(c.info);
        model->setWifiSyncEnabled(c.wifiSync);
        DeviceDetailsSnapshot details;
        details.pairedWatches = c.watches;
        model->setDetails(details);
        const CardContent card = connections();
        EXPECT_EQ(card.title, "Connections");
        EXPECT_FALSE(card.action);
        EXPECT_EQ(card.texts(), c.texts) << c.name;
    }
    model->setDeviceInfo(std::nullopt);
    EXPECT_EQ(connections().lines.front().colour, C::secondary);
    model->setDeviceInfo(DeviceCardTest::phone());
    model->setWifiSyncEnabled(false);
    // The sync line follows the connection line, hence index 1.
    EXPECT_EQ(connections().lines[1].colour, C::orange);
}

} // namespace
} // namespace Sorrelby
