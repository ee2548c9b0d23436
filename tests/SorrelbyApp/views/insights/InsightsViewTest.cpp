/*
 * Tests the Insights page at three levels: the page with its stored choice of tab, the Signals tab
 * with its empty and filled states, and single cards and the history model built on their own.
 * Model state is set directly, so no phone or scan is needed. Links go to an opener that only
 * records them, which lets a test tell a store link from a jump to the Apps list. After a model
 * change the page is flushed before its widgets are read, and cards made directly take their
 * entries through the constructor.
 */
#include "SorrelbyApp/views/insights/InsightsView.h"

#include "SorrelbyApp/views/ViewsTestSupport.h"
#include "SorrelbyApp/model/RowTestSupport.h"

#include "SorrelbyApp/views/insights/ClearHistoryConfirmation.h"
#include "SorrelbyApp/views/insights/DeletionHistoryTable.h"
#include "SorrelbyApp/views/insights/InsightsRow.h"
#include "SorrelbyApp/views/insights/InsightsSignalsTab.h"
#include "SorrelbyApp/views/insights/SignalCard.h"
#include "SorrelbyApp/views/insights/WhatChangedCard.h"
#include "SorrelbyApp/views/widgets/ContentUnavailableView.h"
#include "SorrelbyApp/views/widgets/DashboardCard.h"
#include "SorrelbyApp/views/widgets/ElidedLabel.h"
#include "SorrelbyApp/views/widgets/NoticeBar.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/core/UserDefaults.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUrl>

namespace Sorrelby {
namespace {

using namespace RowTest;
using Tab = InsightsView::Tab;
using List = SignalCard::List;

constexpr std::int64_t day = 86'400;

// Supplies the page, a recording link opener and ready-made entries for the updates card. The
// opener captures the fixture, so the views that are given it must not outlive the test.
class InsightsViewTest : public ViewTest::ModelWidgetTest {
protected:
    // The addresses passed to the opener, in order of clicking. Nothing is opened outside the
    // test.
    std::vector<QUrl> opened;
    LinkOpener opener = [this](const QUrl& url) { opened.push_back(url); };

    // Returns the page shown and flushed, so its widgets reflect the model as it was at the call.
    // Later model changes need another flush().
    std::unique_ptr<InsightsView> page()
    {
        auto view = std::make_unique<InsightsView>(*model, opener);
        view->resize(1100, 900);
        view->show();
        view->flush();
        return view;
    }

    // An app the store lists at a newer version than the one installed.
    AppInsight update(int index)
    {
        // The index goes into the identifier, the name and the store address alike, so a test can
        // tell which entry a click reached: index 0 gives "com.example.app0" and "App 0".
        const std::string id = "com.example.app" + std::to_string(index);
        AppRow made = row(app(id, [&](InstalledApp& a) { a.displayName = "App " + std::to_string(index); }),
                          listed("App", [&](StoreListing& l) { l.storeURL = "https://apps.apple.com/app/id" + id; }));
        // The signal is attached by hand, so the entry counts as an update without any versions
        // being compared.
        return AppInsight{made, {InsightSignal::updateAvailable("1.0", "2.0", std::nullopt)}};
    }
    std::vector<AppInsight> updates(int count)
    {
        std::vector<AppInsight> list;
        for (int i = 0; i < count; ++i)
            list.push_back(update(i));
        return list;
    }
};

// The stored text must match exactly. Lower case, an empty text and even a trailing space fall
// back to Signals, so a damaged setting still gives a usable page. Both the function and a page
// built on the setting are checked.
TEST_F(InsightsViewTest, TheStoredTabChoosesTheTabAndAnythingElseGivesSignals)
{
    struct Case {
        const char* what;
        std::optional<std::string> stored;
        Tab tab;
    };
    const Case cases[] = {
        {"nothing stored", std::nullopt, Tab::signalsTab},
        {"Signals", "Signals", Tab::signalsTab},
        {"Privacy", "Privacy", Tab::privacyTab},
        {"the raw value in lower case", "privacy", Tab::signalsTab},
        {"an empty text", "", Tab::signalsTab},
        {"another text", "Privacy ", Tab::signalsTab},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(InsightsView::tabFrom(c.stored), c.tab);
        // The setting is removed for the first case and not set to an empty text, which is a case
        // of its own further down.
        if (c.stored)
            model->defaults()->set(InsightsView::tabKey, *c.stored);
        else
            model->defaults()->remove(InsightsView::tabKey);
        const auto view = page();
        EXPECT_EQ(view->tab(), c.tab);
        EXPECT_TRUE(view->tabButton(c.tab)->isChecked());
        EXPECT_EQ(view->signalsTab() != nullptr, c.tab == Tab::signalsTab);
    }
}

// Clicking a tab stores its name and swaps the content. Just one tab exists at a time: the
// accessor of the other returns null, so pointers to it must not be kept across a switch.
TEST_F(InsightsViewTest, AChoiceIsStoredAndTheStoredTabIsReadAgainEachTimeThePageShows)
{
    const auto view = page();
    EXPECT_EQ(view->tabPicker()->accessibleName(), "Show");
    EXPECT_EQ(view->tabButton(Tab::signalsTab)->text(), "Signals");
    EXPECT_EQ(view->tabButton(Tab::privacyTab)->text(), "Privacy");
    QTest::mouseClick(view->tabButton(Tab::privacyTab), Qt::LeftButton);
    EXPECT_EQ(view->tab(), Tab::privacyTab);
    EXPECT_EQ(model->defaults()->string(InsightsView::tabKey), "Privacy");
    EXPECT_EQ(view->signalsTab(), nullptr);
    ASSERT_NE(view->privacyTab(), nullptr);
    EXPECT_EQ(view->tabContent(), view->privacyTab());
    QTest::mouseClick(view->tabButton(Tab::signalsTab), Qt::LeftButton);
    EXPECT_EQ(model->defaults()->string(InsightsView::tabKey), "Signals");
    ASSERT_NE(view->signalsTab(), nullptr);
    EXPECT_EQ(view->privacyTab(), nullptr);

    // Written elsewhere while the page is hidden, as the toast's action does before it opens the page.
    view->hide();
    // Written between hide() and show(), because showing the page is what makes it read the
    // setting again. Without that the button and the content would keep the earlier choice.
    model->defaults()->set(InsightsView::tabKey, "Privacy");
    view->show();
    EXPECT_EQ(view->tab(), Tab::privacyTab);
    EXPECT_TRUE(view->tabButton(Tab::privacyTab)->isChecked());
}

// Before a scan there is nothing to say about changes or signals, so one panel stands in for those
// cards. The history doesn't depend on a scan and has its card from the start, though without a
// button while it is empty.
TEST_F(InsightsViewTest, BeforeAnyScanOnlyTheNoticeTheEmptyPanelAndTheHistoryShow)
{
    const auto view = page();
    InsightsSignalsTab* tab = view->signalsTab();
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->notice()->text(), InsightsSignalsTab::noticeText("iPhone"));
    EXPECT_TRUE(tab->notice()->text().endsWith("from the usage reports the iPhone writes each day, collected from the "
                                               "day Sorrelby first connects."));
    ASSERT_NE(tab->emptyState(), nullptr);
    EXPECT_EQ(tab->emptyState()->title(), "Nothing Scanned Yet");
    EXPECT_EQ(tab->emptyState()->description(), "Scan the iPhone to see what changed and what's worth a look.");
    EXPECT_EQ(tab->emptyState()->symbol(), "lightbulb");
    EXPECT_GE(tab->emptyState()->minimumHeight(), 240);
    EXPECT_EQ(tab->whatChangedCard(), nullptr);
    EXPECT_TRUE(tab->signalCards().empty());
    ASSERT_NE(tab->historyCard(), nullptr);
    EXPECT_EQ(tab->historyCard()->title(), "Deletion history");
    EXPECT_EQ(tab->historyCard()->actionButton(), nullptr) << "no \u201CClear\u2026\u201D without records";
    EXPECT_EQ(tab->historyTable(), nullptr);
    ASSERT_NE(tab->historyEmptyLabel(), nullptr);
    EXPECT_EQ(tab->historyEmptyLabel()->text(), InsightsSignalsTab::historyEmptyText());
    // Counts the cards themselves, to catch one that was created but that no accessor mentions.
    // The one found is the history card.
    EXPECT_EQ(tab->findChildren<DashboardCard*>().size(), 1);

    // A scan that starts shows the cards at once, with their empty texts.
    model->setScanPhase(AppModel::ScanPhase::listing);
    // The tab pointer fetched above stays in use: a change of phase rebuilds what the tab holds,
    // not the tab itself.
    view->flush();
    EXPECT_EQ(tab->emptyState(), nullptr);
    ASSERT_NE(tab->whatChanged(), nullptr);
    EXPECT_EQ(tab->whatChangedCard()->title(), "What changed");
    EXPECT_EQ(tab->whatChangedCard()->actionButton(), nullptr);
    ASSERT_NE(tab->whatChanged()->sentenceLabel(), nullptr);
    EXPECT_EQ(tab->whatChanged()->sentenceLabel()->text(), WhatChangedCard::waitingText());
    ASSERT_EQ(tab->signalCards().size(), 4u);
    // The order in which the cards stand on the page. The loop relies on it, also for the notes:
    // the updates card comes first and is the one without a note.
    const List lists[] = {List::updates, List::unmaintained, List::dataHeavy, List::notListed};
    for (std::size_t i = 0; i < 4; ++i) {
        SignalCard* card = tab->signalCards()[i];
        EXPECT_EQ(card->list(), lists[i]);
        EXPECT_EQ(card->title(), SignalCard::baseTitle(lists[i]));
        ASSERT_NE(card->emptyLabel(), nullptr);
        EXPECT_EQ(card->emptyLabel()->text(), SignalCard::emptyText(lists[i]));
        EXPECT_TRUE(card->rows().empty());
        EXPECT_EQ(card->noteLabel() != nullptr, i > 0) << "the last three cards keep their notes";
    }
}

// The title counts the entries and not the rows: 16 entries give "(16)", 15 rows and "and 1 more",
// and 40 give 15 rows and "and 25 more". Exactly 15 still fit without the extra line.
TEST_F(InsightsViewTest, ACardShowsFifteenRowsThenCountsTheRest)
{
    struct Case {
        int entries;
        QString title;
        std::size_t rows;
        QString more; // empty: no line
    };
    const Case cases[] = {
        {1, "Updates available (1)", 1, ""},
        {15, "Updates available (15)", 15, ""},
        {16, "Updates available (16)", 15, "and 1 more"},
        {40, "Updates available (40)", 15, "and 25 more"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        SignalCard card(List::updates, updates(c.entries), *model, DeviceCore::Date{800'000'000}, opener);
        EXPECT_EQ(card.title(), c.title);
        EXPECT_EQ(card.rows().size(), c.rows);
        EXPECT_EQ(card.emptyLabel(), nullptr);
        // A card without the line has no label at all, so its absence is turned into an empty text
        // to compare with the table.
        EXPECT_EQ(card.moreLabel() ? card.moreLabel()->text() : QString(), c.more);
        EXPECT_EQ(card.noteLabel(), nullptr) << "the updates card has no note";
    }
}

// Row and link are separate targets. The link opens the store and leaves the page alone; the row
// selects the app in the Apps list and opens no address.
TEST_F(InsightsViewTest, ARowOpensTheAppInTheAppsListAndItsLinkOpensOnlyWebPagesOfTheStore)
{
    // Entry 0 keeps its web address, while the other two are replaced below. Those get no link at
    // all, so an address of another scheme never reaches the opener.
    std::vector<AppInsight> list = updates(3);
    // A listed app whose store address is not a web page, and one without an address.
    list[1] = AppInsight{row(app("com.example.app1"), listed("App", [](StoreListing& l) { l.storeURL = "file:///etc/passwd"; })),
                         {InsightSignal::updateAvailable("1.0", "2.0", std::nullopt)}};
    list[2] = AppInsight{row(app("com.example.app2"), listed("App")), {InsightSignal::updateAvailable("1.0", "2.0", std::nullopt)}};
    SignalCard card(List::updates, list, *model, DeviceCore::Date{800'000'000}, opener);
    // heightForWidth() gives -1 for a widget whose height doesn't depend on its width; 400 is then
    // used so that the rows have room to be clicked.
    card.resize(420, card.heightForWidth(420) > 0 ? card.heightForWidth(420) : 400);
    card.show();
    ASSERT_EQ(card.rows().size(), 3u);
    ASSERT_NE(card.storeLink(0), nullptr);
    EXPECT_EQ(card.storeLink(0)->toolTip(), "View in the App Store");
    EXPECT_EQ(card.storeLink(0)->accessibleName(), "View App 0 in the App Store");
    EXPECT_EQ(card.storeLink(1), nullptr);
    EXPECT_EQ(card.storeLink(2), nullptr);

    QTest::mouseClick(card.storeLink(0), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl("https://apps.apple.com/app/idcom.example.app0"));
    EXPECT_NE(model->page(), Page::apps) << "the link opens the store only";

    // Deliberately a row without a store link: opening the app in the list must not depend on
    // having one.
    InsightsRow* second = card.rows()[1];
    EXPECT_EQ(second->toolTip(), "Show in the Apps list");
    QTest::mouseClick(second, Qt::LeftButton);
    EXPECT_EQ(model->page(), Page::apps);
    EXPECT_EQ(model->selection(), (std::set<std::string>{"com.example.app1"}));
    // Still the one address from before, so the click on the row opened nothing.
    EXPECT_EQ(opened.size(), 1u);
}

// One app both holds a lot of data and is missing from the store. It has to appear under each
// heading, but with just the sentence that belongs there, or each card would repeat the other's.
TEST_F(InsightsViewTest, AnAppWithTwoKindsOfSignalStandsInTwoCardsWithOnlyThatCardsSentence)
{
    model->setApps({app("com.example.hoard", [](InstalledApp& a) {
        a.displayName = "Hoard";
        // Large enough to count as a lot of data; the card words it as "2 GB".
        a.dataSize = 2'000'000'000;
    })});
    AppRow::StoreResults store;
    // A lookup that was answered with "not listed". This is a result of its own and differs from
    // having no entry for the app.
    store.emplace("com.example.hoard", StoreLookupResult::notListed());
    model->setStore(store);
    const auto view = page();
    InsightsSignalsTab* tab = view->signalsTab();
    ASSERT_EQ(tab->signalCards().size(), 4u);
    std::vector<QString> titles;
    for (SignalCard* card : tab->signalCards())
        titles.push_back(card->title());
    // A count stands in the title only when the card has entries, so the first two titles are
    // bare.
    EXPECT_EQ(titles, (std::vector<QString>{"Updates available", "Not updated by their developers",
                                            "Storing a lot of data (1)", "No longer in the App Store (1)"}));
    // Signal labels are found by object name, which keeps app names and notes out of the
    // comparison.
    const auto sentences = [](SignalCard& card) {
        QStringList texts;
        for (QLabel* label : card.findChildren<QLabel*>("signal"))
            texts << label->text();
        return texts;
    };
    const QStringList heavy = sentences(*tab->signalCards()[2]);
    ASSERT_EQ(heavy.size(), 1);
    EXPECT_TRUE(heavy[0].startsWith("2 GB of documents and data.")) << heavy[0].toStdString();
    EXPECT_EQ(sentences(*tab->signalCards()[3]), QStringList{"Once removed it can't be downloaded again."});
    EXPECT_EQ(tab->signalCards()[2]->noteLabel()->text(),
              "Measured by the iPhone during the scan. Check what the app keeps there before deleting it.");
}

// The height is 40 plus 36 for each record: 1 gives 76, 2 give 112 and 8 give 328. Nine would give
// 364 and are held at 360, as is any larger number, so a long history can't push the page apart.
TEST_F(InsightsViewTest, TheHistoryTableGrowsWithItsRecordsUpTo360Points)
{
    struct Case {
        std::size_t records;
        int height;
    };
    const Case cases[] = {{1, 76}, {2, 112}, {8, 328}, {9, 360}, {10, 360}, {100'000, 360}};
    for (const Case& c : cases)
        EXPECT_EQ(InsightsSignalsTab::historyHeight(c.records), c.height) << c.records;
}

// A record whose name is made from the bundle identifier, with the remaining fields fixed. Tests
// that need other texts overwrite the fields afterwards.
DeletionRecord removal(const std::string& bundleID, std::int64_t when)
{
    return DeletionRecord(DeviceCore::Date{static_cast<double>(when)}, "udid", "Anna's iPhone", bundleID, "Removed " + bundleID,
                          1'000'000, 2'000'000, std::string("Games"), std::string("https://apps.apple.com/app/id1"), true);
}

// Goes through the question twice, first cancelling and then clearing, which also shows that a
// cancelled question can be asked again.
TEST_F(InsightsViewTest, ClearAsksFirstAndCancelKeepsTheHistory)
{
    model->setDeletionRecords({removal("a", 800'000'000)});
    const auto view = page();
    InsightsSignalsTab* tab = view->signalsTab();
    ASSERT_NE(tab->historyTable(), nullptr);
    EXPECT_EQ(tab->historyTable()->height(), 76);
    QAbstractButton* clear = tab->historyCard()->actionButton();
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->text(), "Clear\u2026");

    clear->click();
    ClearHistoryConfirmation* dialog = tab->clearConfirmation();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->titleLabel()->text(), "Clear the deletion history?");
    EXPECT_EQ(dialog->messageLabel()->text(), "This only forgets the list. Nothing on the iPhone changes.");
    EXPECT_EQ(dialog->clearButton()->text(), "Clear");
    // The default button answers the Return key, so it has to be the one that does no harm.
    EXPECT_TRUE(dialog->cancelButton()->isDefault()) << "Return never clears";
    dialog->cancelButton()->click();
    // The dialog doesn't have to be gone as soon as the button is clicked. Pending events are
    // handled first, and only then is clearConfirmation() expected to be null.
    Sorrelby::drainEvents();
    EXPECT_EQ(tab->clearConfirmation(), nullptr);
    EXPECT_EQ(model->deletionRecords().size(), 1u);

    // The button is fetched from the card again and not taken from the earlier pointer, which a
    // redraw may have left behind.
    tab->historyCard()->actionButton()->click();
    ASSERT_NE(tab->clearConfirmation(), nullptr);
    tab->clearConfirmation()->clearButton()->click();
    view->flush();
    EXPECT_TRUE(model->deletionRecords().empty());
    EXPECT_EQ(tab->historyTable(), nullptr);
    EXPECT_EQ(tab->historyCard()->actionButton(), nullptr) << "withdrawn once the list is empty";
}

// Names, phone names and categories come from outside and may contain markup. The card and the
// history model are checked separately, since one draws labels and the other hands out text by
// role.
TEST_F(InsightsViewTest, OutsideTextReadsLiterally)
{
    const std::string name = "<b>x</b> & Co";
    const QString shown = QString::fromStdString(name);
    // Has a store address although it goes into the card of apps no longer listed. The card uses
    // the entries it is given, and the address makes the link appear whose accessible name is
    // checked below.
    AppRow made = row(app("com.example.markup", [&](InstalledApp& a) { a.displayName = name; }),
                      listed(name, [](StoreListing& l) { l.storeURL = "https://apps.apple.com/app/id9"; }));
    SignalCard card(List::notListed, {AppInsight{made, {InsightSignal::noStoreListing()}}}, *model,
                    DeviceCore::Date{800'000'000}, opener);
    const QList<ElidedLabel*> names = card.findChildren<ElidedLabel*>();
    ASSERT_EQ(names.size(), 1);
    // The full text is compared, because the drawn text may be shortened to fit the width.
    EXPECT_EQ(names[0]->fullText(), shown);
    EXPECT_EQ(names[0]->textFormat(), Qt::PlainText);
    // Checks the format of each label and not just the name's: a label left on automatic would
    // turn into rich text as soon as its text looked like markup.
    for (QLabel* label : card.findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    ASSERT_NE(card.storeLink(0), nullptr);
    EXPECT_EQ(card.storeLink(0)->accessibleName(), "View " + shown + " in the App Store");

    DeletionHistoryModel history;
    DeletionRecord record = removal("com.example.markup", 800'000'000);
    record.name = name;
    record.deviceName = "<i>Anna</i>";
    record.genre = "<u>Games</u>";
    history.setRecords({record});
    // The display text is handed out unchanged, angle brackets and ampersand included. Escaping it
    // here would put the escape codes on screen.
    EXPECT_EQ(history.data(history.index(0, DeletionHistoryModel::appColumn), Qt::DisplayRole).toString(), shown);
    EXPECT_EQ(history.data(history.index(0, DeletionHistoryModel::phoneColumn), Qt::DisplayRole).toString(), "<i>Anna</i>");
    EXPECT_EQ(history.data(history.index(0, DeletionHistoryModel::categoryColumn), Qt::DisplayRole).toString(), "<u>Games</u>");
    // A tooltip that looks like markup is read as markup: each is made plain.
    for (int column : {DeletionHistoryModel::appColumn, DeletionHistoryModel::phoneColumn, DeletionHistoryModel::categoryColumn}) {
        // Tooltips need the opposite treatment from the display text, so the raw tags must be gone
        // from them.
        const QString tip = history.data(history.index(0, column), Qt::ToolTipRole).toString();
        EXPECT_FALSE(tip.contains("<b>") || tip.contains("<i>") || tip.contains("<u>")) << tip.toStdString();
    }
    EXPECT_EQ(history.data(history.index(0, DeletionHistoryModel::storeColumn), Qt::AccessibleTextRole).toString(),
              "View " + shown + " in the App Store");
}

// Version texts come from outside and have no set length. A label that asked for the full width of
// 3000 digits would force the card, and with it the window, to grow.
TEST_F(InsightsViewTest, AVersionThousandsOfCharactersLongStaysInsideItsCard)
{
    const std::string endless(3000, '9');
    // The signal card's sentence quotes both versions.
    AppRow made = row(app("com.example.long", [&](InstalledApp& a) { a.displayName = "Long"; }),
                      listed("Long", [](StoreListing& l) { l.storeURL = "https://apps.apple.com/app/id5"; }));
    SignalCard card(List::updates, {AppInsight{made, {InsightSignal::updateAvailable(endless, endless + "1", std::nullopt)}}},
                    *model, DeviceCore::Date{800'000'000}, opener);

    // The what-changed row shows the step from one version to the other.
    model->setScanRecords({ScanRecord{"/scans/new.json", DeviceCore::Date{800'000'000}},
                           ScanRecord{"/scans/old.json", DeviceCore::Date{700'000'000}}});
    // Matches the newer of the two records, which makes that one the current scan and leaves the
    // older one to compare with.
    model->setLastScan(DeviceCore::Date{800'000'000});
    DeviceCore::AppInventory earlier;
    // The same app at the shorter of the two endless versions. The model's current apps have it
    // with a "1" added, so the comparison finds one update and the card has exactly one row.
    earlier.apps = {app("com.example.long", [&](InstalledApp& a) { a.shortVersion = endless; })};
    model->setComparisonScan(ScanRecord{"/scans/old.json", DeviceCore::Date{700'000'000}});
    model->setComparisonInventory(earlier);
    model->setApps({app("com.example.long", [&](InstalledApp& a) { a.shortVersion = endless + "1"; })});
    WhatChangedCard changes(*model);
    ASSERT_EQ(changes.rows().size(), 1u);

    struct Case {
        const char* what;
        QWidget* widget;
    };
    // Rows are measured as well as the card, so a failure names the widget that asks for too much.
    // The minimum size hint is the figure that counts, as a layout won't go below it.
    const Case cases[] = {{"the signal card", &card}, {"the signal row", card.rows()[0]}, {"the change row", changes.rows()[0]}};
    for (const Case& c : cases)
        EXPECT_LE(c.widget->minimumSizeHint().width(), 560) << c.what;
}

} // namespace
} // namespace Sorrelby
