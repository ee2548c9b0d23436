/*
 * Validates the installed launcher entry with the external desktop-file-validate tool, checks the
 * command and icon name it holds, and makes sure the SVG icon can be drawn both from the source
 * tree and from the application's resources.
 */
#include "SorrelbyApp/views/ViewsTestSupport.h"

#include <QFile>
#include <QProcess>
#include <QSvgRenderer>

namespace {

TEST(DesktopEntryFileTest, TheDesktopFilePassesDesktopFileValidate)
{
    QProcess validate;
    validate.start("desktop-file-validate", {SORRELBY_DESKTOP_FILE});
    ASSERT_TRUE(validate.waitForFinished(30000)) << "desktop-file-validate did not run";
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString()
                                      << validate.readAllStandardError().toStdString();
    // Warnings can leave the exit code at 0, so success also needs empty output. The message above
    // reads that output only when its expectation fails, so it is still unread here after a pass.
    EXPECT_TRUE(validate.readAllStandardOutput().trimmed().isEmpty());

    QFile entry(SORRELBY_DESKTOP_FILE);
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    EXPECT_TRUE(text.contains("\nExec=sorrelby\n"));
    EXPECT_TRUE(text.contains("\nIcon=com.varnholt.sorrelby\n"));
}

TEST(DesktopEntryFileTest, TheIconIsAnSvgThatDraws)
{
    QSvgRenderer icon(QString(SORRELBY_SOURCE_DIR) + "/Sorrelby/com.varnholt.sorrelby.svg");
    EXPECT_TRUE(icon.isValid());
    EXPECT_EQ(icon.defaultSize(), QSize(256, 256));
    // The application carries the same icon for its windows.
    EXPECT_FALSE(QIcon(":/sorrelby/com.varnholt.sorrelby.svg").pixmap(64, 64).isNull());
}

} // namespace
