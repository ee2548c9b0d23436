#pragma once
#include "SorrelbyApp/views/homescreen/PhoneScreenView.h"

#include "SorrelbyApp/model/AppModel.h"

#include "DeviceCore/homescreen/HomeScreenTestSupport.h"
#include "SorrelbyApp/views/ViewsTestSupport.h"

#include <QMimeData>
#include <QMouseEvent>

#include <memory>
#include <string>

namespace PhoneEditingTest {

// The simulated iPhone as a ready connection reports it.
inline DeviceCore::DeviceInfo connectedPhone()
{
    DeviceCore::DeviceInfo info;
    info.udid = ViewTest::phoneUDID;
    info.name = ViewTest::phoneName;
    info.productType = "iPhone15,2";
    info.deviceClass = "iPhone";
    return info;
}

using Sorrelby::ItemTile;
using Sorrelby::PhoneScreenView;
using Sorrelby::TileContext;

// A Home Screen being edited, drawn on interactive phones. The Dock: d1 and the folder "Dock Stuff"
// (g1, g2). Page 0: a1, a2, the medium stack S, the folder "Work" (f1, f2), the medium widget T.
// Page 1: b1, the small widget U.
class EditingTest : public ViewTest::ModelWidgetTest {
protected:
    void SetUp() override
    {
        ModelWidgetTest::SetUp();
        PhoneScreenView::setAnimationsEnabled(false);
        resetHomeScreen();
    }

    void resetHomeScreen()
    {
        using namespace HomeScreenTest;
        model->setHomeScreenState(stateOf(
            {PlistArray{app("com.x.d1"), folder("Dock Stuff", {appList({"com.x.g1", "com.x.g2"})})},
             PlistArray{namedApp("com.x.a1", "A one"), app("com.x.a2"),
                        widgetStack("S", {"com.apple.weather", "com.apple.mobilenotes"}, "medium"),
                        folder("Work", {appList({"com.x.f1", "com.x.f2"})}), widget("T", "medium")},
             PlistArray{app("com.x.b1"), widget("U", "small")}}));
        std::vector<DeviceCore::InstalledApp> apps;
        for (const char* id : {"com.x.d1", "com.x.g1", "com.x.g2", "com.x.a1", "com.x.a2", "com.x.f1", "com.x.f2", "com.x.b1"}) {
            DeviceCore::InstalledApp app;
            app.bundleID = id;
            apps.push_back(app);
        }
        model->setApps(apps);
    }

    void TearDown() override
    {
        PhoneScreenView::setDragStarter({});
        ModelWidgetTest::TearDown();
    }

    std::unique_ptr<PhoneScreenView> drawing(std::int64_t page = 0, bool interactive = true)
    {
        auto view = std::make_unique<PhoneScreenView>(*model, model->iconStore().get());
        view->setInteractive(interactive);
        follow(*view, page);
        return view;
    }

    // Gives the drawing its page as the model has it now.
    void follow(PhoneScreenView& view, std::int64_t page)
    {
        const auto layout = model->homeScreen();
        view.setItems(layout->pages[static_cast<std::size_t>(page)]);
        view.setDock(layout->dock);
        view.setPageIndex(page);
        view.setPageCount(static_cast<std::int64_t>(layout->pages.size()));
        view.setDrawnWidth(440);
        Sorrelby::drainEvents();
    }

public:
    static const ItemTile::Layout& tile(const PhoneScreenView& view, const TileContext& context)
    {
        for (const auto& each : view.scene().tiles)
            if (each.context == context)
                return each;
        ADD_FAILURE() << "no tile there";
        return view.scene().tiles.front();
    }

    // A point of the view at a share of a tile's width, halfway down.
    static QPointF pointIn(const PhoneScreenView& view, const TileContext& context, double share = 0.5)
    {
        const QRectF cell = tile(view, context).cell;
        return QPointF(cell.left() + share * cell.width(), cell.center().y()) + view.scene().screenOrigin;
    }

    static QPointF inScreen(const PhoneScreenView& view, const QPointF& at) { return at + view.scene().screenOrigin; }

    static std::unique_ptr<QMimeData> text(const QString& payload)
    {
        auto data = std::make_unique<QMimeData>();
        data->setText(payload);
        return data;
    }

    // "Dock", "Page 1", "Page 1 › Work", with the index; empty when the app is gone.
    std::string whereIs(const std::string& bundleID) const
    {
        const auto layout = model->homeScreen();
        const auto location = layout ? layout->location(bundleID) : std::nullopt;
        return location ? location->description() + " #" + std::to_string(location->index()) : std::string();
    }

    // The identifier of the widget drawn at that place.
    static std::string widgetAt(const PhoneScreenView& view, const TileContext& context)
    {
        return tile(view, context).widgetID.value_or("");
    }

    // The pointer pressed, moved with the button held, and let go, at points of the view.
    static void press(QWidget& view, QPointF at, Qt::KeyboardModifiers keys = Qt::NoModifier)
    {
        QTest::mousePress(&view, Qt::LeftButton, keys, at.toPoint());
    }
    static void moveHeld(QWidget& view, QPointF at)
    {
        QMouseEvent move(QEvent::MouseMove, at, view.mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &move);
    }
    static void release(QWidget& view, QPointF at, Qt::KeyboardModifiers keys = Qt::NoModifier)
    {
        QTest::mouseRelease(&view, Qt::LeftButton, keys, at.toPoint());
    }
    static void click(QWidget& view, QPointF at, Qt::KeyboardModifiers keys = Qt::NoModifier)
    {
        press(view, at, keys);
        release(view, at, keys);
    }

    std::string status() const { return model->homeScreenApplyMessage().value_or(""); }
};

} // namespace PhoneEditingTest
