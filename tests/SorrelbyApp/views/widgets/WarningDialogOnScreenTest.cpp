#include "SorrelbyApp/views/ViewsTestSupport.h"

#include "SorrelbyApp/views/insights/ChecklistCard.h"
#include "SorrelbyApp/views/insights/ClearHistoryConfirmation.h"
#include "SorrelbyApp/views/settings/StoredDataView.h"
#include "SorrelbyApp/views/shell/ForgetConfirmation.h"
#include "SorrelbyApp/views/shell/SheetPresenter.h"
#include "SorrelbyApp/views/uninstall/PlaceholderDeleteDialog.h"
#include "SorrelbyApp/views/widgets/WarningDialog.h"

#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWindow>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <unistd.h>

namespace Sorrelby {
namespace {

// The share of the dialog's pixels, as the X server holds them, that show what the dialog draws. A window
// the application never painted keeps whatever lay beneath it, or black.
double drawnShare(QDialog& dialog)
{
    QScreen* screen = dialog.screen();
    if (!screen)
        return 0;
    const QImage shot = screen->grabWindow(dialog.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage own = dialog.grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (shot.isNull() || shot.size() != own.size())
        return 0;
    const auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) <= 24;
    };
    qint64 drawn = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            drawn += near(shot.pixel(x, y), own.pixel(x, y));
    return static_cast<double>(drawn) / (static_cast<double>(shot.width()) * shot.height());
}

// The shares of the dialog's pixels on the server that are black or nearly so, and that are the colour of
// its corner. Its words and the warning sign take a few of either; a window drawn black takes all of the
// first, a window left blank all of the second, and each matches a drawing of its own that went the same way.
std::pair<double, double> blackAndPlainShares(QDialog& dialog)
{
    QScreen* screen = dialog.screen();
    if (!screen)
        return {1, 1};
    const QImage shot = screen->grabWindow(dialog.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    if (shot.isNull() || shot.width() * shot.height() == 0)
        return {1, 1};
    const QRgb corner = shot.pixel(0, 0);
    qint64 black = 0;
    qint64 plain = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb pixel = shot.pixel(x, y);
            black += qRed(pixel) + qGreen(pixel) + qBlue(pixel) <= 24;
            plain += std::abs(qRed(pixel) - qRed(corner)) + std::abs(qGreen(pixel) - qGreen(corner)) +
                         std::abs(qBlue(pixel) - qBlue(corner)) <= 24;
        }
    const double count = static_cast<double>(shot.width()) * shot.height();
    return {static_cast<double>(black) / count, static_cast<double>(plain) / count};
}

// Waits for the dialog's window to be shown on the server, then for its pixels there to be the dialog's,
// neither black nor blank; false when they stay black, blank or stale.
bool drawnOnScreen(QDialog& dialog)
{
    if (!ViewTest::pumpUntil([&] { return dialog.windowHandle() && dialog.windowHandle()->isExposed(); }, 10))
        return false;
    if (!ViewTest::pumpUntil([&] { return drawnShare(dialog) > 0.98; }, 5))
        return false;
    const auto [black, plain] = blackAndPlainShares(dialog);
    return black < 0.2 && plain < 0.98;
}

// What the server shows of the dialog, for a failure's message.
std::string onScreen(QDialog& dialog)
{
    const auto [black, plain] = blackAndPlainShares(dialog);
    return "drawn " + std::to_string(drawnShare(dialog)) + ", black " + std::to_string(black) + ", plain " +
           std::to_string(plain);
}

// A confirmation of every kind the helper lays out must be readable on an X server without a window
// manager, where nothing else draws a window that the application leaves unpainted. The test runs the
// test executable again under a server of its own and looks at the window's pixels there.
class WarningDialogOnScreenTest : public ViewTest::ModelWidgetTest {
protected:
    static bool onServer() { return QGuiApplication::platformName() == "xcb"; }

    // Runs this test alone under Xvfb and checks that it passed there; false with `why` set where no server
    // can be started.
    static bool passesUnderServer(QString& why)
    {
        QString output;
        int exitCode = 0;
        if (!runUnderServer(why, output, exitCode))
            return false;
        EXPECT_EQ(exitCode, 0) << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
        return true;
    }

    // Runs this test alone under Xvfb; false with `why` set where no server can be started.
    static bool runUnderServer(QString& why, QString& output, int& exitCode)
    {
        const QString runner = QStandardPaths::findExecutable("xvfb-run");
        if (runner.isEmpty() || QStandardPaths::findExecutable("Xvfb").isEmpty()) {
            why = "Xvfb is not installed";
            return false;
        }
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("SORRELBY_VIEWS_ON_X", "1");
        // The one test always runs there, and writes no report over this run's.
        for (const char* name : {"GTEST_OUTPUT", "GTEST_SHARD_INDEX", "GTEST_TOTAL_SHARDS", "GTEST_SHARD_STATUS_FILE"})
            environment.remove(name);
        // The X platform's D-Bus connection keeps a buffer past the end; the leak check still sees ours.
        QTemporaryDir scratch;
        QFile suppressions(scratch.filePath("lsan.supp"));
        if (!scratch.isValid() || !suppressions.open(QIODevice::WriteOnly) || suppressions.write("leak:libdbus-1.so\n") < 0) {
            why = "no scratch folder for the leak check's suppressions";
            return false;
        }
        suppressions.close();
        const QString lsan = environment.value("LSAN_OPTIONS");
        environment.insert("LSAN_OPTIONS", (lsan.isEmpty() ? "" : lsan + ":") + "suppressions=" + suppressions.fileName());
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // A group of its own, so that a run that hangs goes with its server and test, not xvfb-run alone.
        child.setChildProcessModifier([] { setpgid(0, 0); });
        child.start(runner, {"-a", "-s", "-screen 0 1280x800x24 -nolisten tcp", QCoreApplication::applicationFilePath(),
                             QString("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())});
        if (!child.waitForStarted(10000)) {
            why = "xvfb-run does not start";
            return false;
        }
        const bool finished = child.waitForFinished(120000);
        if (!finished) {
            ::kill(-static_cast<pid_t>(child.processId()), SIGKILL);
            child.waitForFinished(5000);
        }
        output = QString::fromLocal8Bit(child.readAll());
        exitCode = finished && child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
        // The test never began: xvfb-run found no server to start (or no xauth), or the display took no client.
        if (finished && exitCode != 0 && !output.contains("[==========] Running")) {
            why = "no X server could be started: " + output.trimmed().left(200);
            return false;
        }
        return true;
    }
};

TEST_F(WarningDialogOnScreenTest, EveryConfirmationIsDrawnOnARealXServer)
{
    if (!onServer()) {
        if (QString why; !passesUnderServer(why))
            GTEST_SKIP() << why.toStdString();
        return;
    }

    struct Case {
        const char* what;
        // Shows the confirmation as the application does and returns it.
        std::function<QDialog*()> show;
    };
    QWidget main;
    main.resize(900, 600);
    SheetPresenter presenter([&] { return &main; });
    presenter.plug(SheetPresenter::Slot::forgetConfirmation, ForgetConfirmation::sheet(*model));
    presenter.plug(SheetPresenter::Slot::placeholderDeleteConfirmation, PlaceholderDeleteDialog::sheet(*model));
    const auto showMain = [&] {
        main.show();
        EXPECT_TRUE(ViewTest::pumpUntil([&] { return main.windowHandle() && main.windowHandle()->isExposed(); }, 10));
    };
    StoredDataView stored(*model);
    auto* checklist = new ChecklistCard(*model, &main);
    const Case cases[] = {
        {"Stored Data, Thin Out Now\u2026",
         [&]() -> QDialog* {
             stored.show();
             EXPECT_TRUE(ViewTest::pumpUntil([&] { return stored.windowHandle() && stored.windowHandle()->isExposed(); }, 10));
             stored.thinButton()->click();
             return stored.confirmationDialog();
         }},
        {"Stored Data, Delete Older Than \u203a Six months",
         [&]() -> QDialog* {
             for (QAction* action : stored.olderThanMenu()->menu()->actions())
                 if (action->text() == "Six months")
                     action->trigger();
             return stored.confirmationDialog();
         }},
        {"Forget Device",
         [&]() -> QDialog* {
             showMain();
             DeviceCore::DeviceIdentity identity;
             identity.udid = "FORGET";
             identity.name = "Anna's iPhone";
             model->setPendingForget(identity);
             return presenter.dialog(SheetPresenter::Slot::forgetConfirmation);
         }},
        {"Delete icons of apps not downloaded",
         [&]() -> QDialog* {
             showMain();
             model->setPendingPlaceholderDelete(PlaceholderDeleteRequest({{"com.example.a", "Notes"}, {"com.example.b", "Cam"}}));
             return presenter.dialog(SheetPresenter::Slot::placeholderDeleteConfirmation);
         }},
        {"Clear the deletion history",
         [&]() -> QDialog* {
             showMain();
             auto* dialog = new ClearHistoryConfirmation(*model, &main);
             dialog->setAttribute(Qt::WA_DeleteOnClose);
             dialog->open();
             return dialog;
         }},
        {"Clear the Privacy Checklist",
         [&]() -> QDialog* {
             showMain();
             model->setSelectedUDID(std::string("CHECKLIST"));
             model->addToPrivacyChecklist({"com.example.cam"});
             checklist->redrawNow();
             checklist->clearButton()->click();
             return checklist->clearConfirmation();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDialog* dialog = c.show();
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(drawnOnScreen(*dialog)) << onScreen(*dialog);
        dialog->reject();
        ViewTest::pumpUntil([&] { return false; }, 0.1);
    }
}

// The check itself: a confirmation whose window is never painted, one whose words and sign are never
// painted, and one that paints itself black are all found not drawn.
TEST_F(WarningDialogOnScreenTest, TheCheckFindsAConfirmationLeftUnpaintedOrDrawnBlack)
{
    if (!onServer()) {
        if (QString why; !passesUnderServer(why))
            GTEST_SKIP() << why.toStdString();
        return;
    }

    QWidget main;
    main.resize(900, 600);
    main.show();
    ASSERT_TRUE(ViewTest::pumpUntil([&] { return main.windowHandle() && main.windowHandle()->isExposed(); }, 10));
    // Holds back the paint events of the dialog's labels and buttons: the window gets its background alone.
    struct Blank : QObject {
        QDialog* dialog = nullptr;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            auto* widget = qobject_cast<QWidget*>(watched);
            return event->type() == QEvent::Paint && widget && widget != dialog && widget->window() == dialog;
        }
    } blank;
    // Neither exposes nor update requests reach the dialog: its window is never painted at all.
    struct Unpainted : QObject {
        bool eventFilter(QObject*, QEvent* event) override
        {
            return event->type() == QEvent::Expose || event->type() == QEvent::UpdateRequest;
        }
    } unpainted;
    const std::pair<const char*, std::function<void(QDialog&)>> faults[] = {
        {"never painted",
         [&](QDialog& dialog) {
             dialog.winId();
             dialog.windowHandle()->installEventFilter(&unpainted);
             dialog.installEventFilter(&unpainted);
         }},
        {"left blank: the words and the sign never painted",
         [&](QDialog& dialog) {
             blank.dialog = &dialog;
             qApp->installEventFilter(&blank);
         }},
        {"painted black",
         [](QDialog& dialog) {
             QPalette black = dialog.palette();
             for (QPalette::ColorRole role : {QPalette::Window, QPalette::WindowText, QPalette::Button,
                                              QPalette::ButtonText, QPalette::Base, QPalette::Text, QPalette::Light,
                                              QPalette::Midlight, QPalette::Mid, QPalette::Dark, QPalette::Shadow})
                 black.setColor(role, Qt::black);
             dialog.setPalette(black);
         }},
    };
    for (const auto& [what, fault] : faults) {
        SCOPED_TRACE(what);
        QDialog dialog(&main);
        auto* title = new QLabel("Clear icons and wallpapers?", &dialog);
        auto* message = new QLabel("They are copied from the device again on the next scan.", &dialog);
        auto* clear = new QPushButton("Clear", &dialog);
        auto* cancel = new QPushButton("Cancel", &dialog);
        layOutWarningDialog(dialog, *title, *message, *clear, *cancel, 360);
        dialog.setWindowModality(Qt::WindowModal);
        fault(dialog);
        dialog.open();
        EXPECT_FALSE(drawnOnScreen(dialog)) << onScreen(dialog);
        dialog.reject();
        qApp->removeEventFilter(&blank);
        ViewTest::pumpUntil([&] { return false; }, 0.1);
    }
}

} // namespace
} // namespace Sorrelby
