/*
 * Checks the inspector beside the app list, from its four states (no device, no selection, one
 * app, several apps) down to the text of single rows. The fixture gives the model a ready phone
 * and a view that follows the model. Tests change the model, call settle() or single() to let the
 * view redraw, then find widgets by object name, accessible name or visible text. Pure helpers
 * such as sums, usage text and storage text are called directly, and the privacy sections, warning
 * and collapsible section are also built on their own. Clicks are checked through the model or a
 * recorded callback.
 */
#include "SorrelbyApp/views/ViewsTestSupport.h"
#include "SorrelbyApp/model/RowTestSupport.h"

#include "SorrelbyApp/views/inspector/AppDetailView.h"
#include "SorrelbyApp/views/inspector/AppPrivacySections.h"
#include "SorrelbyApp/views/inspector/MultiSelectionDetail.h"
#include "SorrelbyApp/views/inspector/SingleAppDetail.h"
#include "SorrelbyApp/views/inspector/WarningCallout.h"
#include "SorrelbyApp/views/widgets/AppIconView.h"
#include "SorrelbyApp/views/widgets/ContentUnavailableView.h"
#include "SorrelbyApp/views/widgets/DetailSection.h"
#include "SorrelbyApp/views/widgets/ImageLoader.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/privacy/PrivacyReport.h"

#include <QAccessible>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <limits>

namespace Sorrelby {
namespace {

using namespace RowTest;
using DeviceCore::AppPermission;
using DeviceCore::Plist;
using DeviceCore::PlistArray;
using DeviceCore::PlistDictionary;

constexpr const char* udid = "00008120-0000000000000025";
// Decimal, as the size texts are: 12 * MB reads "12 MB".
constexpr std::int64_t MB = 1'000'000;

// The view gathers model signals and redraws later from the event loop, so a test has to settle
// before it reads anything. Deferred deletions are sent on their own because processEvents()
// leaves them waiting.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    // Views taken out of a window go at once, so that no lookup finds them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

DeviceCore::DeviceInfo phone()
{
    DeviceCore::DeviceInfo info;
    info.udid = udid;
    info.name = "Test iPhone";
    info.productType = "iPhone15,2";
    info.deviceClass = "iPhone";
    info.link = "USB";
    return info;
}

// The texts of the labels that show under `root`.
QStringList texts(const QWidget& root)
{
    QStringList shown;
    // isVisibleTo(&root) ignores whether root itself is on screen, so this works on sections and
    // callouts that are never shown, yet leaves out labels inside a collapsed section.
    for (const QLabel* label : root.findChildren<QLabel*>())
        if (label->isVisibleTo(&root) && !label->text().isEmpty())
            shown << label->text();
    return shown;
}

// The list's contains() compares whole entries, so the text has to be a label's full text and not
// a part of it. Use showsTextStarting() where the end varies.
bool showsText(const QWidget& root, const QString& text) { return texts(root).contains(text); }

bool showsTextStarting(const QWidget& root, const QString& start)
{
    for (const QString& text : texts(root))
        if (text.startsWith(start))
            return true;
    return false;
}

// The value beside a label of the platform's label-and-value rows.
std::optional<QString> valueOf(const QWidget& root, const QString& label)
{
    // A row is known by its accessible name, "label: value". Matching the colon too keeps a short
    // label from finding a longer one that begins alike. No value means the row is absent, which
    // differs from a row that reads "n/a".
    for (const QWidget* row : root.findChildren<QWidget*>())
        if (row->isVisibleTo(&root) && row->accessibleName().startsWith(label + ": "))
            if (const auto* value = row->findChild<QLabel*>("value"))
                return value->text();
    return std::nullopt;
}

QPushButton* buttonTitled(const QWidget& root, const QString& title)
{
    for (QPushButton* button : root.findChildren<QPushButton*>())
        if (button->isVisibleTo(&root) && button->text() == title)
            return button;
    return nullptr;
}

// The defaults total 15 MB and declare no permissions or background modes, with both of those
// known rather than unset. The change runs last, so it can override any default and may
// dereference permissionPurposes without setting it first.
InstalledApp named(const std::string& id, const std::string& name, const std::function<void(InstalledApp&)>& change = {})
{
    return app(id, [&](InstalledApp& a) {
        a.displayName = name;
        a.appSize = 10 * MB;
        a.dataSize = 5 * MB;
        a.permissionPurposes.emplace();
        a.backgroundModeValues.emplace();
        if (change)
            change(a);
    });
}

std::string longLine(std::size_t length)
{
    std::string text;
    // Whole words of five characters are added until the text is long enough, then it is cut to
    // exactly the length asked for. A length of 300 takes 60 rounds and needs no cut.
    while (text.size() < length)
        text += "word ";
    return text.substr(0, length);
}

class AppDetailViewTest : public ViewTest::ModelWidgetTest {
protected:
    // Declared before the view, which uses it, so that it is destroyed after the view.
    ImageLoader loader;
    std::vector<QUrl> opened;
    std::unique_ptr<AppDetailView> view;

    void SetUp() override
    {
        model->setSelectedUDID(std::string(udid));
        model->setDeviceInfo(phone());
        model->setConnectionState(DeviceCore::ConnectionState::ready(phone()));
        // The callback records links instead of opening them, so tests can check the address and
        // no browser starts.
        view = std::make_unique<AppDetailView>(*model, loader, [this](const QUrl& url) { opened.push_back(url); });
        view->resize(330, 900);
        view->show();
    }
    void TearDown() override
    {
        // The view follows the model, so it has to go before the base class takes the model down.
        view.reset();
        ViewTest::ModelWidgetTest::TearDown();
    }

    SingleAppDetail& single()
    {
        // Settling first matters, because a selection made just before has not been drawn yet.
        // Labels and buttons found earlier may have been replaced by the redraw, so callers look
        // them up again through the returned detail.
        settle();
        EXPECT_EQ(view->state(), AppDetailView::State::single);
        return *view->single();
    }

    // One app shown alone, with its store result.
    SingleAppDetail& show(InstalledApp app, std::optional<StoreLookupResult> store = std::nullopt)
    {
        const std::string id = app.bundleID;
        model->setApps({app});
        // The results are replaced as a whole. Without a store argument the app has no entry,
        // which means the lookup has not been answered yet; that is a different case from
        // notListed() and unavailable().
        AppRow::StoreResults results;
        if (store)
            results.emplace(id, *store);
        model->setStore(results);
        model->setSelection({id});
        return single();
    }
};

TEST_F(AppDetailViewTest, TheFourStates)
{
    // An app is selected before the device goes away, so the first check shows that a missing
    // device outranks a selection.
    model->setApps({named("com.a", "A"), named("com.b", "B")});
    model->setSelection({"com.a"});
    model->setConnectionState(DeviceCore::ConnectionState::disconnected());
    settle();
    ASSERT_EQ(view->state(), AppDetailView::State::noDevice);
    EXPECT_EQ(view->unavailable()->title(), "No Device");
    EXPECT_EQ(view->unavailable()->description(), "Connect an iPhone or iPad to see its apps.");
    EXPECT_EQ(view->unavailable()->symbol(), "iphone.slash");

    // An absent device shown from its saved scan gets the normal inspector.
    model->setOfflineScanDate(DeviceCore::Date::now());
    settle();
    EXPECT_EQ(view->state(), AppDetailView::State::single);

    model->setOfflineScanDate(std::nullopt);
    model->setConnectionState(DeviceCore::ConnectionState::ready(phone()));
    model->setSelection({});
    settle();
    ASSERT_EQ(view->state(), AppDetailView::State::noSelection);
    EXPECT_EQ(view->unavailable()->title(), "No App Selected");
    EXPECT_EQ(view->unavailable()->description(), "Select an app to see its details.");
    EXPECT_EQ(view->unavailable()->symbol(), "square.dashed");

    model->setSelection({"com.a", "com.b"});
    settle();
    ASSERT_EQ(view->state(), AppDetailView::State::multiple);
    EXPECT_EQ(view->multiple()->header()->text(), "2 apps selected");
    EXPECT_EQ(view->multiple()->uninstallButton()->text(), "Uninstall 2 Now\u2026");
    EXPECT_TRUE(view->multiple()->uninstallButton()->isEnabled());
    EXPECT_TRUE(view->multiple()->addButton()->isEnabled());
    // Uninstalling needs an idle model, so the button goes off while a scan measures and has to
    // come back once the phase is idle again.
    model->setScanPhase(AppModel::ScanPhase::measuring);
    settle();
    EXPECT_FALSE(view->multiple()->uninstallButton()->isEnabled()) << "not while a scan runs";
    model->setScanPhase(AppModel::ScanPhase::idle);
    settle();
    // The click only places a request with both apps in the model; nothing is uninstalled until
    // that request is confirmed elsewhere.
    view->multiple()->uninstallButton()->click();
    ASSERT_TRUE(model->pendingUninstall());
    EXPECT_EQ(model->pendingUninstall()->items.size(), 2u);
}

TEST_F(AppDetailViewTest, OneTurnsSignalsRedrawOnceAndOnlyAStateChangeRemakes)
{
    model->setApps({named("com.a", "A")});
    model->setSelection({"com.a"});
    SingleAppDetail& detail = single();
    // makes() counts the details the view has created and builds() how often this one has filled
    // itself. Three changes before a single settle() must add one build and no make; a redraw for
    // each signal would add three.
    const int makes = view->makes();
    const int builds = detail.builds();
    model->setTray({"com.a"});
    model->setStoreProgress(AppModel::StoreProgress{1, 3});
    model->setScanPhase(AppModel::ScanPhase::enriching);
    settle();
    EXPECT_EQ(view->makes(), makes);
    // The same address shows that the detail was kept, so references held by a caller still point
    // at the live widget.
    EXPECT_EQ(view->single(), &detail);
    EXPECT_EQ(detail.builds(), builds + 1);
    EXPECT_EQ(detail.findChild<QPushButton*>("addToTray")->text(), "In the Bin");
    EXPECT_FALSE(detail.findChild<QPushButton*>("addToTray")->isEnabled());
}

TEST_F(AppDetailViewTest, AnExpandedDescriptionLastsWhileSingleAppsFollowOneAnother)
{
    const std::string description = longLine(300);
    auto listing = [&](const std::string& name) {
        return listed(name, [&](StoreListing& l) { l.description = description; });
    };
    model->setApps({named("com.a", "A"), named("com.b", "B")});
    model->setStore({{"com.a", listing("A")}, {"com.b", listing("B")}});
    model->setSelection({"com.a"});
    SingleAppDetail* detail = &single();
    auto* text = detail->findChild<QLabel*>("description");
    ASSERT_TRUE(text);
    const QString summary = QString::fromStdString(listing("A").listing()->summary());
    EXPECT_EQ(text->text(), summary);
    EXPECT_TRUE(summary.endsWith("\u2026"));
    // At most 240 characters of the description and the ellipsis. The description has 300, so it
    // has to be shortened and the toggle has to appear.
    EXPECT_LE(summary.size(), 241);
    auto* toggle = detail->findChild<QPushButton*>("descriptionToggle");
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->text(), "Show full description");
    toggle->click();
    settle();
    // The label is looked up again instead of reusing the earlier pointer, because the click
    // rebuilds the content.
    EXPECT_EQ(detail->findChild<QLabel*>("description")->text(), QString::fromStdString(description));
    EXPECT_EQ(detail->findChild<QPushButton*>("descriptionToggle")->text(), "Show less");

    // Going straight from one app to another keeps the single state, and the expanded choice with
    // it. Clearing the selection in between leaves that state, so afterwards the same app starts
    // shortened again.
    model->setSelection({"com.b"});
    detail = &single();
    EXPECT_EQ(detail->findChild<QLabel*>("description")->text(), QString::fromStdString(description));

    model->setSelection({});
    settle();
    model->setSelection({"com.b"});
    detail = &single();
    EXPECT_EQ(detail->findChild<QLabel*>("description")->text(), summary);
    EXPECT_EQ(detail->findChild<QPushButton*>("descriptionToggle")->text(), "Show full description");
}

TEST_F(AppDetailViewTest, StoreProgressKeepsTheOpenSectionsAndTheScrollPosition)
{
    model->setApps({named("com.a", "A", [](InstalledApp& a) {
                        (*a.permissionPurposes)["NSCameraUsageDescription"] = "Scan codes";
                    }),
                    named("com.b", "B")});
    model->setSelection({"com.a"});
    SingleAppDetail& detail = single();
    // A height of 300 makes the content taller than the viewport. The check that the bar can go
    // beyond 40 comes before the position is set, since a shorter range would clamp it and the
    // later comparison would mean nothing.
    view->resize(330, 300);
    settle();
    DetailSection* privacy = detail.privacySections()->privacySection();
    ASSERT_TRUE(privacy && privacy->titleRow());
    EXPECT_FALSE(privacy->isOpen());
    privacy->titleRow()->click();
    EXPECT_TRUE(detail.privacySections()->privacyOpen());
    QScrollBar* bar = detail.scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 40);
    bar->setValue(40);

    // Both changes cause a rebuild of the content. The open section and the scroll position have
    // to be carried across it, or the page would jump while store answers arrive.
    model->setStoreProgress(AppModel::StoreProgress{2, 5});
    model->setStore({{"com.a", listed("A")}});
    settle();
    ASSERT_EQ(view->single(), &detail);
    EXPECT_TRUE(detail.privacySections()->privacyOpen());
    EXPECT_TRUE(detail.privacySections()->privacySection()->isOpen());
    EXPECT_EQ(bar->value(), 40);

    // Another app starts with both sections closed.
    model->setSelection({"com.b"});
    EXPECT_FALSE(single().privacySections()->privacyOpen());
}

TEST_F(AppDetailViewTest, ThePrivacySectionsFlagsResetOnlyForAnotherApp)
{
    const AppRow a = row(named("com.a", "A"));
    AppPrivacySections sections(a, "iPhone", std::nullopt, {});
    EXPECT_FALSE(sections.privacyOpen());
    sections.privacySection()->titleRow()->click();
    sections.backgroundSection()->titleRow()->click();
    // The app is the same and only the device name differs, so both sections stay open. The next
    // update brings another bundle ID, and that is what closes them.
    sections.update(a, "iPad", std::nullopt);
    EXPECT_TRUE(sections.privacyOpen() && sections.backgroundOpen());
    sections.update(row(named("com.b", "B")), "iPad", std::nullopt);
    EXPECT_FALSE(sections.privacyOpen() || sections.backgroundOpen());
    EXPECT_FALSE(sections.privacySection()->isOpen());
}

TEST_F(AppDetailViewTest, CombinedStorage)
{
    struct Case {
        const char* what;
        std::vector<InstalledApp> apps;
        MultiSelectionDetail::Sums sums;
    };
    // The fourth argument tells whether the app shares its documents and the fifth how large they
    // are, unset when not yet read.
    const auto sized = [](const std::string& id, std::optional<std::int64_t> appSize, std::optional<std::int64_t> data,
                          std::optional<bool> shares = std::nullopt, std::optional<std::int64_t> documents = std::nullopt) {
        return app(id, [&](InstalledApp& a) {
            a.appSize = appSize;
            a.dataSize = data;
            a.supportsFileSharing = shares;
            a.documentsSize = documents;
        });
    };
    // This is 2^62, so two of them make 2^63, one more than the largest 64-bit value: the smallest
    // equal pair that has to saturate.
    constexpr std::int64_t big = std::numeric_limits<std::int64_t>::max() / 2 + 1;
    // Sums are app and data without documents, then documents, then the total. With data of 7 and
    // 9 and documents of 4 the first is 7 + (9 - 4) = 12 and the total 16. An app whose documents
    // are not read yet cannot be split, so its 15 goes into the total alone: 2, 0, 17. Documents
    // of 50 in an app of 5 leave 0 for that app, not -45.
    const Case cases[] = {
        {"every size unknown", {sized("a", {}, {}), sized("b", {}, {})}, {0, 0, 0}},
        {"documents not known yet count in the total only", {sized("a", 10, 5, true), sized("b", 1, 1)}, {2, 0, 17}},
        {"only a data size", {sized("a", {}, 7), sized("b", {}, 9, true, 4)}, {12, 4, 16}},
        {"documents beyond app and data", {sized("a", 2, 3, true, 50), sized("b", 10, 0)}, {10, 50, 15}},
        {"sums saturate", {sized("a", big, 0), sized("b", big, 0)},
         {std::numeric_limits<std::int64_t>::max(), 0, std::numeric_limits<std::int64_t>::max()}},
        {"a negative size counts as 0", {sized("a", -5, {}), sized("b", 3, 1, true, 1)}, {3, 1, 4}},
        {"a negative documents size counts as 0", {sized("a", {}, {}, true, -7), sized("b", 2, 0)}, {2, 0, 2}},
        {"the least sizes", {sized("a", std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::min()),
                              sized("b", 2, 0)}, {2, 0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<AppRow> rows;
        for (const InstalledApp& a : c.apps)
            rows.push_back(row(a));
        EXPECT_EQ(MultiSelectionDetail::sums(rows), c.sums);
    }

    // Shown: the formatter's zero rather than "n/a", the list largest first and unknown sizes last.
    model->setApps({sized("com.small", 1 * MB, 0), sized("com.unknown", {}, {}), sized("com.big", 90 * MB, 0),
                    sized("com.mid", 5 * MB, 0), sized("com.mid2", 5 * MB, 0)});
    // The selection names the apps in a mixed order, so the sorted list below cannot come from it.
    // The known sizes make 1 + 90 + 5 + 5 = 101 MB, and the unknown app adds nothing.
    model->setSelection({"com.unknown", "com.mid2", "com.small", "com.big", "com.mid"});
    settle();
    MultiSelectionDetail* multiple = view->multiple();
    ASSERT_TRUE(multiple);
    EXPECT_EQ(multiple->storageTexts(), (QStringList{"101 MB", "Zero KB", "101 MB"}));
    QStringList order;
    for (int i = 0; i < multiple->list()->count(); ++i)
        order << multiple->list()->item(i)->text();
    EXPECT_EQ(order, (QStringList{"com.big", "com.mid", "com.mid2", "com.small", "com.unknown"}));
    EXPECT_GE(multiple->list()->minimumHeight(), MultiSelectionDetail::listMinimumHeight);

    multiple->addButton()->click();
    EXPECT_EQ(model->tray().size(), 5u);
    // With the phone gone but its saved scan on show, the several-apps view stays up and only its
    // actions go off.
    model->setConnectionState(DeviceCore::ConnectionState::disconnected());
    model->setOfflineScanDate(DeviceCore::Date::now());
    settle();
    EXPECT_FALSE(view->multiple()->addButton()->isEnabled());
    EXPECT_FALSE(view->multiple()->uninstallButton()->isEnabled());
}

TEST_F(AppDetailViewTest, HeaderNotesAndTheHomeScreenLine)
{
    auto icon = [](const char* id) {
        return Plist(PlistDictionary{{"bundleIdentifier", Plist(id)}, {"displayIdentifier", Plist(id)}, {"displayName", Plist(id)}});
    };
    struct Case {
        const char* what;
        std::optional<StoreLookupResult> store;
        bool offloaded;
        std::vector<std::string> notes;
    };
    // A failed lookup gives no note, since it does not show that the app is missing from the
    // store. Only a definite "not listed" answer does, and that note comes before the offloaded
    // one.
    const Case cases[] = {
        {"no answer yet", std::nullopt, false, {}},
        {"unavailable", unavailable(), false, {}},
        {"listed", listed("A"), false, {}},
        {"not listed and offloaded", StoreLookupResult::notListed(), true, {"note.notListed", "note.offloaded"}},
        {"offloaded", listed("A"), true, {"note.offloaded"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SingleAppDetail& detail = show(named("com.dock", "Docked", [&](InstalledApp& a) { a.isOffloaded = c.offloaded; }),
                                       c.store);
        std::vector<std::string> notes;
        QWidget* top = detail.findChild<QWidget*>("header")->parentWidget();
        // Only direct children of the header's parent are looked at, in child order, so the
        // comparison checks which notes there are and also how they are ordered.
        for (QObject* child : top->children())
            if (auto* widget = qobject_cast<QWidget*>(child); widget && widget->objectName().startsWith("note."))
                notes.push_back(widget->objectName().toStdString());
        EXPECT_EQ(notes, c.notes);
        EXPECT_FALSE(detail.findChild<QWidget*>("header.homeScreen")) << "no layout read yet";
    }
    // The last case above left an offloaded app on show, and its note is what gets read here.
    SingleAppDetail& offloaded = single();
    EXPECT_TRUE(showsText(offloaded, SingleAppDetail::offloadedText("iPhone")));
    EXPECT_TRUE(SingleAppDetail::offloadedText("iPhone").contains("on the iPhone downloads it again"));

    // The raw layout is a list of lists: the first is the Dock and the next a page. com.library is
    // in neither, so below it counts as being in the App Library only.
    model->setHomeScreenState(DeviceCore::HomeScreenState::fromRaw(
        Plist(PlistArray{Plist(PlistArray{icon("com.dock")}), Plist(PlistArray{icon("com.page")})})));
    // The object name is shared by two kinds of widget: a button when there is a place on the Home
    // Screen to show, a plain label when there is none. Searching by type tells them apart.
    auto* dock = single().findChild<QPushButton*>("header.homeScreen");
    ASSERT_TRUE(dock);
    EXPECT_EQ(dock->text(), "Dock");
    EXPECT_EQ(dock->toolTip(), "Show where this app is on the Home Screen");
    SingleAppDetail& library = show(named("com.library", "Library"));
    auto* line = library.findChild<QLabel*>("header.homeScreen");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text(), "Not on the Home Screen (App Library only)");

    // The seller shows only for a listing that names one; the identifier can be selected.
    SingleAppDetail& sold = show(named("com.sold", "Sold"), listed("Sold", [](StoreListing& l) { l.sellerName = "Maker & Co"; }));
    EXPECT_EQ(sold.findChild<QLabel*>("header.seller")->text(), "Maker & Co");
    EXPECT_TRUE(sold.findChild<QLabel*>("header.bundleID")->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_FALSE(show(named("com.plain", "Plain"), listed("Plain")).findChild<QLabel*>("header.seller"));
}

TEST_F(AppDetailViewTest, TheHeaderIconComesThroughTheSharedLoader)
{
    const QString address = "https://is1-ssl.mzstatic.com/image/com.web/512x512bb.png";
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(Qt::red);
    // Put into the loader before the app is shown, so that the icon finds it at its first paint
    // and makes no request.
    loader.preload(address, image);
    SingleAppDetail& detail = show(named("com.web", "Web"), listed("Web", [&](StoreListing& l) {
        l.iconURL = address.toStdString();
    }));
    auto* icon = detail.findChild<AppIconView*>("header.icon");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->iconSize(), 64);
    EXPECT_EQ(icon->icon().fallback, address.toStdString());
    // repaint() paints at once instead of waiting for the event loop, so the source read next is
    // the one the painting used.
    icon->repaint();
    EXPECT_EQ(icon->source(), AppIconView::Source::web);
    EXPECT_EQ(loader.requests(), 0) << "an address already loaded is not fetched again";
    // Only a listing gives the fallback.
    EXPECT_FALSE(show(named("com.web", "Web"), StoreLookupResult::notListed())
                     .findChild<AppIconView*>("header.icon")
                     ->icon()
                     .fallback);
}

TEST_F(AppDetailViewTest, TheAccountNote)
{
    const auto keyed = [](const std::string& id, std::optional<std::string> key) {
        return named(id, id, [&](InstalledApp& a) { a.accountKey = key; });
    };
    struct Case {
        const char* what;
        std::vector<InstalledApp> apps;
        std::string shown;
        bool note;
    };
    // The main account is the key that most apps carry, and the note marks an app with a different
    // one. With K1 twice and K2 once, only "c" gets it. In a tie the first key in app order wins,
    // so K2 is the main one and "b" is marked. An app without a key is never marked.
    const Case cases[] = {
        {"no key", {keyed("a", std::nullopt), keyed("b", "K1"), keyed("c", "K1")}, "a", false},
        {"the main account", {keyed("a", "K1"), keyed("b", "K1"), keyed("c", "K2")}, "a", false},
        {"another account", {keyed("a", "K1"), keyed("b", "K1"), keyed("c", "K2")}, "c", true},
        {"one account for all", {keyed("a", "K1"), keyed("b", "K1")}, "b", false},
        {"a tie: the key met first is the main one", {keyed("a", "K2"), keyed("b", "K1")}, "a", false},
        {"a tie, the other key", {keyed("a", "K2"), keyed("b", "K1")}, "b", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model->setApps(c.apps);
        model->setSelection({c.shown});
        EXPECT_EQ(single().findChild<QWidget*>("note.account") != nullptr, c.note);
    }
    // The last case ended with the note on show, so its text can be read without another setup.
    EXPECT_TRUE(showsText(single(), SingleAppDetail::accountText("iPhone")));
}

TEST_F(AppDetailViewTest, StorageAndDocuments)
{
    // The sharing flag is unset here, not false, and must read as "None shared". The data size is
    // unset too, so the explanation goes on without a size in brackets and the question below
    // carries no amount.
    SingleAppDetail& noFlag = show(named("com.a", "A", [](InstalledApp& a) {
        a.supportsFileSharing.reset();
        a.dataSize.reset();
    }));
    EXPECT_EQ(valueOf(noFlag, "Documents"), "None shared");
    EXPECT_FALSE(valueOf(noFlag, "Installed version"));
    EXPECT_EQ(noFlag.findChild<DetailSection*>("storage")->title(), "Storage on iPhone");
    EXPECT_EQ(noFlag.findChild<DetailSection*>("documents")->title(), "Documents & Data");
    const QString explanation = noFlag.findChild<QLabel*>("documents.private")->text();
    EXPECT_TRUE(explanation.startsWith("iOS doesn't let a computer see or delete what this app stores. It refuses"));
    QPushButton* ask = noFlag.findChild<QPushButton*>("askToClear");
    ASSERT_TRUE(ask);
    // The click hands the model both the topic and the row, which is what the assistant sheet
    // opens from.
    ask->click();
    EXPECT_EQ(model->aiAssistTopic(), AIAssist::Topic::clearData(std::nullopt));
    ASSERT_TRUE(model->aiAssistRow());
    EXPECT_EQ(model->aiAssistRow()->bundleID(), "com.a");

    // The app shares documents whose size is not known yet. App & Data cannot be given without
    // them and reads "n/a", while the total, 10 MB + 5 MB, does not depend on the split.
    SingleAppDetail& sharing = show(named("com.s", "S", [](InstalledApp& a) {
        a.supportsFileSharing = true;
        a.shortVersion = "2.1";
    }));
    EXPECT_EQ(valueOf(sharing, "App & Data"), "n/a");
    EXPECT_EQ(valueOf(sharing, "Documents"), "n/a");
    EXPECT_EQ(valueOf(sharing, "Total"), "15 MB");
    EXPECT_EQ(valueOf(sharing, "Installed version"), "2.1");
    EXPECT_EQ(sharing.findChild<DetailSection*>("documents")->title(), "Shared Documents");
    // With a ready device the documents act; deleting waits for a tick.
    for (const char* title : {"Export\u2026", "Open Window", "Delete Selected\u2026"}) {
        QPushButton* button = buttonTitled(sharing, title);
        ASSERT_TRUE(button) << title;
        EXPECT_EQ(button->isEnabled(), QString(title) != "Delete Selected\u2026") << title;
    }

    SingleAppDetail& unsized = show(named("com.u", "U", [](InstalledApp& a) {
        a.appSize.reset();
        a.dataSize.reset();
    }));
    // With both sizes unknown a single app's total is "n/a" and not zero, unlike the sums for
    // several apps, which show "Zero KB".
    EXPECT_EQ(valueOf(unsized, "App & Data"), "n/a");
    EXPECT_EQ(valueOf(unsized, "Total"), "n/a");
    // 2,500,000 bytes read as 2.5 MB, and the first 70 characters end exactly at the closing
    // bracket, so the rest of the sentence is not tied down here.
    EXPECT_EQ(SingleAppDetail::privateDataText(2'500'000).left(70),
              "iOS doesn't let a computer see or delete what this app stores (2.5 MB)");
}

TEST_F(AppDetailViewTest, EveryWrappedTextGetsTheHeightItsWidthNeedsAtTheNarrowestAndDefaultWidths)
{
    // No shared documents brings up the long explanation and offloading adds its note, so there
    // are several wrapped texts to measure.
    SingleAppDetail& detail = show(named("com.a", "A", [](InstalledApp& a) {
        a.supportsFileSharing.reset();
        a.isOffloaded = true;
    }));
    // The inspector's narrowest width and the one it opens with.
    for (const int width : {280, 330}) {
        SCOPED_TRACE(width);
        view->resize(width, 900);
        settle();
        QScrollArea* scroll = detail.scrollArea();
        EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width()) << "nothing is cut at the side";
        // A button narrower than its minimum size hint would cut its own title, so each visible
        // one is checked at both widths.
        for (const QPushButton* button : detail.findChildren<QPushButton*>())
            if (button->isVisibleTo(&detail)) {
                EXPECT_GE(button->width(), button->minimumSizeHint().width()) << button->text().toStdString();
            }
        for (const QWidget* row : {detail.findChild<QWidget*>("addToTray"), detail.findChild<QWidget*>("uninstall")}) {
            ASSERT_TRUE(row);
            // Whole within the row that holds it.
            EXPECT_TRUE(row->parentWidget()->rect().contains(row->geometry())) << row->objectName().toStdString();
        }
        const QLabel* note = detail.findChild<QLabel*>("documents.private");
        ASSERT_TRUE(note);
        ASSERT_TRUE(note->isVisibleTo(&detail));
        // heightForWidth() gives the height the text needs at its current width. More than three
        // line spacings proves that this label really wraps, so the height check below is put to
        // use.
        EXPECT_GT(note->heightForWidth(note->width()), 3 * QFontMetrics(note->font()).lineSpacing())
            << "the note wraps onto several lines";
        // Counts the labels that were really measured, so the loop cannot pass by skipping all of
        // them.
        int checked = 0;
        for (const QLabel* label : detail.findChildren<QLabel*>()) {
            if (!label->wordWrap() || !label->isVisibleTo(&detail) || label->text().isEmpty())
                continue;
            ++checked;
            // The whole text fits: its first and last lines are not cut.
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
        }
        EXPECT_GT(checked, 2);
    }
}

TEST_F(AppDetailViewTest, ALongUnbrokenNameOrIdentifierNeverWidensTheColumn)
{
    // None of these names has a space to break at. A label that asked for its full text width
    // would push the column beyond the viewport.
    const std::string id = "com.example.enterprise.authenticator.companion.forworkaccounts";
    SingleAppDetail& detail = show(named(id, "AuthenticatorCompanionForWorkAccounts"),
                                   listed("AuthenticatorCompanionForWorkAccounts",
                                          [](StoreListing& l) { l.sellerName = "EnterpriseSoftwareSolutionsInternational"; }));
    view->resize(330, 900);
    settle();
    QScrollArea* scroll = detail.scrollArea();
    EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());
    const QPushButton* uninstall = detail.findChild<QPushButton*>("uninstall");
    // The button's right edge is converted to the coordinates of the scrolled content, because its
    // own position is relative to the row that holds it.
    EXPECT_LE(uninstall->mapTo(scroll->widget(), QPoint(uninstall->width(), 0)).x(), scroll->viewport()->width());
    // The text keeps its height: a clipped line is still one line.
    const QLabel* bundleID = detail.findChild<QLabel*>("header.bundleID");
    EXPECT_LE(bundleID->height(), 2 * QFontMetrics(bundleID->font()).lineSpacing());
}

TEST_F(AppDetailViewTest, TheAppStoreBlock)
{
    // No store entry at all means the answer is still awaited, so the block says that it is
    // looking, not that there is no listing.
    EXPECT_TRUE(showsText(show(named("com.a", "A")), "Looking up\u2026"));
    SingleAppDetail& failed = show(named("com.a", "A"), unavailable());
    EXPECT_TRUE(showsText(failed, "Store details unavailable"));
    // The advice comes from the lookup error itself, so the view shows the same words as the error
    // type gives for a rate limit.
    EXPECT_TRUE(showsText(failed, QString::fromStdString(StoreLookupError::rateLimited().guidance())));
    EXPECT_TRUE(showsText(show(named("com.a", "A"), StoreLookupResult::notListed()), "No store listing"));

    SingleAppDetail& free = show(named("com.a", "A"), listed("A"));
    // A listing without a price shows a dash in the price row, which is always there. The other
    // rows are left out entirely when the listing has nothing for them.
    EXPECT_EQ(valueOf(free, "Current App Store price"), "\u2014");
    for (const char* absent : {"Category", "In-app purchases", "Rating", "Store version", "Download size"})
        EXPECT_FALSE(valueOf(free, absent)) << absent;
    EXPECT_FALSE(showsText(free, "Excerpt"));
    EXPECT_FALSE(free.findChild<QPushButton*>("descriptionToggle"));

    // In-app purchases are read from what the installed app carries, not from the store listing,
    // so both have to be filled in for a complete block.
    SingleAppDetail& full = show(named("com.a", "A", [](InstalledApp& a) {
                                     a.store.emplace();
                                     a.store->hasInAppPurchases = true;
                                 }),
                                 listed("A", [](StoreListing& l) {
                                     l.formattedPrice = "$4.99";
                                     l.primaryGenre = "Utilities";
                                     l.averageRating = 4.56;
                                     l.ratingCount = 2500;
                                     l.version = "3.0";
                                     l.fileSizeBytes = 12 * MB;
                                     l.description = "One short line.";
                                     l.storeURL = "https://apps.apple.com/app/id1";
                                 }));
    EXPECT_EQ(valueOf(full, "Current App Store price"), "$4.99");
    EXPECT_EQ(valueOf(full, "Category"), "Utilities");
    EXPECT_EQ(valueOf(full, "In-app purchases"), "Offered (a subscription doesn't end when the app is deleted)");
    EXPECT_EQ(valueOf(full, "Store version"), "3.0");
    EXPECT_EQ(valueOf(full, "Download size"), "12 MB");
    EXPECT_TRUE(showsText(full, "One short line."));
    // The description fits without shortening, so there is nothing to expand and no toggle.
    EXPECT_FALSE(full.findChild<QPushButton*>("descriptionToggle"));
    full.findChild<QPushButton*>("storeLink")->click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front(), QUrl("https://apps.apple.com/app/id1"));
    // The locale is passed in, so the result does not follow the machine's settings: 4.56 rounds
    // to 4.6 and 2500 gets a comma.
    EXPECT_EQ(SingleAppDetail::ratingText(4.56, 2500, QLocale(QLocale::English, QLocale::UnitedStates)),
              "4.6 \u2605 (2,500)");

    // Store texts are plain, and a link that is no https page is not offered.
    SingleAppDetail& hostile = show(named("com.a", "A"), listed("A", [](StoreListing& l) {
        l.description = "<a href=x>tap</a> <img src=file:///etc/passwd>";
        l.sellerName = "<b>Evil</b>";
        l.storeURL = "file:///etc/passwd";
    }));
    // The tags must appear as typed. On Qt's automatic format the label would take this text for
    // rich text and try to load the image.
    const auto* description = hostile.findChild<QLabel*>("description");
    EXPECT_EQ(description->text(), "<a href=x>tap</a> <img src=file:///etc/passwd>");
    EXPECT_EQ(description->textFormat(), Qt::PlainText);
    EXPECT_EQ(hostile.findChild<QLabel*>("header.seller")->textFormat(), Qt::PlainText);
    EXPECT_FALSE(hostile.findChild<QPushButton*>("storeLink"));
}

TEST_F(AppDetailViewTest, UsageStabilityAndActions)
{
    // A fixed locale and time zone keep the expected dates the same on every machine.
    const DateText dates("en_US", "UTC");
    UsageSummary summary;
    summary.observedFrom = *DeviceCore::Date::parseISO8601("2024-03-01T10:00:00Z");
    summary.observedTo = *DeviceCore::Date::parseISO8601("2024-03-08T10:00:00Z");
    // The reports name com.a with zero use. This entry is what allows the text to say "Not
    // opened"; without it the same zeros would read as not known yet.
    summary.perApp["com.a"] = AppUsage{};
    const auto used = [](std::int64_t launches, std::int64_t seconds, std::optional<DeviceCore::Date> last = {}) {
        return row(app("com.a"), std::nullopt, AppUsage{launches, seconds, last});
    };
    // Time below a minute reads "<1m" and "time" is singular for one launch. 600 seconds are 10m,
    // and time on screen with no launch still counts as use. 4000 seconds are 1 h 6 min 40 s, and
    // the odd seconds are dropped.
    EXPECT_EQ(SingleAppDetail::usageText(used(1, 30), summary, "iPhone", dates),
              "Opened 1 time, <1m on screen, Mar 1, 2024 \u2013 Mar 8, 2024.");
    EXPECT_EQ(SingleAppDetail::usageText(used(0, 600), summary, "iPhone", dates),
              "Opened 0 times, 10m on screen, Mar 1, 2024 \u2013 Mar 8, 2024.");
    const auto last = DeviceCore::Date::parseISO8601("2024-03-07T09:00:00Z");
    EXPECT_EQ(SingleAppDetail::usageText(used(3, 4000, last), summary, "iPhone", dates),
              "Opened 3 times, 1h 6m on screen, Mar 1, 2024 \u2013 Mar 8, 2024; last in the period ending " +
                  QString::fromStdString(dates.mediumDateShortTime(*last)) + ".");
    EXPECT_TRUE(QString::fromStdString(dates.mediumDateShortTime(*last)).startsWith("Mar 7, 2024, 9:00"));
    EXPECT_EQ(SingleAppDetail::usageText(used(0, 0), summary, "iPhone", dates),
              "Not opened Mar 1, 2024 \u2013 Mar 8, 2024, the period Sorrelby has watched. Earlier use isn't visible "
              "to a computer.");
    // One text serves three cases: no summary at all, a row without usage, and a summary that does
    // not name the app.
    const QString none =
        "Use appears once Sorrelby has collected the iPad's first daily usage report; it can't see earlier use. On the "
        "iPad, Settings \u203A General \u203A iPad Storage shows when each app was last used.";
    EXPECT_EQ(SingleAppDetail::usageText(used(1, 30), std::nullopt, "iPad", dates), none);
    EXPECT_EQ(SingleAppDetail::usageText(row(app("com.a")), summary, "iPad", dates), none);
    // The rows give an app the reports never name zero use; it is still not known to be unused.
    EXPECT_EQ(SingleAppDetail::usageText(row(app("com.unnamed"), std::nullopt, AppUsage{}), summary, "iPad", dates),
              none);

    const auto stable = [](int crashes, int memory) {
        return row(app("com.a"), std::nullopt, std::nullopt, AppStability{crashes, memory, 0, std::nullopt});
    };
    // No crashes and no memory kills give no text at all, so the inspector has nothing to show for
    // a stable app.
    EXPECT_FALSE(SingleAppDetail::stabilityText(stable(0, 0), "iPhone"));
    EXPECT_EQ(SingleAppDetail::stabilityText(stable(1, 0), "iPhone"),
              "From the iPhone's own reports since Sorrelby started collecting them: crashed 1 time.");

    SingleAppDetail& detail = show(named("com.a", "A"));
    QPushButton* add = detail.findChild<QPushButton*>("addToTray");
    QPushButton* uninstall = detail.findChild<QPushButton*>("uninstall");
    EXPECT_EQ(add->text(), "Add to Recycle Bin");
    EXPECT_TRUE(add->isEnabled());
    EXPECT_EQ(uninstall->text(), "Uninstall Now\u2026");
    EXPECT_TRUE(uninstall->isEnabled());
    uninstall->click();
    ASSERT_TRUE(model->pendingUninstall());
    ASSERT_EQ(model->pendingUninstall()->items.size(), 1u);
    EXPECT_EQ(model->pendingUninstall()->items.front().id(), "com.a");
    // The request is taken back before the bin is tried, so that it does not influence the checks
    // that follow.
    model->setPendingUninstall(std::nullopt);
    add->click();
    EXPECT_EQ(model->tray(), std::vector<std::string>{"com.a"});
    settle();
    EXPECT_EQ(view->single()->findChild<QPushButton*>("addToTray")->text(), "In the Bin");
    // The bin is emptied first, since an app already in it has its button off and would hide what
    // the scan phase does.
    model->setTray({});
    model->setScanPhase(AppModel::ScanPhase::measuring);
    settle();
    EXPECT_TRUE(view->single()->findChild<QPushButton*>("addToTray")->isEnabled()) << "a scan keeps the bin open";
    EXPECT_FALSE(view->single()->findChild<QPushButton*>("uninstall")->isEnabled()) << "but not uninstalling";
    model->setConnectionState(DeviceCore::ConnectionState::disconnected());
    model->setOfflineScanDate(DeviceCore::Date::now());
    settle();
    EXPECT_FALSE(view->single()->findChild<QPushButton*>("addToTray")->isEnabled());

    // Through the model: an app the reports never name reads as not seen yet, one they name with no use as
    // not opened.
    UsageSummary others = summary;
    others.perApp = {{"com.other", AppUsage{2, 60, std::nullopt}}};
    // The reports exist but name only another app, so com.a is still unknown. Adding an empty
    // entry for it afterwards changes the answer to "Not opened".
    model->setUsageSummary(others);
    EXPECT_TRUE(showsTextStarting(single(), "Use appears once Sorrelby has collected the iPhone's"));
    others.perApp["com.a"] = AppUsage{};
    model->setUsageSummary(others);
    EXPECT_TRUE(showsTextStarting(single(), "Not opened "));
}

TEST_F(AppDetailViewTest, TheSensitiveAppWarning)
{
    for (SensitiveKind kind : SensitiveKind::allCases()) {
        // Finance is the one kind with the quieter look: an information symbol in the secondary
        // style, where the others get a filled warning triangle.
        const bool finance = kind == SensitiveKind::finance;
        EXPECT_EQ(WarningCallout::look(kind).symbol, finance ? "info.circle" : "exclamationmark.triangle.fill");
        EXPECT_EQ(WarningCallout::look(kind).secondary, finance);
    }
    int asked = 0;
    // An empty match keeps the bare "Matched: " prefix. The button calls what it was given and
    // nothing more, so the callout can be tested without a model.
    WarningCallout messaging(SensitiveKind::messaging, "", [&] { ++asked; });
    EXPECT_EQ(messaging.accessibleName(), "Messaging app with local history warning");
    EXPECT_EQ(messaging.matchedText(), "Matched: ");
    EXPECT_EQ(messaging.askButton()->text(), "Get AI help\u2026");
    EXPECT_EQ(messaging.askButton()->toolTip(), "Ask a free AI how to move or back this up before deleting");
    messaging.askButton()->click();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(showsText(messaging, "Chat history may live only on this phone unless the app's backup is turned on."));

    // In the inspector the warning always asks the before-deleting question.
    model->setAIAssistTopic(AIAssist::Topic::clearData(5));
    SingleAppDetail& detail = show(named("com.authy", "Authy"));
    auto* callout = detail.findChild<WarningCallout*>("warning");
    ASSERT_TRUE(callout);
    EXPECT_EQ(callout->matchedText(), "Matched: known authenticator app");
    callout->askButton()->click();
    EXPECT_EQ(model->aiAssistTopic(), AIAssist::Topic::beforeDeleting());
    ASSERT_TRUE(model->aiAssistRow());
    EXPECT_EQ(model->aiAssistRow()->bundleID(), "com.authy");
}

TEST_F(AppDetailViewTest, CollapsibleSections)
{
    bool open = false;
    auto* content = new QLabel("inside");
    // The section keeps no open flag of its own: it reads and writes this one through the two
    // functions, so the flag has to outlive the section. The content label becomes a child of the
    // section, which then deletes it.
    DetailSection section("Privacy", QString("1 permission"),
                          DetailSection::Binding{[&] { return open; }, [&](bool value) { open = value; }}, content);
    section.resize(300, 200);
    section.show();
    DetailSectionTitleRow* row = section.titleRow();
    ASSERT_TRUE(row);
    // The summary is spoken only while the section is closed. Once open it is hidden, so the value
    // is just "expanded", and the help text turns round with it.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(row);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Privacy");
    EXPECT_EQ(accessible->text(QAccessible::Value), "collapsed, 1 permission");
    EXPECT_EQ(accessible->text(QAccessible::Help), "Shows this section");
    EXPECT_TRUE(section.showsSummary());
    EXPECT_FALSE(content->isVisibleTo(&section));

    // A click in the empty stretch between the title and the summary toggles it.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() / 2));
    EXPECT_TRUE(open);
    EXPECT_TRUE(content->isVisibleTo(&section));
    EXPECT_FALSE(section.showsSummary());
    EXPECT_EQ(accessible->text(QAccessible::Value), "expanded");
    EXPECT_EQ(accessible->text(QAccessible::Help), "Hides this section");

    // The builder closes it: it follows without a click.
    open = false;
    // Nothing tells the section that the flag was changed from outside, so the owner has to call
    // refresh() for the content and the chevron to follow.
    section.refresh();
    EXPECT_FALSE(content->isVisibleTo(&section));
    EXPECT_EQ(row->chevronAngle(), 0);

    bool bare = false;
    DetailSection noSummary("Background", std::nullopt,
                            DetailSection::Binding{[&] { return bare; }, [&](bool value) { bare = value; }}, new QLabel);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(noSummary.titleRow())->text(QAccessible::Value), "collapsed");

    // Without a binding the section cannot be closed. It has no title row to click, and a summary
    // passed in is not shown because the content is always visible.
    DetailSection always("Storage", QString("ignored"), std::nullopt, new QLabel("x"));
    EXPECT_FALSE(always.titleRow());
    EXPECT_FALSE(always.showsSummary());
    EXPECT_TRUE(always.isOpen());
}

TEST_F(AppDetailViewTest, PrivacySectionsContent)
{
    // Starts at a value that is not a permission, so the later comparison can only hold once the
    // callback has run.
    int shownFor = -1;
    const auto sections = [&](InstalledApp app, std::optional<PrivacyReport> report = std::nullopt) {
        // The report is taken by value, so changing it later in the test has no effect on sections
        // that are already built.
        return std::make_unique<AppPrivacySections>(row(std::move(app)), "iPhone", report,
                                                    [&](AppPermission p) { shownFor = static_cast<int>(p); });
    };
    const auto open = [](AppPrivacySections& s) {
        s.privacySection()->titleRow()->click();
        s.backgroundSection()->titleRow()->click();
    };

    // The background modes are filled in but no permission purposes are set, and that is enough
    // for both sections to count as not read yet and to show no summary.
    auto unknown = sections(app("com.a", [](InstalledApp& a) { a.backgroundModeValues = {{"fetch"}}; }));
    EXPECT_FALSE(unknown->privacySection()->summary());
    EXPECT_FALSE(unknown->backgroundSection()->summary());
    open(*unknown);
    EXPECT_TRUE(showsText(*unknown, "Scan again to see what this app can ask for."));
    EXPECT_TRUE(showsText(*unknown, "Scan again to see what this app may do in the background."));

    // Here both are known and empty, which is an answer: the summary says "None" and the text
    // states it, with no request to scan again.
    auto nothing = sections(named("com.a", "A"));
    EXPECT_EQ(nothing->privacySection()->summary(), "None");
    EXPECT_EQ(nothing->backgroundSection()->summary(), "None");
    open(*nothing);
    EXPECT_TRUE(showsText(*nothing, "Asks for no protected data (no camera, location, contacts or similar)."));
    EXPECT_TRUE(showsText(*nothing, "Declares nothing it keeps doing after you leave it."));

    auto some = sections(named("com.a", "A", [](InstalledApp& a) {
        (*a.permissionPurposes)["NSLocationAlwaysAndWhenInUseUsageDescription"] = "Tracks runs";
        (*a.permissionPurposes)["NSCalendarsUsageDescription"] = "";
        // Three modes are declared but only two are counted: one that is not recognised is left
        // out of the list and the summary.
        a.backgroundModeValues = {{"location", "audio", "unknown-mode"}};
    }));
    EXPECT_EQ(some->privacySection()->summary(), "2 permissions");
    EXPECT_EQ(some->backgroundSection()->summary(), "2 abilities");
    open(*some);
    std::vector<QPushButton*> rows;
    // The section's title row is no QPushButton, so this finds exactly the permission rows.
    // Location comes first although its key sorts after the calendar's, so the order is not that
    // of the keys.
    for (QPushButton* button : some->privacySection()->findChildren<QPushButton*>())
        rows.push_back(button);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->accessibleName(), "Location, even in the background");
    EXPECT_EQ(AppPrivacySections::permissionHelp("Tracks runs"), "Tracks runs\n\nClick to show every app that can ask for this");
    // The expected tooltip goes through the same plain-text helper as the row's, since the purpose
    // is the app's own wording.
    EXPECT_EQ(rows[0]->toolTip(), ViewStyle::plainToolTip(AppPrivacySections::permissionHelp("Tracks runs")));
    EXPECT_EQ(rows[1]->accessibleName(), "Calendars");
    EXPECT_EQ(AppPrivacySections::permissionHelp(""), "Show every app that can ask for this");
    EXPECT_EQ(rows[1]->toolTip(), ViewStyle::plainToolTip("Show every app that can ask for this"));
    EXPECT_TRUE(showsText(*rows[0], "\u201CTracks runs\u201D"));
    EXPECT_EQ(rows[1]->findChildren<QLabel*>().size(), 2u) << "an empty purpose shows no quoted line";
    for (QLabel* symbol : rows[0]->findChildren<QLabel*>()) {
        if (symbol->property("symbol").isValid()) {
            EXPECT_TRUE(symbol->property("sensitive").toBool());
        }
    }
    for (QLabel* symbol : rows[1]->findChildren<QLabel*>()) {
        if (symbol->property("symbol").isValid()) {
            EXPECT_FALSE(symbol->property("sensitive").toBool());
        }
    }
    rows[0]->click();
    EXPECT_EQ(shownFor, static_cast<int>(AppPermission::locationAlways));
    EXPECT_TRUE(showsText(*some, "Track location in the background"));
    EXPECT_TRUE(showsTextStarting(*some, "This is what the app declares."));
    EXPECT_TRUE(showsTextStarting(*some, "iOS still decides when."));

    PrivacyReport report;
    report.importedAt = *DeviceCore::Date::parseISO8601("2024-03-10T12:00:00Z");
    // The report has no entry for com.a. An imported report that leaves an app out counts as that
    // app not having used the data, not as unknown.
    auto absent = sections(named("com.a", "A"), report);
    open(*absent);
    EXPECT_TRUE(showsText(*absent, "In the App Privacy Report"));
    EXPECT_TRUE(showsText(*absent, "Didn't use location, the camera, microphone, contacts or photos in the week it covers."));
    EXPECT_TRUE(showsTextStarting(*absent, "App Privacy Report, imported "));
    // A count of 2 is worded "twice". The entry alone brings up the activity line, since the app
    // itself is the same as before.
    report.apps["com.a"].uses = {{"camera", 2, 0, std::nullopt}};
    auto present = sections(named("com.a", "A"), report);
    open(*present);
    EXPECT_EQ(present->findChild<QLabel*>("activity")->text(), "Used camera twice");
}

} // namespace
} // namespace Sorrelby
