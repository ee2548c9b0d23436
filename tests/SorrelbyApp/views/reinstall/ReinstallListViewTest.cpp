/*
 * Exercises the checklist of apps to install on a new device, from its plain texts and toolbar
 * state through a single row to the whole page. The page tests put apps, store results or deletion
 * records into the model, drive the widgets with clicks and then read the outcome back from the
 * model, the stored values, the clipboard, the saved file or a loopback request. Because redraws
 * and deletions travel through Qt's event queue, steps are followed by settle(), or by pumpUntil
 * where a server has to come up or a sheet has to go. The fixture swaps the save dialog for a
 * chooser shared through SavePanel, so it has to be taken out again after each test.
 */
#include "SorrelbyApp/views/reinstall/ReinstallListView.h"

#include "SorrelbyApp/model/LoopbackClient.h"
#include "SorrelbyApp/views/ViewsTestSupport.h"
#include "SorrelbyApp/model/RowTestSupport.h"

#include "SorrelbyApp/views/reinstall/QRShareSheet.h"
#include "SorrelbyApp/views/reinstall/ReinstallRow.h"
#include "SorrelbyApp/views/sharing/SavePanel.h"
#include "SorrelbyApp/views/sharing/ShareSheetCheck.h"
#include "SorrelbyApp/views/shell/DetailColumn.h"
#include "SorrelbyApp/views/widgets/ContentUnavailableView.h"
#include "SorrelbyApp/views/widgets/DateLabels.h"

#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>

#include <fstream>

namespace Sorrelby {
namespace {

using namespace RowTest;
using LoopbackClient::body;
using ViewTest::pumpUntil;


// Brings the widgets to rest after a change, so that the checks that follow see the redrawn state
// and not the one before.
void settle()
{
    // Handling one event can post the next, for example a model change that queues a redraw that
    // queues a layout, so a single pass may stop halfway.
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
    // processEvents() leaves deleteLater() objects alone when no event loop is running, so they
    // are flushed here; without this a replaced widget would still be alive and found by the
    // checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Returns the exact bytes of a file. A file that can't be opened gives an empty string, so the
// comparison in the test fails instead of the helper.
std::string readFile(const std::filesystem::path& path)
{
    // Binary mode keeps "\r\n" as written on platforms that translate line ends; the CSV test
    // compares those bytes.
    std::ifstream file(path, std::ios::binary);
    // istreambuf_iterator hands over raw characters, while istream_iterator<char> would skip the
    // spaces and line breaks.
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Makes a plain entry and then lets the caller alter just the fields its case is about. The
// default argument is an empty function, which would throw if called, hence the test before the
// call.
ReinstallList::Entry entry(const std::function<void(ReinstallList::Entry&)>& change = {})
{
    ReinstallList::Entry made;
    made.bundleID = "com.example.notes";
    made.name = "Notes Plus";
    made.category = "Productivity";
    if (change)
        change(made);
    return made;
}

TEST(ReinstallListTextsTest, TheEmptyStateHeaderAndExplanationSpeakOfTheComputer)
{
    struct Empty {
        std::size_t apps, records;
        bool empty;
    };
    // One app or one deletion record is enough to leave the empty state; both counts must be zero
    // for it to show.
    for (const Empty& each : {Empty{0, 0, true}, Empty{0, 1, false}, Empty{3, 0, false}})
        EXPECT_EQ(ReinstallListView::showsEmptyState(each.apps, each.records), each.empty) << each.apps << each.records;
    EXPECT_EQ(ReinstallListView::emptyDescription("iPad"), "Scan the iPad to build the list of apps to install on a new one.");
    EXPECT_EQ(ReinstallListView::title("iPad"), "Apps to install on a new iPad");
    EXPECT_EQ(ReinstallListView::tickNote("iPhone"),
              "Tick apps off as you install them on the new iPhone. Ticks are kept on this computer, per device, and are "
              "included in exports.");
    EXPECT_EQ(ReinstallListView::explanationTitle("iPod touch"), "Setting up a new iPod touch?");
    EXPECT_EQ(ReinstallListView::explanation(),
              "iOS doesn't let a computer install App Store apps, so Sorrelby can't push these across. Two routes work:");
    EXPECT_EQ(ReinstallListView::firstRoute(),
              "Restore the new device from an iCloud or computer backup: every app and its data comes back by itself.");
    EXPECT_EQ(ReinstallListView::secondRoute(),
              "Or sign in with the same Apple ID and get this list onto the device: QR Code (opens in Safari over Wi-Fi), "
              "Share (save a copy or open it), or Copy as Markdown into a note. Each app opens in the App Store with a Get "
              "button, so it's one tap per app down the checklist.");
    EXPECT_EQ(ReinstallToolbar::copyTitle(false), "Copy as Markdown");
    EXPECT_EQ(ReinstallToolbar::copyTitle(true), "Copied as Markdown");
}

TEST(ReinstallListTextsTest, TheToolbarNeedsEntriesAndClearTicksNeedsAnyTick)
{
    ReinstallList none;
    // A group that holds no entries, so hasEntries has to come from the entries inside the groups:
    // counting groups would give 1 here and enable the buttons.
    none.groups = {{"Other", {}}};
    ReinstallList some;
    some.groups = {{"Productivity", {entry()}}};
    struct Case {
        const ReinstallList* list;
        std::set<std::string> ticked;
        bool hasEntries, hasTicks;
    };
    const Case cases[] = {
        {&none, {}, false, false},
        {&some, {}, true, false},
        {&some, {"com.example.notes"}, true, true},
        // A tick of an app that left the list still counts: Clear Ticks clears the whole set.
        {&none, {"com.example.gone"}, false, true},
    };
    for (const Case& each : cases) {
        // The last two arguments are passed straight through: false comes back as includesRemoved
        // and true as copied, whatever the list and the ticks hold.
        const ReinstallToolbar::State state = ReinstallListView::toolbarState(*each.list, each.ticked, false, true);
        EXPECT_EQ(state.hasEntries, each.hasEntries);
        EXPECT_EQ(state.hasTicks, each.hasTicks);
        EXPECT_FALSE(state.includesRemoved);
        EXPECT_TRUE(state.copied);
    }
    ReinstallToolbar toolbar;
    // With no entries and no ticks, just the third flag is set, the one that checks Include
    // Removed.
    toolbar.setState({false, false, true, false});
    for (QToolButton* needsEntries : {toolbar.shareButton(), toolbar.qrButton(), toolbar.exportButton()})
        EXPECT_FALSE(needsEntries->isEnabled()) << needsEntries->text().toStdString();
    EXPECT_FALSE(toolbar.clearTicksButton()->isEnabled());
    // Include Removed must stay usable without entries, since switching it on can be what brings
    // entries into the list, as the page test with a single deletion record shows.
    EXPECT_TRUE(toolbar.includeRemovedButton()->isEnabled());
    EXPECT_TRUE(toolbar.includeRemovedButton()->isChecked());
    QStringList menu;
    for (QAction* action : toolbar.exportMenu()->actions())
        menu << (action->isSeparator() ? QString("--") : action->text());
    EXPECT_EQ(menu, (QStringList{"Open in Browser", "Print\u2026", "Copy as Markdown", "--",
                                 "Save as Web Page (HTML)\u2026", "Save as Markdown\u2026", "Save as CSV\u2026"}));
}

TEST(ReinstallRowTest, TheCaptionWarningAndLinkFollowTheEntry)
{
    const DeviceCore::Date removed{780000000};
    // Built with the same formatter the row is expected to use, so the test holds whatever the
    // date format looks like.
    const QString removedText = "Removed " + DateLabels::abbreviatedDate(removed);
    struct Case {
        std::optional<std::string> vendor;
        bool isRemoved;
        ReinstallRow::Caption caption;
    };
    // The flag in the middle is true just in the last case, where a vendor and a removal text
    // stand side by side; with one of them missing it stays false.
    const Case captions[] = {
        {"Notes Inc.", false, {"Notes Inc.", false, ""}},
        {std::nullopt, false, {"", false, ""}},
        {std::nullopt, true, {"", false, removedText}},
        {"Notes Inc.", true, {"Notes Inc.", true, removedText}},
    };
    for (const Case& each : captions) {
        const auto shown = entry([&](ReinstallList::Entry& e) {
            e.vendor = each.vendor;
            if (each.isRemoved)
                e.status = ReinstallList::Status::removed(removed);
        });
        EXPECT_EQ(ReinstallRow::caption(shown), each.caption) << each.vendor.value_or("-") << each.isRemoved;
    }

    struct Listing {
        bool known, listed, warns;
    };
    // The warning needs a known answer that says the app isn't listed. An entry whose listing was
    // never looked up is {false, false} and must not warn, although isListed is false there too.
    for (const Listing& each : {Listing{true, false, true}, Listing{true, true, false}, Listing{false, false, false}})
        EXPECT_EQ(ReinstallRow::showsUnlisted(entry([&](ReinstallList::Entry& e) {
                      e.listingKnown = each.known;
                      e.isListed = each.listed;
                  })),
                  each.warns);

    struct Link {
        std::optional<std::string> url;
        bool links;
    };
    // Of these addresses just the https one becomes a link. The http case differs from it by the
    // scheme alone, which shows that the host and path don't decide it.
    const Link links[] = {{"https://apps.apple.com/app/id1", true}, {"http://apps.apple.com/app/id1", false},
                          {"javascript:alert(1)", false},          {"file:///etc/passwd", false},
                          {std::nullopt, false}};
    for (const Link& each : links)
        EXPECT_EQ(ReinstallRow::storeLink(entry([&](ReinstallList::Entry& e) { e.storeURL = each.url; })).has_value(),
                  each.links)
            << each.url.value_or("none");
}

TEST(ReinstallRowTest, EachClickChangesTheTickOnceAndTheLinkOnlyOpens)
{
    // Each callback is recorded with its value instead of keeping the last state, so a click
    // handled twice, by the box and again by the row, would show up as an extra element.
    std::vector<bool> toggles;
    std::vector<QUrl> opened;
    ReinstallRow row(entry([](ReinstallList::Entry& e) {
                         e.name = "<b>A & B</b>";
                         e.storeURL = "https://apps.apple.com/app/id1";
                         e.listingKnown = true;
                         e.isListed = false;
                     }),
                     false, [&](bool ticked) { toggles.push_back(ticked); }, nullptr,
                     [&](const QUrl& url) { opened.push_back(url); });
    // The row needs a real size and a finished layout before the clicks, as one of them is aimed
    // at a position computed from the store button.
    row.resize(700, 60);
    row.show();
    settle();
    // Outside text reads as it is.
    EXPECT_EQ(row.nameLabel()->text(), "<b>A & B</b>");
    // By default QLabel guesses whether a text is rich text; with that guess the tags in this name
    // would turn into bold type and vanish from view.
    EXPECT_EQ(row.nameLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(row.tickBox()->accessibleName(), "<b>A & B</b> installed on the new device");
    ASSERT_TRUE(row.unlistedLabel());
    ASSERT_TRUE(row.storeButton());
    EXPECT_EQ(row.storeButton()->toolTip(), "View in the App Store");

    // On the name, in a gap, on the box, on the link.
    QTest::mouseClick(row.nameLabel(), Qt::LeftButton);
    EXPECT_EQ(toggles, (std::vector<bool>{true}));
    EXPECT_TRUE(row.tickBox()->isChecked());
    EXPECT_TRUE(row.nameLabel()->font().strikeOut());
    // The event is sent to the row itself, 6 pixels left of the link at half height, which stands
    // for a click in the gap between the children.
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(row.storeButton()->x() - 6, row.height() / 2));
    EXPECT_EQ(toggles, (std::vector<bool>{true, false}));
    // The check box toggles itself on this click, so the row must not toggle it a second time: one
    // more true is expected, not true followed by false.
    QTest::mouseClick(row.tickBox(), Qt::LeftButton);
    EXPECT_EQ(toggles, (std::vector<bool>{true, false, true}));
    QTest::mouseClick(row.storeButton(), Qt::LeftButton);
    EXPECT_EQ(toggles.size(), 3u) << "the link takes its own click";
    EXPECT_EQ(opened, (std::vector<QUrl>{QUrl("https://apps.apple.com/app/id1")}));
}

// A page test starts with a connected, ready iPhone named "A/B" and a save dialog that answers by
// itself. The list starts out empty; tests that need apps call fill() or openOnLoopback().
class ReinstallListViewTest : public ViewTest::ModelWidgetTest {
protected:
    std::vector<SavePanel::Request> asked;
    std::filesystem::path chosen = world.root / "chosen.csv";

    void SetUp() override
    {
        // Notes what was asked for and answers at once, so no dialog opens and the test can go on
        // directly after the trigger.
        SavePanel::setChooser([this](QWidget*, const SavePanel::Request& request) -> std::optional<QString> {
            asked.push_back(request);
            return QString::fromStdString(chosen.string());
        });
        // The slash in the name is there for the proposed file name, where it has to come out as
        // "A-B".
        DeviceCore::DeviceInfo info{"UDID-A", "A/B", "iPhone15,2", "17.5", false, "iPhone", "USB"};
        model->setDeviceInfo(info);
        model->setConnectionState(DeviceCore::ConnectionState::ready(info));
    }
    void TearDown() override
    {
        // The chooser captured this fixture's address and outlives the test unless it is removed,
        // so a later save would reach a destroyed object.
        SavePanel::setChooser({});
        ViewTest::ModelWidgetTest::TearDown();
    }

    // Covers the three states a store lookup can leave an app in: one listed, one known not to be
    // listed and one without a result. The CSV shows them as Yes, No and Not checked. The seller's
    // leading "=" and comma are there for the guarding and quoting of that same export.
    void fill()
    {
        model->setApps({app("com.example.notes", [](InstalledApp& a) { a.displayName = "Notes Plus"; }),
                        app("com.example.tricky", [](InstalledApp& a) { a.displayName = "<b>A & B</b>"; }),
                        app("com.example.run", [](InstalledApp& a) { a.displayName = "Runner"; })});
        model->setStore({{"com.example.notes", listed("Notes Plus", [](StoreListing& l) {
                              l.sellerName = "=Notes, Inc.";
                              l.primaryGenre = "Productivity";
                              l.storeURL = "https://apps.apple.com/app/id1";
                          })},
                         {"com.example.run", StoreLookupResult::notListed()}});
    }

    // Finds the row currently shown for an app, or nullptr if it has none. Ask again after a tick
    // has been handled instead of keeping the pointer, as a redraw may have put other rows in
    // place.
    static ReinstallRow* rowFor(ReinstallListView& page, const std::string& bundleID)
    {
        for (ReinstallRow* row : page.rows())
            if (row->entry().bundleID == bundleID)
                return row;
        return nullptr;
    }

    // The filled list with one tick, on a page in a shown window, serving on loopback.
    ReinstallListView* openOnLoopback(QWidget& window)
    {
        fill();
        model->setReinstallTicked("com.example.notes", true);
        window.resize(1000, 700);
        window.show();
        // The window owns the page as its child. A test may still delete the page earlier, because
        // a destroyed QObject takes itself off its parent's list.
        auto* page = new ReinstallListView(*model, &window);
        // With a fixed loopback address the sheet can serve and be fetched from within the test,
        // whatever network the computer has.
        page->setShareAddress([] { return std::optional<std::string>("127.0.0.1"); });
        settle();
        return page;
    }

    // Reads the ticks from the stored values instead of from the model, in their stored order. A
    // missing key gives an empty list, and items that aren't strings are passed over.
    std::vector<std::string> storedTicks() const
    {
        std::vector<std::string> ticks;
        // The device's UDID is part of the key, which is how the ticks are kept per device.
        if (auto value = world.stored()->object("reinstall.ticked.UDID-A"); value && value->array())
            for (const auto& item : *value->array())
                if (item.string())
                    ticks.push_back(*item.string());
        return ticks;
    }
};

TEST_F(ReinstallListViewTest, NothingToListUntilAScanOrARemoval)
{
    ReinstallListView page(*model);
    page.resize(900, 700);
    page.show();
    settle();
    EXPECT_TRUE(page.emptyState()->isVisible());
    EXPECT_EQ(page.emptyState()->title(), "Nothing to List Yet");
    EXPECT_EQ(page.emptyState()->description(), "Scan the iPhone to build the list of apps to install on a new one.");
    EXPECT_EQ(page.emptyState()->symbol(), "checklist");
    EXPECT_FALSE(page.toolbar()->shareButton()->isEnabled());
    EXPECT_FALSE(page.toolbar()->qrButton()->isEnabled());
    EXPECT_FALSE(page.toolbar()->exportButton()->isEnabled());
    EXPECT_FALSE(page.toolbar()->clearTicksButton()->isEnabled());

    // Only removals, and Include Removed off: the header and the explanation, no sections.
    model->setDeletionRecords({DeletionRecord(DeviceCore::Date{790000000}, "UDID-A", "A/B", "com.example.old", "Old Game",
                                              1, 1, std::string("Games"), std::string("https://apps.apple.com/app/id9"),
                                              true)});
    // The record still counts for the empty state although the option hides its app: with 0 apps
    // and 1 record showsEmptyState is false, so the page shows its explanation with no section
    // below.
    model->setReinstallIncludesRemoved(false);
    settle();
    EXPECT_FALSE(page.emptyState()->isVisible());
    EXPECT_TRUE(page.explanationBox()->isVisible());
    QStringList symbols;
    // The box has plain text labels too; the ones that draw a symbol carry its name in a dynamic
    // property, so the others are skipped.
    for (const QLabel* label : page.explanationBox()->findChildren<QLabel*>())
        if (label->property("symbol").isValid())
            symbols << label->property("symbol").toString();
    EXPECT_EQ(symbols, (QStringList{"iphone.gen3.badge.play", "1.circle", "2.circle"}));
    EXPECT_EQ(page.titleLabel()->text(), "Apps to install on a new iPhone");
    EXPECT_TRUE(page.subtitleLabel()->text().startsWith("From A/B on ")) << page.subtitleLabel()->text().toStdString();
    EXPECT_TRUE(page.subtitleLabel()->text().contains("0 installed"));
    EXPECT_TRUE(page.sectionTitles().isEmpty());
    EXPECT_FALSE(page.toolbar()->shareButton()->isEnabled());
    EXPECT_FALSE(page.toolbar()->includeRemovedButton()->isChecked());

    // Turning it on from the toolbar lists the app removed from this device.
    page.toolbar()->includeRemovedButton()->click();
    settle();
    EXPECT_TRUE(model->reinstallIncludesRemoved());
    EXPECT_EQ(page.sectionTitles(), QStringList{"Games"});
    ASSERT_EQ(page.rows().size(), 1u);
    EXPECT_EQ(page.rows()[0]->removedLabel()->text(), "Removed " + DateLabels::abbreviatedDate(DeviceCore::Date{790000000}));
    EXPECT_TRUE(page.toolbar()->shareButton()->isEnabled());
}

TEST_F(ReinstallListViewTest, RowClicksTickOncePersistSortedAndClearTicksAsksFirst)
{
    fill();
    ReinstallListView page(*model);
    page.resize(900, 700);
    page.show();
    settle();
    // The group comes from the store's genre. Just Notes Plus has one, so the two other apps end
    // up under "Other", after the named group.
    EXPECT_EQ(page.sectionTitles(), (QStringList{"Productivity", "Other"}));
    ReinstallRow* tricky = rowFor(page, "com.example.tricky");
    ASSERT_TRUE(tricky);
    EXPECT_EQ(tricky->nameLabel()->text(), "<b>A & B</b>");
    EXPECT_FALSE(page.toolbar()->clearTicksButton()->isEnabled());

    QTest::mouseClick(tricky->nameLabel(), Qt::LeftButton);
    // The tick may redraw the list, so the events are run before the next row is looked up.
    settle();
    QTest::mouseClick(rowFor(page, "com.example.run")->tickBox(), Qt::LeftButton);
    settle();
    EXPECT_EQ(model->reinstallTicked(), (std::set<std::string>{"com.example.run", "com.example.tricky"}));
    // The clicks went to tricky first and to run second, yet run is stored first. The vector
    // proves the sorted order, which the set compared above can't show.
    EXPECT_EQ(storedTicks(), (std::vector<std::string>{"com.example.run", "com.example.tricky"}));
    EXPECT_TRUE(rowFor(page, "com.example.tricky")->ticked());
    EXPECT_TRUE(page.toolbar()->clearTicksButton()->isEnabled());
    // The unlisted app warns and has no link; the listed one links.
    EXPECT_TRUE(rowFor(page, "com.example.run")->unlistedLabel());
    EXPECT_FALSE(rowFor(page, "com.example.run")->storeButton());
    EXPECT_TRUE(rowFor(page, "com.example.notes")->storeButton());

    // Cancel keeps the ticks; Clear Ticks empties and stores the set.
    for (const bool confirm : {false, true}) {
        page.toolbar()->clearTicksButton()->click();
        QMessageBox* box = page.clearTicksConfirmation();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text(), "Untick every app on the list?");
        QAbstractButton* answer = nullptr;
        // The answer is picked by its role, so the Cancel round doesn't depend on the wording or
        // the order of the buttons.
        for (QAbstractButton* button : box->buttons())
            if (confirm ? box->buttonRole(button) == QMessageBox::DestructiveRole
                        : box->buttonRole(button) == QMessageBox::RejectRole)
                answer = button;
        ASSERT_TRUE(answer);
        if (confirm) {
            EXPECT_EQ(answer->text(), "Clear Ticks");
        }
        answer->click();
        settle();
        // One check serves both rounds: after Cancel the set must not be empty, after Clear Ticks
        // it must be.
        EXPECT_EQ(model->reinstallTicked().empty(), confirm);
    }
    EXPECT_TRUE(storedTicks().empty());
    EXPECT_FALSE(page.toolbar()->clearTicksButton()->isEnabled());
    EXPECT_FALSE(rowFor(page, "com.example.tricky")->ticked());
}

TEST_F(ReinstallListViewTest, CopyAsMarkdownShowsItsFeedbackForTwoSecondsAfterTheFirstCopy)
{
    fill();
    model->setReinstallTicked("com.example.notes", true);
    ReinstallListView page(*model);
    settle();
    QAction* copy = page.toolbar()->copyAction();
    copy->trigger();
    settle();
    // The clipboard is compared with what the model produces for the same ticks, so the test
    // follows the Markdown format without spelling it out.
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
              model->reinstallList().markdown(model->reinstallTicked()));
    EXPECT_EQ(copy->text(), "Copied as Markdown");
    // Time comes from the test's clock. The copies happen at 0 and 1 seconds; at 1.5 the feedback
    // still shows and at 2.0 it is gone, so the second copy doesn't start a new period.
    world.clock->advance(1);
    copy->trigger();
    settle();
    world.clock->advance(0.5);
    settle();
    EXPECT_EQ(copy->text(), "Copied as Markdown");
    world.clock->advance(0.5);
    settle();
    EXPECT_EQ(copy->text(), "Copy as Markdown") << "two seconds after the first copy";
    // This is second 3, two seconds after the second copy; nothing left over from that copy may
    // change the text again.
    world.clock->advance(1);
    settle();
    EXPECT_EQ(copy->text(), "Copy as Markdown");
}

TEST_F(ReinstallListViewTest, SaveAsCSVWritesTheListWithFormulasGuarded)
{
    fill();
    model->setReinstallTicked("com.example.notes", true);
    ReinstallListView page(*model);
    settle();
    page.toolbar()->saveCSVAction()->trigger();
    ASSERT_EQ(asked.size(), 1u);
    // A slash would read as a folder in a path, so the device name "A/B" becomes "A-B" in the
    // proposed name.
    EXPECT_EQ(asked[0].proposedName, "Apps to install on a new iPhone (A-B).csv");
    // The apostrophe in front of "=" makes a spreadsheet take the seller as text and not as a
    // formula, and the comma in it forces the quotes around the field. The expected text also
    // fixes the "\r\n" line ends.
    EXPECT_EQ(readFile(chosen), "Name,Developer,Category,Bundle ID,Status,In the App Store,App Store link\r\n"
                                "Notes Plus,\"'=Notes, Inc.\",Productivity,com.example.notes,Installed now,Yes,"
                                "https://apps.apple.com/app/id1\r\n"
                                "<b>A & B</b>,,Other,com.example.tricky,Installed now,Not checked,\r\n"
                                "Runner,,Other,com.example.run,Installed now,No,\r\n");
}

TEST_F(ReinstallListViewTest, TheQRSheetServesThePageOfItsMomentUntilTheFlagClosesIt)
{
    QWidget window;
    ReinstallListView* page = openOnLoopback(window);
    // Taken before the sheet opens, to be compared with the served page after the ticks have
    // changed.
    const std::string served = model->reinstallListContent(ReinstallListFormat::html);
    page->toolbar()->qrButton()->click();
    // The sheet is deleted behind the test's back later on; a QPointer turns null then, while a
    // plain pointer would dangle.
    QPointer<QRShareSheet> sheet = page->qrSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(page->showsQR());
    ShareSheetCheck::expectServesWhileShown(*sheet);
    // The server gets its address some time after the sheet opens, so the events are run until
    // there is one.
    ASSERT_TRUE(pumpUntil([&] { return sheet->server().url().has_value(); }));
    const std::string url = *sheet->server().url();
    EXPECT_TRUE(url.ends_with("/Apps%20to%20install%20on%20a%20new%20iPhone.html")) << url;
    EXPECT_EQ(sheet->width(), QRShareSheet::listSheetWidth);
    bool titled = false;
    for (QLabel* label : sheet->findChildren<QLabel*>())
        titled = titled || label->text() == "Open the list on the iPhone";
    EXPECT_TRUE(titled);
    // The address shows whole as text under the note, to be copied.
    ASSERT_TRUE(sheet->addressText());
    EXPECT_TRUE(sheet->addressText()->isVisible());
    EXPECT_TRUE(sheet->addressText()->isReadOnly());
    EXPECT_EQ(sheet->addressText()->toPlainText(), QString::fromStdString(url));
    // The field is at least as tall as its text, so a long address is readable without scrolling.
    EXPECT_GE(sheet->addressText()->height(), sheet->addressText()->document()->size().height());

    // A tick changed meanwhile leaves the served page alone.
    model->setReinstallTicked("com.example.run", true);
    EXPECT_EQ(body(LoopbackClient::get(url)), served);

    // The flag works as a one-time request: the page answers it by closing the sheet, and it is
    // back to false once the sheet is gone. The address must then refuse connections.
    model->setReinstallQRDismissed(true);
    EXPECT_TRUE(pumpUntil([&] { return sheet.isNull(); }));
    EXPECT_FALSE(model->reinstallQRDismissed());
    settle();
    EXPECT_FALSE(page->showsQR());
    EXPECT_EQ(LoopbackClient::get(url), "(refused)");
}

TEST_F(ReinstallListViewTest, TheSheetAndTheConfirmationGoWithThePage)
{
    QWidget window;
    ReinstallListView* page = openOnLoopback(window);
    page->toolbar()->qrButton()->click();
    QPointer<QRShareSheet> sheet = page->qrSheet();
    ASSERT_TRUE(sheet);
    // Waiting for the address makes sure a server really runs; otherwise the refusal at the end
    // would prove nothing.
    ASSERT_TRUE(pumpUntil([&] { return sheet->server().url().has_value(); }));
    const std::string url = *sheet->server().url();
    page->confirmClearTicks();
    QPointer<QMessageBox> confirmation = page->clearTicksConfirmation();
    ASSERT_TRUE(confirmation);

    // Another device or the status screen takes the page's place.
    delete page;
    settle();
    EXPECT_TRUE(sheet.isNull()) << "no list of a page gone is served";
    EXPECT_EQ(LoopbackClient::get(url), "(refused)");
    EXPECT_TRUE(confirmation.isNull()) << "a late confirmation would clear the ticks of whatever device shows then";
    // The tick set by openOnLoopback() is still there, so closing the confirmation along with its
    // page didn't count as a yes.
    EXPECT_EQ(model->reinstallTicked(), std::set<std::string>{"com.example.notes"});
}

} // namespace
} // namespace Sorrelby
