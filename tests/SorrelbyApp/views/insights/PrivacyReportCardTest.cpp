/*
 * Tests the privacy report card in two stages: first its static text and list helpers on hand-made
 * data, then the live widget on a test model. The widget tests put apps and a report into the
 * model, let pending events run with settle(), and read the card's labels, buttons and shown IDs
 * back. Imports by the chooser or by a drop finish later, off the main thread, so importEnded()
 * has to come before their results are checked. The chooser is set on the class rather than on one
 * card, so it is state shared between tests and is cleared after each of them.
 */
#include "SorrelbyApp/views/insights/PrivacyReportCard.h"

#include "SorrelbyApp/views/insights/PrivacyTabTestSupport.h"

#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/privacy/PrivacyTexts.h"

#include <QCheckBox>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

#include <fstream>

namespace Sorrelby {
namespace {

using namespace PrivacyTabTest;
using RowTest::row;

// Expected when a file can be read but holds something else. A file that can't be read gives a
// different sentence, which lets the failure test below tell which of two files was tried.
constexpr const char* notAReport = "This isn't an App Privacy Report. On the device: Settings \u203A Privacy & Security \u203A "
                                   "App Privacy Report, then the Share button at the top, and send the file to this computer.";

TEST(PrivacyReportCardTextsTest, TheMismatchNoticeOnlyWhenFewerThanHalfOfMoreThanFourAreInstalled)
{
    struct Case {
        std::optional<PrivacyReport::Match> match;
        const char* notice;
    };
    // Both conditions sit on their limits here. 2 of 5 is under half (4 < 5) and gives the notice,
    // while 3 of 5 is over half. 3 of 6 is exactly half, which is still enough to stay silent. 0
    // of 4 stays silent too, because a report needs at least five apps before the share counts.
    const Case cases[] = {
        {PrivacyReport::Match{2, 5}, "Only 2 of the report's 5 apps are installed on this iPad. It may be from another device."},
        {PrivacyReport::Match{0, 5}, "Only 0 of the report's 5 apps are installed on this iPad. It may be from another device."},
        {PrivacyReport::Match{3, 5}, nullptr},
        {PrivacyReport::Match{3, 6}, nullptr},
        {PrivacyReport::Match{0, 4}, nullptr},
        {std::nullopt, nullptr},
    };
    for (const Case& c : cases) {
        // No notice is an empty optional, not an empty string, so the two outcomes need different
        // checks.
        const auto notice = PrivacyReportCard::mismatchText(c.match, "iPad");
        if (c.notice)
            EXPECT_EQ(notice, QString(c.notice));
        else
            EXPECT_FALSE(notice) << notice->toStdString();
    }
}

TEST(PrivacyReportCardTextsTest, TheFooterCountsWhatIsNotListed)
{
    const QString first = "From the iPhone's own record. It says when an app used something, not whether the app was on "
                          "screen or what it did with it.";
    // With nothing left out, the second sentence is dropped altogether instead of counting zero.
    EXPECT_EQ(PrivacyReportCard::footerText(0, "iPhone"), first);
    EXPECT_EQ(PrivacyReportCard::footerText(1, "iPhone"),
              first + " 1 Apple apps, system services and removed apps in the report aren't listed.");
}

TEST(PrivacyReportCardListTest, InstalledAppsThatDidSomethingMostActiveFirst)
{
    const std::vector<AppRow> rows = {
        row(declaring("quiet", "Quiet", {})),          // only a flagged domain the app did not contact itself
        row(declaring("flagged", "Flagged", {})),      // a flagged domain it contacted
        row(declaring("lower", "apple", {})),          // 9 uses, one flagged domain
        row(declaring("upper", "Zebra", {})),          // 9 uses, one flagged domain
        row(declaring("more", "More", {})),            // 9 uses, two flagged domains
        row(declaring("busy", "Busy", {})),            // 20 uses
        row(declaring("notinreport", "Absent", {})),
    };
    // Uses are summed over the kinds: "more" has 5 + 4 = 9, level with "lower" and "upper", and
    // its second flagged domain puts it ahead of them. Those two tie on both counts, so the name
    // decides, compared by character code: 'Z' (90) comes before 'a' (97). "flagged" has no uses
    // but did contact its domain, so it comes last, while "quiet" has neither and is dropped.
    const PrivacyReport shown = report({
        {"quiet", activity({}, {domain("a.example", true, false)})},
        {"flagged", activity({}, {domain("b.example", true, true)})},
        {"lower", activity({use("camera", 9)}, {domain("c.example", true, true)})},
        {"upper", activity({use("camera", 9)}, {domain("c.example", true, true)})},
        {"more", activity({use("camera", 5), use("location", 4)}, {domain("c.example", true, true), domain("d.example", true, true)})},
        {"busy", activity({use("photos", 20)})},
        {"gone.app", activity({use("camera", 50)})},
        {"com.apple.camera", activity({use("camera", 50)})},
    });
    std::vector<std::string> order;
    for (const PrivacyReportCard::Listed& entry : PrivacyReportCard::listed(rows, shown))
        order.push_back(entry.row.bundleID());
    EXPECT_EQ(order, (std::vector<std::string>{"busy", "more", "upper", "lower", "flagged"}));
    // Counts report entries without an installed row: "gone.app" and "com.apple.camera". "quiet"
    // isn't in the list either, but it is installed and so doesn't count here.
    EXPECT_EQ(PrivacyReportCard::notListedCount(rows, shown), 2);
}

// Holds one card on the base fixture's model. The card isn't shown by this fixture, so the tests
// ask isVisibleTo(card), which tells whether a child would be visible if the card were, instead of
// isVisible().
class PrivacyReportCardTest : public ViewTest::ModelWidgetTest {
protected:
    void SetUp() override
    {
        // Must run first, as the lines below already use the model.
        ViewTest::ModelWidgetTest::SetUp();
        model->setSelectedUDID(std::string(udid));
        card = std::make_unique<PrivacyReportCard>(*model);
        card->resize(700, 1600);
    }
    void TearDown() override
    {
        // The choosers set by the tests capture locals and the fixture by reference, so one left
        // behind would dangle in the next test. The card goes next, before the base takes down the
        // model it was built on. Resetting is harmless if a test has already destroyed the card.
        PrivacyReportCard::setChooser({});
        card.reset();
        ViewTest::ModelWidgetTest::TearDown();
    }

    // Returns whether the card took the drag. The outline can be seen only during the drag, so the
    // callback stores it in hovered for the test to check afterwards. A refused drop goes through
    // the same wait, so an import started by mistake would have ended before the test looks.
    bool drop(const QList<QUrl>& urls)
    {
        QMimeData data;
        data.setUrls(urls);
        const bool taken = ViewTest::dragOnto(*card, data, [this] { hovered = card->dropTargeted(); });
        importEnded();
        return taken;
    }
    // The import runs off the main thread: waits until it has ended and the card has redrawn.
    void importEnded()
    {
        // Waits for the model's importing flag and for the count of running tasks. A timeout is
        // recorded as a failure but doesn't stop the test, so later checks may fail as a
        // consequence.
        EXPECT_TRUE(ViewTest::pumpUntil([this] { return !model->isImportingPrivacyReport() && runningTasks() == 0; }));
        settle();
    }
    // Gives an empty string while the label is hidden, so comparing with "" means that no error is
    // on show, whatever text the label may still hold.
    QString errorText() const
    {
        return card->errorLabel()->isVisibleTo(card.get()) ? texts(*card->errorLabel()).join("\n") : QString();
    }

    // A pointer and not a plain member, so that a test can destroy the card while something is
    // still going on.
    std::unique_ptr<PrivacyReportCard> card;
    // The outline state seen during the last drop(). It isn't reset between drops.
    bool hovered = false;
    // Room for files a test writes itself; removed again along with the fixture.
    QTemporaryDir folder;
};

TEST_F(PrivacyReportCardTest, ImportByTheChooserThenByADrop)
{
    model->setApps({declaring("com.example.snapshot", "Snapshot", {AppPermission::camera}),
                    declaring("com.example.runner", "Runner", {}), declaring("com.example.news", "News", {})});
    settle();
    EXPECT_TRUE(card->intro()->isVisibleTo(card.get()));
    EXPECT_FALSE(card->actionButton()->isVisibleTo(card.get())) << "no Import Newer… without a report";
    EXPECT_TRUE(label(*card, "1. On the iPhone: Settings \u203A Privacy & Security \u203A App Privacy Report (turn it on "
                             "if it's off, then come back in a few days)."));

    std::vector<QWidget*> parents;
    // Stands in for the file dialog. Recording the parents shows below that one click asks exactly
    // once.
    PrivacyReportCard::setChooser([&](QWidget* parent) -> std::optional<std::filesystem::path> {
        parents.push_back(parent);
        return fixture();
    });
    card->importButton()->click();
    importEnded();
    ASSERT_TRUE(model->privacyReport());
    EXPECT_EQ(parents.size(), 1u);
    EXPECT_TRUE(card->reportView()->isVisibleTo(card.get()));
    EXPECT_EQ(card->captionLabel()->text(), QString::fromStdString(privacyReportCaption(*model->privacyReport())));
    EXPECT_EQ(card->actionButton()->text(), "Import Newer\u2026");
    const std::vector<std::string> shown = card->shownIDs();
    // Without this an empty list would let the loop below pass without checking a single row. The
    // list is also kept for comparison with the one after the drop.
    ASSERT_FALSE(shown.empty());
    // Each row's lines are the shared activity lines.
    for (const std::string& id : shown) {
        const auto lines = privacyActivityLines(model->privacyReport()->apps.at(id));
        for (const std::string& line : lines)
            EXPECT_TRUE(label(*card->row(id), QString::fromStdString(line))) << line;
    }

    // A drop of the same export replaces it; the drop outline shows while hovering and goes after.
    model->removePrivacyReport();
    settle();
    // The earlier report has been removed by now, so the one found below can have come only from
    // this drop.
    EXPECT_TRUE(drop({QUrl::fromLocalFile(QString::fromStdString(fixture().string()))}));
    EXPECT_TRUE(hovered);
    EXPECT_FALSE(card->dropTargeted());
    ASSERT_TRUE(model->privacyReport());
    EXPECT_EQ(card->shownIDs(), shown);
}

TEST_F(PrivacyReportCardTest, ACardGoneWhileTheChooserIsOpenIsLeftAlone)
{
    // The chooser runs its own event loop, in which the page that holds the card can be rebuilt.
    PrivacyReportCard::setChooser([&](QWidget*) -> std::optional<std::filesystem::path> {
        // Destroys the card before the chooser call it made has returned, and then still hands
        // back a good file. The code after that call must notice that the card is gone, and must
        // neither touch it nor import the file.
        card.reset();
        return fixture();
    });
    card->importButton()->click();
    settle();
    EXPECT_FALSE(card);
    EXPECT_FALSE(model->privacyReport());
}

TEST_F(PrivacyReportCardTest, AFailedImportSaysWhyUntilTheNextOneSucceeds)
{
    model->setApps({declaring("com.example.snapshot", "Snapshot", {})});
    model->importPrivacyReport(fixture());
    // Kept to show that a failed import leaves the earlier report in place.
    const auto before = model->privacyReport();
    const std::filesystem::path picture = std::filesystem::path(folder.path().toStdString()) / "photo.png";
    // The eight signature bytes of a PNG: a file that opens and reads without trouble but isn't a
    // report.
    std::ofstream(picture, std::ios::binary) << "\x89PNG\r\n\x1a\n";
    // This file is never created. Had the drop gone on to the second file, the error would be the
    // one for reading and not notAReport. The same path serves as the missing file further down.
    const std::filesystem::path second = std::filesystem::path(folder.path().toStdString()) / "second.ndjson";
    EXPECT_TRUE(drop({QUrl::fromLocalFile(QString::fromStdString(picture.string())),
                      QUrl::fromLocalFile(QString::fromStdString(second.string()))}))
        << "only the first file is imported";
    EXPECT_EQ(errorText(), notAReport);
    QLabel* sentence = label(*card->errorLabel(), notAReport);
    ASSERT_TRUE(sentence);
    EXPECT_EQ(sentence->palette().color(QPalette::WindowText), ViewStyle::color(ViewStyle::Tint::orange));
    EXPECT_EQ(model->privacyReport(), before);

    card->removeButton()->click();
    settle();
    EXPECT_TRUE(card->intro()->isVisibleTo(card.get()));
    EXPECT_EQ(errorText(), notAReport) << "the error stays through the removal";

    // A missing file is a read error of its own.
    PrivacyReportCard::setChooser([&](QWidget*) { return std::optional<std::filesystem::path>(second); });
    card->importButton()->click();
    importEnded();
    EXPECT_TRUE(errorText().startsWith("The file couldn't be read: ")) << errorText().toStdString();

    PrivacyReportCard::setChooser([](QWidget*) { return std::optional<std::filesystem::path>(fixture()); });
    card->importButton()->click();
    importEnded();
    // A successful import is what clears the error; removing the report above did not.
    EXPECT_EQ(errorText(), "");
    EXPECT_TRUE(model->privacyReport());
}

TEST_F(PrivacyReportCardTest, WhileAnImportRunsTheCardSaysSoAndKeepsTheReportShown)
{
    model->setApps({declaring("com.example.snapshot", "Snapshot", {AppPermission::camera})});
    model->importPrivacyReport(fixture());
    settle();
    const QString caption = card->captionLabel()->text();
    EXPECT_FALSE(card->importingNotice()->isVisibleTo(card.get()));
    {
        // While busy lives the import stays pending, so the checks in this block see the card
        // midway. The end of the block lets the import go on, and importEnded() may wait for it
        // only after that.
        ModelTest::BusyPool busy;
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(fixture().string()))});
        // Calls dragOnto() directly, because drop() would also wait for the import to end, which
        // can't happen inside this block.
        EXPECT_TRUE(ViewTest::dragOnto(*card, data));
        settle();
        EXPECT_TRUE(card->importingNotice()->isVisibleTo(card.get()));
        EXPECT_TRUE(label(*card, PrivacyReportCard::importingText));
        EXPECT_TRUE(card->reportView()->isVisibleTo(card.get()));
        EXPECT_EQ(card->captionLabel()->text(), caption);
    }
    importEnded();
    EXPECT_FALSE(card->importingNotice()->isVisibleTo(card.get()));
    EXPECT_EQ(errorText(), "");
}

TEST_F(PrivacyReportCardTest, ADropWithoutALocalFileIsRefused)
{
    model->setApps({declaring("com.example.snapshot", "Snapshot", {})});
    // The web address is turned down during the drag already: no outline appears, nothing is
    // imported and no error is shown.
    EXPECT_FALSE(drop({QUrl("https://example.org/report.ndjson")}));
    EXPECT_FALSE(hovered);
    EXPECT_FALSE(model->privacyReport());
    EXPECT_EQ(errorText(), "");
}

TEST_F(PrivacyReportCardTest, TwelveShownThenAButtonAndSelectAllTakesTheHiddenOnes)
{
    struct Case {
        int listed;
        std::size_t shown;
        const char* button;
    };
    // 12 is the most that fits without a button, and 13 is the first count that needs one. The
    // button names the total, not the number hidden.
    const Case cases[] = {{12, 12, nullptr}, {13, 12, "Show All 13"}, {20, 12, "Show All 20"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listed);
        std::vector<InstalledApp> apps = cameraApps(c.listed);
        std::map<std::string, PrivacyReport::AppActivity> entries;
        for (const InstalledApp& app : apps)
            entries[app.bundleID] = activity({use("camera", 1)});
        model->setApps(apps);
        model->setPrivacyReport(report(entries));
        model->removeFromPrivacyChecklist({"com.example.cam01", "com.example.cam02"});
        settle();
        EXPECT_EQ(card->shownIDs().size(), c.shown);
        if (!c.button) {
            // An unneeded button is a null pointer and not a hidden widget.
            EXPECT_FALSE(card->showAllButton());
            continue;
        }
        ASSERT_TRUE(card->showAllButton());
        EXPECT_EQ(card->showAllButton()->text(), c.button);
        // Two apps are on the checklist before Select All, so those must be left out of the count.
        // With 13 listed the button says 11: more than the 10 left among the 12 rows on show, so
        // the hidden row is included.
        model->addToPrivacyChecklist({"com.example.cam01", "com.example.cam02"});
        settle();
        card->selectButton()->click();
        settle();
        const QString counted = "Add " + QString::number(c.listed - 2) + " Selected to Checklist";
        EXPECT_EQ(card->addSelectedButton()->text(), counted);
        EXPECT_EQ(card->selectButton()->text(), "Select None");
        card->showAllButton()->click();
        settle();
        EXPECT_EQ(card->shownIDs().size(), static_cast<std::size_t>(c.listed));
        EXPECT_EQ(card->showAllButton()->text(), "Show Fewer");
        card->addSelectedButton()->click();
        settle();
        // The selected ones join the two already there, for example 11 + 2 = 13, and the selection
        // is emptied.
        EXPECT_EQ(model->privacyChecklist().size(), static_cast<std::size_t>(c.listed));
        EXPECT_TRUE(card->picked().empty());
        // Everything listed: nothing to select or add, every box ticked and disabled.
        EXPECT_FALSE(card->selectButton()->isEnabled());
        EXPECT_EQ(card->selectButton()->text(), "Select All");
        EXPECT_FALSE(card->addSelectedButton()->isEnabled());
        EXPECT_EQ(card->addSelectedButton()->text(), "Add 0 Selected to Checklist");
        for (const std::string& id : card->shownIDs()) {
            EXPECT_TRUE(card->tickBox(id)->isChecked());
            EXPECT_FALSE(card->tickBox(id)->isEnabled());
            EXPECT_FALSE(card->plusButton(id));
        }
        // The same card and model serve the next case, so the list is folded up again and the
        // checklist emptied. The IDs are copied first, as the removal changes the list they come
        // from.
        card->showAllButton()->click();
        const std::vector<std::string> listed = model->privacyChecklist();
        model->removeFromPrivacyChecklist(std::set<std::string>(listed.begin(), listed.end()));
        settle();
    }
}

TEST_F(PrivacyReportCardTest, NoInstalledAppInTheReport)
{
    model->setApps({declaring("installed", "Installed", {})});
    std::map<std::string, PrivacyReport::AppActivity> entries;
    // Five is the smallest number of entries that can bring up the mismatch notice, and none of
    // them is installed. The same five then appear in the footer as not listed.
    for (int i = 0; i < 5; ++i)
        entries["com.other.app" + std::to_string(i)] = activity({use("camera", 1)});
    model->setPrivacyReport(report(entries));
    settle();
    EXPECT_TRUE(card->mismatchNotice()->isVisibleTo(card.get()));
    EXPECT_TRUE(label(*card, "Only 0 of the report's 5 apps are installed on this iPhone. It may be from another device."));
    EXPECT_TRUE(card->noneLabel()->isVisibleTo(card.get()));
    EXPECT_FALSE(card->selectionBar()->isVisibleTo(card.get())) << "and so no Remove Report";
    EXPECT_EQ(card->footerLabel()->text(), PrivacyReportCard::footerText(5, "iPhone"));
}

TEST_F(PrivacyReportCardTest, ThePlusButtonAndTheRowMenu)
{
    // Qt may take a tag for rich text and an ampersand for a shortcut marker, so this name shows
    // whether it is displayed as written.
    const std::string name = "<b>x</b> & Co";
    model->setApps({declaring("odd", name, {AppPermission::camera}), declaring("other", "Other", {})});
    model->setPrivacyReport(report({{"odd", activity({use("camera", 2)})}, {"other", activity({use("camera", 1)})}}));
    settle();
    QPushButton* plus = card->plusButton("odd");
    ASSERT_TRUE(plus);
    EXPECT_EQ(plus->toolTip(), ViewStyle::plainToolTip("Add <b>x</b> & Co to the Privacy Checklist"));
    plus->click();
    settle();
    EXPECT_EQ(model->privacyChecklist(), std::vector<std::string>{"odd"});
    EXPECT_TRUE(label(*card->row("odd"), "On checklist"));
    // The guarded pointer turns null if the menu is deleted, where a plain one would dangle.
    QPointer<QMenu> menu(card->rowMenu("other"));
    ASSERT_TRUE(menu);
    item(*menu, "Show in Apps")->trigger();
    EXPECT_EQ(model->selection(), std::set<std::string>{"other"});
}

} // namespace
} // namespace Sorrelby
