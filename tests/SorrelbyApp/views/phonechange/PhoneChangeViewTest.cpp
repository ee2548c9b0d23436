/*
 * Exercises a page that compares the apps of an earlier scanned device with those of the selected
 * one and, in its second mode, lists the checks for handing a device on. The tests climb in three
 * steps: text functions called without a model, a page over a model whose scans and apps are set
 * directly, and a page in a main window over simulated devices with a store client that can be
 * held and released. The page redraws and compares through the event loop, so the tests act, run
 * settle() to let the redraw happen, and use pumpUntil() to wait for check() to hold a result. A
 * redraw may replace widgets, which is why they are looked up again afterwards or watched through
 * a QPointer.
 */
#include "SorrelbyApp/views/phonechange/PhoneChangeView.h"

#include "SorrelbyApp/model/DeviceWorld.h"
#include "SorrelbyApp/model/LoopbackClient.h"
#include "SorrelbyApp/model/sharing/ExportFiles.h"
#include "SorrelbyApp/views/ViewsTestSupport.h"

#include "SorrelbyApp/views/sharing/ShareSheetCheck.h"
#include "SorrelbyApp/views/shell/DetailColumn.h"
#include "SorrelbyApp/views/widgets/DateLabels.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include <nlohmann/json.hpp>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>

#include <fstream>
#include <functional>
#include <tuple>

namespace Sorrelby {
namespace {

using LoopbackClient::body;
using ViewTest::pumpUntil;


// Several passes are made because handling one event can post another, as when a model change
// schedules a redraw. processEvents() called outside a running event loop leaves deleteLater()
// requests pending, so they are delivered by hand at the end. Without that, replaced widgets would
// still be found and a QPointer to them would not turn null.
void settle()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Collects the texts of the labels only, so a button's caption is not in the list. isVisibleTo()
// asks whether a label would show if root did, which lets this work on pages that a test never
// shows.
QStringList texts(const QWidget& root)
{
    QStringList all;
    for (const QLabel* label : root.findChildren<QLabel*>())
        if (label->isVisibleTo(&root) && !label->text().isEmpty())
            all << label->text();
    return all;
}

TEST(PhoneChangeTextsTest, TheComparisonTexts)
{
    // Mode 0 is setting up the new device and mode 1 is handing the old one on; the same numbers
    // index modeButton() in the window tests.
    EXPECT_EQ(PhoneChangeView::modeTitle(0, "iPhone"), "Setting up this iPhone");
    EXPECT_EQ(PhoneChangeView::modeTitle(1, "iPad"), "Handing this iPad on");
    // On an iPad the old one is a "device", elsewhere a "phone".
    for (const auto& [word, kind] : {std::pair{"iPad", "device"}, std::pair{"iPhone", "phone"}, std::pair{"iPod touch", "phone"}})
        EXPECT_EQ(PhoneChangeView::connectHint(word),
                  QString("Connect your old ") + kind +
                      " to this computer once and let Sorrelby scan it; then this page lists what didn't come over, what "
                      "can't, and which sign-in apps need moving by hand.");
    struct Button {
        bool comparing, result, hasApps;
        const char* title;
        bool enabled;
    };
    // A running comparison decides the title even when an earlier result exists, as in the fourth
    // row. Enabling ignores the result and needs apps and no running comparison: the last row is
    // idle, yet without apps its Compare stays disabled.
    const Button buttons[] = {{false, false, true, "Compare", true},
                              {true, false, true, "Comparing\u2026", false},
                              {false, true, true, "Compare Again", true},
                              {true, true, true, "Comparing\u2026", false},
                              {false, false, false, "Compare", false}};
    for (const Button& each : buttons) {
        EXPECT_EQ(PhoneChangeView::compareTitle(each.comparing, each.result), each.title);
        EXPECT_EQ(PhoneChangeView::compareEnabled(each.comparing, each.hasApps), each.enabled) << each.title;
    }
    EXPECT_EQ(PhoneChangeView::headline(1, "A/B", "iPhone"), "1 app from A/B aren't on this iPhone");
    EXPECT_EQ(PhoneChangeView::headline(3, "Old Phone", "iPad"), "3 apps from Old Phone aren't on this iPad");
    EXPECT_EQ(PhoneChangeView::onlyHereCaption(1, "iPhone", "Old Phone"), "1 app is on this iPhone but wasn't on Old Phone.");
    EXPECT_EQ(PhoneChangeView::onlyHereCaption(4, "iPhone", "Old Phone"), "4 apps are on this iPhone but weren't on Old Phone.");
    // The markup in the name comes back untouched, neither escaped nor interpreted, so whatever
    // label shows this text has to treat it as plain text.
    EXPECT_EQ(PhoneChangeView::allHere("<b>A & B</b>"), "Everything from <b>A & B</b> is here.");
    EXPECT_EQ(PhoneChangeView::sendTitle("iPad"), "Send List to iPad");
    EXPECT_EQ(PhoneChangeView::sendHelp("iPhone"),
              "A page with each missing app's App Store link, to tap through on the iPhone");
    EXPECT_EQ(PhoneChangeView::sheetTitle("iPhone"), "Open the list on the iPhone");
    EXPECT_EQ(PhoneChangeView::scanFirst("iPhone"), "Scan this iPhone first.");
    // The shared file's name is safe for the disk; the texts keep the real name.
    EXPECT_EQ(PhoneChangeView::shareFileName("A/B"), "Apps from A-B.html");
    // Only the slash is replaced and the dots stay: "../x" becomes "..-x", a single file name with
    // no folder step left in it.
    EXPECT_EQ(PhoneChangeView::shareFileName("../x"), "Apps from ..-x.html");
    // In UTF-8 this letter takes two bytes, so the name has 300 bytes, and 315 with "Apps from "
    // and ".html" around it. size() counts bytes, so a cut made by bytes alone could split a
    // letter; the whole letter expected before ".html" would catch that.
    std::string longName;
    for (int i = 0; i < 150; ++i)
        longName += "\u00e9";
    const std::string longFile = PhoneChangeView::shareFileName(longName);
    EXPECT_TRUE(longFile.starts_with("Apps from \u00e9")) << longFile;
    EXPECT_TRUE(longFile.ends_with("\u00e9.html")) << "a long name keeps the ending, never cut inside a character";
    EXPECT_LE(longFile.size(), ExportFiles::longestFileName);
    // The expected texts are built with the same DateLabels functions, so the test checks the
    // wording around the date without fixing how a date is written.
    const DeviceCore::Date scanned{790000000};
    EXPECT_EQ(PhoneChangeView::scannedCaption("Old Phone", scanned),
              "From Old Phone's scan on " + DateLabels::abbreviatedDateTime(scanned) +
                  ". Apps still downloading after a restore may show here until they finish.");
    EXPECT_EQ(PhoneChangeView::deviceEntry("Old Phone", scanned),
              "Old Phone, scanned " + DateLabels::abbreviatedDate(scanned));
}

TEST(PhoneChangeTextsTest, TheRestoreLineTheDeviceChoiceAndTheChecklistRows)
{
    // No setup information and information with nothing filled in both give no line at all, rather
    // than an empty one.
    EXPECT_EQ(PhoneChangeView::restoreLine(std::nullopt), std::nullopt);
    EXPECT_EQ(PhoneChangeView::restoreLine(DeviceCore::SetupInfo{}), std::nullopt);
    DeviceCore::SetupInfo fresh;
    fresh.restoreState = "New";
    // Asserted because the optional is dereferenced just below; a missing text would otherwise be
    // undefined behaviour instead of a failed test.
    ASSERT_TRUE(fresh.restoreText());
    EXPECT_EQ(PhoneChangeView::restoreLine(fresh), QString::fromStdString(*fresh.restoreText()));
    fresh.setupFinished = DeviceCore::Date{790000000};
    EXPECT_EQ(PhoneChangeView::restoreLine(fresh),
              QString::fromStdString(*fresh.restoreText()) + ", finished " +
                  DateLabels::abbreviatedDate(DeviceCore::Date{790000000}));

    using Offered = std::vector<std::string>;
    // The rule is that an explicit choice wins, even one no longer in the list, and that without a
    // choice the first entry is taken. The list is therefore expected newest first. Keeping "gone"
    // is what lets a page go on with a device that has dropped out of the picker.
    EXPECT_EQ(PhoneChangeView::effectiveUDID(std::nullopt, Offered{}), std::nullopt);
    EXPECT_EQ(PhoneChangeView::effectiveUDID(std::nullopt, Offered{"newest", "older"}), "newest");
    EXPECT_EQ(PhoneChangeView::effectiveUDID("older", Offered{"newest", "older"}), "older");
    EXPECT_EQ(PhoneChangeView::effectiveUDID("gone", Offered{"newest"}), "gone");

    // Twelve names are spelled out and the rest are counted: 13 names end in "and 1 more", while
    // exactly 12 get no ending.
    std::vector<std::string> names;
    for (int i = 1; i <= 13; ++i)
        names.push_back("App " + std::to_string(i));
    const std::vector<std::string> twelve(names.begin(), names.begin() + 12);
    EXPECT_EQ(PhoneChangeView::appNames(names), "App 1, App 2, App 3, App 4, App 5, App 6, App 7, App 8, App 9, App 10, "
                                                "App 11, App 12, and 1 more");
    EXPECT_EQ(PhoneChangeView::appNames(twelve), "App 1, App 2, App 3, App 4, App 5, App 6, App 7, App 8, App 9, App 10, "
                                                 "App 11, App 12");
    EXPECT_EQ(PhoneChangeView::appNames({"<b>A & B</b>"}), "<b>A & B</b>");
    // The symbols are C strings, so EXPECT_STREQ is used to compare their characters; EXPECT_EQ
    // would compare two pointers.
    EXPECT_STREQ(PhoneChangeView::statusSymbol(HandOnItem::Status::done), "checkmark.circle.fill");
    EXPECT_STREQ(PhoneChangeView::statusSymbol(HandOnItem::Status::todo), "circle");
    EXPECT_STREQ(PhoneChangeView::statusSymbol(HandOnItem::Status::cannotCheck), "questionmark.circle");
    EXPECT_EQ(PhoneChangeView::handOnIntro("iPhone"),
              "Before you sell, trade in or pass on this iPhone. Sorrelby checks what it can; the last steps are on the "
              "iPhone and a computer can't see them.");
}

// Saved scans of other devices in the model's store, the apps here set directly; the store is offline.
class PhoneChangeChoiceTest : public ViewTest::ModelWidgetTest {
protected:
    // Stores a scan holding one app whose bundle ID comes from the udid, for example
    // "com.example.older". It thus differs from the "com.example.here" set on the current device,
    // and a comparison finds exactly one app missing. With offered set to false the scan exists
    // but the model has no identity for the device, so the picker does not list it.
    void remember(const std::string& udid, const std::string& name, DeviceCore::Date scanned, bool offered = true)
    {
        DeviceCore::AppInventory inventory;
        inventory.device.udid = udid;
        inventory.device.name = name;
        inventory.scannedAt = scanned;
        DeviceCore::InstalledApp app;
        app.bundleID = "com.example." + udid;
        app.displayName = "App of " + name;
        app.applicationType = "User";
        inventory.apps.push_back(app);
        model->scanStore()->save(inventory);
        if (!offered)
            return;
        // setIdentities() takes the whole map, so the current one is copied and extended; passing
        // only the new entry would drop the devices remembered before. The scan has been saved by
        // then, so it is in the store when the identities change.
        AppModel::Identities identities = model->identities();
        DeviceCore::DeviceIdentity identity;
        identity.udid = udid;
        identity.name = name;
        identities[udid] = identity;
        model->setIdentities(identities);
    }

    // Gives a null string when the page has no headline, so a comparison with an expected text
    // fails instead of crashing.
    static QString headlineOf(const PhoneChangeView& page)
    {
        const auto* line = page.content()->findChild<QLabel*>("headline");
        return line ? line->text() : QString();
    }
};

TEST_F(PhoneChangeChoiceTest, ThePickerStartsOnTheNewestAndAChoiceHidesTheResult)
{
    PhoneChangeView page(*model);
    settle();
    // No other device with scans: the hint alone.
    EXPECT_FALSE(page.devicePicker());
    EXPECT_TRUE(texts(*page.content()).contains(PhoneChangeView::connectHint("iPhone")));

    // The older scan is added first and the newer one second, and the picker still has to start on
    // the newer: 790000000 is later than 780000000, and the order of adding doesn't count.
    remember("older", "<b>A & B</b>", DeviceCore::Date{780000000});
    remember("newest", "A/B", DeviceCore::Date{790000000});
    settle();
    ASSERT_TRUE(page.devicePicker());
    EXPECT_EQ(page.devicePicker()->count(), 2);
    EXPECT_EQ(page.devicePicker()->currentData().toString(), "newest");
    // Nothing on this device yet: the button waits for a scan.
    EXPECT_FALSE(page.compareButton()->isEnabled());
    EXPECT_TRUE(texts(*page.content()).contains("Scan this iPhone first."));

    // One app is enough to count as scanned. It is none of the remembered ones, so the app of
    // whichever device is compared is missing here.
    DeviceCore::InstalledApp here;
    here.bundleID = "com.example.here";
    here.applicationType = "User";
    model->setApps({here});
    settle();
    ASSERT_TRUE(page.compareButton()->isEnabled());
    page.compare();
    // The result arrives through the event loop, not when compare() returns, so it must be waited
    // for before anything reads it.
    ASSERT_TRUE(pumpUntil([&] { return page.check().has_value(); }));
    settle();
    EXPECT_EQ(headlineOf(page), "1 app from A/B aren't on this iPhone");
    // Offline, the missing app could not be checked.
    EXPECT_EQ(page.check()->unknown.size(), 1u);

    page.chooseDevice("older");
    settle();
    EXPECT_FALSE(page.check()) << "another device hides the earlier result";
    EXPECT_EQ(page.compareButton()->text(), "Compare");
    page.compare();
    ASSERT_TRUE(pumpUntil([&] { return page.check().has_value(); }));
    settle();
    const auto* line = page.content()->findChild<QLabel*>("headline");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text(), "1 app from <b>A & B</b> aren't on this iPhone");
    // With Qt's automatic text format the tags in this name would be read as markup and vanish
    // from the label, so the format itself is checked as well as the text.
    EXPECT_EQ(line->textFormat(), Qt::PlainText);
    auto* send = page.content()->findChild<QPushButton*>("send");
    ASSERT_TRUE(send);
    EXPECT_EQ(send->toolTip(), ViewStyle::plainToolTip(PhoneChangeView::sendHelp("iPhone")));

    // A device chosen that is no longer offered, whose scan can still be read.
    remember("gone", "Forgotten", DeviceCore::Date{770000000}, false);
    // Without an identity the page has no name to show for the device, so the general wording is
    // used even though the saved scan carries the name "Forgotten".
    page.chooseDevice("gone");
    page.compare();
    ASSERT_TRUE(pumpUntil([&] { return page.check().has_value(); }));
    EXPECT_EQ(page.check()->previousName, "the other device");
}

TEST_F(PhoneChangeChoiceTest, AnOpenShareMenuStaysOpenThroughRedrawsAndThePageCatchesUpWhenItCloses)
{
    remember("older", "Older Phone", DeviceCore::Date{780000000});
    DeviceCore::InstalledApp here;
    here.bundleID = "com.example.here";
    here.applicationType = "User";
    model->setApps({here});
    PhoneChangeView page(*model);
    page.resize(900, 700);
    // The page has to be on screen here, since the test asks whether the menu is really visible.
    page.show();
    settle();
    page.compare();
    ASSERT_TRUE(pumpUntil([&] { return page.check().has_value(); }));
    settle();
    // A QPointer turns null when its object is destroyed, so the test can tell a kept button from
    // a replaced one without touching freed memory.
    QPointer<QPushButton> share = page.content()->findChild<QPushButton*>("share");
    ASSERT_TRUE(share);
    QPointer<QMenu> menu = share->menu();
    ASSERT_TRUE(menu);
    // popup() returns at once, unlike exec(), so the test can change the model while the menu is
    // open.
    menu->popup(share->mapToGlobal(share->rect().bottomLeft()));
    ASSERT_TRUE(menu->isVisible());

    // A second app changes what the page shows and so calls for a redraw, which must wait: the
    // menu belongs to a button that the redraw would replace.
    DeviceCore::InstalledApp another = here;
    another.bundleID = "com.example.another";
    model->setApps({here, another});
    settle();
    ASSERT_TRUE(menu) << "the menu is not taken away under the pointer";
    EXPECT_TRUE(menu->isVisible());
    // The same pointer proves that the redraw was put off, not that an equal button took its
    // place.
    EXPECT_EQ(page.content()->findChild<QPushButton*>("share"), share.data());

    menu->hide();
    settle();
    // The old button being gone is the proof that the postponed redraw took place. The next line
    // then checks that a new one stands in its place.
    EXPECT_FALSE(share) << "closed, the page redraws with what changed meanwhile";
    EXPECT_TRUE(page.content()->findChild<QPushButton*>("share"));
}

TEST_F(PhoneChangeChoiceTest, AnOpenCompareWithListStaysOpenThroughRedrawsAndCatchesUpWhenItCloses)
{
    remember("older", "Older Phone", DeviceCore::Date{780000000});
    remember("newest", "Newest Phone", DeviceCore::Date{790000000});
    PhoneChangeView page(*model);
    page.resize(900, 700);
    page.show();
    settle();
    // Joins the text and the udid of an entry, as in "text|older", so one comparison covers both
    // what is shown and which device it selects.
    const auto entries = [](const QComboBox& picker) {
        QStringList all;
        for (int index = 0; index < picker.count(); ++index)
            all << picker.itemText(index) + "|" + picker.itemData(index).toString();
        return all;
    };
    DeviceCore::InstalledApp here;
    here.bundleID = "com.example.here";
    here.applicationType = "User";

    // Each while the list is open: a scan of another device lands, this device's apps change.
    const std::vector<std::function<void()>> meanwhile = {
        [&] { remember("third", "Third Phone", DeviceCore::Date{785000000}); },
        [&] { model->setApps({here}); },
    };
    // The picker is fetched again in each round, because closing the list in the round before lets
    // the page rebuild it.
    for (std::size_t step = 0; step < meanwhile.size(); ++step) {
        QPointer<QComboBox> picker = page.devicePicker();
        ASSERT_TRUE(picker);
        picker->showPopup();
        ASSERT_TRUE(picker->view()->isVisible());
        // Taken after the list opens and before the change. In the first round it holds two
        // entries and must still hold two after "third" is remembered.
        const QStringList before = entries(*picker);
        meanwhile[step]();
        settle();
        EXPECT_EQ(page.devicePicker(), picker.data()) << step;
        ASSERT_TRUE(picker) << step;
        EXPECT_TRUE(picker->view()->isVisible()) << "the list stays open, step " << step;
        EXPECT_EQ(entries(*picker), before) << step;
        picker->hidePopup();
        settle();
    }
    // Closed, the page shows what changed meanwhile, with the same texts and choices.
    ASSERT_TRUE(page.devicePicker());
    const QStringList caughtUp = entries(*page.devicePicker());
    EXPECT_EQ(caughtUp.size(), 3);
    // The cast is needed because braces refuse to turn an int variable into a double; the plain
    // literals elsewhere are constants that fit.
    for (const auto& [name, udid, scanned] : {std::tuple{"Older Phone", "older", 780000000},
                                              std::tuple{"Newest Phone", "newest", 790000000},
                                              std::tuple{"Third Phone", "third", 785000000}})
        EXPECT_TRUE(caughtUp.contains(PhoneChangeView::deviceEntry(name, DeviceCore::Date{double(scanned)}) + "|" + udid))
            << name;
    // The third scan, 785000000, lies between the other two, so the newest device is still the one
    // preselected.
    EXPECT_EQ(page.devicePicker()->currentData().toString(), "newest");
    EXPECT_TRUE(page.compareButton()->isEnabled()) << "the apps that arrived meanwhile count";
    EXPECT_FALSE(texts(*page.content()).contains("Scan this iPhone first."));

    // A device chosen from a list that stayed open through a redraw is the one compared.
    QComboBox* picker = page.devicePicker();
    picker->showPopup();
    // This scan is the oldest of the four, so it cannot become the preselected device by itself;
    // "older" can only end up selected through the choice made below.
    remember("fourth", "Fourth Phone", DeviceCore::Date{770000000});
    settle();
    ASSERT_EQ(page.devicePicker(), picker);
    // The index is looked up in the list that stayed open, which lacks the fourth device. After
    // the rebuild the same index may mean another device, so the choice has to survive by udid.
    const int older = picker->findData(QString("older"));
    ASSERT_GE(older, 0);
    // As a click in the list does it: the list closes, then the choice is reported.
    picker->setCurrentIndex(older);
    // There is no settle() between closing and reporting: picker is a plain pointer, and the
    // rebuild that closing allows would destroy it before activated() is emitted.
    // setCurrentIndex() from code does not emit activated(), so the test does so itself.
    picker->hidePopup();
    emit picker->activated(older);
    settle();
    ASSERT_TRUE(page.devicePicker());
    EXPECT_EQ(page.devicePicker()->currentData().toString(), "older");
    EXPECT_EQ(page.devicePicker()->count(), 4);
    page.compare();
    ASSERT_TRUE(pumpUntil([&] { return page.check().has_value(); }));
    EXPECT_EQ(page.check()->previousName, "Older Phone");
}

TEST_F(PhoneChangeChoiceTest, TheListSheetGoesWithThePage)
{
    remember("old", "Old Phone", DeviceCore::Date{790000000});
    DeviceCore::InstalledApp here;
    here.bundleID = "com.example.here";
    here.applicationType = "User";
    model->setApps({here});
    QWidget window;
    window.show();
    // Made on the heap because the test deletes it while the window lives on; if an assertion ends
    // the test earlier, the parent window deletes it.
    auto* page = new PhoneChangeView(*model, &window);
    // The loopback address lets the test fetch the shared page from the same machine, without
    // depending on a network.
    page->setShareAddress([] { return std::optional<std::string>("127.0.0.1"); });
    settle();
    page->compare();
    ASSERT_TRUE(pumpUntil([&] { return page->check().has_value(); }));
    page->sendList();
    QPointer<HTMLQRSheet> sheet = page->qrSheet();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(pumpUntil([&] { return sheet->server().url().has_value(); }));
    // Copied out now, because the sheet and its server go with the page and could not be asked for
    // the address afterwards.
    const std::string url = *sheet->server().url();

    delete page;
    settle();
    EXPECT_TRUE(sheet.isNull());
    // The refused connection shows that the server has stopped listening, which the vanished sheet
    // alone would not prove.
    EXPECT_EQ(LoopbackClient::get(url), "(refused)");
}

// An old phone scanned, then a new one with one app of its own, in a main window over the simulated devices,
// with a store that answers only when the test lets it.
class PhoneChangeViewTest : public ViewTest::SceneTest {
protected:
    // Shared between the test and the world, so that the test can hold, release and count the
    // lookups the model makes.
    std::shared_ptr<ModelTest::FakeStoreClient> store = std::make_shared<ModelTest::FakeStoreClient>();
    std::string oldUDID, newUDID;

    // Prepares the three outcomes a comparison sorts by: an app the store lists, one it no longer
    // lists, and one it gives no answer for.
    void SetUp() override
    {
        world.storeClient = store;
        store->setExtra({{"trackViewUrl", "https://apps.example/app"}});
        store->setUnlisted({"com.example.gone"});
        // The store never answers for this one, so no scan leaves it in the cache.
        store->setOffline({"com.example.silent"});
    }
    void TearDown() override
    {
        // Released before the base class tears down, so that no lookup is still held when a failed
        // assertion left the test ahead of its own release().
        store->release();
        ViewTest::SceneTest::TearDown();
    }

    // The store has answered for the old phone's apps but the one it never answers for: a lookup that fails
    // takes the whole request down with it, so the others are asked apart.
    void storeKnowsAllButOne()
    {
        std::vector<DeviceCore::InstalledApp> known;
        // Needs openPage() to have run, since that sets oldUDID and leaves the saved scan read
        // here.
        const std::optional<DeviceCore::AppInventory> previous = world.model().latestInventory(oldUDID);
        ASSERT_TRUE(previous);
        for (const auto& app : previous->apps)
            if (app.bundleID != "com.example.silent")
                known.push_back(app);
        ASSERT_TRUE(ModelTest::runToEnd(world.model().storeResults(known)));
    }

    // A profile of the folder's, changed and written beside the test's files.
    std::string profile(const std::string& name, const std::function<void(nlohmann::json&)>& change)
    {
        const std::string folder = SORRELBY_PROFILES;
        nlohmann::json json = nlohmann::json::parse(std::ifstream(folder + "/" + name));
        // The changed profile is written to another folder, so a base named relative to the
        // original one would no longer be found; it is made a full path first.
        json["base"] = folder + "/" + json["base"].get<std::string>();
        change(json);
        const std::filesystem::path written = world.root / name;
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before its path is returned and loaded.
        std::ofstream(written) << json.dump();
        return written.string();
    }

    std::string add(const std::string& path)
    {
        DeviceSim::SimulatedDevice device = DeviceSim::DeviceProfile::load(path).simulatedDevice();
        // Read before the device is moved into the simulator, after which its udid can no longer
        // be relied on.
        const std::string udid = device.udid;
        world.simulator.addDevice(std::move(device));
        return udid;
    }

    // Selects the device and waits until its scan has landed. The selectedUDID() test keeps the
    // state of the previous device from counting, and the last condition waits for the scan in the
    // store, because a comparison reads the old phone from there and not from the model's live
    // rows.
    bool scanned(const std::string& udid)
    {
        world.model().select(udid);
        return pumpUntil(
            [&] {
                AppModel& model = world.model();
                return model.selectedUDID() == udid && model.connectionState().isReady() && model.deviceInfo() &&
                       model.scanPhase() == AppModel::ScanPhase::idle && !model.allRows().empty() &&
                       !world.scanStore->list(udid).empty();
            },
            30);
    }

    // Gives null when the column shows some other page, so callers check it before use.
    PhoneChangeView* page(ContentView& window) { return qobject_cast<PhoneChangeView*>(window.detail()->content()); }

    // Both phones scanned, the new one selected, on the Phone Change page.
    PhoneChangeView* openPage(ContentView& window)
    {
        // The order matters: the old phone is scanned first so that a saved scan of it exists, and
        // the new one last so that it ends up selected. Null is returned when either scan does not
        // land in time.
        oldUDID = add(profile("iphone-old.json", [](nlohmann::json& json) {
            json["name"] = "Old Phone";
            json["identity"]["name"] = "Old Phone";
        }));
        if (!scanned(oldUDID))
            return nullptr;
        newUDID = add(profile("iphone-new.json", [](nlohmann::json& json) {
            // Copying an existing app keeps all the fields a profile needs, and the new bundle ID
            // makes it a different app. It is the one counted in "1 app is on this iPhone but
            // wasn't on Old Phone."
            nlohmann::json extra = json["apps"][0];
            extra["bundleID"] = "com.example.fresh";
            extra["displayName"] = "Fresh Start";
            extra["executable"] = "FreshStart";
            json["apps"].push_back(extra);
        }));
        if (!scanned(newUDID))
            return nullptr;
        world.model().setPage(Page::phoneChange);
        settle();
        return page(window);
    }
};

TEST_F(PhoneChangeViewTest, CompareComparingResultAndCompareAgain)
{
    ContentView& window = openWindow();
    PhoneChangeView* view = openPage(window);
    ASSERT_TRUE(view);
    view->setShareAddress([] { return std::optional<std::string>("127.0.0.1"); });
    EXPECT_EQ(view->titleLabel()->text(), "Phone Change");
    EXPECT_EQ(view->modeButton(0)->text(), "Setting up this iPhone");
    ASSERT_TRUE(view->devicePicker());
    EXPECT_TRUE(view->devicePicker()->currentText().startsWith("Old Phone, scanned "));
    EXPECT_EQ(view->compareButton()->text(), "Compare");
    ASSERT_TRUE(view->compareButton()->isEnabled());

    // Must come before hold(), because it waits for answers that a held store would not give.
    storeKnowsAllButOne();
    // Holding the store keeps the comparison running long enough to see the button in its busy
    // state.
    store->hold();
    QTest::mouseClick(view->compareButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(view->compareButton()->text(), "Comparing\u2026");
    EXPECT_FALSE(view->compareButton()->isEnabled());
    store->release();
    ASSERT_TRUE(pumpUntil([&] { return view->check().has_value(); }, 20));
    settle();
    EXPECT_EQ(view->compareButton()->text(), "Compare Again");
    EXPECT_TRUE(view->compareButton()->isEnabled());

    const QStringList shown = texts(*view->content());
    // The three groups of one app add up to the 3 in the headline, so an app put in two groups or
    // in none would show.
    for (const char* expected : {"3 apps from Old Phone aren't on this iPhone", "Download again (1)",
                                 "Not in the App Store anymore: can't come back (1)",
                                 "Couldn't check the App Store for these (1)", "Open these and check your accounts moved",
                                 "1 app is on this iPhone but wasn't on Old Phone."})
        EXPECT_TRUE(shown.contains(expected)) << expected << "\n" << shown.join("\n").toStdString();
    auto* send = view->content()->findChild<QPushButton*>("send");
    ASSERT_TRUE(send);
    EXPECT_EQ(send->text(), "Send List to iPhone");
    EXPECT_TRUE(view->content()->findChild<QPushButton*>("share"));

    send->click();
    ASSERT_TRUE(view->qrSheet());
    // The sheet deletes itself after it is accepted, so it is watched through a QPointer, and its
    // address is copied before then.
    QPointer<HTMLQRSheet> sheet = view->qrSheet();
    ShareSheetCheck::expectServesWhileShown(*sheet);
    ASSERT_TRUE(pumpUntil([&] { return sheet->server().url().has_value(); }));
    const std::string url = *sheet->server().url();
    EXPECT_TRUE(url.ends_with("/Missing%20apps.html")) << url;
    // The served page must match, byte for byte, the one the result builds, so nothing is changed
    // on the way out.
    EXPECT_EQ(body(LoopbackClient::get(url)), view->check()->page("iPhone"));
    sheet->accept();
    EXPECT_TRUE(pumpUntil([&] { return sheet.isNull(); }));
    EXPECT_EQ(LoopbackClient::get(url), "(refused)");
}

TEST_F(PhoneChangeViewTest, ASidebarSwitchWhileTheLookupsAreHeldLeavesNoResult)
{
    ContentView& window = openWindow();
    ASSERT_TRUE(openPage(window));
    // A page of its own, so that it stays while the window's column shows the other device connecting.
    PhoneChangeView view(world.model());
    // Counted before the comparison so that waitForRequests(asked + 1) waits for a new lookup. The
    // switch below then surely happens while one is under way, and not before it began.
    const int asked = store->requests();
    store->hold();
    view.compare();
    settle();
    EXPECT_TRUE(view.comparing());
    ASSERT_TRUE(store->waitForRequests(asked + 1));

    world.model().select(oldUDID);
    ASSERT_TRUE(pumpUntil([&] { return world.model().selectedUDID() == oldUDID; }, 10));
    settle();
    EXPECT_FALSE(view.comparing()) << "the button is free at once";
    EXPECT_FALSE(view.check());
    // Only now can the held lookup answer. Waiting for the other device to be ready gives that
    // late answer time to arrive, and it must leave no result behind.
    store->release();
    ASSERT_TRUE(pumpUntil([&] { return world.model().connectionState().isReady(); }, 20));
    settle();
    EXPECT_FALSE(view.check()) << "the late answer was for another pair";
    EXPECT_FALSE(view.comparing());
}

TEST_F(PhoneChangeViewTest, HandingOnShowsEachCheckWithItsSymbol)
{
    ContentView& window = openWindow();
    PhoneChangeView* view = openPage(window);
    ASSERT_TRUE(view);
    // The watch and profile checks need these details, which arrive after the scan; reading the
    // checklist earlier could find them still undecided.
    ASSERT_TRUE(pumpUntil(
        [&] {
            const AppModel& model = world.model();
            return model.overview() && model.details().management && model.details().pairedWatches;
        },
        20));
    QTest::mouseClick(view->modeButton(1), Qt::LeftButton);
    settle();
    EXPECT_EQ(view->mode(), 1);
    ASSERT_FALSE(view->checklist().empty());
    EXPECT_EQ(view->checklist().front().id, "backup");
    EXPECT_EQ(view->checklist().back().id, "erase");
    // The new phone has no watch paired and no profiles: both checks are done.
    std::map<std::string, HandOnItem::Status> statuses;
    for (const HandOnItem& item : view->checklist())
        statuses[item.id] = item.status;
    EXPECT_EQ(statuses["watch"], HandOnItem::Status::done);
    EXPECT_EQ(statuses["managed"], HandOnItem::Status::done);
    for (const HandOnItem& item : view->checklist()) {
        // A row carries the item's id as its object name, which ties the widget on the page to the
        // entry in checklist().
        QWidget* row = view->content()->findChild<QWidget*>(QString::fromStdString(item.id));
        ASSERT_TRUE(row) << item.id;
        // Takes the first label in the row that has a symbol property; later ones are ignored.
        QString symbol;
        for (QLabel* label : row->findChildren<QLabel*>())
            if (label->property("symbol").isValid() && symbol.isEmpty())
                symbol = label->property("symbol").toString();
        EXPECT_EQ(symbol, PhoneChangeView::statusSymbol(item.status)) << item.id;
        const QStringList lines = texts(*row);
        EXPECT_TRUE(lines.contains(QString::fromStdString(item.title))) << item.id;
        // Comparing the two truth values checks both directions: the note must be there for an
        // item that cannot be checked and absent for the others.
        EXPECT_EQ(lines.contains("Not visible to a computer"), item.status == HandOnItem::Status::cannotCheck) << item.id;
    }
    // The result of mode 0 stays for the way back; the shortcuts switch pages.
    QPushButton* reinstall = nullptr;
    for (QPushButton* button : view->content()->findChildren<QPushButton*>())
        if (button->text() == "Make a Reinstall List for the new device")
            reinstall = button;
    ASSERT_TRUE(reinstall);
    reinstall->click();
    settle();
    EXPECT_EQ(world.model().page(), Page::reinstall);
}

} // namespace
} // namespace Sorrelby
