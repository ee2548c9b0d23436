/*
 * Checks the dashboard cards as live widgets: which tiles get a card of their own, when a card
 * rebuilds, and how its rows behave while one is dragged. A card listens to the model and gathers
 * changes until the event loop runs, so the tests change the model, call drainEvents and only then
 * look at the result. The rebuild counter makes that timing visible. The drag test swaps in its
 * own drag runner, which stands for the nested event loop a real drag would run.
 */
#include "SorrelbyApp/views/dashboard/DashboardCards.h"

#include "SorrelbyApp/model/RowTestSupport.h"
#include "SorrelbyApp/views/dashboard/DeviceCardTestSupport.h"
#include "SorrelbyApp/views/dashboard/OffloadedCard.h"
#include "SorrelbyApp/views/dashboard/TileCard.h"
#include "SorrelbyApp/views/widgets/DashboardCard.h"

#include <QAbstractButton>
#include <QLabel>
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>

#include <memory>

namespace Sorrelby {
namespace {

using T = DashboardTile;

class DashboardCardsTest : public ViewTest::ModelWidgetTest {
protected:
    // A scanned app that iOS offloaded.
    static DeviceCore::InstalledApp offloaded(const std::string& id, std::optional<std::string> name = {})
    {
        return RowTest::app(id, [&](DeviceCore::InstalledApp& app) {
            // Without a name the row shows the bundle identifier, which is how the drag test finds
            // its row by "com.example.first".
            app.displayName = name;
            app.permissionPurposes = std::map<std::string, std::string>{};
            app.isOffloaded = true;
        });
    }

    // The card shown, its events handled.
    static void show(QWidget& card)
    {
        card.resize(400, 300);
        card.show();
        drainEvents();
    }

    // The label whose whole text is `text`; null without one.
    static QLabel* labelWith(const QWidget& card, const QString& text)
    {
        // Searches the descendants at any depth and returns the first match, so a test should use
        // texts that occur once on the card.
        for (QLabel* label : card.findChildren<QLabel*>())
            if (DeviceCardTest::fullText(*label) == text)
                return label;
        return nullptr;
    }
};

TEST_F(DashboardCardsTest, EveryTileOfItsOwnGetsItsCardTheOthersNone)
{
    const std::pair<T, const char*> own[] = {
        {T::appUse, "App use"},          {T::battery, "Battery"},
        {T::power, "Charging and Power"}, {T::appleApps, "Apple's Apps"},
        {T::media, "Media Folders"},     {T::cellular, "Cellular"},
        {T::connections, "Connections"}, {T::privacy, "What Apps Can Ask For"},
        {T::background, "Background Activity"}, {T::offloaded, "Offloaded Apps"},
        {T::osUpdate, "Software Update"}, {T::stability, "Crashes and Memory"},
    };
    // Owns what make returns through the Qt parent link, so the widgets go with it at the end of
    // the test.
    QWidget parent;
    for (const auto& [tile, title] : own) {
        QWidget* made = DashboardCards::make(*model, tile, &parent);
        ASSERT_TRUE(made) << DashboardTiles::rawValue(tile);
        EXPECT_EQ(made->parent(), &parent);
        // The widget made is a wrapper, and the titled card sits somewhere below it, so it is
        // looked up among the descendants.
        auto* card = made->findChild<DashboardCard*>();
        ASSERT_TRUE(card) << DashboardTiles::rawValue(tile);
        EXPECT_EQ(card->title(), title);
        EXPECT_FALSE(TileCard::of(*model, tile)) << "a card of its own is no plain tile";
    }
    // For these tiles make answers null and creates nothing, so a caller has to check the result
    // before using it.
    for (T tile : {T::device, T::storage, T::sharedFiles, T::categories, T::largest, T::price, T::listing, T::flags,
                   T::backups, T::recentDeletions})
        EXPECT_EQ(DashboardCards::make(*model, tile, &parent), nullptr) << DashboardTiles::rawValue(tile);
}

TEST_F(DashboardCardsTest, ACardRebuildsOncePerTurnAndItsActionComesAndGoes)
{
    OffloadedCard card(*model);
    // Taken as the baseline, because building the card for the first time may already have
    // counted.
    const int made = card.rebuilds();
    EXPECT_FALSE(card.card()->actionButton());
    auto offloaded = [](const std::string& id) {
        return RowTest::app(id, [](DeviceCore::InstalledApp& app) {
            app.permissionPurposes = std::map<std::string, std::string>{};
            app.isOffloaded = true;
        });
    };
    // Two changes in one turn, with no events handled between them, have to end in a single
    // rebuild: the counter stays at made until drainEvents and is made + 1 after it.
    model->setApps({offloaded("com.example.a")});
    model->setApps({offloaded("com.example.a"), offloaded("com.example.b")});
    EXPECT_EQ(card.rebuilds(), made) << "nothing before the turn ends";
    drainEvents();
    EXPECT_EQ(card.rebuilds(), made + 1);
    ASSERT_TRUE(card.card()->actionButton());
    card.card()->actionButton()->click();
    EXPECT_EQ(model->filter(), AppFilter::offloaded);
    // With no offloaded app left the button has to go again, after the same wait for the turn to
    // end.
    model->setApps({});
    drainEvents();
    EXPECT_FALSE(card.card()->actionButton());
}

TEST_F(DashboardCardsTest, OutsideNamesArePlainAndRowsDragTheirIdentifier)
{
    model->setApps({offloaded("com.example.markup", "<b>A & B</b>")});
    OffloadedCard card(*model);
    show(card);
    QLabel* name = labelWith(card, "<b>A & B</b>");
    ASSERT_TRUE(name);
    // A QLabel guesses the format by default and would take this name for rich text, showing a
    // bold "A & B" in place of the literal characters.
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    // The row's press and move start a drag of the bundle identifier; the payload is what it carries.
    const CardLine* row = DeviceCardTest::line(card.built(), "<b>A & B</b>");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->dragText, "com.example.markup");
}

TEST_F(DashboardCardsTest, ARowOutlivesAChangeWhileItsDragRuns)
{
    model->setApps({offloaded("com.example.first")});
    OffloadedCard card(*model);
    show(card);
    QLabel* name = labelWith(card, "com.example.first");
    ASSERT_TRUE(name);
    QWidget* row = name->parentWidget();
    const int before = card.rebuilds();

    // A QPointer turns null when its widget is destroyed, so the runner can test for the row's
    // survival without touching freed memory.
    QPointer<QWidget> source(row);
    QString carried;
    // The drag's own event loop, in which the rows change and what was retired is deleted.
    DeviceCardView::setDragRunner([&](QDrag& drag) {
        carried = drag.mimeData()->text();
        model->setApps({offloaded("com.example.first"), offloaded("com.example.second")});
        drainEvents();
        // Delivers the pending deleteLater requests by name, since handling ordinary events may
        // leave them waiting. A row retired in the middle of the drag would be gone by the check
        // below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(source) << "the row that runs the drag is still there";
    });
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), row->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(row, &press);
    // Moves 55 pixels to the right with the left button still held, which is enough to start the
    // drag. The runner above runs inside this sendEvent call, so carried is filled when it
    // returns.
    QMouseEvent move(QEvent::MouseMove, QPointF(60, 5), row->mapToGlobal(QPointF(60, 5)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(row, &move);
    // The runner is set on the class, not on this card, and it captures locals of this test by
    // reference, so it has to be cleared before they go out of scope.
    DeviceCardView::setDragRunner({});
    EXPECT_EQ(carried, "com.example.first");

    drainEvents();
    // The rebuild held back during the drag is made up for exactly once, and its content already
    // includes the second app.
    EXPECT_EQ(card.rebuilds(), before + 1) << "the change shows once the drag ended";
    EXPECT_TRUE(card.built().texts().contains("com.example.second"));
}

} // namespace
} // namespace Sorrelby
