/*
 * Pins the reach score, the ordered list of settings to check and the HTML checklist that
 * PrivacySteps derives from an app's declared permissions and background modes. A helper turns
 * permissions and modes into an app row, so a table case states just its inputs and the expected
 * result. The page test joins rows and report through the bundle identifier, which the helper
 * derives from the number of permissions. Texts are compared whole, so a change of wording, order
 * or escaping in PrivacySteps has to be matched here.
 */
#include "SorrelbyApp/model/privacy/PrivacySteps.h"

#include "SorrelbyApp/model/RowTestSupport.h"

#include <gtest/gtest.h>

namespace Sorrelby {
namespace {

using DeviceCore::AppPermission;
using DeviceCore::BackgroundMode;
using Step = PrivacySteps::Step;

// The bundle identifier ends in the number of permissions: one gives com.example.1, none gives
// com.example.0. Two rows with equally many permissions would share an identifier, so a page test
// with more rows needs different counts.
AppRow declaring(const std::string& name, const std::vector<AppPermission>& permissions,
                 const std::vector<BackgroundMode>& modes = {})
{
    return RowTest::row(RowTest::app("com.example." + std::to_string(permissions.size()), [&](DeviceCore::InstalledApp& app) {
        app.displayName = name;
        std::map<std::string, std::string> purposes;
        // Just the first usage key of a permission is declared, so a permission with several keys
        // has to be recognised from that one. The map sorts by key, so the order in which a case
        // lists its permissions does not reach the row.
        for (const AppPermission permission : permissions)
            purposes[std::string(DeviceCore::AppPermissions::usageKeys(permission)[0])] = "";
        app.permissionPurposes = purposes;
        // Unlike the permissions, the modes go into a vector and keep the order and any duplicates
        // of the case.
        std::vector<std::string> values;
        for (const BackgroundMode mode : modes)
            values.emplace_back(DeviceCore::BackgroundModes::rawValue(mode));
        app.backgroundModeValues = values;
    }));
}

TEST(PrivacyStepsTest, ReachAndStepsOfDeclaredPermissionsAndModes)
{
    struct Case {
        const char* name;
        std::vector<AppPermission> permissions;
        std::vector<BackgroundMode> modes;
        int reach;
        std::vector<Step> steps;
    };
    // Location in the background scores 7 through the permission or through the mode alone, with
    // the same single step, against 1 for location while in use. Bluetooth is named once: the
    // permission puts it into the combined step, and the separate Bluetooth step appears when a
    // mode asks for it without the permission. The combined step sets its own order: reminders,
    // microphone, camera come out as Camera, Microphone, Reminders. The last case fixes the order
    // of the seven steps.
    const std::vector<Case> table{
        {"always and when in use", {AppPermission::locationAlways, AppPermission::locationWhenInUse}, {}, 7,
         {{"Check background location",
           "Settings \u203A Apps \u203A App \u203A Location \u203A if it says Always, choose While Using the App (or Never)"}}},
        {"the location mode alone", {}, {BackgroundMode::location}, 7,
         {{"Check background location",
           "Settings \u203A Apps \u203A App \u203A Location \u203A if it says Always, choose While Using the App (or Never)"}}},
        {"when in use alone", {AppPermission::locationWhenInUse}, {}, 1,
         {{"Check location", "Settings \u203A Apps \u203A App \u203A Location \u203A Never, if it doesn't need it"}}},
        {"adding photos alone", {AppPermission::photosAdd}, {}, 0, {}},
        {"camera, microphone and reminders in another order",
         {AppPermission::reminders, AppPermission::microphone, AppPermission::camera}, {}, 5,
         {{"Check what it can use",
           "Settings \u203A Apps \u203A App \u203A Camera, Microphone, Reminders \u203A off, for any it doesn't need"}}},
        {"Bluetooth permission and the central mode", {AppPermission::bluetooth}, {BackgroundMode::bluetoothCentral}, 1,
         {{"Check what it can use", "Settings \u203A Apps \u203A App \u203A Bluetooth \u203A off, for any it doesn't need"}}},
        {"the central mode without the permission", {}, {BackgroundMode::bluetoothPeripheral}, 1,
         {{"Check Bluetooth", "Settings \u203A Apps \u203A App \u203A Bluetooth \u203A off, if it doesn't need it"}}},
        {"remote notifications alone", {}, {BackgroundMode::remoteNotification}, 1,
         {{"Check background refresh",
           "Settings \u203A Apps \u203A App \u203A Background App Refresh \u203A off, if it doesn't need it"}}},
        {"every step, in order",
         {AppPermission::health, AppPermission::photos, AppPermission::tracking, AppPermission::locationAlways,
          AppPermission::focus, AppPermission::contacts},
         {BackgroundMode::fetch, BackgroundMode::audio, BackgroundMode::bluetoothCentral}, 6 + 3 + 2 + 5 + 3 + 3,
         {{"Check background location",
           "Settings \u203A Apps \u203A App \u203A Location \u203A if it says Always, choose While Using the App (or Never)"},
          {"Check tracking across apps", "Settings \u203A Privacy & Security \u203A Tracking \u203A App off, if it is on"},
          {"Check what it can use", "Settings \u203A Apps \u203A App \u203A Contacts, Focus \u203A off, for any it doesn't need"},
          {"Check photo access",
           "Settings \u203A Apps \u203A App \u203A Photos \u203A if it says Full Access, choose Limited Access or None"},
          {"Check Health access", "Health app \u203A your picture \u203A Apps \u203A App"},
          {"Check background refresh",
           "Settings \u203A Apps \u203A App \u203A Background App Refresh \u203A off, if it doesn't need it"},
          {"Check Bluetooth", "Settings \u203A Apps \u203A App \u203A Bluetooth \u203A off, if it doesn't need it"}}},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        const AppRow row = declaring("App", c.permissions, c.modes);
        EXPECT_EQ(PrivacySteps::reach(row), c.reach);
        // The steps are compared as an ordered list. The device name passed here shows up in none
        // of the expected steps.
        EXPECT_EQ(PrivacySteps::steps(row, "iPad"), c.steps);
    }
}

TEST(PrivacyStepsTest, ThePageForTwoApps)
{
    PrivacyReport report;
    // The counts cover each wording: 1 is "once", 2 is "twice", 5 and 7 are "times", and 0 is
    // still listed as "0 times". The categories are in neither alphabetical nor numerical order,
    // so the page has to keep the order of the report.
    report.apps["com.example.1"].uses = {{"location", 1, 0, std::nullopt},
                                         {"camera", 2, 0, std::nullopt},
                                         {"mediaLibrary", 5, 0, std::nullopt},
                                         {"contacts", 0, 0, std::nullopt},
                                         {"photos", 7, 0, std::nullopt}};
    report.apps["com.example.0"].domains = {{"d.example", 3, true, true, std::nullopt}}; // no uses: no item
    // Maps has one permission and so finds the uses stored under com.example.1; the second row has
    // none and finds com.example.0. Its name holds angle brackets and an ampersand, which have to
    // arrive escaped in the page.
    const std::vector<AppRow> rows{declaring("Maps", {AppPermission::locationWhenInUse}),
                                   declaring("<b>x</b> & Co", {})};
    // The report's item comes last in the same numbered list as the steps. An app with no step and
    // no uses still gets its heading, followed by an empty list.
    const std::string golden =
        "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>Privacy checklist</title>\n"
        "<style>body{font:17px -apple-system,system-ui,sans-serif;margin:24px;line-height:1.4;color:#111}\n"
        "@media (prefers-color-scheme:dark){body{background:#000;color:#eee}}\n"
        "h1{font-size:26px}h2{font-size:19px;margin-top:28px}li{margin:14px 0}li div{font-size:15px;opacity:.75}"
        ".intro{opacity:.75}\n"
        "footer{margin-top:32px;font-size:13px;opacity:.6}</style></head><body><h1>Privacy checklist</h1>"
        "<p class=intro>Settings to check on this iPhone. Sorrelby can see what each app can ask for, not what you "
        "allowed, so some of these may already be off.</p>"
        "<h2>Maps</h2><ol><li><b>Check location</b><div>Settings \u203A Apps \u203A Maps \u203A Location "
        "\u203A Never, if it doesn't need it</div></li><li><b>In the App Privacy Report</b><div>Used location "
        "once, camera twice, media library 5 times, contacts 0 times, photos 7 times in the week it covers.</div></li>"
        "</ol><h2>&lt;b&gt;x&lt;/b&gt; &amp; Co</h2><ol></ol>"
        "<footer>Made by Sorrelby on your computer. Nothing was sent anywhere else.</footer></body></html>";
    EXPECT_EQ(PrivacySteps::page(rows, "iPhone", report), golden);

    // Without a report the sentence about uses is left out, while the introduction names the
    // device passed in.
    const std::string withoutReport = PrivacySteps::page(rows, "iPad", std::nullopt);
    EXPECT_NE(withoutReport.find("Settings to check on this iPad."), std::string::npos);
    EXPECT_EQ(withoutReport.find("In the App Privacy Report"), std::string::npos);

    // The report still holds two apps here, yet headings come from the rows alone, so an empty
    // list of rows gives none.
    const std::string empty = PrivacySteps::page({}, "iPhone", report);
    EXPECT_NE(empty.find("<h1>Privacy checklist</h1><p class=intro>Settings to check"), std::string::npos);
    EXPECT_EQ(empty.find("<h2>"), std::string::npos);
}

} // namespace
} // namespace Sorrelby
