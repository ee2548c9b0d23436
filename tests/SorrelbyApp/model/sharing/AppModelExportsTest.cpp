/*
 * Checks what AppModel offers for exporting: proposed file names, the hint for the save dialog,
 * icons as inline image data, and the reinstall page written to disk. The tests run on the
 * fixture's model, with its clock and its root folder, so dates in names and files on disk are
 * under their control. A test that depends on the device calls connect() first, because the file
 * names take the device's name and class from it.
 */
#include "SorrelbyApp/model/ModelWorld.h"
#include "SorrelbyApp/model/RowTestSupport.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/sharing/ExportFiles.h"
#include "SorrelbyApp/model/text/DateText.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <fstream>

namespace Sorrelby {
namespace {

using namespace RowTest;

class AppModelExportsTest : public ModelTest::ModelFixture {
protected:
    // The same info goes in twice, as the model's device info and inside the ready state.
    void connect(const std::string& name, const std::string& deviceClass = "iPhone")
    {
        DeviceCore::DeviceInfo info{"UDID-A", name, "iPhone15,2", "17.5", false, deviceClass, "USB"};
        model->setDeviceInfo(info);
        model->setConnectionState(DeviceCore::ConnectionState::ready(info));
    }

    // The icon is filed under the identifier that connect() uses, and the store is switched to
    // that device before the icon goes in.
    void storeIcon(const std::string& bundleID, QSize size)
    {
        QImage image(size, QImage::Format_RGBA8888);
        // A new QImage has uninitialised pixels, so it is filled before it is encoded.
        image.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        model->iconStore()->activate("UDID-A");
        model->iconStore()->store({{bundleID, DeviceCore::Bytes(png.begin(), png.end())}}, {});
    }
};

TEST_F(AppModelExportsTest, ProposedNamesCarryTheDeviceAndTheFormat)
{
    struct Case {
        ReinstallListFormat format;
        const char* name;
        const char* filter;
    };
    const Case cases[] = {
        {ReinstallListFormat::markdown, "Apps to install on a new iPhone (Anna's iPhone).md", "Markdown (*.md)"},
        {ReinstallListFormat::csv, "Apps to install on a new iPhone (Anna's iPhone).csv", "CSV (*.csv)"},
        {ReinstallListFormat::html, "Apps to install on a new iPhone (Anna's iPhone).html", "HTML (*.html)"},
    };
    connect("Anna's iPhone");
    for (const Case& each : cases) {
        EXPECT_EQ(model->reinstallListFileName(each.format), each.name);
        EXPECT_EQ(ReinstallListFormats::nameFilter(each.format), each.filter);
    }
    // The page's name leaves the device's name out, unlike the three above.
    EXPECT_EQ(model->reinstallListPageName(), "Apps to install on a new iPhone.html");

    // A name the disk can't hold as it is.
    connect("A/B", "iPad");
    // The slash becomes a hyphen. The word iPad comes from the device class, since the model
    // identifier in the info still says iPhone.
    EXPECT_EQ(model->reinstallListFileName(ReinstallListFormat::markdown), "Apps to install on a new iPad (A-B).md");
    EXPECT_EQ(model->reinstallListPageName(), "Apps to install on a new iPad.html");
}

TEST_F(AppModelExportsTest, AVeryLongDeviceNameIsShortenedSoTheNamesKeepTheirEnds)
{
    const DateText utc("en_US", "UTC");
    // advance() takes a distance, not a time, so the gap between the target and the present
    // reading is passed.
    world.clock->advance(DeviceCore::Date::fromUnix(1793908800).secondsSince2001 - world.clock->now().secondsSince2001);
    // Two-byte letters, so a cut in the middle of one would show.
    std::string name;
    // 150 letters of two bytes make 300 bytes, well over the 200 the finished names may take.
    for (int i = 0; i < 150; ++i)
        name += "\u00E9";
    connect(name);
    const auto endsWith = [](const std::string& text, const std::string& end) {
        return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
    };
    const std::string list = model->reinstallListFileName(ReinstallListFormat::markdown);
    // The cut has to fall within the device's name: the closing bracket and the extension survive,
    // and the letter before them is whole.
    EXPECT_TRUE(endsWith(list, "\u00E9).md")) << list;
    EXPECT_EQ(list.rfind("Apps to install on a new iPhone (\u00E9", 0), 0u) << list;
    EXPECT_LE(list.size(), 200u);
    const std::string apps = model->appListFileName(utc);
    EXPECT_TRUE(endsWith(apps, "\u00E9 apps 2026-11-05.csv")) << apps;
    EXPECT_LE(apps.size(), 200u);
    // Cleaning the names once more must change nothing. Otherwise a second cut at saving time
    // could take off the ending that was just preserved.
    EXPECT_EQ(ExportFiles::safeFileName(list), list);
    EXPECT_EQ(ExportFiles::safeFileName(apps), apps);
}

TEST_F(AppModelExportsTest, TheAppListIsNamedByTheDeviceAndTodayInTheUsersZone)
{
    const DateText utc("en_US", "UTC");
    const DateText tokyo("en_US", "Asia/Tokyo");
    // 2026-11-05 20:00 UTC is already the 6th in Tokyo.
    world.clock->advance(DeviceCore::Date::fromUnix(1793908800).secondsSince2001 - world.clock->now().secondsSince2001);
    // With no device connected, "iPhone" stands in for the device's name.
    EXPECT_EQ(model->appListFileName(utc), "iPhone apps 2026-11-05.csv");
    connect("Anna's iPhone");
    EXPECT_EQ(model->appListFileName(utc), "Anna's iPhone apps 2026-11-05.csv");
    EXPECT_EQ(model->appListFileName(tokyo), "Anna's iPhone apps 2026-11-06.csv");
}

TEST_F(AppModelExportsTest, TheSaveMessagesSayWhereTheDialogStarts)
{
    // With the first flag off the message is the plain one. With it on, the second flag decides
    // between the iCloud text and the advice to choose another place.
    EXPECT_EQ(ReinstallListFormats::saveMessage(false, false), "Save the reinstall list.");
    EXPECT_EQ(ReinstallListFormats::saveMessage(true, true),
              "Save into iCloud Drive; it appears in the Files app on your devices.");
    EXPECT_EQ(ReinstallListFormats::saveMessage(true, false),
              "iCloud Drive isn't set up on this computer, so choose another place.");

    const std::filesystem::path home = world.root / "home";
    // The folder is reported only once it exists under the given home; until then there is no
    // value.
    EXPECT_EQ(AppModel::iCloudDriveFolder(home), std::nullopt);
    std::filesystem::create_directories(home / "Library" / "Mobile Documents" / "com~apple~CloudDocs");
    EXPECT_EQ(AppModel::iCloudDriveFolder(home), home / "Library" / "Mobile Documents" / "com~apple~CloudDocs");
}

TEST_F(AppModelExportsTest, IconsBecomeSquarePNGsOfSixtyFourPixels)
{
    connect("Anna's iPhone");
    // Only the first of these apps gets an icon below. The other must be absent from the map,
    // which is why one entry is expected.
    model->setApps({app("com.example.wide", [](InstalledApp& a) { a.displayName = "Wide"; }),
                    app("com.example.bare", [](InstalledApp& a) { a.displayName = "Bare"; })});
    // The source isn't square, so 64 by 64 at the end shows that the icon was brought to a square
    // and not merely scaled down.
    storeIcon("com.example.wide", QSize(120, 80));
    const auto icons = model->iconDataURIs(model->reinstallList());
    ASSERT_EQ(icons.size(), 1u);
    const std::string& uri = icons.at("com.example.wide");
    const std::string prefix = "data:image/png;base64,";
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    ASSERT_EQ(uri.rfind(prefix, 0), 0u);
    const QImage decoded = QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(uri.substr(prefix.size()))), "PNG");
    EXPECT_EQ(decoded.size(), QSize(64, 64));

    // The web page carries it inline; the other forms don't.
    EXPECT_NE(model->reinstallListContent(ReinstallListFormat::html).find(uri), std::string::npos);
    EXPECT_EQ(model->reinstallListContent(ReinstallListFormat::markdown), model->reinstallList().markdown({}));
    EXPECT_EQ(model->reinstallListContent(ReinstallListFormat::csv), model->reinstallList().csv());
}

TEST_F(AppModelExportsTest, ThePageIsWrittenOverTheLastAndNotAtAllWhereAFileStands)
{
    connect("Anna's iPhone");
    model->setApps({app("com.example.one", [](InstalledApp& a) { a.displayName = "One"; })});
    const std::filesystem::path folder = world.root / "Exports";
    const auto first = model->writeReinstallListPage(folder);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, folder / "Apps to install on a new iPhone.html");
    // The tick changes the model between the two writes, and the file is later compared with the
    // content as it stands after the change.
    model->setReinstallTicked("com.example.one", true);
    const auto second = model->writeReinstallListPage(folder);
    EXPECT_EQ(second, first);
    // A single entry means that the second page replaced the first and that no temporary file
    // stayed behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
    std::ifstream file(*second, std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    const std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, model->reinstallListContent(ReinstallListFormat::html));

    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // the next call meets it in the folder's place.
    std::ofstream(world.root / "NotAFolder") << "x";
    EXPECT_EQ(model->writeReinstallListPage(world.root / "NotAFolder"), std::nullopt);
}

} // namespace
} // namespace Sorrelby
