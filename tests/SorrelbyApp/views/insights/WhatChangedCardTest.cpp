/*
 * Checks the card that compares the current apps with an earlier scan: its one-sentence states,
 * the sections of changed apps, the summary of totals and the picker of earlier scans. Tests set
 * the model first and build the card afterwards, so each card is judged on what it draws from a
 * finished state. compare() sets up the usual pair of scans, and the static helpers for totals and
 * details are also called directly with values that are awkward to reach through a model.
 */
#include "SorrelbyApp/views/insights/WhatChangedCard.h"

#include "SorrelbyApp/views/ViewsTestSupport.h"
#include "SorrelbyApp/model/RowTestSupport.h"

#include "SorrelbyApp/views/insights/InsightsRow.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/stores/ScanStore.h"
#include "SorrelbyApp/model/text/ByteText.h"

#include <QComboBox>
#include <QLabel>
#include <QTest>

#include <limits>

namespace Sorrelby {
namespace {

using namespace RowTest;
using Kind = WhatChangedCard::Kind;

constexpr const char* udid = "00008120-001A2B3C4D5E6F70";
// The expected texts use the true minus sign U+2212, not a hyphen, so comparisons with a typed "-"
// would fail.
const QString minus = QString::fromUtf8("\u2212");

// An unset size means unknown, which is not the same as 0: unknown sizes read "n/a" in a row. The
// display name is "App " plus the id, which the row checks rely on.
InstalledApp sized(const std::string& id, std::optional<std::int64_t> appSize, std::optional<std::int64_t> dataSize,
                   std::optional<std::string> version = std::nullopt)
{
    return app(id, [&](InstalledApp& a) {
        a.displayName = "App " + id;
        a.appSize = appSize;
        a.dataSize = dataSize;
        a.shortVersion = version;
    });
}

ScanRecord record(const char* file, double date)
{
    return ScanRecord{std::filesystem::path("/scans") / file, DeviceCore::Date{date}};
}

// A record named after its scan's time, as the store names it.
ScanRecord saved(double date)
{
    // The temporary string behind c_str() lives until the whole return expression has been
    // evaluated, and by then record() has built its path from it.
    return record((ScanStore::fileNameStamp(DeviceCore::Date{date}) + ".json").c_str(), date);
}

class WhatChangedCardTest : public ViewTest::ModelWidgetTest {
protected:
    // Two saved scans, the newest just finished, compared with `earlier` apps against `now` apps.
    void compare(std::vector<InstalledApp> earlier, std::vector<InstalledApp> now)
    {
        // Records go newest first, and the last scan date equals the first record's date, which
        // marks that record as the scan just finished. The comparison inventory is handed over
        // directly, since no test here writes a file at old.json's path.
        model->setScanRecords({record("new.json", 800'000'000), record("old.json", 700'000'000)});
        model->setLastScan(DeviceCore::Date{800'000'000});
        DeviceCore::AppInventory inventory;
        inventory.scannedAt = DeviceCore::Date{700'000'000};
        inventory.apps = std::move(earlier);
        model->setComparisonScan(record("old.json", 700'000'000));
        model->setComparisonInventory(inventory);
        model->setApps(std::move(now));
    }
    static QStringList titles(const WhatChangedCard& card)
    {
        QStringList texts;
        for (QLabel* label : card.sectionTitles())
            texts << label->text();
        return texts;
    }
};

TEST_F(WhatChangedCardTest, EachStateShowsItsOneSentence)
{
    DeviceCore::DeviceIdentity tablet;
    tablet.udid = udid;
    tablet.productType = "iPad13,4";
    struct Case {
        const char* what;
        std::vector<ScanRecord> records;
        bool finished;
        bool iPad;
        QString sentence;
        QString count; // empty: no header
    };
    // A finished scan with a single record is the first scan ever, so there is nothing to choose.
    // The same single record with no scan finished now can itself be compared with later, so the
    // header and its count appear.
    const Case cases[] = {
        {"the first scan is running", {}, false, false, WhatChangedCard::waitingText(), ""},
        {"the first scan has finished", {saved(800'000'000)}, true, false,
         "This is the first saved scan of this iPhone. Scan again later and the differences appear here.", ""},
        {"the first scan of a tablet", {saved(800'000'000)}, true, true,
         "This is the first saved scan of this iPad. Scan again later and the differences appear here.", ""},
        {"one saved scan, none finished now", {saved(800'000'000)}, false, false,
         WhatChangedCard::chooseText(), "1 saved scan"},
        {"saved scans, none finished now", {saved(800'000'000), saved(700'000'000)}, false, false,
         WhatChangedCard::chooseText(), "2 saved scans"},
        {"a finished scan, nothing chosen", {saved(800'000'000), saved(700'000'000)}, true, false,
         WhatChangedCard::chooseText(), "2 saved scans"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the tablet case gives the model an identity for the selected device; with none, the
        // sentence says iPhone. The map is set again in each round so that the iPad does not carry
        // over to the next case.
        model->setIdentities(c.iPad ? AppModel::Identities{{udid, tablet}} : AppModel::Identities{});
        model->setSelectedUDID(std::string(udid));
        model->setScanRecords(c.records);
        model->setLastScan(c.finished ? std::optional<DeviceCore::Date>(DeviceCore::Date{800'000'000}) : std::nullopt);
        model->setComparisonInventory(std::nullopt);
        WhatChangedCard card(*model);
        ASSERT_NE(card.sentenceLabel(), nullptr);
        EXPECT_EQ(card.sentenceLabel()->text(), c.sentence);
        // The picker and the count label come and go together: an empty expected count stands for
        // a card without a header.
        EXPECT_EQ(card.picker() != nullptr, !c.count.isEmpty());
        EXPECT_EQ(card.savedScansLabel() ? card.savedScansLabel()->text() : QString(), c.count);
        EXPECT_TRUE(card.sectionTitles().empty());
    }
}

TEST_F(WhatChangedCardTest, ChangesWithinTheThresholdReadAsNoChanges)
{
    // The app grows by 49,999,999 bytes, one byte short of 50 MB, and its version stays the same,
    // so it belongs to no section.
    compare({sized("a", 100'000'000, 0, "1.0")}, {sized("a", 149'999'999, 0, "1.0")});
    WhatChangedCard card(*model);
    ASSERT_NE(card.sentenceLabel(), nullptr);
    EXPECT_EQ(card.sentenceLabel()->text(), "No apps were added, removed, updated or changed in size by more than 50 MB.");
    EXPECT_EQ(card.summaryLabel(), nullptr);
    EXPECT_TRUE(card.rows().empty());
}

TEST_F(WhatChangedCardTest, SectionsComeInTheirOrderWithTheirDetails)
{
    // Then: 15 MB for "gone", 2 bytes for "upd", 100 MB and 200 MB make 315 MB. Now: "new" has no
    // known size, "big" is 160 MB and "small" 100 MB, which makes 260 MB. The 2 bytes of "upd"
    // vanish in rounding, and its changed version alone puts it under Updated.
    compare({sized("gone", 10'000'000, 5'000'000), sized("upd", 1, 1, "1.0"), sized("big", 100'000'000, 0),
             sized("small", 200'000'000, 0)},
            {sized("new", std::nullopt, std::nullopt), sized("upd", 1, 1, "1.1"), sized("big", 100'000'000, 60'000'000),
             sized("small", 100'000'000, 0)});
    WhatChangedCard card(*model);
    EXPECT_EQ(titles(card), (QStringList{"Added (1)", "Removed (1)", "Updated (1)", "Grew (1)", "Shrank (1)"}));
    ASSERT_NE(card.summaryLabel(), nullptr);
    EXPECT_EQ(card.summaryLabel()->text(), "Apps and their data: 315 MB then, 260 MB now (" + minus + "55 MB).");
    QStringList details;
    QStringList helps;
    // Rows run through the sections in title order with one app in each, so index 1 is the removed
    // app and index 3 the one that grew; the clicks below depend on that.
    for (InsightsRow* row : card.rows()) {
        QLabel* detail = row->findChild<QLabel*>("detail");
        details << (detail ? detail->text() : "(none)");
        helps << row->toolTip();
    }
    EXPECT_EQ(details, (QStringList{"n/a", "15 MB", "1.0 \u2192 1.1", "+60 MB", minus + "100 MB"}));
    EXPECT_EQ(helps, (QStringList{"Show in the Apps list", "No longer on the iPhone", "Show in the Apps list",
                                  "Show in the Apps list", "Show in the Apps list"}));

    // A removed app leads nowhere; one on the device opens in the Apps list.
    QTest::mouseClick(card.rows()[1], Qt::LeftButton);
    EXPECT_NE(model->page(), Page::apps);
    QTest::mouseClick(card.rows()[3], Qt::LeftButton);
    EXPECT_EQ(model->page(), Page::apps);
    EXPECT_EQ(model->selection(), (std::set<std::string>{"big"}));
}

TEST_F(WhatChangedCardTest, ASectionShowsTwelveRowsThenCountsTheRest)
{
    struct Case {
        int added;
        std::size_t rows;
        QString more;
    };
    // The title counts every app while the rows stop at 12: with 30 added, 12 are shown and 30 -
    // 12 = 18 are left for the last line. At exactly 12 there is no such line.
    const Case cases[] = {{12, 12, ""}, {13, 12, "and 1 more"}, {30, 12, "and 18 more"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.added);
        std::vector<InstalledApp> now;
        // Numbering from 100 gives every id three digits, so the ids are distinct and sort in the
        // order they were made.
        for (int i = 0; i < c.added; ++i)
            now.push_back(sized("app" + std::to_string(100 + i), 1'000'000, 0));
        compare({}, now);
        WhatChangedCard card(*model);
        EXPECT_EQ(titles(card), QStringList{"Added (" + QString::number(c.added) + ")"});
        EXPECT_EQ(card.rows().size(), c.rows);
        QLabel* more = card.findChild<QLabel*>("more");
        EXPECT_EQ(more ? more->text() : QString(), c.more);
    }
}

TEST_F(WhatChangedCardTest, TheSummarySignsTheDifferenceAndNeedsBothTotals)
{
    struct Case {
        std::optional<std::int64_t> before;
        std::optional<std::int64_t> after;
        std::optional<QString> line;
    };
    // Equal totals count as a gain of zero and take the plus sign. If either total is unknown
    // there is no line, because a difference from an unknown total would mean nothing.
    const Case cases[] = {
        {1'000'000'000, 1'000'000'000, "Apps and their data: 1 GB then, 1 GB now (+Zero KB)."},
        {1'000'000'000, 1'500'000'000, "Apps and their data: 1 GB then, 1.5 GB now (+500 MB)."},
        {1'500'000'000, 1'000'000'000, "Apps and their data: 1.5 GB then, 1 GB now (" + minus + "500 MB)."},
        {std::nullopt, 1'000'000'000, std::nullopt},
        {1'000'000'000, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        ScanDiff diff;
        diff.previousBytes = c.before;
        diff.currentBytes = c.after;
        EXPECT_EQ(WhatChangedCard::summaryLine(diff), c.line);
    }
    // Totals far apart: the difference is held at the largest count rather than wrapping round.
    const std::int64_t most = std::numeric_limits<std::int64_t>::max();
    // The true difference here is 2^64 - 1, which does not fit in 64 signed bits. Both directions
    // are therefore held at 2^63 - 1 and differ only in their sign.
    const QString largest = QString::fromStdString(ByteText::string(most));
    EXPECT_EQ(WhatChangedCard::signedBytes(std::numeric_limits<std::int64_t>::min(), most), "+" + largest);
    EXPECT_EQ(WhatChangedCard::signedBytes(most, std::numeric_limits<std::int64_t>::min()), minus + largest);
}

TEST_F(WhatChangedCardTest, SizesFallBackToNotAvailableAndUnmatchedChangesShowNoDetail)
{
    const ScanDiff diff;
    struct Case {
        Kind kind;
        InstalledApp app;
        std::optional<QString> detail;
    };
    // Added and removed rows show the app's own size, adding up whichever parts are known, so 2 MB
    // with unknown data reads "2 MB". The other kinds take their detail from the diff, and this
    // diff is empty.
    const Case cases[] = {
        {Kind::added, sized("a", std::nullopt, std::nullopt), "n/a"},
        {Kind::removed, sized("a", std::nullopt, std::nullopt), "n/a"},
        {Kind::added, sized("a", 2'000'000, std::nullopt), "2 MB"},
        {Kind::removed, sized("a", std::nullopt, 3'000'000), "3 MB"},
        {Kind::updated, sized("a", 1, 1), std::nullopt},
        {Kind::grew, sized("a", 1, 1), std::nullopt},
        {Kind::shrank, sized("a", 1, 1), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WhatChangedCard::detail(c.kind, c.app, diff), c.detail) << static_cast<int>(c.kind);
}

TEST_F(WhatChangedCardTest, ThePickerListsTheEarlierScansAndShowsNoChoiceItDoesNotList)
{
    DeviceCore::DeviceInfo info;
    info.udid = udid;
    info.name = "Phone";
    // Recent scans, which the store's thinning keeps.
    const DeviceCore::Date now = DeviceCore::Date::now();
    // Saved oldest first, and each earlier scan has an app of its own: old3 three hours ago, old2
    // two hours ago, and just "kept" in the newest. The name found under Removed then tells which
    // scan was compared.
    for (int hoursAgo : {3, 2, 1}) {
        DeviceCore::AppInventory inventory;
        inventory.device = info;
        inventory.scannedAt = now.adding(-3600.0 * hoursAgo);
        inventory.apps = {sized("kept", 1, 1)};
        if (hoursAgo > 1)
            inventory.apps.push_back(sized("old" + std::to_string(hoursAgo), 1, 1));
        world.scanStore->save(inventory);
    }
    const std::vector<ScanRecord> saved = world.scanStore->list(udid);
    ASSERT_EQ(saved.size(), 3u);
    model->setScanRecords(saved);
    model->setLastScan(saved[0].date);
    model->setApps({sized("kept", 1, 1)});
    // The chosen scan is none of the saved ones, so the picker has to show no choice (-1) rather
    // than fall back to its first entry.
    model->setComparisonScan(record("elsewhere.json", 1));

    WhatChangedCard card(*model);
    ASSERT_NE(card.picker(), nullptr);
    EXPECT_EQ(card.picker()->accessibleName(), "Compared with");
    EXPECT_EQ(card.picker()->count(), 2) << "the newest scan is the one compared";
    EXPECT_EQ(card.picker()->currentIndex(), -1);
    EXPECT_EQ(card.savedScansLabel()->text(), "3 saved scans");
    EXPECT_EQ(card.picker()->itemData(1).toString().toStdString(), saved[2].url.string());

    // QComboBox sends activated when a user picks an entry, not when code sets the index, so the
    // test emits it. The list holds saved[1] and saved[2], which makes index 1 the oldest scan.
    // The diff is checked without pumping events, so it has to be there when the signal returns.
    emit card.picker()->activated(1);
    EXPECT_EQ(model->comparisonScan(), saved[2]);
    ASSERT_TRUE(model->scanDiff());
    WhatChangedCard oldest(*model);
    EXPECT_EQ(oldest.picker()->currentIndex(), 1);
    EXPECT_EQ(titles(oldest), QStringList{"Removed (1)"});
    ASSERT_EQ(oldest.rows().size(), 1u);
    EXPECT_EQ(oldest.rows()[0]->accessibleName(), "App old3");
}

TEST_F(WhatChangedCardTest, OutsideTextReadsLiterally)
{
    compare({}, {app("x", [](InstalledApp& a) { a.displayName = "<b>x</b> & Co"; })});
    WhatChangedCard card(*model);
    ASSERT_EQ(card.rows().size(), 1u);
    // A label left on Qt's automatic format would draw "<b>x</b>" as bold text, so each label that
    // shows anything must be set to plain text.
    for (QLabel* label : card.findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }
    }
    EXPECT_EQ(card.rows()[0]->accessibleName(), "<b>x</b> & Co");
}

} // namespace
} // namespace Sorrelby
