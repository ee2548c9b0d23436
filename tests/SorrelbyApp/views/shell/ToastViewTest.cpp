/*
 * Checks the toast panel, first its placement as plain geometry and then the live widget on a host
 * window. The tests call showToast() on the model and read the result from the widget, while
 * clicks on the widget's buttons go the other way and are checked on the model. Slides and fades
 * run in real time and need the event loop pumped, whereas a toast's expiry follows the world's
 * clock, which the tests advance by hand.
 */
#include "SorrelbyApp/views/ViewsTestSupport.h"

#include "SorrelbyApp/views/shell/ToastView.h"

#include <QGraphicsEffect>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace Sorrelby {
namespace {

TEST(ToastViewTest, ThePanelSitsCentred44PointsAboveTheBottom)
{
    const int margin = ToastView::shadowMargin;
    const QRect placed = ToastView::placement(QSize(1000, 700), QSize(400 + 2 * margin, 40 + 2 * margin));
    // QRect's right edge is left + width - 1, so the centre is rounded down: the panel spans 300 -
    // margin to 699 + margin, and 999 / 2 gives 499.
    EXPECT_EQ(placed.center().x(), 500 - 1);
    // The drawn panel, inside the shadow's margin, ends 44 points above the bottom edge.
    EXPECT_EQ(placed.bottom() + 1 - margin, 700 - 44);
    // A panel wider than the window keeps 20 points to each side.
    const QRect wide = ToastView::placement(QSize(500, 400), QSize(900, 60));
    // The drawn panel is cut from 900 to 460 points, from 20 to 480; the widget is larger by the
    // shadow's margin on each side.
    EXPECT_EQ(wide.left() + margin, 20);
    EXPECT_EQ(wide.right() + 1 - margin, 500 - 20);
}

class ToastViewWidgetTest : public ModelTest::TaskTest {
protected:
    // Declared before the model, which is made from it in the next initializer.
    ViewTest::ViewWorld world;
    std::unique_ptr<AppModel> model = world.makeModel();
    QWidget host;
    ToastView* toast = nullptr;

    void SetUp() override
    {
        host.resize(900, 600);
        toast = new ToastView(*model, &host);
        host.show();
    }

    void TearDown() override
    {
        // The order matters: the toast holds on to the model it was built with, so it goes first,
        // and deleting it here also takes it off the host's list of children. The clock then jumps
        // an hour, far beyond the longest toast of 30, so waits still pending on it come due
        // before the base class tears down.
        model->dismissToast();
        delete toast;
        model.reset();
        world.clock->advance(3600);
        ModelTest::TaskTest::TearDown();
    }

    // Pumps events until the animation is no longer running, and returns false if that takes
    // longer than the limit. An animation that never started also counts as settled, so call this
    // after the change that starts one.
    bool settles() const
    {
        return ViewTest::pumpUntil([this] { return toast->animation()->state() != QAbstractAnimation::Running; }, 2);
    }
};

TEST_F(ToastViewWidgetTest, EachStyleShowsItsIconAndOnlyTheControlsItHas)
{
    // Showing the host also shows children that were not explicitly hidden, so this proves the
    // toast keeps itself hidden until there is a message.
    EXPECT_TRUE(toast->isHidden());

    model->showToast("Reading the Home Screen…", Toast::Style::working, std::nullopt, std::nullopt, 0);
    EXPECT_FALSE(toast->isHidden());
    EXPECT_TRUE(toast->showsSpinner());
    EXPECT_FALSE(toast->showsCheck());
    EXPECT_TRUE(toast->closeButton()->isHidden());
    EXPECT_TRUE(toast->actionButton()->isHidden());

    model->showToast("<b>Removed</b> Tom & Jerry", Toast::Style::success, std::nullopt, std::nullopt, 8);
    EXPECT_TRUE(toast->showsCheck());
    EXPECT_FALSE(toast->showsSpinner());
    EXPECT_FALSE(toast->closeButton()->isHidden());
    EXPECT_EQ(toast->closeButton()->toolTip(), "Dismiss");
    EXPECT_TRUE(toast->actionButton()->isHidden());
    // Markup and the ampersand have to come back as they were given, neither interpreted nor
    // escaped.
    EXPECT_EQ(toast->message(), "<b>Removed</b> Tom & Jerry");

    model->showToast("Couldn't read it.", Toast::Style::problem, std::nullopt, std::nullopt, 8);
    EXPECT_TRUE(toast->showsWarning());
    EXPECT_FALSE(toast->closeButton()->isHidden());
}

TEST_F(ToastViewWidgetTest, AnActionButtonNeedsBothItsTitleAndItsAction)
{
    // A title without an action, then an action without a title: either half alone leaves the
    // button hidden.
    model->showToast("Moved.", Toast::Style::success, std::string("Show"), std::nullopt, 8);
    EXPECT_TRUE(toast->actionButton()->isHidden());
    model->showToast("Moved.", Toast::Style::success, std::nullopt, Toast::Action::openPrivacyChecklist(), 8);
    EXPECT_TRUE(toast->actionButton()->isHidden());
    model->showToast("Moved.", Toast::Style::success, std::string("Open & Check"), Toast::Action::openPrivacyChecklist(), 8);
    ASSERT_FALSE(toast->actionButton()->isHidden());
    // Qt takes a single ampersand in a button's text as a shortcut marker; doubled, it is drawn as
    // one.
    EXPECT_EQ(toast->actionButton()->text(), "Open && Check");

    // One click does two things: it clears the toast from the model and carries out the action,
    // which turns to the insights page.
    QTest::mouseClick(toast->actionButton(), Qt::LeftButton);
    EXPECT_FALSE(model->toast());
    EXPECT_EQ(model->page(), Page::insights);
}

TEST_F(ToastViewWidgetTest, CloseCancelsThePendingExpiryAndSlidesThePanelOut)
{
    model->showToast("Done.", Toast::Style::success, std::nullopt, std::nullopt, 30);
    ASSERT_TRUE(model->toastTask());
    // Copied before the click, so the task's cancellation can still be checked once the model has
    // dropped the toast.
    const TaskHandle expiry = *model->toastTask();
    ASSERT_TRUE(settles());
    EXPECT_EQ(toast->graphicsEffect()->property("opacity").toDouble(), 1.0);

    QTest::mouseClick(toast->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(model->toast());
    EXPECT_TRUE(expiry.isCancelled());
    // It slides out and fades over 200 ms, then goes.
    EXPECT_FALSE(toast->isHidden());
    ASSERT_TRUE(ViewTest::pumpUntil([this] { return toast->isHidden(); }, 2));
}

TEST_F(ToastViewWidgetTest, SlidesAndFadesIn200MillisecondsAndAReplacementReusesThePanel)
{
    const auto animations = toast->animation()->findChildren<QPropertyAnimation*>();
    // The slide and the fade run in parallel, so 200 ms each is also the length of the whole
    // movement.
    ASSERT_EQ(toast->animation()->animationCount(), 2);
    for (int i = 0; i < toast->animation()->animationCount(); ++i) {
        auto* animation = qobject_cast<QPropertyAnimation*>(toast->animation()->animationAt(i));
        ASSERT_NE(animation, nullptr);
        EXPECT_EQ(animation->duration(), 200);
        EXPECT_EQ(animation->easingCurve().type(), QEasingCurve::InOutQuad);
    }

    model->showToast("First", Toast::Style::success, std::nullopt, std::nullopt, 30);
    EXPECT_EQ(toast->animation()->state(), QAbstractAnimation::Running);
    // It comes up from the bottom edge.
    EXPECT_GE(toast->y(), host.height() - toast->height());
    ASSERT_TRUE(settles());
    const QRect resting = ToastView::placement(host.size(), toast->size());
    EXPECT_EQ(toast->pos(), resting.topLeft());

    model->showToast("A second, much longer message that takes more room", Toast::Style::problem, std::nullopt,
                     std::nullopt, 30);
    EXPECT_EQ(host.findChildren<ToastView*>().size(), 1);
    EXPECT_EQ(toast->message(), "A second, much longer message that takes more room");
    ASSERT_TRUE(settles());
    // Worked out again from the current size, since the longer message can change the panel's size
    // and the earlier resting place no longer applies.
    EXPECT_EQ(toast->pos(), ToastView::placement(host.size(), toast->size()).topLeft());
    EXPECT_FALSE(toast->isHidden());

    // The model's expiry clears it.
    world.clock->advance(31);
    ASSERT_TRUE(ViewTest::pumpUntil([this] { return !model->toast() && toast->isHidden(); }, 2));
}

} // namespace
} // namespace Sorrelby
