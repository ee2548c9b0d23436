/*
 * Checks the card that reports how long apps were used, as the content built from a model and not
 * as a drawn widget. A test puts a usage summary, a list of installed apps or a report
 * availability into the model and calls content() to get the resulting lines, action and link.
 * With a summary, the first line is the watched period and the app rows follow from index 1.
 * Without one, the card is a single sentence chosen by the availability.
 */
#include "SorrelbyApp/views/dashboard/AppUsageCard.h"

#include "SorrelbyApp/model/RowTestSupport.h"
#include "SorrelbyApp/views/dashboard/DeviceCardTestSupport.h"
#include "SorrelbyApp/views/widgets/DateLabels.h"

namespace Sorrelby {
namespace {

using Availability = DeviceCore::AppUsageReport::Availability;

class AppUsageCardTest : public ViewTest::ModelWidgetTest {
protected:
    // Builds the card afresh from the model's present state, so a test changes the model and calls
    // this again to see the effect.
    CardContent content() const { return AppUsageCard::content(*model, model->clock()->now()); }
};

constexpr double nineOClock = 1714554000; // a morning, 09:00 UTC

// Makes a summary whose period starts at nineOClock and lasts the given hours. An app with zero
// seconds still gets an entry, which is how a listed but unused app is set up. If an identifier is
// repeated, the later time replaces the earlier one.
UsageSummary summary(double hours, const std::vector<std::pair<std::string, std::int64_t>>& seconds)
{
    UsageSummary made;
    made.observedFrom = DeviceCore::Date::fromUnix(nineOClock);
    made.observedTo = DeviceCore::Date::fromUnix(nineOClock + hours * 3600);
    for (const auto& [id, time] : seconds)
        made.perApp[id] = AppUsage{time > 0 ? 1 : 0, time, std::nullopt};
    return made;
}

// Only notProduced has a sentence of its own, pointing to the phone's schedule. The other three
// values share one that ends with the setting to turn on. None of them offers an action.
TEST_F(AppUsageCardTest, WithoutASummaryOneSentenceByWhatTheFolderShowed)
{
    struct Case {
        Availability availability;
        const char* starts;
    };
    const Case cases[] = {
        {Availability::notProduced, "This iPhone hasn't written a usage report yet."},
        {Availability::noAnalyticsFiles, "No usage reports yet. The iPhone writes one a day;"},
        {Availability::present, "No usage reports yet. The iPhone writes one a day;"},
        {Availability::unknown, "No usage reports yet. The iPhone writes one a day;"},
    };
    for (const Case& c : cases) {
        model->setUsageReportAvailability(c.availability);
        const CardContent card = content();
        EXPECT_EQ(card.title, "App use");
        EXPECT_FALSE(card.action);
        ASSERT_EQ(card.lines.size(), 1u);
        EXPECT_TRUE(card.lines[0].text.startsWith(c.starts)) << card.lines[0].text.toStdString();
        if (c.availability != Availability::notProduced)
            EXPECT_TRUE(card.lines[0].text.endsWith("Share iPhone Analytics."));
        else
            EXPECT_TRUE(card.lines[0].text.contains("the iPhone's own schedule"));
    }
}

// A started day counts as a whole one, so 25 hours are 2 days while exactly 48 are also 2. An
// empty period still reads as 1 day.
TEST_F(AppUsageCardTest, PeriodDaysAreRoundedUp)
{
    const std::pair<double, const char*> cases[] = {{25, "2 days"}, {1, "1 day"}, {0, "1 day"}, {48, "2 days"}};
    for (const auto& [hours, days] : cases) {
        model->setUsageSummary(summary(hours, {{"com.example.a", 60}}));
        // The expected dates come from the stored summary through DateLabels, so only the day
        // count is spelled out in the cases.
        const UsageSummary& shown = *model->usageSummary();
        EXPECT_EQ(content().lines.front().text, "Watched " + DateLabels::abbreviatedDate(shown.observedFrom)
                                                    + " \u2013 " + DateLabels::abbreviatedDate(shown.observedTo)
                                                    + " \u00B7 " + days)
            << hours;
    }
}

TEST_F(AppUsageCardTest, SevenOfTenRowsBarsNamesAndNotOpened)
{
    std::vector<std::pair<std::string, std::int64_t>> seconds;
    // Times run from 600 to 6000 seconds, so app9 is the most used and must come first, followed
    // by app8.
    for (int n = 0; n < 10; ++n)
        seconds.emplace_back("com.example.app" + std::to_string(n), 600 * (n + 1));
    // app9 is installed under two rows and used, app8 is used but has no row, and the idle app has
    // a row but no usage. Only the last counts as not opened, which gives the link its 1.
    model->setApps({RowTest::app("com.example.app9", [](DeviceCore::InstalledApp& app) { app.displayName = "Nine"; }),
                    RowTest::app("com.example.app9", [](DeviceCore::InstalledApp& app) { app.displayName = "Later"; }),
                    RowTest::app("com.example.idle")});
    model->setUsageSummary(summary(30, seconds));
    CardContent card = content();
    std::vector<QString> names = DeviceCardTest::rowTexts(card);
    ASSERT_EQ(names.size(), 7u);
    EXPECT_EQ(names[0], "Nine") << "the first row of an identifier names it";
    EXPECT_EQ(names[1], "com.example.app8") << "an app without a row is named by its identifier";
    const CardLine& top = card.lines[1];
    EXPECT_EQ(top.bar->value, top.bar->scale);
    EXPECT_EQ(top.value, "1h 40m");
    EXPECT_EQ(top.dragText, "com.example.app9");
    const CardLine* link = DeviceCardTest::kind(card, CardLine::Kind::link);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->text, "1 installed app not opened while watched");
    ASSERT_TRUE(card.action);
    EXPECT_EQ(card.actionTitle, "Not opened");
    card.action(*model);
    EXPECT_EQ(model->filter(), AppFilter::notOpened);

    // With no time at all, both apps keep their rows and read 0m. An entry in the summary does not
    // make an app opened; time spent does.
    model->setApps({RowTest::app("com.example.app9")});
    model->setUsageSummary(summary(30, {{"com.example.app9", 0}, {"com.example.app8", 0}}));
    card = content();
    EXPECT_EQ(DeviceCardTest::rowTexts(card).size(), 2u);
    EXPECT_EQ(card.lines[1].value, "0m");
    EXPECT_TRUE(DeviceCardTest::kind(card, CardLine::Kind::link)) << "an app with no use counts as not opened";
    EXPECT_EQ(card.lines.back().text, "From the iPhone's own daily usage reports, collected each time it connects. "
                                      "It grows more useful the longer Sorrelby watches; it can't see further back "
                                      "than the first report.");
}

} // namespace
} // namespace Sorrelby
