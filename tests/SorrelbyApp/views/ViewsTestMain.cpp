#include "SorrelbyApp/views/shell/Appearance.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <QApplication>
#include <QTemporaryDir>

// The view tests never touch the user's own settings, files or screen: the desktop's config, data and
// cache folders point into one temporary folder for the whole run, windows are drawn offscreen (or on a
// private X server the run was started under), and dates are written in English in UTC.
int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    const QByteArray root = home.path().toUtf8();
    setenv("XDG_CONFIG_HOME", (root + "/config").constData(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").constData(), 1);
    setenv("XDG_CACHE_HOME", (root + "/cache").constData(), 1);
    // A test that looks at its windows as an X server holds them runs this executable again under a
    // server of its own, started for it.
    setenv("QT_QPA_PLATFORM", getenv("SORRELBY_VIEWS_ON_X") ? "xcb" : "offscreen", 1);
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("UTC"));

    QApplication application(argc, argv);
    Sorrelby::applyAppearance(Sorrelby::Appearance::light);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
