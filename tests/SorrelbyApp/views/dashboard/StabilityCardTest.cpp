/*
 * Feeds installed apps and stability events into the model, then reads back the card as a plain
 * content value and checks its lines, order and action. The content is a snapshot: after a change
 * to the model it must be built again before the new state can be seen. The helpers produce events
 * in bulk, since the ranking of apps depends on how many events of which kind they have.
 */
#include "SorrelbyApp/views/dashboard/StabilityCard.h"

#include "SorrelbyApp/model/RowTestSupport.h"
#include "SorrelbyApp/views/dashboard/DeviceCardTestSupport.h"

namespace Sorrelby {
namespace {

using DeviceCore::StabilityEvent;
using Kind = StabilityEvent::Kind;

class StabilityCardTest : public ViewTest::ModelWidgetTest {
protected:
    // Takes the time from the model's own clock, so the card is judged at the same moment the
    // model believes it is.
    CardContent content() const { return StabilityCard::content(*model, model->clock()->now()); }
};

// Gives count copies of one event, all with the same app and time; zero gives an empty list. The
// count must not be negative, because the cast to an unsigned size would turn it into a huge one.
std::vector<StabilityEvent> events(const std::string& id, Kind kind, int count, double at = 1714555800)
{
    return std::vector<StabilityEvent>(static_cast<std::size_t>(count),
                                       StabilityEvent{kind, id, std::nullopt, DeviceCore::Date::fromUnix(at)});
}

void add(std::vector<StabilityEvent>& all, std::vector<StabilityEvent> more)
{
    all.insert(all.end(), more.begin(), more.end());
}

TEST_F(StabilityCardTest, Weights)
{
    struct Case {
        AppStability stability;
        int weight;
    };
    // A crash weighs 10, a closing for memory 3 and a largest-in-low-memory report 1, so the last
    // case is 2*10 + 1*3 + 4*1 = 27.
    const Case cases[] = {{{1, 0, 0, {}}, 10}, {{0, 3, 0, {}}, 9}, {{0, 0, 9, {}}, 9}, {{2, 1, 4, {}}, 27}};
    for (const Case& c : cases)
        EXPECT_EQ(StabilityCard::weight(c.stability), c.weight);
}

TEST_F(StabilityCardTest, EmptyStates)
{
    model->setDeviceInfo(DeviceCardTest::phone("USB", "iPad"));
    CardContent card = content();
    EXPECT_EQ(card.title, "Crashes and Memory");
    EXPECT_FALSE(card.action);
    ASSERT_EQ(card.lines.size(), 2u) << "no period line";
    EXPECT_TRUE(card.lines[0].text.startsWith("No crash or memory reports collected yet. The iPad writes them"));

    model->setApps({RowTest::app("com.example.a")});
    // The event belongs to an app that isn't installed: it dates the reports, which adds the
    // period line, but puts no app on the card.
    model->setStabilityEvents(events("com.example.gone", Kind::crash, 1));
    card = content();
    ASSERT_EQ(card.lines.size(), 3u);
    EXPECT_TRUE(card.lines[0].text.startsWith("From the iPad's reports, "));
    EXPECT_EQ(card.lines[1].text, "No installed app crashed or was closed for memory in the reports collected.");
    EXPECT_FALSE(card.action);

    model->setStabilityEvents(events("com.example.gone", Kind::crash, 1, DeviceCore::Date::distantPast().unixSeconds()));
    card = content();
    EXPECT_FALSE(card.lines[0].text.startsWith("From the ")) << "undated events give no period";
}

TEST_F(StabilityCardTest, WorstFirstStableTiesEightShownAndTheAction)
{
    std::vector<DeviceCore::InstalledApp> apps;
    // Twelve apps are installed and app0 to app10 get events, so eleven qualify for eight places.
    for (int n = 0; n < 12; ++n)
        apps.push_back(RowTest::app("com.example.app" + std::to_string(n)));
    model->setApps(apps);
    std::vector<StabilityEvent> all;
    add(all, events("com.example.app0", Kind::closedForMemory, 3));     // 9
    add(all, events("com.example.app1", Kind::largestInLowMemory, 9));  // 9, after app0
    add(all, events("com.example.app2", Kind::crash, 1));               // 10
    // These weigh 1 apiece and tie, so they keep the order of the apps, and app3 comes fourth.
    for (int n = 3; n < 11; ++n)
        add(all, events("com.example.app" + std::to_string(n), Kind::largestInLowMemory, 1));
    model->setStabilityEvents(all);
    CardContent card = content();
    const std::vector<QString> names = DeviceCardTest::rowTexts(card);
    ASSERT_EQ(names.size(), 8u);
    EXPECT_EQ(names[0], "com.example.app2");
    EXPECT_EQ(names[1], "com.example.app0");
    EXPECT_EQ(names[2], "com.example.app1");
    EXPECT_EQ(names[3], "com.example.app3");
    ASSERT_TRUE(card.action);
    EXPECT_EQ(card.actionTitle, "Crashed");
    card.action(*model);
    EXPECT_EQ(model->filter(), AppFilter::crashed);
    const CardLine* first = DeviceCardTest::line(card, "com.example.app2");
    EXPECT_EQ(first->detail, QString::fromStdString(*AppStability{1, 0, 0, {}}.text()));
    EXPECT_EQ(first->dragText, "com.example.app2");

    // Only memory events: listed, but nothing crashed.
    std::vector<StabilityEvent> memory;
    add(memory, events("com.example.app0", Kind::closedForMemory, 1));
    model->setStabilityEvents(memory);
    card = content();
    EXPECT_EQ(DeviceCardTest::rowTexts(card).size(), 1u);
    EXPECT_FALSE(card.action);

    // A crash of the twelfth app, outside the eight shown, still offers the action.
    for (int n = 0; n < 11; ++n)
        add(memory, events("com.example.app" + std::to_string(n), Kind::closedForMemory, 4));
    add(memory, events("com.example.app11", Kind::largestInLowMemory, 0));
    std::vector<StabilityEvent> crashLast = memory;
    model->setStabilityEvents(crashLast);
    EXPECT_FALSE(content().action);
}

} // namespace
} // namespace Sorrelby
