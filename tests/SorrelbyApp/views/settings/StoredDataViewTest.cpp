/*
 * Checks the Stored Data window in two layers: its figures, confirmation texts and shortened paths
 * as static functions over tables of cases, then the window itself over scans saved in the test's
 * folders. A window test saves scans, opens the view, works its list, picker and buttons and reads
 * the result back from the model. Deletions, clearing and thinning pass through a pending action
 * that reaches the model once the confirm button is clicked. The model's clock has to agree with
 * the computer's, because the scan store thins by the latter. A hidden view doesn't follow
 * changes; it catches up when it is shown.
 */
#include "SorrelbyApp/views/ViewsTestSupport.h"

#include "SorrelbyApp/views/settings/StoredDataView.h"

#include "SorrelbyApp/model/text/ByteText.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QToolButton>

#include <fstream>
#include <set>

namespace Sorrelby {
namespace {

using Kind = StoredDataItem::Kind;
using Preset = ScanRetention::Preset;

constexpr const char* phone = "00008120-001A2B3C4D5E6F70";
constexpr const char* tablet = "00008103-000E1D2C3B4A5968";

// Expected sizes are worded by the app's own formatter, so the window tests check the number
// behind a text and not the way it is written.
QString bytes(std::int64_t count)
{
    return QString::fromStdString(ByteText::string(count));
}

// Just the size is filled in, as the estimate averages nothing else of a scan.
ScanInfo scan(std::int64_t size)
{
    ScanInfo info;
    info.bytes = size;
    return info;
}

TEST(StoredDataFiguresTest, TheEstimateUsesTheRateThePresetAndTheAverageScan)
{
    // The four sizes are chosen so that the two sums can't be mixed up: scans and layouts give 500
    // + 300 = 800 saved bytes, the icon and store caches 70 + 30 = 100 copied ones.
    const std::vector<StoredDataItem> items = {
        {Kind::scans, 500, 2}, {Kind::layouts, 300, 1}, {Kind::iconCache, 70, 4}, {Kind::storeCache, 30, 1}};
    const struct {
        // One inner list for each device; the average runs over the scans of all of them together.
        std::vector<std::vector<ScanInfo>> scans;
        double rate;
        Preset preset;
        long long roundedRate;
        int count;
        std::int64_t average;
        std::int64_t full;
        std::int64_t growth;
    } cases[] = {
        // No scans: the floor, 70 and 24 scans at the lowest rate.
        {{}, 1, Preset::standard, 1, 70, 60000, 4200000, 60000},
        {{}, 1, Preset::light, 1, 24, 60000, 1440000, 60000},
        // Halves round away from zero.
        {{}, 2.5, Preset::light, 3, 27, 60000, 1620000, 150000},
        {{}, 2.49, Preset::light, 2, 27, 60000, 1620000, 149400},
        // The average over every device's scans, at or below the floor raised to it.
        {{{scan(100000), scan(140000)}, {scan(150000)}}, 1, Preset::standard, 1, 70, 130000, 9100000, 130000},
        {{{scan(60000)}}, 1, Preset::standard, 1, 70, 60000, 4200000, 60000},
        // Nothing is thinned: no count, the growth a day cut to whole bytes.
        {{{scan(100001), scan(100000)}}, 1.5, Preset::everything, 2, 0, 100000, 0, 150000},
    };
    for (const auto& c : cases) {
        // Names the rate and the preset in a failure message, since the loop would otherwise not
        // tell which case failed.
        SCOPED_TRACE(std::to_string(c.rate) + " " + c.preset.rawValue());
        const StoredDataView::Figures figures = StoredDataView::figures(items, c.scans, c.rate, c.preset);
        EXPECT_EQ(figures.savedBytes, 800);
        EXPECT_EQ(figures.copyBytes, 100);
        // The rounded rate is for display: 2.5 becomes 3 and 2.49 becomes 2.
        EXPECT_EQ(figures.roundedRate, c.roundedRate);
        EXPECT_EQ(figures.estimatedCount, c.count);
        // Each scan weighs the same: (100000 + 140000 + 150000) / 3 = 130000, while averaging per
        // device first would give 135000. The average is never below 60000, and a fraction is
        // dropped, as with 100001 and 100000.
        EXPECT_EQ(figures.averageScanBytes, c.average);
        // Count times average, for example 70 × 130000 = 9100000 or 27 × 60000 = 1620000. Keeping
        // everything has no final size, so both the count and this figure are 0.
        EXPECT_EQ(figures.fullBytes, c.full);
        // Uses the rate as given and not the rounded one: 2.49 × 60000 = 149400, where the rounded
        // 2 would give 120000.
        EXPECT_EQ(figures.dailyGrowthBytes, c.growth);
    }
}

TEST(StoredDataFiguresTest, ConfirmationsNameTheirActions)
{
    using Pending = StoredDataView::PendingAction;
    const struct {
        Pending pending;
        std::string id;
        QString title;
        QString button;
    } cases[] = {
        {{Pending::DeleteSelected{1}}, "selected", "Delete 1 saved scan?", "Delete"},
        {{Pending::DeleteSelected{3}}, "selected", "Delete 3 saved scans?", "Delete"},
        {{Pending::OlderThan{182, "six months"}}, "older182", "Delete scans older than six months?", "Delete"},
        {{Pending::Clear{Kind::layouts}}, "clear-layouts", "Clear home screen layout copies?", "Clear"},
        {{Pending::Clear{Kind::storeCache}}, "clear-storeCache", "Clear app store details?", "Clear"},
        {{Pending::DeleteAll{}}, "all", "Delete every saved scan of this device?", "Delete"},
        {{Pending::Thin{}}, "thin", "Thin out the saved scans now?", "Thin Out"},
    };
    for (const auto& c : cases) {
        // The id carries what sets one action apart from its like, such as the 182 days or the
        // kind to clear. The number of selected scans is left out, so 1 and 3 share "selected".
        EXPECT_EQ(c.pending.id(), c.id);
        const StoredDataView::Confirmation words = StoredDataView::confirmation(c.pending);
        EXPECT_EQ(words.title, c.title);
        EXPECT_EQ(words.button, c.button);
        // For the table it is enough that there is a message; the one for the icon cache is
        // compared word for word below.
        EXPECT_FALSE(words.message.isEmpty()) << c.id;
    }
    EXPECT_EQ(StoredDataView::confirmation({Pending::Clear{Kind::iconCache}}).message,
              "Icons and wallpapers are copied from the device again on the next scan.");
}

TEST(StoredDataFiguresTest, TheFootnoteNamesTheRealFoldersWithTheHomeFolderShort)
{
    const struct {
        std::filesystem::path path;
        QString home;
        QString shown;
    } cases[] = {
        {"/home/anna/.local/share/com.varnholt.sorrelby", "/home/anna", "~/.local/share/com.varnholt.sorrelby"},
        {"/home/anna", "/home/anna/", "~"},
        {"/home/annabel/data", "/home/anna", "/home/annabel/data"},
        {"/srv/data/com.varnholt.sorrelby", "/home/anna", "/srv/data/com.varnholt.sorrelby"},
        {"/var/x", "/", "/var/x"},
    };
    // The home folder has to match as a whole folder: "/home/annabel" merely starts with the same
    // letters as "/home/anna" and stays as it is. A slash at the end of the home folder makes no
    // difference, and a home of "/" shortens nothing.
    for (const auto& c : cases)
        EXPECT_EQ(StoredDataView::shortened(c.path, c.home), c.shown) << c.path;
    EXPECT_EQ(StoredDataView::footnote("/home/a/.local/share/s", "/home/a/.cache/s", "/home/a"),
              "Everything is in ~/.local/share/s and ~/.cache/s. Nothing is stored anywhere else, and nothing is "
              "sent anywhere.");
    EXPECT_EQ(StoredDataView::filesText(1), "1 file");
    EXPECT_EQ(StoredDataView::filesText(0), "0 files");
}

// The window over real saved scans in the test's folders.
class StoredDataViewTest : public ViewTest::ModelWidgetTest {
protected:
    void SetUp() override
    {
        // The scan store thins by the computer's clock; the model's agrees with it here.
        world.clock->advance(DeviceCore::Date::now().secondsSince2001 - world.clock->now().secondsSince2001);
        // Both folders lie under the test's own root, so the sizes start at zero and clearing or
        // deleting can't touch the data of the person running the tests.
        model->setStoredDataFolders({world.root / "data", world.root / "cache"});
        remember(phone, "Anna's iPhone");
        remember(tablet, "Tom's iPad");
    }

    // Adds a device or renames a known one. The whole map is copied, changed and set again, so the
    // model sees it as a change; a rename is also how the tests provoke a redraw that leaves the
    // scans as they are.
    void remember(const std::string& udid, const std::string& name)
    {
        DeviceCore::DeviceIdentity identity;
        identity.udid = udid;
        identity.name = name;
        auto identities = model->identities();
        identities[udid] = identity;
        model->setIdentities(identities);
    }

    // Saves a scan of `udid` taken `daysAgo` days before the model's now.
    void save(const std::string& udid, double daysAgo)
    {
        DeviceCore::AppInventory inventory;
        inventory.device.udid = udid;
        // The device must have been passed to remember() before, as at() throws for an unknown
        // UDID.
        inventory.device.name = model->identities().at(udid).name;
        // Fractions of a day work as well: 0.5 puts the scan 43200 seconds back.
        inventory.scannedAt = model->clock()->now().adding(-daysAgo * 86400);
        // Saving may itself thin older scans according to the retention setting, so a test that
        // needs closely counted old scans has to choose the setting first.
        world.scanStore->save(inventory);
    }

    // The view has no parent, so the returned pointer owns it and the window goes away with the
    // scope it is used in.
    std::unique_ptr<StoredDataView> open()
    {
        auto view = std::make_unique<StoredDataView>(*model);
        view->show();
        return view;
    }

    // Replaces the selection from code, without the current row or anchor that a mouse click would
    // set. Each row has to exist, because item() gives null beyond the end.
    static void select(StoredDataView& view, const std::vector<int>& rows)
    {
        view.scanList()->clearSelection();
        for (int row : rows)
            view.scanList()->item(row)->setSelected(true);
    }

    // Counts what the model finds saved and not the rows drawn, so a list that merely looks right
    // doesn't pass.
    int scansOf(const std::string& udid) const { return static_cast<int>(model->scanInventory(udid).size()); }
};

TEST_F(StoredDataViewTest, WithNoSavedScanItSaysSoAndEstimatesFromTheFloor)
{
    auto view = open();
    EXPECT_EQ(view->size(), QSize(700, 780));
    EXPECT_EQ(view->minimumSize(), QSize(620, 560));
    EXPECT_EQ(view->windowTitle(), "Stored Data");
    EXPECT_FALSE(view->udid());
    EXPECT_EQ(view->emptyLabel()->text(), "No scans are saved yet.");
    EXPECT_FALSE(view->emptyLabel()->isHidden());
    EXPECT_TRUE(view->devicePicker()->isHidden());
    // The list may be hidden itself or through a parent; either way it must not be visible within
    // the window.
    EXPECT_TRUE(view->scanList()->isHidden() || !view->scanList()->isVisibleTo(view.get()));
    // The floor figures again: 70 scans × 60000 bytes = 4200000, and 24 × 60000 = 1440000 once the
    // light preset is chosen.
    EXPECT_EQ(view->retentionLabel()->text(), "Full, that is about 70 scans and " + bytes(4200000) +
                                                  " for each device, however long you use Sorrelby.");
    EXPECT_TRUE(view->rateLabel()->text().contains("about 1 a day lately"));

    view->presetButton(Preset::light)->click();
    EXPECT_EQ(model->scanRetentionPreset(), Preset::light);
    EXPECT_EQ(view->retentionLabel()->text(), "Full, that is about 24 scans and " + bytes(1440000) +
                                                  " for each device, however long you use Sorrelby.");
    EXPECT_EQ(view->summaryLabel()->text(), QString::fromStdString(Preset(Preset::light).summary()));
    EXPECT_TRUE(view->presetButton(Preset::light)->isChecked());
    EXPECT_FALSE(view->presetButton(Preset::standard)->isChecked());

    // The kinds that can be cleared, disabled while empty; the others have no button.
    for (Kind kind : StoredDataItem::allKinds()) {
        // A probe with no bytes and no files, made just to ask whether this kind can be cleared.
        // That answer doesn't depend on the size: the button exists for an empty kind too and is
        // merely disabled.
        const bool clears = StoredDataItem{kind, 0, 0}.canClear();
        ASSERT_EQ(view->clearButton(kind) != nullptr, clears) << StoredDataItem::rawValue(kind);
        if (clears) {
            EXPECT_FALSE(view->clearButton(kind)->isEnabled());
        }
        EXPECT_EQ(view->sizeText(kind), "Zero KB");
    }
    // With or without a Clear… button, the sizes stand in one column.
    QCoreApplication::processEvents();
    // Equal positions collapse in a set, so a single element means that the right edges of the
    // size labels line up.
    std::set<int> rightEdges;
    for (Kind kind : StoredDataItem::allKinds())
        if (const QLabel* size = view->sizeLabel(kind))
            rightEdges.insert(size->mapTo(view.get(), size->rect().topRight()).x());
    EXPECT_EQ(rightEdges.size(), 1u);
    EXPECT_TRUE(view->footnoteLabel()->text().startsWith("Everything is in "));
    EXPECT_FALSE(view->footnoteLabel()->text().contains("Library"));
}

TEST_F(StoredDataViewTest, OneDeviceIsShownWithoutAPickerWhicheverDeviceIsSelected)
{
    save(phone, 3);
    save(phone, 1);
    // The selected tablet has no scans. With the phone as the single device that has some, the
    // window shows the phone and needs no picker.
    model->setSelectedUDID(std::string(tablet));
    auto view = open();
    EXPECT_EQ(view->udid(), phone);
    EXPECT_TRUE(view->devicePicker()->isHidden());
    ASSERT_EQ(view->scanList()->count(), 2);
    EXPECT_TRUE(view->scansLabel()->text().startsWith("2 scans, "));
    EXPECT_TRUE(view->scansLabel()->text().endsWith(
        "Click to select; Ctrl-click or Shift-click for several; Ctrl+A for all."));
    EXPECT_TRUE(view->selectedLabel()->isHidden());
    EXPECT_FALSE(view->deleteSelectedButton()->isEnabled());
    EXPECT_EQ(view->deleteSelectedButton()->text(), "Delete 0 Selected\u2026");
}

TEST_F(StoredDataViewTest, TheMainWindowsDeviceComesFirstAndThePickerEmptiesTheSelection)
{
    const std::string odd = "00008030-00AA11BB22CC33DD";
    remember(odd, "<b>A & B</b>");
    for (const std::string& udid : {std::string(phone), std::string(tablet), odd})
        save(udid, 1);
    save(tablet, 2);
    // A selected device with scans is taken; with none selected, or one that has no scans, the
    // first of the model's devices with scans is shown.
    const struct {
        std::optional<std::string> selected;
        std::string shown;
    } cases[] = {{std::string(tablet), tablet}, {std::nullopt, model->devicesWithScans().front().udid},
                 {std::string("00000000-NOSCANS"), model->devicesWithScans().front().udid}};
    for (const auto& c : cases) {
        model->setSelectedUDID(c.selected);
        auto view = open();
        EXPECT_EQ(view->udid(), c.shown);
        // Chosen once: the main window's choice later changes nothing.
        model->setSelectedUDID(std::string(phone));
        view->hide();
        view->show();
        EXPECT_EQ(view->udid(), c.shown);
    }

    model->setSelectedUDID(std::string(tablet));
    auto view = open();
    QComboBox* picker = view->devicePicker();
    EXPECT_FALSE(picker->isHidden());
    ASSERT_EQ(picker->count(), 3);
    EXPECT_EQ(picker->currentText(), "Tom's iPad");
    EXPECT_NE(picker->findText("<b>A & B</b>"), -1) << "names read literally";
    select(*view, {0, 1});
    EXPECT_EQ(view->selection().size(), 2u);
    EXPECT_TRUE(view->deleteSelectedButton()->isEnabled());
    const int index = picker->findData(QString::fromStdString(phone));
    picker->setCurrentIndex(index);
    // QComboBox emits activated() when a user picks an entry and not on setCurrentIndex(), so the
    // test sends it to stand for the user's choice.
    emit picker->activated(index);
    EXPECT_EQ(view->udid(), phone);
    // The selected scans belonged to the tablet; kept across the change, they could be deleted
    // while the phone is on screen.
    EXPECT_TRUE(view->selection().empty());
    EXPECT_FALSE(view->deleteSelectedButton()->isEnabled());
    EXPECT_EQ(view->scanList()->count(), 1);
}

TEST_F(StoredDataViewTest, AClosedWindowShowsWhatChangedMeanwhileWhenOpenedAgain)
{
    save(phone, 2);
    auto view = open();
    ASSERT_EQ(view->scanList()->count(), 1);
    view->hide();
    // Two things change behind the hidden window, a scan and the preset, and both must appear on
    // the next show without building a new view.
    save(phone, 1);
    model->setScanRetentionPreset(Preset::light);
    EXPECT_EQ(view->scanList()->count(), 1) << "nothing is measured while closed";
    view->show();
    EXPECT_EQ(view->scanList()->count(), 2);
    EXPECT_TRUE(view->scansLabel()->text().startsWith("2 scans, "));
    EXPECT_TRUE(view->retentionLabel()->text().startsWith("Full, that is about 24 scans"));
}

TEST_F(StoredDataViewTest, ALongDeviceNameKeepsTheWindowWithinItsWidth)
{
    // A name far wider than the window; the second device makes the picker appear that has to show
    // it.
    remember(tablet, std::string(300, 'W'));
    save(phone, 1);
    save(tablet, 1);
    auto view = open();
    ASSERT_FALSE(view->devicePicker()->isHidden());
    QCoreApplication::processEvents();
    EXPECT_LE(view->minimumSizeHint().width(), StoredDataView::minimumWidth);
    // The scrolled content is checked on its own, because a scroll area accepts wider content
    // without passing that width on to the window.
    const QWidget* content = view->findChild<QScrollArea*>()->widget();
    EXPECT_LE(content->minimumSizeHint().width(), StoredDataView::minimumWidth);
    EXPECT_LE(view->deleteAllButton()->mapTo(view.get(), view->deleteAllButton()->rect().topRight()).x(),
              view->width());
}

TEST_F(StoredDataViewTest, DeletingTheSelectedScansAsksOnceAndReachesTheModelOnce)
{
    for (double days : {5.0, 4.0, 3.0, 2.0, 1.0})
        save(phone, days);
    // The order of the cases matters: the first round leaves four scans, and the second needs rows
    // 0, 2 and 3 of them.
    const struct {
        std::vector<int> rows;
        QString title;
    } cases[] = {{{1}, "Delete 1 saved scan?"}, {{0, 2, 3}, "Delete 3 saved scans?"}};
    int left = 5;
    for (const auto& c : cases) {
        auto view = open();
        select(*view, c.rows);
        const int count = static_cast<int>(c.rows.size());
        EXPECT_EQ(view->deleteSelectedButton()->text(), "Delete " + QString::number(count) + " Selected\u2026");
        EXPECT_FALSE(view->selectedLabel()->isHidden());
        EXPECT_TRUE(view->selectedLabel()->text().startsWith(QString::number(count) + " selected, "));

        // Cancel, then Escape: nothing reaches the model.
        QSignalSpy ticks(model.get(), &AppModel::storedDataTickChanged);
        view->deleteSelectedButton()->click();
        ASSERT_NE(view->confirmationDialog(), nullptr);
        view->cancelButton()->click();
        EXPECT_FALSE(view->pending());
        view->deleteSelectedButton()->click();
        ASSERT_NE(view->confirmationDialog(), nullptr);
        // With Cancel as the default button, pressing Enter by habit deletes nothing.
        EXPECT_TRUE(view->cancelButton()->isDefault());
        QTest::keyClick(view->confirmationDialog(), Qt::Key_Escape);
        EXPECT_FALSE(view->pending());
        EXPECT_EQ(ticks.count(), 0);
        EXPECT_EQ(scansOf(phone), left);

        view->deleteSelectedButton()->click();
        QDialog* dialog = view->confirmationDialog();
        ASSERT_NE(dialog, nullptr);
        bool titled = false;
        for (QLabel* label : dialog->findChildren<QLabel*>())
            titled = titled || label->text() == c.title;
        EXPECT_TRUE(titled) << c.title.toStdString();
        EXPECT_EQ(view->confirmButton()->text(), "Delete");
        view->confirmButton()->click();
        EXPECT_EQ(ticks.count(), 1);
        // From 5 scans to 4 after the first round and to 1 after the second.
        left -= count;
        EXPECT_EQ(scansOf(phone), left);
        EXPECT_TRUE(view->selection().empty());
        EXPECT_FALSE(view->pending());
        ASSERT_TRUE(model->toast());
        // The text is compared up to "scan", which fits both the singular and the plural.
        EXPECT_TRUE(model->toast()->message.starts_with("Deleted " + std::to_string(count) + " saved scan"));
    }
}

TEST_F(StoredDataViewTest, DeletingOlderThanSixMonthsKeepsTheYoungerScans)
{
    // Kept whole, so that only the deletion thins them.
    model->setScanRetentionPreset(Preset::everything);
    // "Six months" means 182 days, so 183 and 181 lie one day to either side of the limit. The
    // scans of 400, 200 and 183 days go, those of 181 and 10 stay.
    for (double days : {400.0, 200.0, 183.0, 181.0, 10.0})
        save(phone, days);
    auto view = open();
    QMenu* menu = view->olderThanMenu()->menu();
    ASSERT_NE(menu, nullptr);
    QStringList items;
    for (QAction* action : menu->actions())
        items << action->text();
    EXPECT_EQ(items, QStringList({"A week", "Two weeks", "A month", "Three months", "Six months", "A year"}));
    // The newest scan stands in row 0, so this selects the one 400 days old. It is deleted below,
    // and the selection has to lose it although it wasn't deleted through Delete Selected.
    select(*view, {4});
    // Counted from zero, the fifth entry is "Six months", as the list of items above confirms.
    menu->actions()[4]->trigger();
    ASSERT_TRUE(view->pending());
    EXPECT_EQ(view->pending()->id(), "older182");
    view->confirmButton()->click();
    const std::vector<ScanInfo> left = model->scanInventory(phone);
    ASSERT_EQ(left.size(), 2u);
    for (const ScanInfo& kept : left)
        EXPECT_GT(kept.date().secondsSince2001, model->clock()->now().adding(-182 * 86400.0).secondsSince2001);
    EXPECT_TRUE(view->selection().empty());
}

TEST_F(StoredDataViewTest, AfterDeletingAllTheDeviceStaysShownWithoutScans)
{
    save(phone, 2);
    save(tablet, 1);
    model->setSelectedUDID(std::string(phone));
    auto view = open();
    view->deleteAllButton()->click();
    view->confirmButton()->click();
    EXPECT_EQ(scansOf(phone), 0);
    EXPECT_EQ(scansOf(tablet), 1);
    // The window stays on the phone and doesn't jump to the tablet, so a second click on Delete
    // All can't hit another device's scans unnoticed.
    EXPECT_EQ(view->udid(), phone);
    EXPECT_EQ(view->emptyLabel()->text(), "This device has no saved scans.");
    EXPECT_FALSE(view->emptyLabel()->isHidden());
    EXPECT_TRUE(view->devicePicker()->isHidden()) << "one device with scans is left";

    // With the last device's scans gone too.
    const int index = view->devicePicker()->findData(QString::fromStdString(tablet));
    // The hidden picker still has an entry for the tablet, and its signal is the way to switch the
    // shown device here.
    emit view->devicePicker()->activated(index);
    view->deleteAllButton()->click();
    view->confirmButton()->click();
    // The wording depends on what is left overall: "This device has no saved scans." while another
    // device has some, this one when none does.
    EXPECT_EQ(view->emptyLabel()->text(), "No scans are saved yet.");
}

TEST_F(StoredDataViewTest, ClearingAKindKeepsTheSelection)
{
    save(phone, 2);
    save(phone, 1);
    const std::filesystem::path layouts = world.root / "data" / "HomeScreenLayouts" / phone;
    std::filesystem::create_directories(layouts);
    // The stream is a temporary that is closed at the end of the statement, so the 5000 bytes are
    // in the file before the window measures the folder.
    std::ofstream(layouts / "copy.json") << std::string(5000, 'x');
    auto view = open();
    EXPECT_EQ(view->sizeText(Kind::layouts), bytes(5000));
    ASSERT_TRUE(view->clearButton(Kind::layouts)->isEnabled());
    select(*view, {1});
    // A copy, as the view's own selection is what the clearing might change.
    const auto selected = view->selection();
    view->clearButton(Kind::layouts)->click();
    ASSERT_TRUE(view->pending());
    EXPECT_EQ(view->pending()->id(), "clear-layouts");
    view->confirmButton()->click();
    EXPECT_FALSE(std::filesystem::exists(layouts / "copy.json"));
    EXPECT_EQ(view->sizeText(Kind::layouts), "Zero KB");
    EXPECT_FALSE(view->clearButton(Kind::layouts)->isEnabled());
    // Both sides are checked, the set of paths the view keeps and the highlight in the list, as a
    // redraw could restore one without the other.
    EXPECT_EQ(view->selection(), selected);
    EXPECT_TRUE(view->scanList()->item(1)->isSelected());
}

TEST_F(StoredDataViewTest, ARedrawKeepsTheSelectionTheCurrentRowAndTheShiftClickAnchor)
{
    for (double daysAgo : {5, 4, 3, 2, 1})
        save(phone, daysAgo);
    auto view = open();
    QListWidget* list = view->scanList();
    ASSERT_EQ(list->count(), 5);
    const auto click = [&](int row, Qt::KeyboardModifiers modifiers = {}) {
        // visualItemRect() is in the coordinates of the viewport, so the click has to go there and
        // not to the list widget.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, list->visualItemRect(list->item(row)).center());
    };
    const auto selectedRows = [&] {
        std::vector<int> rows;
        for (int row = 0; row < list->count(); ++row)
            if (list->item(row)->isSelected())
                rows.push_back(row);
        return rows;
    };
    // The path stored with a row identifies its scan, whatever row it moves to.
    const auto urlOf = [&](int row) {
        return std::filesystem::path(list->item(row)->data(Qt::UserRole).toString().toStdString());
    };

    // A redraw that keeps the rows: a device's new name.
    click(1);
    // Renaming the device that isn't shown redraws the window without touching the rows listed.
    remember(tablet, "Tom's other iPad");
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_EQ(selectedRows(), std::vector<int>{1});
    // If the redraw had lost the anchor, the range would not run from row 1 to row 3.
    click(3, Qt::ShiftModifier);
    EXPECT_EQ(selectedRows(), (std::vector<int>{1, 2, 3})) << "the Shift-click reaches from the row clicked before";
    EXPECT_EQ(view->selection(), (std::set<std::filesystem::path>{urlOf(1), urlOf(2), urlOf(3)}));
    remember(tablet, "Tom's iPad");
    EXPECT_EQ(selectedRows(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(list->currentRow(), 3);
    // A Shift-click closer to the anchor shrinks the range: 1 to 3 becomes 1 to 2. Had the anchor
    // moved to row 3, rows 2 and 3 would be selected instead.
    click(2, Qt::ShiftModifier);
    EXPECT_EQ(selectedRows(), (std::vector<int>{1, 2})) << "the anchor stays on the first row clicked";

    // A redraw that takes the newest scan away, elsewhere: what is left of the selection stays, one row up.
    const std::filesystem::path kept = urlOf(2);
    std::vector<ScanInfo> newest;
    for (const ScanInfo& scan : model->scanInventory(phone))
        if (scan.record.url == urlOf(0))
            newest.push_back(scan);
    ASSERT_EQ(newest.size(), 1u);
    const std::filesystem::path firstSelected = urlOf(1);
    // Deletes through the model and not through the window, so the view learns of it as it would
    // of a change made elsewhere.
    model->deleteScans(newest);
    ASSERT_EQ(list->count(), 4);
    // The former rows 1 and 2 have moved up to 0 and 1, with the same paths behind them; the
    // current row moves from 2 to 1 in the same way.
    EXPECT_EQ(selectedRows(), (std::vector<int>{0, 1}));
    EXPECT_EQ(view->selection(), (std::set<std::filesystem::path>{firstSelected, kept}));
    EXPECT_EQ(list->currentRow(), 1);
    // The anchor moved along from row 1 to row 0, so this range takes in the four rows left.
    click(3, Qt::ShiftModifier);
    EXPECT_EQ(selectedRows(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(view->selectedLabel()->isVisible(), true);
    EXPECT_EQ(view->deleteSelectedButton()->text(), "Delete 4 Selected\u2026");
}

TEST_F(StoredDataViewTest, KeepEverythingShowsTheGrowthLineAndDeletesNothing)
{
    for (double days : {0.5, 0.4, 0.3, 0.2, 0.1})
        save(phone, days);
    auto view = open();
    // The colour of the ordinary line is noted first, as the growth line has to stand out from it;
    // the test asks for a difference and not for a certain colour.
    const QColor grey = view->retentionLabel()->palette().color(QPalette::WindowText);
    view->presetButton(Preset::everything)->click();
    EXPECT_EQ(model->scanRetentionPreset(), Preset::everything);
    EXPECT_EQ(scansOf(phone), 5);
    // These scans are smaller than the floor, so the line counts 60000 bytes at a rate of 1 a day.
    EXPECT_EQ(view->retentionLabel()->text(), "With no cleanup it grows by roughly " + bytes(60000) +
                                                  " a day for each device you scan this often.");
    EXPECT_NE(view->retentionLabel()->palette().color(QPalette::WindowText), grey);

    view->thinButton()->click();
    EXPECT_EQ(view->thinButton()->toolTip(),
              "Apply this setting to the scans already saved, instead of waiting for the next scan");
    ASSERT_TRUE(view->pending());
    EXPECT_EQ(view->confirmButton()->text(), "Thin Out");
    // Thinning asks for confirmation even where the setting keeps all the scans; the toast then
    // says that nothing had to go.
    view->confirmButton()->click();
    EXPECT_EQ(scansOf(phone), 5);
    ASSERT_TRUE(model->toast());
    EXPECT_EQ(model->toast()->message, "Nothing to thin out: every saved scan is one the setting keeps.");
}

} // namespace
} // namespace Sorrelby
