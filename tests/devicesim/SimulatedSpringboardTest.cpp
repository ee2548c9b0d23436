/*
 * Checks the home screen the simulator offers: the PNG pictures it draws, the layout it makes from
 * a profile's apps, the springboard section a profile may carry, and how the layout follows an
 * uninstall. The first three work on SpringboardContent directly, without a connection. The last
 * one runs a whole DeviceSession against a simulator on a temporary socket. Pictures are judged by
 * a small Python script, so the encoder is not checked by code of its own.
 */
#include "tools/devicesim/SimulatedSpringboard.h"

#include "DeviceCore/homescreen/HomeScreenLayout.h"
#include "DeviceCore/homescreen/HomeScreenMetrics.h"
#include "DeviceCore/session/DeviceSession.h"
#include "devicesim/session/SessionRelease.h"
#include "devicesim/session/SessionTestSupport.h"
#include "tools/devicesim/DeviceProfile.h"
#include "tools/devicesim/SimPNG.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace DeviceCore;
using namespace DeviceSim;
using nlohmann::json;

namespace {

std::string profilePath(const std::string& name)
{
    return std::string(SORRELBY_FIXTURES) + "/../../tools/devicesim/profiles/" + name;
}

std::vector<std::string> bundleIDsOf(const std::vector<SimulatedApp>& apps)
{
    std::vector<std::string> ids;
    for (const auto& app : apps)
        ids.push_back(app.bundleID());
    return ids;
}

// Checks every chunk's CRC, the zlib stream and the pixel count with Python's zlib: the application
// decodes these pictures with an ordinary PNG reader.
constexpr const char* pngCheck = R"(
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n'
offset, idat, size = 8, b'', None
while offset < len(data):
    length, kind = struct.unpack('>I4s', data[offset:offset + 8])
    body = data[offset + 8:offset + 8 + length]
    assert struct.unpack('>I', data[offset + 8 + length:offset + 12 + length])[0] == zlib.crc32(kind + body)
    if kind == b'IHDR':
        size = struct.unpack('>II', body[:8])
        assert body[8:] == bytes([8, 2, 0, 0, 0])
    if kind == b'IDAT':
        idat += body
    offset += 12 + length
pixels = zlib.decompress(idat)
assert len(pixels) == size[1] * (1 + 3 * size[0])
print('%dx%d' % size)
)";

// Writes the picture and the script to a temporary folder, runs Python and returns what it prints:
// the size, such as "64x64", or the error text, which then shows up in the failed comparison. The
// script expects one filter byte and three colour bytes per pixel in each row, so 64x64 must
// unpack to 64 * (1 + 3 * 64) = 12352 bytes.
std::string checkPNG(const Bytes& png)
{
    // The process ID keeps test programs running at the same time out of each other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("sorrelby-png-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto file = folder / "image.png";
    const auto script = folder / "check.py";
    // Both streams are temporaries and close at the end of their statements, so the files are
    // complete before Python opens them.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    std::ofstream(script) << pngCheck;
    // 2>&1 puts Python's error output into the same pipe, which is how a failed assert reaches the
    // caller.
    const std::string command = std::string(SORRELBY_PYTHON) + " " + script.string() + " " + file.string() + " 2>&1";
    std::string output;
    // If the command cannot be started, output stays empty and the caller's comparison fails.
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        ::pclose(pipe);
    }
    std::filesystem::remove_all(folder);
    // print() ends its line with a newline, which the expected sizes do not have.
    if (!output.empty() && output.back() == '\n')
        output.pop_back();
    return output;
}

} // namespace

TEST(SimulatedSpringboard, PicturesAreValidPNGsOfTheirOwn)
{
    if (std::string(SORRELBY_PYTHON).empty())
        GTEST_SKIP() << "python3 was not found when the build was configured";
    const auto content = SpringboardContent::sample(InstallationProxyService::sampleApps(2), MetricsPreset::phone);
    EXPECT_EQ(checkPNG(*content.icons.at("com.example.app0").png), "64x64");
    EXPECT_EQ(checkPNG(*content.homeWallpaper), "146x318");
    // 250 rows of 1 + 3 * 300 bytes make 225250, more than the 65535 bytes a stored deflate block
    // can hold.
    EXPECT_EQ(checkPNG(SimPNG::gradient(300, 250, {1, 2, 3}, {4, 5, 6})), "300x250"); // more than one deflate block
    // The icons and the three wallpapers must differ from each other, so that a test can notice
    // when one is delivered in place of another.
    EXPECT_NE(content.icons.at("com.example.app0").png, content.icons.at("com.example.app1").png);
    EXPECT_NE(content.homeWallpaper, content.lockWallpaper);
    EXPECT_NE(content.homeWallpaper, content.previewWallpaper);
    EXPECT_NE(content.lockWallpaper, content.previewWallpaper);
}

TEST(SimulatedSpringboard, AProfileWithoutASectionLaysItsAppsOut)
{
    const DeviceProfile profile = DeviceProfile::load(profilePath("iphone-full.json"));
    const SpringboardContent& content = profile.springboard;
    const HomeScreenLayout layout = HomeScreenLayout::parse(content.iconState);
    EXPECT_TRUE(layout.unknownKeys.empty());
    // An assertion, because the next lines index into the Dock.
    ASSERT_EQ(layout.dock.size(), 4u);
    // The built-in apps come first, in the Dock; then every other app, 24 to a page.
    EXPECT_EQ(layout.dock[0].bundleID(), "com.apple.mobilesafari");
    EXPECT_EQ(layout.dock[1].bundleID(), "com.apple.mobilemail");
    EXPECT_EQ(layout.pages.size(), 2u);
    EXPECT_EQ(layout.pages[0].size(), 24u);
    std::vector<std::string> all = layout.allBundleIDs();
    std::vector<std::string> expected = bundleIDsOf(profile.apps);
    // The layout has its own order, so both lists are sorted first. Equality then means that each
    // app is placed once: a missing or a doubled one would show.
    std::sort(all.begin(), all.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(all, expected);
    EXPECT_EQ(layout.name("com.example.app3"), "Example 3");
    for (const auto& id : expected)
        EXPECT_TRUE(content.icons.at(id).png) << id;
    // The raw dictionary has to read back as the iPhone's figures, so what the profile supplies
    // and what the application parses agree.
    EXPECT_EQ(HomeScreenMetrics::fromRaw(content.metrics, "iPhone"), HomeScreenMetrics::iPhone());
    EXPECT_EQ(content.orientation, Plist(1));
    EXPECT_TRUE(content.homeWallpaper && content.lockWallpaper && content.previewWallpaper);

    // Without a springboard section the device class picks the metrics. This profile lists no
    // apps, so the Dock is empty.
    const auto iPad = DeviceProfile::fromJSON(json::parse(R"({"udid": "u", "deviceClass": "iPad"})"));
    EXPECT_EQ(iPad.springboard.metrics, SimulatedSpringboard::metrics(MetricsPreset::iPad));
    EXPECT_EQ(HomeScreenLayout::parse(iPad.springboard.iconState).dock.size(), 0u);
}

TEST(SimulatedSpringboard, ProfileSection)
{
    const auto profile = DeviceProfile::fromJSON(json::parse(R"({
        "udid": "u",
        "springboard": {
            "iconState": [[{"bundleIdentifier": "a", "iconModDate": {"$date": "2024-05-01T10:00:00Z"}}], []],
            "metrics": "foldableOpen",
            "metricsVariant": "zeroFolder",
            "orientation": 3.5,
            "wallpapers": false,
            "relocate": {"bundleID": "a", "toList": 2},
            "putBack": [{"bundleID": "x", "name": "Extra"}, {"bundleID": "y"}],
            "dropFirstWidget": true
        }})"));
    const SpringboardContent& content = profile.springboard;
    // Dates count from the start of 2001: 2024-05-01T10:00:00Z is 1714557600 in Unix time, less
    // 978307200 gives 736250400. The empty second list must be kept as well.
    EXPECT_EQ(content.iconState, Plist(PlistArray{Plist(PlistArray{Plist(PlistDictionary{
                                                      {"bundleIdentifier", "a"}, {"iconModDate", Date{736250400}}})}),
                                                  Plist(PlistArray{})}));
    EXPECT_EQ(content.metrics, SimulatedSpringboard::metrics(MetricsPreset::foldableOpen, MetricsVariant::zeroFolder));
    // The fraction survives: the orientation is passed on as given and not rounded to an integer.
    EXPECT_EQ(content.orientation, Plist(3.5));
    // "wallpapers": false leaves all three pictures out, where a profile without a section gets
    // them.
    EXPECT_FALSE(content.homeWallpaper || content.lockWallpaper || content.previewWallpaper);
    ASSERT_TRUE(content.relocation);
    EXPECT_EQ(content.relocation->bundleID, "a");
    EXPECT_EQ(content.relocation->toList, 2);
    ASSERT_EQ(content.putBack.size(), 2u);
    EXPECT_EQ(content.putBack[0].bundleID, "x");
    EXPECT_EQ(content.putBack[0].name, "Extra");
    EXPECT_EQ(content.putBack[1].bundleID, "y");
    // The name is optional in a putBack entry, while the broken cases below show that the bundle
    // ID is required.
    EXPECT_EQ(content.putBack[1].name, std::nullopt);
    EXPECT_TRUE(content.dropFirstWidget);

    // Metrics given as an object are used as they stand, with no preset filled in around them. A
    // null orientation removes the value; leaving the section out gives 1, as the test above
    // shows.
    const auto raw = DeviceProfile::fromJSON(
        json::parse(R"({"udid": "u", "springboard": {"metrics": {"homeScreenIconColumns": 5}, "orientation": null}})"));
    EXPECT_EQ(raw.springboard.metrics, (PlistDictionary{{"homeScreenIconColumns", 5}}));
    EXPECT_EQ(raw.springboard.orientation, std::nullopt);

    // Each text has one mistake: a wrong type, an unknown name or a missing bundle ID.
    const char* broken[] = {
        R"({"udid": "u", "springboard": []})",
        R"({"udid": "u", "springboard": {"metrics": "watch"}})",
        R"({"udid": "u", "springboard": {"metrics": 4}})",
        R"({"udid": "u", "springboard": {"metricsVariant": "sideways"}})",
        R"({"udid": "u", "springboard": {"iconState": {"dock": []}}})",
        R"({"udid": "u", "springboard": {"wallpapers": "none"}})",
        R"({"udid": "u", "springboard": {"relocate": {"toList": 1}}})",
        R"({"udid": "u", "springboard": {"relocate": {"bundleID": "a", "toList": "Dock"}}})",
        R"({"udid": "u", "springboard": {"putBack": {"bundleID": "a"}}})",
        R"({"udid": "u", "springboard": {"putBack": [{"name": "A"}]}})",
        R"({"udid": "u", "springboard": {"putBack": [{"bundleID": "a", "name": 3}]}})",
        R"({"udid": "u", "springboard": {"dropFirstWidget": "yes"}})",
    };
    // Parsing happens inside the check too, but a JSON syntax error has another type and would
    // fail it, so the texts themselves must be valid.
    for (const char* text : broken)
        EXPECT_THROW(DeviceProfile::fromJSON(json::parse(text)), DeviceProfileError) << text;
}

TEST(SimulatedSpringboard, AnUninstalledAppLeavesTheHomeScreen)
{
    using namespace SessionTest;
    const DeviceProfile profile = DeviceProfile::load(profilePath("iphone.json"));
    TemporarySocketPath socket;
    DeviceSimulator simulator;
    simulator.start(socket.path());
    const std::int64_t muxID = simulator.addDevice(profile.simulatedDevice());
    auto transport = std::make_shared<LiveTransport>(socket.path());
    USBMuxDevice device;
    device.muxID = muxID;
    device.udid = profile.device.udid;
    device.connectionType = "USB";
    auto session = DeviceSession::make(device, transport, shortTimeouts());
    ASSERT_TRUE(await<ConnectionState>([&](auto done) { session->connect(done); })->isReady());

    const auto before = await<HomeScreenLayout>([&](auto done) { session->homeScreenLayout(done); });
    ASSERT_TRUE(before.ok());
    // The app must be there to begin with, or its absence at the end would prove nothing.
    EXPECT_TRUE(before->location("com.example.runner"));
    ASSERT_TRUE(await<AppInventory>([&](auto done) { session->scan({}, done); }).ok());
    // An assertion, since the checks that follow make sense only after a successful uninstall.
    ASSERT_TRUE(await<void>([&](auto done) {
                    session->uninstall("com.example.runner", UninstallPolicy::anyUserApp(), {}, done);
                }).ok());

    // The layout is requested again over the same session, so an answer kept from before the
    // uninstall would fail the next checks.
    const auto after = await<HomeScreenLayout>([&](auto done) { session->homeScreenLayout(done); });
    ASSERT_TRUE(after.ok());
    EXPECT_FALSE(after->location("com.example.runner"));
    // A second app must stay, which rules out a layout that has simply been emptied.
    EXPECT_TRUE(after->location("com.example.notesplus"));
    // Asking for the removed app's icon along with an installed one is no error: the call succeeds
    // and the map has no entry for the missing app.
    const auto icons = await<std::map<std::string, Bytes>>([&](auto done) {
        session->appIcons({"com.example.runner", "com.example.notesplus"}, {}, done);
    });
    ASSERT_TRUE(icons.ok());
    EXPECT_EQ(icons->count("com.example.runner"), 0u);
    EXPECT_EQ(icons->count("com.example.notesplus"), 1u);
    releaseSession(session);
}
