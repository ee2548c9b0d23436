/*
 * Checks the document views in two ways. Tables of cases drive the static helpers that compute bar
 * layout, button labels, titles and tooltips, with no model involved. The fixture tests then build
 * real widgets over a model holding one file-sharing app, change the model and read back what the
 * widgets show, or click a widget and read back the model. Most expectations hold right after a
 * model setter returns; where work is queued instead, settle() has to run first. Listings are set
 * by hand, so no device is needed.
 */
#include "SorrelbyApp/views/ViewsTestSupport.h"
#include "SorrelbyApp/model/RowTestSupport.h"

#include "SorrelbyApp/views/documents/DocumentDeletionSheet.h"
#include "SorrelbyApp/views/documents/DocumentRow.h"
#include "SorrelbyApp/views/documents/DocumentsList.h"
#include "SorrelbyApp/views/documents/DocumentsSheet.h"
#include "SorrelbyApp/views/documents/DocumentsSplitSummary.h"
#include "SorrelbyApp/views/documents/DocumentsTreeModel.h"
#include "SorrelbyApp/views/documents/ExportProgressSheet.h"
#include "SorrelbyApp/views/documents/PrivateDataNote.h"
#include "SorrelbyApp/views/inspector/AppDetailView.h"
#include "SorrelbyApp/views/inspector/SingleAppDetail.h"
#include "SorrelbyApp/views/widgets/DateLabels.h"
#include "SorrelbyApp/views/widgets/ElidedLabel.h"
#include "SorrelbyApp/views/widgets/ImageLoader.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/text/ByteText.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>

namespace Sorrelby {
namespace {

using namespace RowTest;
using Entry = DeviceCore::DeviceSession::DocumentEntry;

// Bundle ID of the one app the tests share. The model keys its rows, listings and errors by it,
// and joins it with a path to key ticks and open folders.
const std::string files = "com.example.files";

// The path is built from the folder and the name, so file("a.txt", 1) lands at "/Documents/a.txt".
// Tests look entries up by that path, so an entry inside a folder must be given its real parent
// here.
Entry file(const std::string& name, std::int64_t bytes, const std::string& folder = "/Documents")
{
    Entry entry;
    entry.name = name;
    entry.path = folder + "/" + name;
    entry.bytes = bytes;
    return entry;
}

// Differs from file() only in the directory flag. Its size is given by hand and is not added up
// from any children a test sets later.
Entry folder(const std::string& name, std::int64_t bytes, const std::string& in = "/Documents")
{
    Entry entry = file(name, bytes, in);
    entry.isDirectory = true;
    return entry;
}

// Expected sizes go through the app's own formatter, so the tests check which count is shown and
// where, not how the formatter spells it.
QString bytes(std::int64_t count) { return QString::fromStdString(ByteText::formatter().string(count)); }

// Runs the work that views have put off to the event loop. Call it after a change and before
// reading anything a view updates late.
void settle()
{
    // Handling one event can post another, so a single pass may stop short; three passes let short
    // chains finish.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    // processEvents() leaves deleteLater() requests pending, so they are sent by hand. Without
    // this, a replaced widget would still be alive and a findChild() could return it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Runs layout() over missing, zero, tiny and oversized values. It has nothing to draw unless the
// data size is known and above 0 and the documents size is known.
TEST(DocumentsSplitSummaryTest, TheBarSplitsTheDataIntoSharedAndKept)
{
    // A width of 400 keeps the results easy to check: 500 of 1000 gives a shown part of 200, then
    // a gap of 2, so the kept part starts at 202 and is 198 wide.
    constexpr double width = 400;
    struct Case {
        const char* what;
        std::optional<std::int64_t> data;
        std::optional<std::int64_t> documents;
        bool drawn;
        double shownWidth;
        double keptStart;
        bool kept;
    };
    // With 1 of 1,000,000 bytes the true share would be 0.0004 points, so it is raised to 4 and
    // the kept part starts at 6. With 0 shared there is no minimum and no gap: the kept part
    // starts at 0.
    const Case cases[] = {
        {"no data size", std::nullopt, 10, false, 0, 0, false},
        {"a data size of 0", 0, 0, false, 0, 0, false},
        {"the top level not read", 1000, std::nullopt, false, 0, 0, false},
        {"nothing shared", 1000, 0, true, 0, 0, true},
        {"a tiny share keeps 4 points", 1'000'000, 1, true, 4, 6, true},
        {"half", 1000, 500, true, 200, 202, true},
        {"more shared than the data: the whole bar", 1000, 5000, true, width, width + 2, false},
        {"exactly the data", 1000, 1000, true, width, width + 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto drawn = DocumentsSplitSummary::layout(c.data, c.documents, width);
        // Must come before the fields are read: rows that expect no drawing leave the loop just
        // below, and a wrong empty result stops the test here.
        ASSERT_EQ(drawn.has_value(), c.drawn);
        if (!drawn)
            continue;
        EXPECT_DOUBLE_EQ(drawn->shown.width(), c.shownWidth);
        EXPECT_DOUBLE_EQ(drawn->kept.left(), c.keptStart);
        // When the shared part fills the bar, the kept part starts at 402, past the right edge, so
        // its width is held at 0 and not -2.
        EXPECT_DOUBLE_EQ(drawn->kept.width(), std::max(0.0, width - c.keptStart));
        EXPECT_EQ(drawn->shown.height(), DocumentsSplitSummary::barHeight);
        EXPECT_EQ(drawn->keptText.has_value(), c.kept);
    }
    const auto none = DocumentsSplitSummary::layout(1000, 0, width);
    EXPECT_EQ(none->documentsText, bytes(0));
    EXPECT_EQ(none->keptText, bytes(1000)) << "everything is kept by the app";
    // Documents can add up to more than the reported data size. The text is capped as the bar is:
    // 5000 of 1000 reads as 1000.
    const auto over = DocumentsSplitSummary::layout(1000, 5000, width);
    EXPECT_EQ(over->documentsText, bytes(1000)) << "never more than the data";
}

// The button shows when data minus documents is strictly greater than 50,000,000 bytes. If either
// size is unknown it stays hidden.
TEST(PrivateDataNoteTest, TheButtonNeedsMoreThanTheMarginBeyondTheDocuments)
{
    struct Case {
        std::optional<std::int64_t> data;
        std::optional<std::int64_t> documents;
        bool shown;
    };
    // 50,000,007 less 7 is exactly the margin and stays hidden; one byte more shows the button.
    // Documents larger than the data (10 against 1000) must not count as a large remainder. The
    // last row is 60,000,000 apart near the top of the 64-bit range, where adding the two sizes
    // would overflow.
    const Case cases[] = {
        {50'000'000 + 7, 7, false},
        {50'000'000 + 8, 7, true},
        {std::nullopt, 0, false},
        {900'000'000, std::nullopt, false},
        {0, 0, false},
        {10, 1000, false},
        {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max() - 60'000'000, true},
    };
    // A failing row prints its two sizes, with -1 standing for a missing one.
    for (const Case& c : cases)
        EXPECT_EQ(PrivateDataNote::shows(c.data, c.documents), c.shown)
            << (c.data ? *c.data : -1) << " / " << (c.documents ? *c.documents : -1);
}

// Covers the wording of the deletion question and how the run's three fields, confirmed, finished
// and error, pick the phase and the title.
TEST(DocumentDeletionSheetTest, TheQuestionCountsItsItems)
{
    struct Case {
        std::size_t count;
        const char* button;
        std::optional<QString> more;
    };
    // Up to 8 items are named one by one and there is no closing line. From 9 on it counts the
    // rest: 9 gives "and 1 more", 20 gives "and 12 more".
    const Case cases[] = {
        {1, "Delete 1 Item", std::nullopt},
        {2, "Delete 2 Items", std::nullopt},
        {8, "Delete 8 Items", std::nullopt},
        {9, "Delete 9 Items", QString("and 1 more")},
        {20, "Delete 20 Items", QString("and 12 more")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(DocumentDeletionSheet::deleteLabel(c.count), c.button);
        EXPECT_EQ(DocumentDeletionSheet::moreLine(c.count), c.more);
    }
    const AppRow app = row(RowTest::app(files, [](InstalledApp& a) { a.displayName = "Files"; }));
    // A run with a single entry checks the singular "1 item"; the device word is passed in and
    // appears in the text as given.
    DocumentDeletionRun one(app, {file("a.txt", 1200)});
    EXPECT_EQ(DocumentDeletionSheet::warning(one, "iPad"),
              "This permanently deletes 1 item (" + bytes(1200) +
                  ") from the iPad. There is no undo and no trash. Export first if you may want them back.");

    DocumentDeletionRun run(app, {file("a.txt", 1200), folder("F", 3000)});
    using Phase = DocumentDeletionSheet::Phase;
    struct Step {
        bool confirmed;
        bool finished;
        std::optional<std::string> error;
        Phase phase;
        const char* title;
    };
    // The last two rows differ only in the error: a finished run with an error has failed, so the
    // error has to be tested before the run is called deleted.
    const Step steps[] = {
        {false, false, std::nullopt, Phase::asking, "Delete these from Files?"},
        {true, false, std::nullopt, Phase::deleting, "Deleting\u2026"},
        {true, true, std::nullopt, Phase::deleted, "Files deleted"},
        {true, true, std::string("Unlock it."), Phase::failed, "Couldn't delete"},
    };
    for (const Step& step : steps) {
        run.confirmed = step.confirmed;
        run.finished = step.finished;
        run.error = step.error;
        EXPECT_EQ(DocumentDeletionSheet::phase(run), step.phase) << step.title;
        EXPECT_EQ(DocumentDeletionSheet::title(run), step.title);
    }
}

// The line joins file count, bytes and skipped links. The links part is left out at 0, and both
// nouns switch between singular and plural on their own: 3 files can stand beside 1 link.
TEST(ExportProgressSheetTest, TheCountsLineNamesFilesBytesAndSkippedLinks)
{
    const AppRow app = row(RowTest::app(files));
    struct Case {
        int files;
        std::int64_t bytes;
        int skipped;
        QString line;
    };
    const Case cases[] = {
        {1, 12'000, 0, "1 file \u00B7 " + bytes(12'000)},
        {0, 0, 0, "0 files \u00B7 " + bytes(0)},
        {37, 4'200'000, 2, "37 files \u00B7 " + bytes(4'200'000) + " \u00B7 2 links skipped"},
        {3, 10, 1, "3 files \u00B7 " + bytes(10) + " \u00B7 1 link skipped"},
    };
    for (const Case& c : cases) {
        DocumentExportRun run(app, "/tmp/x/Files Documents");
        run.files = c.files;
        run.bytes = c.bytes;
        run.skipped = c.skipped;
        EXPECT_EQ(ExportProgressSheet::counts(run), c.line);
    }
    DocumentExportRun run(app, "/tmp/x");
    EXPECT_EQ(ExportProgressSheet::title(run), "Exporting documents\u2026");
    // The same run moves through three titles. It is still finished when the error is set, so
    // "Export failed" shows that an error outranks completion.
    run.finished = true;
    EXPECT_EQ(ExportProgressSheet::title(run), "Documents exported");
    run.error = "The disk is full.";
    EXPECT_EQ(ExportProgressSheet::title(run), "Export failed");
}

// Text helpers that take entries directly. The summary counts folders as items and adds their
// sizes: 1000 + 2500 + 0 gives 3 items and 3500 bytes.
TEST(DocumentsTreeTextsTest, SummaryTooltipAndChevronNames)
{
    EXPECT_EQ(DocumentsList::summary({file("a", 1000)}), "1 item \u00B7 " + bytes(1000));
    EXPECT_EQ(DocumentsList::summary({file("a", 1000), folder("b", 2500), file("c", 0)}), "3 items \u00B7 " + bytes(3500));
    // An entry without a change date falls back to its name in the tooltip; once the date is set,
    // the date replaces the name.
    Entry dated = file("notes.txt", 1);
    EXPECT_EQ(DocumentsTreeModel::toolTip(dated), ViewStyle::plainToolTip("notes.txt"));
    dated.modified = DeviceCore::Date::fromUnix(1714400000);
    EXPECT_EQ(DocumentsTreeModel::toolTip(dated),
              ViewStyle::plainToolTip("Changed " + DateLabels::abbreviatedDateTime(*dated.modified)));
    EXPECT_EQ(DocumentsTreeModel::chevronName(folder("Projects", 1), false), "Open Projects");
    EXPECT_EQ(DocumentsTreeModel::chevronName(folder("Projects", 1), true), "Close Projects");
    const QFontMetrics metrics(QApplication::font());
    const QString name = "A very long file name that does not fit the line at all.pdf";
    // Half the name's own width forces a cut with any font. The cut belongs in the middle, so that
    // the start and the file extension both stay readable.
    const QString fitted = DocumentRow::fittedName(name, metrics, metrics.horizontalAdvance(name) / 2);
    EXPECT_TRUE(fitted.startsWith("A very")) << fitted.toStdString();
    EXPECT_TRUE(fitted.endsWith("all.pdf")) << "cut in the middle: " << fitted.toStdString();
    EXPECT_TRUE(fitted.contains(QChar(0x2026)));
}

// The views over a model with one app that shares files, its listings set by hand.
class DocumentsViewTest : public ViewTest::ModelWidgetTest {
protected:
    // Passed to the sheets and detail views the tests build. As a fixture member it outlives those
    // views, which are locals of the test bodies.
    ImageLoader loader;

    // Gives the app 200,000,000 bytes of data, the figure the note and the sheet's subtitle are
    // checked against. No listing is set, so a view built right away finds the folder not read.
    void SetUp() override
    {
        model->setApps({RowTest::app(files, [](InstalledApp& a) {
            a.displayName = "Files";
            a.supportsFileSharing = true;
            a.appSize = 10'000'000;
            a.dataSize = 200'000'000;
        })});
    }

    // Looks the row up anew in the model and returns a copy. at() throws if the app is gone, so
    // use this only while the app from SetUp is in the model.
    AppRow filesRow() const { return model->rowsByID().at(files); }

    // Puts the model in the state of a connected, usable device. The same info goes into the model
    // and into the ready state, so the two agree.
    void ready()
    {
        DeviceCore::DeviceInfo info;
        info.udid = "00008120-000000000000D0C5";
        info.name = "Test iPhone";
        info.deviceClass = "iPhone";
        model->setDeviceInfo(info);
        model->setConnectionState(DeviceCore::ConnectionState::ready(info));
    }

    // Hands the model a whole map holding only this app's top level. An empty vector means "read
    // and empty", which is not the same as having no entry.
    void list(std::vector<Entry> entries) { model->setDocuments({{files, std::move(entries)}}); }
};

// One view lives through all the steps and follows the model. The states are checked from weakest
// to strongest: not read, reading, a listing (empty or not), and an error on top.
TEST_F(DocumentsViewTest, TheListShowsTheFirstStateThatApplies)
{
    DocumentsList view(filesRow(), *model);
    using State = DocumentsList::State;
    EXPECT_EQ(view.state(), State::notRead);
    // isHidden() is used because the view itself is never shown: isVisible() would be false for
    // every child, while isHidden() still tells which ones the view has hidden.
    EXPECT_FALSE(view.showFilesButton()->isHidden());

    model->setDocumentsLoading({files});
    EXPECT_EQ(view.state(), State::reading);
    EXPECT_FALSE(view.readingRow()->isHidden());
    EXPECT_TRUE(view.showFilesButton()->isHidden());

    list({});
    EXPECT_EQ(view.state(), State::empty) << "a listing shows even while it is read again";
    EXPECT_EQ(view.emptyLabel()->text(), "The Documents folder is empty.");
    EXPECT_TRUE(view.summaryLabel()->parentWidget()->isHidden()) << "no header line for an empty folder";

    list({file("a.txt", 1000), folder("Projects", 2000)});
    EXPECT_EQ(view.state(), State::listed);
    EXPECT_EQ(view.summaryLabel()->text(), "2 items \u00B7 " + bytes(3000));
    EXPECT_EQ(view.treeModel()->rowCount(), 2);

    // The two-entry listing is still set at this point, so the failed state proves that the error
    // wins over it.
    model->setDocumentsError({{files, "Unlock the iPhone."}});
    EXPECT_EQ(view.state(), State::failed) << "the message replaces the listing";
    EXPECT_EQ(view.errorLabel()->text(), "Unlock the iPhone.");
    EXPECT_FALSE(view.tryAgainButton()->isHidden());
    EXPECT_TRUE(view.tree()->isHidden());
}

// The button's text depends on this app's top-level lines alone. It reads "Untick All" once each
// of them is ticked, and clicking it leaves ticks elsewhere untouched.
TEST_F(DocumentsViewTest, TickAllActsOnTheTopLevelOnly)
{
    list({file("a.txt", 1), folder("F", 2)});
    model->setDocumentChildren({{AppModel::folderKey(files, "/Documents/F"), {file("inner.txt", 2, "/Documents/F")}}});
    // The same path under another app's ID. The key joins ID and path, so this tick must neither
    // count for the button nor be cleared by it.
    model->setSelectedDocuments({AppModel::folderKey("com.other", "/Documents/a.txt")});
    DocumentsList view(filesRow(), *model);
    EXPECT_EQ(view.tickAllButton()->text(), "Tick All");

    model->setDocumentTicked(files, "/Documents/a.txt", true);
    // One of two lines is already ticked. The click has to add the missing tick, not flip each
    // line, or "a.txt" would lose its own.
    view.tickAllButton()->click();
    EXPECT_TRUE(model->isDocumentTicked(files, "/Documents/a.txt")) << "kept";
    EXPECT_TRUE(model->isDocumentTicked(files, "/Documents/F"));
    EXPECT_FALSE(model->isDocumentTicked(files, "/Documents/F/inner.txt")) << "a folder's tick is its own";
    EXPECT_EQ(view.tickAllButton()->text(), "Untick All");

    // Ticks the inner file just before "Untick All", so that the next click would reveal a
    // clearing that reaches into folders.
    model->setDocumentTicked(files, "/Documents/F/inner.txt", true);
    view.tickAllButton()->click();
    EXPECT_FALSE(model->isDocumentTicked(files, "/Documents/a.txt"));
    EXPECT_FALSE(model->isDocumentTicked(files, "/Documents/F"));
    EXPECT_TRUE(model->isDocumentTicked(files, "/Documents/F/inner.txt")) << "ticks inside folders stay";
    EXPECT_TRUE(model->isDocumentTicked("com.other", "/Documents/a.txt")) << "another app's ticks stay";
    EXPECT_EQ(view.tickAllButton()->text(), "Tick All");
}

// An open folder always has something under it: its entries, or one placeholder line saying that
// it is empty or still being read.
TEST_F(DocumentsViewTest, FoldersOpenIntoReadingEmptyOrTheirEntries)
{
    list({folder("Empty", 0), folder("Failed", 10), folder("Full", 30), file("z.txt", 5)});
    const std::string emptyKey = AppModel::folderKey(files, "/Documents/Empty");
    // "Empty" gets a listing with no entries while the other two folders get none at all. That
    // difference decides between "Empty folder" and "Reading…".
    model->setDocumentChildren({{emptyKey, {}}});
    DocumentsList view(filesRow(), *model);
    view.resize(420, 400);
    // The tree needs a size and a layout before visualRect() gives usable positions, for the
    // indent check and for the mouse click further down.
    view.show();
    settle();
    DocumentsTreeModel& tree = *view.treeModel();
    using Kind = DocumentsTreeModel::Kind;
    struct Case {
        const char* path;
        Kind firstChild;
        QString text;
    };
    const Case cases[] = {
        {"/Documents/Empty", Kind::empty, "Empty folder"},
        {"/Documents/Failed", Kind::reading, "Reading\u2026"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const QModelIndex index = tree.indexOf(c.path);
        ASSERT_TRUE(index.isValid());
        view.tree()->expand(index);
        settle();
        // Opening a line in the view must reach the model, which keeps the open folders by app and
        // path.
        EXPECT_TRUE(model->expandedDocumentFolders().count(AppModel::folderKey(files, c.path)));
        const QModelIndex child = tree.index(0, 0, index);
        EXPECT_EQ(tree.kind(child), c.firstChild);
        EXPECT_EQ(child.data().toString(), c.text);
        // A placeholder stands for no entry, so it must not offer a check box.
        EXPECT_EQ(tree.flags(child) & Qt::ItemIsUserCheckable, Qt::NoItemFlags);
        // A line at depth d starts past d steps of 16 and its own chevron's step.
        EXPECT_EQ(view.tree()->visualRect(child).left() - view.tree()->visualRect(index).left(), 16);
        EXPECT_EQ(index.data(Qt::AccessibleDescriptionRole).toString(), "Close " + QString(c.path).section('/', -1));
    }

    // A listing that lands fills the open folder; a file line has neither chevron name nor children.
    const std::string fullKey = AppModel::folderKey(files, "/Documents/Full");
    const QModelIndex full = tree.indexOf("/Documents/Full");
    EXPECT_EQ(full.data(Qt::AccessibleDescriptionRole).toString(), "Open Full");
    // The set is replaced, not extended: "Full" opens, and "Empty", opened in the loop above, has
    // to close.
    model->setExpandedDocumentFolders({fullKey});
    settle();
    EXPECT_TRUE(view.tree()->isExpanded(full)) << "the view follows the model's open folders";
    EXPECT_FALSE(view.tree()->isExpanded(tree.indexOf("/Documents/Empty")));
    // Starts from a copy of the current map, so the listing already set for "Empty" is kept when
    // "Full" is added.
    auto children = model->documentChildren();
    children[fullKey] = {file("one.txt", 10, "/Documents/Full"), folder("Sub", 20, "/Documents/Full")};
    model->setDocumentChildren(children);
    ASSERT_EQ(tree.rowCount(full), 2);
    EXPECT_EQ(tree.index(0, 0, full).data().toString(), "one.txt");
    EXPECT_EQ(tree.index(0, 0, full).data(DocumentsTreeModel::depthRole).toInt(), 1);
    const QModelIndex z = tree.indexOf("/Documents/z.txt");
    EXPECT_FALSE(z.data(Qt::AccessibleDescriptionRole).isValid());
    EXPECT_EQ(tree.rowCount(z), 0);

    // A tick through the line turns the model's tick of that entry alone.
    const QModelIndex one = tree.indexOf("/Documents/Full/one.txt");
    ASSERT_TRUE(one.isValid());
    // Sent to the viewport because that is the widget that receives an item view's mouse events,
    // and visualRect() uses its coordinates.
    QTest::mouseClick(view.tree()->viewport(), Qt::LeftButton, {}, view.tree()->visualRect(one).center());
    EXPECT_TRUE(model->isDocumentTicked(files, "/Documents/Full/one.txt"));
    EXPECT_FALSE(model->isDocumentTicked(files, "/Documents/Full"));
    EXPECT_EQ(one.data(Qt::CheckStateRole).toInt(), Qt::Checked);
}

// Export and Done need a ready device and no uninstall under way. Delete needs, besides that, a
// tick on an entry of this app that the model knows.
TEST_F(DocumentsViewTest, TheSheetsActionRowWaitsForAReadyDeviceAndATick)
{
    list({file("a.txt", 1), folder("F", 2)});
    DocumentsSheet sheet(filesRow(), *model, loader);
    EXPECT_EQ(sheet.titleLabel()->text(), "Files \u2014 Documents & Files");
    EXPECT_EQ(sheet.subtitleLabel()->text(),
              "Documents & data on the iPhone: " + bytes(200'000'000) + ". Deleting files here keeps the app.");
    struct Case {
        const char* what;
        bool ready;
        bool uninstalling;
        std::set<std::string> ticks;
        bool exportAndDone;
        bool remove;
    };
    // In the fourth row folder "F" has not been read, so "F/x" matches no known entry and the tick
    // does not enable Delete.
    const Case cases[] = {
        {"not ready", false, false, {AppModel::folderKey(files, "/Documents/a.txt")}, false, false},
        {"ready, nothing ticked", true, false, {}, true, false},
        {"ready, another app's tick", true, false, {AppModel::folderKey("com.other", "/Documents/a.txt")}, true, false},
        {"ready, a tick in a folder not read", true, false, {AppModel::folderKey(files, "/Documents/F/x")}, true, false},
        {"ready, a tick", true, false, {AppModel::folderKey(files, "/Documents/a.txt")}, true, true},
        {"uninstalling", true, true, {AppModel::folderKey(files, "/Documents/a.txt")}, false, false},
    };
    // Each round sets connection, uninstall run and ticks anew, so no row depends on the one
    // before it. The sheet stays the same and has to follow.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.ready)
            ready();
        else
            model->setConnectionState(DeviceCore::ConnectionState::disconnected());
        model->setUninstallRun(c.uninstalling ? std::optional<UninstallRun>(UninstallRun({filesRow()})) : std::nullopt);
        model->setSelectedDocuments(c.ticks);
        EXPECT_EQ(sheet.exportButton()->isEnabled(), c.exportAndDone);
        EXPECT_EQ(sheet.doneButton()->isEnabled(), c.exportAndDone);
        EXPECT_EQ(sheet.deleteButton()->isEnabled(), c.remove);
    }
    // Escape closes it even while "Done" waits.
    model->setDocumentsRow(filesRow());
    // Relies on the last row of the table having left an uninstall running, which is what keeps
    // Done disabled. reject() must still clear the model's row.
    ASSERT_FALSE(sheet.doneButton()->isEnabled());
    sheet.reject();
    EXPECT_FALSE(model->documentsRow());
}

// Both views are built before a listing exists and must appear and vanish as listings land,
// without being made again.
TEST_F(DocumentsViewTest, TheSummaryAndTheNoteFollowTheListing)
{
    DocumentsSplitSummary split(filesRow(), *model);
    PrivateDataNote note(filesRow(), *model);
    EXPECT_TRUE(split.isHidden()) << "nothing before the top level is read";
    EXPECT_TRUE(note.isHidden());
    // Leaves 200,000,000 - 149,999,999 = 50,000,001 bytes beyond the documents, one over the
    // margin. The next listing leaves exactly 50,000,000 and hides the note.
    list({file("a.txt", 150'000'000 - 1)});
    EXPECT_FALSE(split.isHidden());
    EXPECT_FALSE(note.isHidden()) << "one byte more than the margin";
    list({file("a.txt", 150'000'000)});
    EXPECT_TRUE(note.isHidden()) << "exactly the margin";
    // Cleared first, so that the row found after the click can only have been set by it.
    model->setAIAssistRow(std::nullopt);
    list({file("a.txt", 1)});
    note.button()->click();
    ASSERT_TRUE(model->aiAssistRow());
    // The topic carries the full data size, not the remainder the note was shown for.
    EXPECT_EQ(model->aiAssistTopic(), AIAssist::Topic::clearData(200'000'000));
}

// Takes one sheet from the question through the running deletion to a failure. The test plays the
// worker by changing a copy of the run and setting it on the model.
TEST_F(DocumentsViewTest, TheDeletionSheetFollowsItsRun)
{
    ready();
    std::vector<Entry> entries;
    for (int i = 0; i < 9; ++i)
        entries.push_back(file("f" + std::to_string(i), 100));
    model->setDocumentDeletion(DocumentDeletionRun(filesRow(), entries));
    DocumentDeletionSheet sheet(*model->documentDeletion(), *model, loader);
    ASSERT_EQ(sheet.entryLines().size(), 9u) << "8 names and the closing line";
    // The closing line may carry its words as an accessible name or as plain label text, so
    // whichever is there gets compared.
    EXPECT_EQ(sheet.entryLines().back()->accessibleName().isEmpty() ? qobject_cast<QLabel*>(sheet.entryLines().back())->text()
                                                                   : sheet.entryLines().back()->accessibleName(),
              "and 1 more");
    EXPECT_EQ(sheet.subtitleLabel()->text(), "Files stays installed.");
    // Return triggers the default button. While the question is open that is Delete; once
    // confirmed, the role must move to Done, as Delete is then hidden.
    EXPECT_TRUE(sheet.deleteButton()->isDefault());
    EXPECT_FALSE(sheet.doneButton()->isDefault());
    EXPECT_TRUE(sheet.doneButton()->isHidden());

    DocumentDeletionRun run = *model->documentDeletion();
    run.confirmed = true;
    model->setDocumentDeletion(run);
    EXPECT_EQ(sheet.titleLabel()->text(), "Deleting\u2026");
    EXPECT_FALSE(sheet.doneButton()->isHidden());
    EXPECT_FALSE(sheet.doneButton()->isEnabled());
    EXPECT_TRUE(sheet.doneButton()->isDefault());
    EXPECT_FALSE(sheet.deleteButton()->isDefault()) << "Return never reaches a hidden button";
    // Escape must not drop a deletion that is under way: the run stays in the model until it has
    // finished and Done is clicked.
    sheet.reject();
    EXPECT_TRUE(model->documentDeletion()) << "a running deletion stays";

    run.finished = true;
    run.error = "Unlock the iPhone, then try again.";
    model->setDocumentDeletion(run);
    EXPECT_EQ(sheet.titleLabel()->text(), "Couldn't delete");
    ASSERT_TRUE(sheet.failureRow());
    EXPECT_EQ(sheet.failureRow()->accessibleName(), "Unlock the iPhone, then try again.");
    EXPECT_TRUE(sheet.doneButton()->isEnabled());
    sheet.doneButton()->click();
    EXPECT_FALSE(model->documentDeletion());
}

// The detail view is refreshed by hand here, and settle() then lets the queued work finish before
// the buttons are read.
TEST_F(DocumentsViewTest, TheInspectorsDocumentButtonsFollowTheDeviceAndTheTicks)
{
    list({file("a.txt", 1), folder("F", 2)});
    ready();
    SingleAppDetail detail(filesRow(), *model, loader, {}, std::nullopt);
    // Looks the button up by object name on each use, so no pointer is kept across a refresh. It
    // returns null for an unknown name, hence the asserts before first use.
    const auto button = [&](const char* name) { return detail.findChild<QPushButton*>(name); };
    ASSERT_TRUE(button("documents.export"));
    EXPECT_TRUE(button("documents.export")->isEnabled());
    EXPECT_TRUE(button("documents.window")->isEnabled());
    EXPECT_FALSE(button("documents.delete")->isEnabled());
    ASSERT_TRUE(detail.findChild<DocumentsList*>());
    auto* tree = detail.findChild<DocumentsList*>()->tree();
    tree->resize(300, 200);
    const QModelIndex a = tree->model()->index(0, 0);
    // Ticks the first line through the item model, the way a check box does, so the path from the
    // tree to the app model is covered too.
    tree->model()->setData(a, Qt::Checked, Qt::CheckStateRole);
    detail.refresh();
    settle();
    EXPECT_TRUE(button("documents.delete")->isEnabled());
    button("documents.window")->click();
    ASSERT_TRUE(model->documentsRow());
    EXPECT_EQ(model->documentsRow()->bundleID(), files);
    button("documents.delete")->click();
    ASSERT_TRUE(model->documentDeletion());
    // Two entries are listed and one is ticked: the question must hold the ticked one alone.
    EXPECT_EQ(model->documentDeletion()->entries.size(), 1u);
    model->setDocumentDeletion(std::nullopt);

    model->setConnectionState(DeviceCore::ConnectionState::disconnected());
    detail.refresh();
    settle();
    for (const char* name : {"documents.export", "documents.window", "documents.delete"})
        EXPECT_FALSE(button(name)->isEnabled()) << name;

    // Replaces the app list with an app that shares no files. The device is still disconnected,
    // and the question button has to work regardless.
    model->setApps({RowTest::app("com.private", [](InstalledApp& a) { a.supportsFileSharing = false; })});
    SingleAppDetail closed(model->rowsByID().at("com.private"), *model, loader, {}, std::nullopt);
    ASSERT_TRUE(closed.findChild<QPushButton*>("askToClear"));
    EXPECT_TRUE(closed.findChild<QPushButton*>("askToClear")->isEnabled()) << "offline, the question is still open";
}

// Repeats one name with four kinds of line break and checks the three places that show it: the
// tree line, the deletion question and the export sheet.
TEST_F(DocumentsViewTest, NamesWithLineBreaksStayOnOneLine)
{
    // A device may list any name; each line of the tree, the question and the export shows one line.
    const auto oneLine = [](const QString& text) {
        return std::none_of(text.begin(), text.end(), [](QChar c) {
            return c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
        });
    };
    const QFontMetrics metrics(QApplication::font());
    const QString breaks[] = {"\n", "\r\n", QString(QChar::LineSeparator), QString(QChar::ParagraphSeparator)};
    for (const QString& lineBreak : breaks) {
        const QString name = "first" + lineBreak + "second.txt";
        SCOPED_TRACE(name.toStdString());
        // 10,000 pixels is far more than the name needs, so nothing is cut. Both ends must
        // survive, and only the break between them may change.
        const QString fitted = DocumentRow::fittedName(name, metrics, 10'000);
        EXPECT_TRUE(fitted.startsWith("first") && fitted.endsWith("second.txt")) << fitted.toStdString();
        EXPECT_TRUE(oneLine(fitted)) << "in the tree";

        DocumentDeletionRun run(filesRow(), {file(name.toStdString(), 10)});
        DocumentDeletionSheet asking(run, *model, loader);
        ASSERT_EQ(asking.entryLines().size(), 1u);
        const auto* listed = asking.entryLines().front()->findChild<ElidedLabel*>();
        ASSERT_TRUE(listed);
        // The accessible name is checked as well as the visible text, since each is set as a
        // string of its own and could keep the break.
        EXPECT_TRUE(oneLine(listed->text()) && oneLine(listed->accessibleName())) << "in the question";

        DocumentExportRun copying(filesRow(), "/tmp/x/Files Documents");
        copying.current = name.toStdString();
        ExportProgressSheet exporting(copying, *model, loader, {});
        EXPECT_TRUE(exporting.currentLabel()->accessibleName().startsWith("first"));
        EXPECT_TRUE(oneLine(exporting.currentLabel()->accessibleName())) << "in the export";
    }
}

// Goes through the full detail view, which reacts to model changes by itself, and checks that a
// tick updates the buttons without replacing the list.
TEST_F(DocumentsViewTest, ATickInTheInspectorKeepsItsTreeWhereItIs)
{
    // A long folder: ticking a line far down must not make the tree again, or it would jump to the top.
    std::vector<Entry> entries;
    // Names run from "f100" to "f159", so the last line, row 59, is the "f159" that is unticked
    // through the model at the end.
    for (int i = 0; i < 60; ++i)
        entries.push_back(file("f" + std::to_string(100 + i), 10));
    list(entries);
    ready();
    model->setSelection({files});
    AppDetailView view(*model, loader, {});
    settle();
    ASSERT_TRUE(view.single());
    // A QPointer turns null when its object is destroyed, so the check after the tick can tell a
    // kept list from a new one in its place.
    QPointer<DocumentsList> documents = view.single()->findChild<DocumentsList*>();
    ASSERT_TRUE(documents);
    auto* remove = view.single()->findChild<QPushButton*>("documents.delete");
    ASSERT_TRUE(remove);
    EXPECT_FALSE(remove->isEnabled());
    // 200 pixels of height cannot hold 60 lines. The assert below makes sure there really is a
    // scroll offset to lose; at 0 the test would prove nothing.
    documents->tree()->resize(300, 200);
    documents->tree()->scrollToBottom();
    const int scrolled = documents->tree()->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);

    documents->tree()->model()->setData(documents->tree()->model()->index(59, 0), Qt::Checked, Qt::CheckStateRole);
    // Also carries out pending deletions, so a list that had been replaced would be gone by now
    // and the pointer null.
    settle();
    ASSERT_TRUE(documents) << "the same tree";
    EXPECT_EQ(view.single()->findChild<DocumentsList*>(), documents.data());
    EXPECT_EQ(documents->tree()->verticalScrollBar()->value(), scrolled);
    EXPECT_TRUE(remove->isEnabled()) << "the tick counts at once";
    model->setDocumentTicked(files, "/Documents/f159", false);
    settle();
    EXPECT_FALSE(remove->isEnabled());
}

// The shown path must give back exactly the real path when copied, and still be able to wrap
// although the long one has no spaces.
TEST_F(DocumentsViewTest, TheExportsFolderCopiesAsItsPathAndWrapsBetweenFolders)
{
    const std::string deep = "/home/anna/Exports/2026/March/Phones/Anna/Backups/Documents/NotesPlus";
    for (const std::string& path : {std::string("/tmp/x/Files Documents"), deep}) {
        SCOPED_TRACE(path);
        DocumentExportRun run(filesRow(), path);
        ExportProgressSheet sheet(run, *model, loader, {});
        QLabel* shown = sheet.destinationLabel();
        // Selects by the length of the label's own text, not of the path, so anything extra in the
        // label would show up in the comparison.
        shown->setSelection(0, static_cast<int>(shown->text().size()));
        EXPECT_EQ(shown->selectedText(), QString::fromStdString(path)) << "what the owner copies";
    }
    DocumentExportRun run(filesRow(), deep);
    ExportProgressSheet sheet(run, *model, loader, {});
    const QLabel* shown = sheet.destinationLabel();
    const int line = QFontMetrics(shown->font()).lineSpacing();
    // Half the path's one-line width cannot hold it on one line, so the height asked for must
    // exceed a single line's spacing.
    EXPECT_GT(shown->heightForWidth(QFontMetrics(shown->font()).horizontalAdvance(QString::fromStdString(deep)) / 2), line)
        << "a long path takes a second line";
}

} // namespace
} // namespace Sorrelby
