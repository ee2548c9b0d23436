/*
 * Checks the sidebar's tree against a real AppModel filled by hand with attached and remembered
 * devices. Model setters drive the tree one way, and mouse clicks on rows and headers drive the
 * model's page and selection the other way. Which sections are open lives in a map owned by the
 * fixture, which the sidebar writes to when the user chooses. Highlighted rows and the tree's
 * current item are checked separately, since Qt moves the current item by itself on a click.
 */
#include "SorrelbyApp/views/ViewsTestSupport.h"

#include "SorrelbyApp/views/shell/DeviceHeader.h"
#include "SorrelbyApp/views/shell/SidebarView.h"

#include <QPushButton>
#include <QTreeWidget>

namespace Sorrelby {
namespace {

DeviceCore::USBMuxDevice attached(const std::string& udid, std::int64_t muxID)
{
    DeviceCore::USBMuxDevice device;
    device.muxID = muxID;
    device.udid = udid;
    device.connectionType = "USB";
    return device;
}

DeviceCore::DeviceIdentity remembered(const std::string& udid, const std::string& name, double lastSeen)
{
    DeviceCore::DeviceIdentity identity;
    identity.udid = udid;
    identity.name = name;
    identity.productType = "iPhone15,2";
    identity.lastSeen = DeviceCore::Date{lastSeen};
    return identity;
}

// Lists the top rows in order. A device's row is drawn by a DeviceHeader laid over the item, so
// its name is taken from that widget and marked with "device " to tell it from a plain row with
// the same text.
QStringList topLevelTexts(const QTreeWidget& tree)
{
    QStringList texts;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree.topLevelItem(i);
        if (auto* header = qobject_cast<DeviceHeader*>(tree.itemWidget(item, 0)))
            texts << "device " + ViewStyle::fromUtf8(header->device().name);
        else
            texts << item->text(0);
    }
    return texts;
}

// A click on the row, as the user chooses it.
void choose(QTreeWidget& tree, QTreeWidgetItem* item)
{
    ASSERT_NE(item, nullptr);
    tree.scrollToItem(item);
    // Taken after scrolling, because the rectangle is in viewport coordinates and moves with the
    // scroll position. A row inside a closed section gives an invalid one, which the next check
    // turns into a clear failure.
    const QRect rect = tree.visualItemRect(item);
    ASSERT_TRUE(rect.isValid()) << "the row is not shown";
    // An item view receives mouse events through its viewport, so the click goes there and not to
    // the tree itself.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

class SidebarViewTest : public ModelTest::TaskTest {
protected:
    ViewTest::ViewWorld world;
    std::unique_ptr<AppModel> model = world.makeModel();
    // Shared with the sidebar, which records the user's choices here under the UDID. Declared
    // before the sidebar so that it outlives it.
    std::map<std::string, bool> expanded;
    std::unique_ptr<SidebarView> sidebar;

    void SetUp() override
    {
        sidebar = std::make_unique<SidebarView>(*model, expanded);
        sidebar->resize(220, 900);
        sidebar->show();
    }

    void TearDown() override
    {
        // The sidebar refers to the model, so it goes first. The clock moves on only once both are
        // gone, and before the base class tears down.
        sidebar.reset();
        model.reset();
        world.clock->advance(3600);
        ModelTest::TaskTest::TearDown();
    }

    // Two attached devices, A and B, and a remembered absent one, C.
    void threeDevices()
    {
        model->setIdentities({{"A", remembered("A", "Anna's iPhone", 100)},
                              {"B", remembered("B", "Ben's iPad", 90)},
                              {"C", remembered("C", "Carl's iPhone", 80)}});
        // C is left out here, and being in the identities but not among the devices is what makes
        // it absent. The names rise from A to C while lastSeen falls, so the order by name and the
        // order by most recent agree.
        model->setDevices({attached("A", 1), attached("B", 2)});
    }
};

TEST_F(SidebarViewTest, WithoutDevicesOnlyTheEmptyStateAndLookForDevices)
{
    EXPECT_EQ(topLevelTexts(*sidebar->tree()), QStringList({"Devices", "None yet"}));
    // The placeholder is a row like the others in the tree, so it has to be made unselectable or a
    // click could choose it.
    EXPECT_FALSE(sidebar->tree()->topLevelItem(1)->flags() & Qt::ItemIsSelectable);
    EXPECT_EQ(sidebar->lookButton()->text(), "Look for Devices");
    EXPECT_TRUE(sidebar->lookButton()->isEnabled());
    EXPECT_EQ(sidebar->lookButton()->toolTip(), "Check USB and search this network for devices you've connected before");

    model->setIsLookingForDevices(true);
    EXPECT_EQ(sidebar->lookButton()->text(), "Looking…");
    EXPECT_FALSE(sidebar->lookButton()->isEnabled());
    model->setIsLookingForDevices(false);
    EXPECT_EQ(sidebar->lookButton()->text(), "Look for Devices");
}

// The All Devices row depends on the number of devices: with one there is just its section, with
// three the row comes first. The second half replaces the identities and devices of the first as a
// whole.
TEST_F(SidebarViewTest, OneDeviceHasItsSectionAloneAndTwoBringAllDevicesFirst)
{
    model->setIdentities({{"A", remembered("A", "Anna's iPhone", 100)}});
    model->setDevices({attached("A", 1)});
    EXPECT_EQ(topLevelTexts(*sidebar->tree()), QStringList({"device Anna's iPhone"}));
    QTreeWidgetItem* section = sidebar->section("A");
    ASSERT_NE(section, nullptr);
    QStringList pages;
    for (int i = 0; i < section->childCount(); ++i)
        pages << section->child(i)->text(0);
    EXPECT_EQ(pages, QStringList({"Start", "Dashboard", "Apps", "Home Screen", "Free Up Space", "Phone Change",
                                  "Check-Up", "Insights", "Reinstall List", "Overview"}));

    threeDevices();
    EXPECT_EQ(topLevelTexts(*sidebar->tree()),
              QStringList({"All Devices", "device Anna's iPhone", "device Ben's iPad", "device Carl's iPhone"}));
}

// A section without an entry in the map is open when its device is selected, so A starts open and
// B and C closed. Once the user has chosen, the entry decides, even when the selection moves to
// one of the device's pages.
TEST_F(SidebarViewTest, TheSelectedSectionStartsOpenAndTheUsersChoiceWinsFromThenOn)
{
    threeDevices();
    model->setSelectedUDID("A");
    EXPECT_TRUE(sidebar->section("A")->isExpanded());
    EXPECT_FALSE(sidebar->section("B")->isExpanded());
    EXPECT_FALSE(sidebar->section("C")->isExpanded());

    // A click on the selected device's row closes it for good.
    QTest::mouseClick(sidebar->header("A"), Qt::LeftButton);
    EXPECT_FALSE(sidebar->section("A")->isExpanded());
    EXPECT_EQ(expanded.at("A"), false);
    model->setSidebarSelection(AppModel::SidebarItem("A", Page::apps));
    EXPECT_FALSE(sidebar->section("A")->isExpanded());

    // The disclosure arrow is the user's choice too.
    sidebar->tree()->expandItem(sidebar->section("C"));
    // expandItem() emits itemExpanded just as the arrow does, so the choice ends up in the same
    // map as a click on the header.
    EXPECT_EQ(expanded.at("C"), true);
    model->setIdentities(model->identities()); // unchanged: no rebuild
    EXPECT_TRUE(sidebar->section("C")->isExpanded());
}

TEST_F(SidebarViewTest, ChoosingAPageOfAnotherAttachedDeviceSelectsItAndSwitchesThePage)
{
    threeDevices();
    model->setSelectedUDID("A");
    model->setPage(Page::dashboard);
    // Asserted and not just expected, since front() on an empty list is undefined.
    ASSERT_EQ(sidebar->highlighted().size(), 1u);
    EXPECT_EQ(sidebar->highlighted().front(), sidebar->pageRow("A", Page::dashboard));

    // Opens B's section first, because choose() can't click a row that is folded away.
    QTest::mouseClick(sidebar->header("B"), Qt::LeftButton);
    choose(*sidebar->tree(), sidebar->pageRow("B", Page::apps));
    EXPECT_EQ(model->page(), Page::apps);
    EXPECT_EQ(model->selectedUDID(), "B");
    ASSERT_EQ(sidebar->highlighted().size(), 1u);
    EXPECT_EQ(sidebar->highlighted().front(), sidebar->pageRow("B", Page::apps));
    EXPECT_TRUE(sidebar->section("B")->isExpanded());
}

TEST_F(SidebarViewTest, AnAbsentDevicesHomeScreenRowReadsQuieter)
{
    threeDevices();
    const QColor quiet = sidebar->pageRow("C", Page::homeScreen)->foreground(0).color();
    const QColor plain = sidebar->pageRow("A", Page::homeScreen)->foreground(0).color();
    // The quieter look is a more transparent text colour. It applies to this one row: C's Apps row
    // has the same colour as A's rows, and the quiet row can still be selected.
    EXPECT_LT(quiet.alphaF(), 0.9);
    EXPECT_NE(quiet, plain);
    EXPECT_EQ(sidebar->pageRow("C", Page::apps)->foreground(0).color(), plain);
    EXPECT_TRUE(sidebar->pageRow("C", Page::homeScreen)->flags() & Qt::ItemIsSelectable);
}

// All Devices is a page and not a device, so choosing it changes the page and leaves B selected.
TEST_F(SidebarViewTest, AllDevicesKeepsTheSelectedDevice)
{
    threeDevices();
    model->setSelectedUDID("B");
    choose(*sidebar->tree(), sidebar->allDevicesRow());
    EXPECT_EQ(model->page(), Page::allDevices);
    EXPECT_EQ(model->selectedUDID(), "B");
    ASSERT_EQ(sidebar->highlighted().size(), 1u);
    EXPECT_EQ(sidebar->highlighted().front(), sidebar->allDevicesRow());

    // With nothing selected the page switches and no row stays highlighted.
    model->setSelectedUDID(std::nullopt);
    model->setPage(Page::dashboard);
    choose(*sidebar->tree(), sidebar->allDevicesRow());
    EXPECT_EQ(model->page(), Page::allDevices);
    EXPECT_FALSE(model->selectedUDID());
    EXPECT_TRUE(sidebar->highlighted().empty());
    // Qt makes a clicked row the current one, so the sidebar has to take that back here or the row
    // would keep its focus frame.
    EXPECT_EQ(sidebar->tree()->currentItem(), nullptr);
}

TEST_F(SidebarViewTest, AllDevicesWithOneDeviceLeavesNoPageRowLookingChosen)
{
    model->setIdentities({{"A", remembered("A", "Anna's iPhone", 100)}});
    model->setDevices({attached("A", 1)});
    model->setSelectedUDID("A");
    choose(*sidebar->tree(), sidebar->pageRow("A", Page::overview));
    // Makes sure there is a current row to lose; otherwise the null check at the end would pass
    // without the sidebar doing anything.
    EXPECT_EQ(sidebar->tree()->currentItem(), sidebar->pageRow("A", Page::overview));

    // One device has no All Devices row, so no row is chosen, and none keeps the focus frame either.
    model->setPage(Page::allDevices);
    EXPECT_TRUE(sidebar->highlighted().empty());
    EXPECT_EQ(sidebar->tree()->currentItem(), nullptr);
}

} // namespace
} // namespace Sorrelby
