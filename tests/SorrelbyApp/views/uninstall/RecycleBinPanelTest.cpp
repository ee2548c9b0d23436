/*
 * Tests the Recycle Bin panel and its popover against a model without a phone behind it. The first
 * tests check the text functions on their own; the rest build the panel in a small window, change
 * the model or send clicks, keys and drags, and then read both sides. The model's tray and
 * showTray() are the shared state: the panel's caption, icon and popover follow them, and input on
 * the widgets writes back to them. Tests usually arrange the model, call make(), and call settle()
 * after a change, so that posted events and deferred deletions are done before they look.
 */
#include "SorrelbyApp/views/ViewsTestSupport.h"
#include "SorrelbyApp/model/RowTestSupport.h"

#include "SorrelbyApp/views/uninstall/RecycleBinContents.h"
#include "SorrelbyApp/views/uninstall/RecycleBinPanel.h"
#include "SorrelbyApp/views/uninstall/TrashBinIcon.h"
#include "SorrelbyApp/views/widgets/AppIconView.h"
#include "SorrelbyApp/views/widgets/ElidedLabel.h"
#include "SorrelbyApp/views/widgets/ImageLoader.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/text/ByteText.h"

#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>

namespace Sorrelby {
namespace {

using namespace RowTest;
using DeviceCore::ConnectionState;

// Several passes, because a handled event may post the next one. Objects given to deleteLater()
// need the explicit call at the end; without it a closed popover could outlive the check that it
// is gone.
void settle()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Uses the same formatter as the app, so the tests fix which number is shown and not how it is
// written.
QString bytes(std::int64_t count)
{
    return QString::fromStdString(ByteText::string(count));
}


// The caller owns the data. Written as *text(...) inside a call, the temporary lives until that
// whole expression ends, so it lasts through a drag.
std::unique_ptr<QMimeData> text(const QString& text)
{
    auto data = std::make_unique<QMimeData>();
    data->setText(text);
    return data;
}

TEST(RecycleBinPanelTexts, CaptionToolTipAndAccessibleNameCountTheApps)
{
    const std::int64_t size = 2'500'000;
    struct Case {
        std::int64_t count;
        bool targeted;
        QString caption;
        QString toolTip;
        QString accessible;
    };
    // The same size goes into all five cases, so the empty bin's caption shows that a count of 0
    // hides the size. Hovering changes the caption alone: with 7 apps and a drag above, it reads
    // "Drop to add" while the tool tip still counts them.
    const Case cases[] = {
        {0, false, "Empty \u00B7 drag apps here", "Drag apps here; they wait until you empty the bin", "Recycle Bin, 0 apps"},
        {1, false, "1 app \u00B7 " + bytes(size), "1 app waiting, " + bytes(size) + ". Click to see them.",
         "Recycle Bin, 1 app"},
        {2, false, "2 apps \u00B7 " + bytes(size), "2 apps waiting, " + bytes(size) + ". Click to see them.",
         "Recycle Bin, 2 apps"},
        {0, true, "Drop to add", "Drag apps here; they wait until you empty the bin", "Recycle Bin, 0 apps"},
        {7, true, "Drop to add", "7 apps waiting, " + bytes(size) + ". Click to see them.", "Recycle Bin, 7 apps"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RecycleBinPanel::caption(c.count, size, c.targeted), c.caption) << c.count;
        EXPECT_EQ(RecycleBinPanel::toolTipText(c.count, size), c.toolTip) << c.count;
        EXPECT_EQ(RecycleBinPanel::accessibleText(c.count), c.accessible) << c.count;
    }
    // One app of 0 bytes still reads as one app with a size, since it is the count and not the
    // size that makes a bin empty.
    EXPECT_EQ(RecycleBinPanel::caption(1, 0, false), "1 app \u00B7 " + bytes(0));
    EXPECT_EQ(RecycleBinContents::totalsText(1, 0), "1 app \u00B7 " + bytes(0));
    EXPECT_EQ(RecycleBinContents::totalsText(3, size), "3 apps \u00B7 " + bytes(size));

    // Dropped text holds one identifier a line. In the second case the carriage return is stripped
    // and the blank line and the final line break give nothing, which leaves a, b and c.
    const std::pair<QString, std::vector<std::string>> drops[] = {
        {"com.example.a", {"com.example.a"}},
        {"a\nb\r\n\nc\n", {"a", "b", "c"}},
        {"", {}},
    };
    for (const auto& [dropped, strings] : drops)
        EXPECT_EQ(RecycleBinPanel::droppedStrings(dropped), strings) << dropped.toStdString();
}

TEST(RecycleBinPanelTexts, ThePopoverNamesTheDevice)
{
    for (const std::string word : {"iPhone", "iPad"}) {
        const QString w = QString::fromStdString(word);
        EXPECT_EQ(RecycleBinContents::emptyText(word),
                  "Empty. Drag apps here, or use Add to Recycle Bin, the Delete key, or a right-click. They stay on the " +
                      w + " until you empty the bin and confirm.");
        EXPECT_EQ(RecycleBinContents::leaveAllToolTip(word), "Keep every app on the " + w + " and clear the bin");
        EXPECT_EQ(RecycleBinContents::emptyToolTip(word),
                  "Review the apps in the bin, then confirm twice; they are deleted from the " + w);
        // The name goes into the sentence as it is, markup characters included; whoever displays
        // it has to treat it as plain text.
        EXPECT_EQ(RecycleBinRow::leaveText("<b>A & B</b>", word), "Leave <b>A & B</b> on the " + w);
    }
    // A row whose app and data sizes can each be missing.
    auto sized = [](std::optional<std::int64_t> app, std::optional<std::int64_t> data) {
        InstalledApp made = RowTest::app("com.example.sized");
        made.appSize = app;
        made.dataSize = data;
        return RowTest::row(made);
    };
    // "n/a" needs both sizes to be missing. One alone is shown as it is, and two are added:
    // 1,000,000 + 500,000 = 1,500,000.
    EXPECT_EQ(RecycleBinRow::sizeText(sized(std::nullopt, std::nullopt)), "n/a");
    EXPECT_EQ(RecycleBinRow::sizeText(sized(1'000'000, std::nullopt)), bytes(1'000'000));
    EXPECT_EQ(RecycleBinRow::sizeText(sized(std::nullopt, 3'000)), bytes(3'000));
    EXPECT_EQ(RecycleBinRow::sizeText(sized(1'000'000, 500'000)), bytes(1'500'000));
}

// The panel at the foot of a small window, over a model with three apps.
class RecycleBinPanelTest : public ViewTest::ModelWidgetTest {
protected:
    // Declared before the window, so it outlives the panel that was given a reference to it.
    ImageLoader loader;
    std::unique_ptr<QWidget> window;
    // Owned by the window, so it must not be used once the window is reset.
    RecycleBinPanel* panel = nullptr;

    static constexpr const char* alpha = "com.example.alpha";
    static constexpr const char* beta = "com.example.beta";
    static constexpr const char* gamma = "com.example.gamma";

    void SetUp() override
    {
        // The sizes differ on purpose: alpha comes to 3,000,000 bytes, beta has an app size alone,
        // 40,000,000, and gamma has none. Beta's name looks like markup, to show that it is
        // displayed as typed.
        model->setApps({app(alpha, [](InstalledApp& a) { a.displayName = "Alpha"; a.appSize = 2'000'000; a.dataSize = 1'000'000; }),
                        app(beta, [](InstalledApp& a) { a.displayName = "<b>A & B</b>"; a.appSize = 40'000'000; }),
                        app(gamma, [](InstalledApp& a) { a.displayName = "Gamma"; })});
        ready();
    }

    // The panel works on *model, so the window that owns it goes first.
    void TearDown() override
    {
        window.reset();
        ViewTest::ModelWidgetTest::TearDown();
    }

    // Called by each test itself and not by SetUp(), so that a bin filled beforehand is what the
    // panel first shows. The stretch pushes the panel to the foot of the window.
    void make()
    {
        window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window.get());
        column->addStretch(1);
        panel = new RecycleBinPanel(*model, loader, window.get());
        column->addWidget(panel);
        window->resize(220, 500);
        window->show();
        settle();
    }

    // Sets the device and the connection together. Tests also call it to change the kind of device
    // or to reconnect after a disconnect.
    void ready(const std::string& deviceClass = "iPhone")
    {
        DeviceCore::DeviceInfo info;
        info.deviceClass = deviceClass;
        model->setDeviceInfo(info);
        model->setConnectionState(ConnectionState::ready(info));
    }

    // Null while the popover is closed.
    RecycleBinContents* contents() const
    {
        return panel->popover() ? panel->popover()->contents() : nullptr;
    }

    // The names in the order shown, or an empty list while the popover is closed.
    QStringList rowNames() const
    {
        QStringList names;
        if (RecycleBinContents* shown = contents())
            for (RecycleBinRow* row : shown->rows())
                names << row->nameLabel()->fullText();
        return names;
    }

    // Opens the popover by way of the model. The reference belongs to the popover, so use it no
    // longer than that stays open.
    RecycleBinContents& open()
    {
        model->setShowTray(true);
        settle();
        EXPECT_TRUE(panel->popover());
        return *contents();
    }
};

TEST_F(RecycleBinPanelTest, AnEmptyBinSaysSoAndItsPopoverHoldsOnlyTheText)
{
    make();
    EXPECT_EQ(panel->titleLabel()->text(), "Recycle Bin");
    EXPECT_EQ(panel->captionLabel()->text(), "Empty \u00B7 drag apps here");
    EXPECT_EQ(panel->toolTip(), "Drag apps here; they wait until you empty the bin");
    EXPECT_EQ(panel->accessibleName(), "Recycle Bin, 0 apps");
    EXPECT_EQ(panel->icon()->count(), 0);
    EXPECT_EQ(panel->icon()->frame(), QSizeF(40, 46));

    // The device changes after the panel was built, so the popover must take the word from the
    // model when it opens.
    ready("iPad");
    QTest::mouseClick(panel, Qt::LeftButton);
    settle();
    ASSERT_TRUE(model->showTray()) << "a click opens it";
    ASSERT_TRUE(contents());
    RecycleBinContents& shown = *contents();
    EXPECT_EQ(shown.width(), RecycleBinContents::contentWidth);
    EXPECT_EQ(shown.title()->text(), "Recycle Bin");
    EXPECT_TRUE(shown.emptyLabel()->isVisible());
    EXPECT_EQ(shown.emptyLabel()->text(), RecycleBinContents::emptyText("iPad"));
    for (QWidget* hidden : std::initializer_list<QWidget*>{shown.list(), shown.totals(), shown.leaveButton(), shown.emptyButton()})
        EXPECT_FALSE(hidden->isVisible());
    // To the right of the panel, as beside the sidebar.
    EXPECT_GE(panel->popover()->geometry().left(), panel->mapToGlobal(QPoint(panel->width(), 0)).x());
}

TEST_F(RecycleBinPanelTest, ThePopoverFollowsShowTrayBothWays)
{
    make();
    model->setShowTray(true);
    settle();
    ASSERT_TRUE(panel->popover());
    model->setShowTray(false);
    settle();
    EXPECT_FALSE(panel->popover());

    // A click elsewhere closes it and says so.
    model->setShowTray(true);
    settle();
    ASSERT_TRUE(panel->popover());
    // A popup also receives clicks made outside it, with positions beyond its own rectangle. The
    // negative point imitates one.
    QTest::mouseClick(panel->popover(), Qt::LeftButton, {}, QPoint(-40, -40));
    settle();
    EXPECT_FALSE(panel->popover());
    EXPECT_FALSE(model->showTray());

    // A click on the panel while it is open only closes it.
    model->setShowTray(true);
    settle();
    ASSERT_TRUE(panel->popover());
    // The same kind of outside click, but at a point over the panel. Were it to count as a click
    // on the panel too, the popover would close and open straight away again, so both the popover
    // and showTray() are checked after settling.
    QTest::mouseClick(panel->popover(), Qt::LeftButton, {},
                      panel->popover()->mapFromGlobal(panel->mapToGlobal(panel->rect().center())));
    settle();
    EXPECT_FALSE(panel->popover());
    EXPECT_FALSE(model->showTray());

    // So does Escape.
    model->setShowTray(true);
    settle();
    ASSERT_TRUE(panel->popover());
    QTest::keyClick(panel->popover(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(panel->popover());
    EXPECT_FALSE(model->showTray());
}

TEST_F(RecycleBinPanelTest, AppsInTheBinAreCountedNamedAndSized)
{
    // Filled before the panel exists, so this checks what it reads when built; the next change
    // checks that it keeps up.
    model->setTray({alpha});
    make();
    EXPECT_EQ(panel->captionLabel()->text(), "1 app \u00B7 " + bytes(3'000'000));
    EXPECT_EQ(panel->toolTip(), "1 app waiting, " + bytes(3'000'000) + ". Click to see them.");
    EXPECT_EQ(panel->accessibleName(), "Recycle Bin, 1 app");

    // An app without sizes reads "n/a" and adds nothing; an identifier without a row counts but shows nothing.
    model->setTray({alpha, "com.example.gone", gamma, beta});
    // 3,000,000 for alpha and 40,000,000 for beta; the other two add nothing, though all four are
    // counted. There is no settle() here, so the caption has to change together with the bin.
    EXPECT_EQ(panel->captionLabel()->text(), "4 apps \u00B7 " + bytes(43'000'000));
    EXPECT_EQ(panel->accessibleName(), "Recycle Bin, 4 apps");
    RecycleBinContents& shown = open();
    EXPECT_EQ(rowNames(), (QStringList{"Alpha", "Gamma", "<b>A & B</b>"})) << "in bin order";
    for (RecycleBinRow* row : shown.rows())
        EXPECT_EQ(row->nameLabel()->text(), row->nameLabel()->fullText()) << "whole where it fits";
    EXPECT_EQ(shown.totals()->text(), "4 apps \u00B7 " + bytes(43'000'000));
    EXPECT_EQ(shown.rows()[1]->sizeLabel()->text(), "n/a");
    EXPECT_EQ(shown.rows()[0]->sizeLabel()->text(), bytes(3'000'000));
    EXPECT_EQ(shown.leaveButton()->toolTip(), "Keep every app on the iPhone and clear the bin");
    EXPECT_EQ(shown.emptyButton()->text(), "Empty\u2026");
    EXPECT_EQ(shown.emptyButton()->toolTip(),
              "Review the apps in the bin, then confirm twice; they are deleted from the iPhone");

    // Outside text stays text.
    RecycleBinRow* named = shown.rows()[2];
    EXPECT_EQ(named->nameLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(named->nameLabel()->text(), "<b>A & B</b>");
    EXPECT_EQ(named->leaveButton()->accessibleName(), "Leave <b>A & B</b> on the iPhone");
    // Qt shows a tool tip as rich text when it looks like markup, so this name has to be converted
    // to keep its tags visible.
    EXPECT_EQ(named->leaveButton()->toolTip(), ViewStyle::plainToolTip("Leave <b>A & B</b> on the iPhone"));
    EXPECT_EQ(named->icon()->iconSize(), 22);
    EXPECT_EQ(named->icon()->icon().bundleID, beta);
    EXPECT_EQ(panel->captionLabel()->textFormat(), Qt::PlainText);
}

TEST_F(RecycleBinPanelTest, RowsTakeAppsOutShowThemInTheListAndVanishWithTheirApps)
{
    model->setTray({alpha, beta, gamma});
    make();
    RecycleBinContents& shown = open();
    ASSERT_EQ(shown.rows().size(), 3u);

    // A click on a row shows the app in the list; the popover stays.
    QTest::mouseClick(shown.rows()[0], Qt::LeftButton, {}, QPoint(4, shown.rows()[0]->height() / 2));
    settle();
    EXPECT_EQ(model->page(), Page::apps);
    EXPECT_EQ(model->selection(), (std::set<std::string>{alpha}));
    ASSERT_TRUE(panel->popover());

    // Its minus button takes it out of the bin only.
    QTest::mouseClick(shown.rows()[1]->leaveButton(), Qt::LeftButton);
    settle();
    // The second row was beta. Below, the model still has three apps: leaving the bin is not
    // leaving the device.
    EXPECT_EQ(model->tray(), (std::vector<std::string>{alpha, gamma}));
    EXPECT_EQ(rowNames(), (QStringList{"Alpha", "Gamma"}));
    EXPECT_EQ(model->apps().size(), 3u);

    // An app that leaves the device leaves the open list with it.
    std::vector<InstalledApp> apps = model->apps();
    // Takes alpha out of the model's apps without touching the bin, as if it had gone from the
    // phone.
    std::erase_if(apps, [](const InstalledApp& a) { return a.bundleID == alpha; });
    model->setApps(apps);
    settle();
    EXPECT_EQ(rowNames(), (QStringList{"Gamma"}));

    // "Leave on Device" empties the bin and uninstalls nothing.
    shown.leaveButton()->click();
    settle();
    EXPECT_TRUE(model->tray().empty());
    EXPECT_FALSE(model->pendingUninstall());
    EXPECT_TRUE(shown.emptyLabel()->isVisible());
    EXPECT_FALSE(shown.emptyButton()->isVisible());
    EXPECT_EQ(panel->captionLabel()->text(), "Empty \u00B7 drag apps here");
}

TEST_F(RecycleBinPanelTest, EmptyIsAllowedOnlyOnAReadyIdleDeviceAndReturnTriggersItOnlyThen)
{
    model->setTray({alpha, beta});
    make();
    RecycleBinContents& shown = open();
    const std::vector<AppRow> rows = model->trayRows();
    // A run that is over but still held by the model; it must not block "Empty…" the way an
    // unfinished one does.
    UninstallRun finished(rows);
    finished.isFinished = true;
    struct Case {
        const char* what;
        std::function<void()> set;
        bool enabled;
    };
    // The cases build on each other over one model, and each true case lifts the block set just
    // before it. "ready" undoes the disconnect, "scanned" ends the scan, and "removed" replaces
    // the running removal with a finished one. Reordering them would change what they test.
    const Case cases[] = {
        {"disconnected", [&] { model->setConnectionState(ConnectionState::disconnected()); }, false},
        {"ready", [&] { ready(); }, true},
        {"scanning", [&] { model->setScanPhase(AppModel::ScanPhase::listing); }, false},
        {"scanned", [&] { model->setScanPhase(AppModel::ScanPhase::idle); }, true},
        {"removing", [&] { model->setUninstallRun(UninstallRun(rows)); }, false},
        {"removed", [&] { model->setUninstallRun(finished); }, true},
    };
    for (const Case& c : cases) {
        c.set();
        settle();
        EXPECT_EQ(shown.emptyButton()->isEnabled(), c.enabled) << c.what;
    }
    // Clears the run, so that the scan phase alone decides the next part.
    model->setUninstallRun(std::nullopt);

    // Return does nothing while it is disabled...
    model->setScanPhase(AppModel::ScanPhase::listing);
    settle();
    // The key goes to the popover and not to the button, so the popover itself must respect the
    // disabled state.
    QTest::keyClick(panel->popover(), Qt::Key_Return);
    settle();
    EXPECT_TRUE(panel->popover());
    EXPECT_FALSE(model->pendingUninstall());

    // ...and once it is enabled, it closes the popover and asks to uninstall the whole bin.
    model->setScanPhase(AppModel::ScanPhase::idle);
    settle();
    QTest::keyClick(panel->popover(), Qt::Key_Return);
    settle();
    EXPECT_FALSE(panel->popover());
    EXPECT_FALSE(model->showTray());
    ASSERT_TRUE(model->pendingUninstall());
    EXPECT_EQ(model->pendingUninstall()->origin, UninstallRequest::Origin::tray);
    std::set<std::string> requested;
    for (const auto& item : model->pendingUninstall()->items)
        requested.insert(item.row.bundleID());
    EXPECT_EQ(requested, (std::set<std::string>{alpha, beta}));
    // The bin is not emptied by asking; the request waits in the model for an answer.
    EXPECT_EQ(model->tray(), (std::vector<std::string>{alpha, beta})) << "the bin stays as it is";
}

TEST_F(RecycleBinPanelTest, ADragShowsDropToAddAndTheModelDecidesTheDrop)
{
    make();
    QSignalSpy bounced(panel, &RecycleBinPanel::bounced);
    const QString before = panel->captionLabel()->text();

    // Refused: not an app of the list. The caption comes back as it was.
    bool hovered = false;
    // The callback looks at the panel in the middle of the drag, before the drop is answered. The
    // false result means that the drop was refused.
    EXPECT_FALSE(ViewTest::dragOnto(*panel, *text("folder:1:2"), [&] {
        hovered = true;
        EXPECT_TRUE(panel->isTargeted());
        EXPECT_TRUE(panel->icon()->targeted());
        EXPECT_EQ(panel->captionLabel()->text(), "Drop to add");
    }));
    ASSERT_TRUE(hovered);
    settle();
    EXPECT_FALSE(panel->isTargeted());
    EXPECT_FALSE(panel->icon()->targeted());
    EXPECT_EQ(panel->captionLabel()->text(), before);
    EXPECT_TRUE(model->tray().empty());
    // Being refused must not look like success, so there is no bounce.
    EXPECT_EQ(bounced.count(), 0);

    // A drag that leaves again changes nothing.
    auto data = text(alpha);
    // The event keeps a bare pointer to the data, which is why the data is held in a local.
    // Sending the enter and leave events directly allows a drag that never drops.
    QDragEnterEvent enter(panel->rect().center(), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(panel, &enter);
    EXPECT_EQ(panel->captionLabel()->text(), "Drop to add");
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(panel, &leave);
    EXPECT_EQ(panel->captionLabel()->text(), before);

    // Something other than text is no drop for the bin.
    QMimeData image;
    image.setData("image/png", "png");
    // Refused on entering already, so the panel must not light up as a target.
    QDragEnterEvent picture(panel->rect().center(), Qt::CopyAction, &image, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(panel, &picture);
    EXPECT_FALSE(picture.isAccepted());
    EXPECT_FALSE(panel->isTargeted());

    // Two apps on two lines go in; one already there and an unknown one are left out.
    EXPECT_TRUE(ViewTest::dragOnto(*panel, *text(QString(gamma) + "\n" + alpha + "\nfolder:1:2")));
    settle();
    // Gamma came first in the dropped text, yet alpha is first in the bin, so the order of the
    // lines is not kept. The caption's 3,000,000 bytes are alpha's, as gamma has no size.
    EXPECT_EQ(model->tray(), (std::vector<std::string>{alpha, gamma}));
    EXPECT_EQ(panel->captionLabel()->text(), "2 apps \u00B7 " + bytes(3'000'000));
    EXPECT_EQ(bounced.count(), 1);
    // A drop that adds nothing is refused as a whole, and the count of bounces stays at 1.
    EXPECT_FALSE(ViewTest::dragOnto(*panel, *text(alpha))) << "already in the bin";
    settle();
    EXPECT_EQ(bounced.count(), 1);
}

TEST_F(RecycleBinPanelTest, TheBinBouncesOnceForEachGrowthButNotWhenItShrinksOrFirstShows)
{
    model->setTray({alpha});
    make();
    QSignalSpy bounced(panel, &RecycleBinPanel::bounced);
    settle();
    EXPECT_EQ(bounced.count(), 0) << "not on first showing";
    // The spy was attached once the panel was already showing, so the flag is looked at as well as
    // the signal.
    EXPECT_FALSE(panel->bounce());
    EXPECT_EQ(panel->icon()->count(), 1);

    // Growth: the icon grows and settles back 0.22 s later.
    model->addToTray({beta, gamma});
    settle();
    EXPECT_EQ(bounced.count(), 1) << "one growth, however many apps it brought";
    EXPECT_TRUE(panel->bounce());
    // Three waits in order: the icon must grow visibly, the flag must drop, and then the scale
    // must return to 1. The scale is given its own wait because it may still be moving when the
    // flag has dropped.
    EXPECT_TRUE(ViewTest::pumpUntil([&] { return panel->icon()->scale() > 1.05; }, 2));
    EXPECT_TRUE(ViewTest::pumpUntil([&] { return !panel->bounce(); }, 2));
    EXPECT_TRUE(ViewTest::pumpUntil([&] { return std::abs(panel->icon()->scale() - 1) < 1e-9; }, 3));
    EXPECT_EQ(panel->icon()->count(), 3);

    // Shrinking, or another device's smaller bin, does nothing.
    model->removeFromTray(beta);
    settle();
    model->setTray({gamma});
    settle();
    // Neither going from 3 to 2 nor from 2 to 1 added to the single bounce.
    EXPECT_EQ(bounced.count(), 1);
    EXPECT_FALSE(panel->bounce());

    // A larger bin loaded does bounce; quick additions each schedule their own reset.
    model->setTray({alpha, beta, gamma});
    // From one app to three is the second bounce. Emptying the bin gives none, and going from none
    // to one is the third.
    settle();
    model->setTray({});
    settle();
    model->setTray({beta});
    settle();
    EXPECT_EQ(bounced.count(), 3);
    EXPECT_TRUE(panel->bounce());
    // The flag must still drop after two bounces in quick succession.
    EXPECT_TRUE(ViewTest::pumpUntil([&] { return !panel->bounce(); }, 2));
}

TEST_F(RecycleBinPanelTest, ALongListScrollsInsideThePopoverAboveItsTotalsAndButtons)
{
    // Thirty rows are more than the list may show at once, which the two height checks below
    // confirm.
    std::vector<InstalledApp> apps;
    std::vector<std::string> tray;
    for (int i = 0; i < 30; ++i) {
        const std::string id = "com.example.many" + std::to_string(i);
        apps.push_back(app(id, [i](InstalledApp& a) { a.displayName = "Many " + std::to_string(i); a.appSize = 1000; }));
        tray.push_back(id);
    }
    model->setApps(apps);
    model->setTray(tray);
    make();
    RecycleBinContents& shown = open();
    EXPECT_EQ(shown.rows().size(), 30u);
    EXPECT_EQ(shown.list()->height(), RecycleBinContents::maximumListHeight);
    // The list stops at its maximum while the widget inside it is taller, so the rest can be
    // reached by scrolling.
    EXPECT_GT(shown.list()->widget()->height(), RecycleBinContents::maximumListHeight);
    EXPECT_TRUE(shown.totals()->isVisible());
    EXPECT_TRUE(shown.emptyButton()->isVisible());
    // The button's lower edge, in the popover's own coordinates, must lie within its height, so a
    // long list does not push the button out.
    EXPECT_LE(shown.emptyButton()->mapTo(&shown, QPoint(0, shown.emptyButton()->height())).y(), shown.height());

    // A short one is as tall as its rows.
    model->setTray({tray[0]});
    // The same open popover has to shrink again when the bin does.
    settle();
    EXPECT_LT(shown.list()->height(), 60);
    EXPECT_EQ(shown.rows().size(), 1u);
}

TEST_F(RecycleBinPanelTest, APanelThatOutlivesItsModelWithItsPopoverOpenGoesQuietly)
{
    make();
    model->setShowTray(true);
    settle();
    ASSERT_TRUE(panel->popover());
    // A growth whose look is still due when the model goes, as when the application ends.
    model->addToTray({alpha});
    // No settle() before this, so work posted for the added app is still queued when the model
    // goes. This is also the reverse of TearDown(), where the panel goes first.
    model.reset();
    // Runs the queued work with the panel alive and the model gone. There is nothing to compare
    // afterwards: the test passes if neither this nor destroying the window crashes.
    settle();
    window.reset();
    settle();
}

} // namespace
} // namespace Sorrelby
