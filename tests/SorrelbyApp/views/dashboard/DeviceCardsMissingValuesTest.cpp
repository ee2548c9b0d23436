/*
 * Builds the content of twelve dashboard cards from one model and checks that missing data never
 * shows up as a broken figure or under the wrong device's name. The table of builders feeds
 * everyText(), which flattens the cards into named texts, and expectNoBrokenFigures() runs its
 * patterns over them. Each test brings the model into another state, from never connected to a
 * scanned iPad, adds a few checks of its own and ends in or passes through that common sweep.
 */
#include "SorrelbyApp/views/dashboard/AppUsageCard.h"
#include "SorrelbyApp/views/dashboard/AppleAppsCard.h"
#include "SorrelbyApp/views/dashboard/BackgroundCard.h"
#include "SorrelbyApp/views/dashboard/BatteryHealthCardView.h"
#include "SorrelbyApp/views/dashboard/CellularCard.h"
#include "SorrelbyApp/views/dashboard/ConnectionsCard.h"
#include "SorrelbyApp/views/dashboard/MediaCard.h"
#include "SorrelbyApp/views/dashboard/OSUpdateCard.h"
#include "SorrelbyApp/views/dashboard/OffloadedCard.h"
#include "SorrelbyApp/views/dashboard/PowerCard.h"
#include "SorrelbyApp/views/dashboard/PrivacyCard.h"
#include "SorrelbyApp/views/dashboard/StabilityCard.h"

#include "SorrelbyApp/model/HealthTestSupport.h"
#include "SorrelbyApp/views/dashboard/DeviceCardTestSupport.h"

#include <QRegularExpression>

namespace Sorrelby {
namespace {

using Builder = CardContent (*)(const AppModel&, DeviceCore::Date);

// The names serve only to tell in a failure message which card a text came from. A card that is
// not listed here is not covered by the sweep.
const std::pair<const char*, Builder> cards[] = {
    {"power", &PowerCard::content},         {"cellular", &CellularCard::content},
    {"connections", &ConnectionsCard::content}, {"privacy", &PrivacyCard::content},
    {"background", &BackgroundCard::content}, {"offloaded", &OffloadedCard::content},
    {"appleApps", &AppleAppsCard::content}, {"media", &MediaCard::content},
    {"battery", &BatteryHealthCardView::content}, {"appUse", &AppUsageCard::content},
    {"osUpdate", &OSUpdateCard::content},   {"stability", &StabilityCard::content},
};

// Every text of every card, each with its card's name.
std::vector<std::pair<std::string, QString>> everyText(const AppModel& model)
{
    std::vector<std::pair<std::string, QString>> texts;
    for (const auto& [name, build] : cards)
        for (const CardLine& line : build(model, model.clock()->now()).lines) {
            // Wrapping each line in a content of its own lets texts() gather what belongs to that
            // line. The tooltip is added separately below, so that a bad figure in it is caught
            // too.
            CardContent one;
            one.lines = {line};
            for (const QString& text : one.texts())
                texts.emplace_back(name, text);
            texts.emplace_back(name, line.toolTip);
        }
    return texts;
}

// No figure reads as a number that is none, a missing count or a device the card does not show.
void expectNoBrokenFigures(const AppModel& model, const std::string& state)
{
    // Matches nan and inf as whole words in any case, so "info" passes. A -1 counts unless a digit
    // or a dot stands before it: "-1 apps" is caught, while the range "2-1" and the number "-12"
    // are not. Being static, the pattern is compiled once for all calls.
    static const QRegularExpression broken(R"((\bnan\b|\binf\b|(^|[^\d.])-1\b))",
                                           QRegularExpression::CaseInsensitiveOption);
    // The other device's name is looked for only after "the", "this" or "This", since a card may
    // rightly use it elsewhere, as in "Share iPhone Analytics".
    const QString otherWord = model.deviceWord() == "iPad" ? "iPhone" : "iPad";
    for (const auto& [card, text] : everyText(model)) {
        EXPECT_FALSE(broken.match(text).hasMatch()) << state << ", " << card << ": " << text.toStdString();
        EXPECT_FALSE(text.contains("the " + otherWord) || text.contains("this " + otherWord)
                     || text.contains("This " + otherWord))
            << state << ", " << card << ": " << text.toStdString();
    }
}

// Holds the steps the tests share: a test adds its simulated device first, then has the model
// made, started and waited for, and reads the cards through of().
class DeviceCardsMissingValues : public HealthTesting::HealthTest {
protected:
    // Connects and waits until the scan and the details have run.
    void connectAndScan()
    {
        makeModel();
        model->start();
        // Ready and idle alone do not say that a scan has finished, so lastScan() is asked for
        // too, and the two detail reads must be over before the card texts are compared. A failed
        // wait ends only this function; the test body still runs on.
        ASSERT_TRUE(ModelTest::eventually([&] {
            return model->connectionState().isReady() && model->lastScan()
                   && model->scanPhase() == AppModel::ScanPhase::idle && !model->isReadingStorageDetails()
                   && !model->detailsTask();
        })) << model->connectionState().description();
    }

    // Takes the time from the model's own clock, so content and model agree on what "now" is.
    CardContent of(Builder build) const { return build(*model, model->clock()->now()); }
};

TEST_F(DeviceCardsMissingValues, NeverConnectedAndNothingSaved)
{
    // The model is made but not started, so every card has to fall back on its placeholder.
    makeModel();
    const std::pair<Builder, QString> placeholders[] = {
        {&PowerCard::content, "Power details appear once the iPhone is connected."},
        {&CellularCard::content, "Appears once the iPhone is connected."},
        {&ConnectionsCard::content, "Not connected"},
        {&PrivacyCard::content, "Appears after the first scan."},
        {&BackgroundCard::content, "Appears after the first scan."},
        {&OffloadedCard::content, "Appears after the first scan."},
        {&AppleAppsCard::content, "Appears once the iPhone is connected."},
        {&MediaCard::content, "Counts photos, books, downloads and synced music folder by folder. It reads every "
                              "file, so it takes a few minutes; scans and deletes keep working meanwhile."},
        {&BatteryHealthCardView::content, "Battery health appears once the iPhone is connected."},
        {&AppUsageCard::content, "No usage reports yet. The iPhone writes one a day; Sorrelby collects them whenever "
                                 "it connects, so this fills in from today. If it stays empty after a couple of "
                                 "days, turn on Settings \u203A Privacy & Security \u203A Analytics & Improvements "
                                 "\u203A Share iPhone Analytics."},
        {&OSUpdateCard::content, "Checking Apple's public update list\u2026"},
        {&StabilityCard::content, "No crash or memory reports collected yet. The iPhone writes them when something "
                                  "goes wrong; Sorrelby reads them each time it connects."},
    };
    // Only the first line of each card is compared; what follows it is left to the sweep at the
    // end.
    for (const auto& [build, first] : placeholders)
        EXPECT_EQ(of(build).lines.front().text, first);
    // The media card ends in its button, which stays visible but disabled while there is no device
    // to measure.
    const CardContent media = of(&MediaCard::content);
    EXPECT_EQ(media.lines.back().text, "Measure Media");
    EXPECT_FALSE(media.lines.back().enabled);
    expectNoBrokenFigures(*model, "never connected");
}

TEST_F(DeviceCardsMissingValues, TheFullPhoneAfterAScan)
{
    addPhone();
    connectAndScan();
    // A gauge and at least one privacy row show that the cards hold real data by now, so the sweep
    // below does not merely read placeholders again.
    EXPECT_TRUE(DeviceCardTest::kind(of(&BatteryHealthCardView::content), CardLine::Kind::gauge));
    EXPECT_FALSE(DeviceCardTest::rowTexts(of(&PrivacyCard::content)).empty());
    expectNoBrokenFigures(*model, "full profile");
}

TEST_F(DeviceCardsMissingValues, ThePhoneThatReportsAlmostNothing)
{
    // Loads a profile of its own in place of the full phone; the steps after it are the same.
    add(phone, "iphone-missing-values.json");
    connectAndScan();
    expectNoBrokenFigures(*model, "missing values");
    // Power figures the phone did not report read as a dash, never as a number.
    if (const CardLine* flow = DeviceCardTest::kind(of(&PowerCard::content), CardLine::Kind::flow)) {
        for (const CardLine::Node& node : flow->nodes)
            EXPECT_TRUE(node.value.isEmpty() || node.value == "\u2014" || node.value.endsWith(" W"));
    }
}

TEST_F(DeviceCardsMissingValues, TheIPad)
{
    addPad();
    makeModel();
    model->start();
    // Like the wait in connectAndScan(), but without asking whether storage details are still
    // being read.
    ASSERT_TRUE(ModelTest::eventually([&] {
        return model->connectionState().isReady() && model->lastScan()
               && model->scanPhase() == AppModel::ScanPhase::idle && !model->detailsTask();
    }));
    EXPECT_EQ(model->deviceWord(), "iPad");
    // Compares the whole list, so this sentence must be the card's only text.
    EXPECT_EQ(of(&CellularCard::content).texts(), QStringList{"This iPad has no cellular radio."});
    const CardContent connections = of(&ConnectionsCard::content);
    for (const QString& text : connections.texts())
        EXPECT_FALSE(text.contains("Apple Watch")) << "an iPad pairs no watch";
    expectNoBrokenFigures(*model, "iPad");
}

} // namespace
} // namespace Sorrelby
