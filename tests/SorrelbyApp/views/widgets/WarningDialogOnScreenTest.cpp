#include "SorrelbyApp/views/ViewsTestSupport.h"

#include "SorrelbyApp/views/insights/ChecklistCard.h"
#include "SorrelbyApp/views/insights/ClearHistoryConfirmation.h"
#include "SorrelbyApp/views/settings/StoredDataView.h"
#include "SorrelbyApp/views/shell/ForgetConfirmation.h"
#include "SorrelbyApp/views/shell/SheetPresenter.h"
#include "SorrelbyApp/views/uninstall/PlaceholderDeleteDialog.h"

#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWindow>

#include <cstdlib>
#include <functional>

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

// Waits for the dialog's window to be shown on the server, then for its pixels there to be the dialog's;
// false when they stay black or stale.
bool drawnOnScreen(QDialog& dialog)
{
    if (!ViewTest::pumpUntil([&] { return dialog.windowHandle() && dialog.windowHandle()->isExposed(); }, 10))
        return false;
    return ViewTest::pumpUntil([&] { return drawnShare(dialog) > 0.98; }, 5);
}

// A confirmation of every kind the helper lays out must be readable on an X server without a window
// manager, where nothing else draws a window that the application leaves unpainted. The test runs the
// test executable again under a server of its own and looks at the window's pixels there.
class WarningDialogOnScreenTest : public ViewTest::ModelWidgetTest {
protected:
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
        child.start(runner, {"-a", "-s", "-screen 0 1280x800x24 -nolisten tcp", QCoreApplication::applicationFilePath(),
                             QString("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())});
        if (!child.waitForStarted(10000)) {
            why = "xvfb-run does not start";
            return false;
        }
        if (!child.waitForFinished(120000)) {
            child.kill();
            child.waitForFinished(5000);
            output = QString::fromLocal8Bit(child.readAll());
            exitCode = -1;
            return true;
        }
        output = QString::fromLocal8Bit(child.readAll());
        exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
        if (exitCode != 0 && (output.contains("Xvfb failed to start") || output.contains("could not connect to display"))) {
            why = "no X server could be started: " + output.trimmed().left(200);
            return false;
        }
        return true;
    }
};

TEST_F(WarningDialogOnScreenTest, EveryConfirmationIsDrawnOnARealXServer)
{
    if (QGuiApplication::platformName() != "xcb") {
        QString why;
        QString output;
        int exitCode = 0;
        if (!runUnderServer(why, output, exitCode))
            GTEST_SKIP() << why.toStdString();
        EXPECT_EQ(exitCode, 0) << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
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
        EXPECT_TRUE(drawnOnScreen(*dialog)) << "drawn: " << drawnShare(*dialog);
        dialog->reject();
        ViewTest::pumpUntil([&] { return false; }, 0.1);
    }
}

} // namespace
} // namespace Sorrelby
