/*
 * Checks two cards drawn from what apps declare: the permissions they may ask for and the
 * background modes they use. Tests build apps with chosen declarations, set them on the model and
 * compute each card's content from it. Counting is by app, and rows are ranked by that count. The
 * actions on rows, links and cards lead to the app list, so the tests run them and read the
 * filters they leave in the model.
 */
#include "SorrelbyApp/views/dashboard/BackgroundCard.h"
#include "SorrelbyApp/views/dashboard/PrivacyCard.h"

#include "SorrelbyApp/model/RowTestSupport.h"
#include "SorrelbyApp/views/dashboard/DeviceCardTestSupport.h"

namespace Sorrelby {
namespace {

using C = CardLine::Colour;
using DeviceCore::AppPermission;
using DeviceCore::InstalledApp;
namespace Permissions = DeviceCore::AppPermissions;

class PrivacyCardTest : public ViewTest::ModelWidgetTest {
protected:
    CardContent privacy() const { return PrivacyCard::content(*model, model->clock()->now()); }
    CardContent background() const { return BackgroundCard::content(*model, model->clock()->now()); }
};

// A permission can have several usage keys, and declaring the first is enough for an app to count.
// The list of keys must not be empty.
std::string key(AppPermission permission)
{
    return std::string(Permissions::usageKeys(permission).front());
}

// An app that declares these permissions and background modes.
InstalledApp declaring(const std::string& id, const std::vector<AppPermission>& permissions,
                       std::vector<std::string> modes = {})
{
    return RowTest::app(id, [&](InstalledApp& app) {
        // The map has to exist before the loop writes to it. It also marks an app without
        // permissions as scanned, which separates "none" from "scan again".
        app.permissionPurposes = std::map<std::string, std::string>{};
        for (AppPermission permission : permissions)
            (*app.permissionPurposes)[key(permission)] = "because";
        app.backgroundModeValues = modes;
    });
}

TEST_F(PrivacyCardTest, SentencesBeforeThereIsAnythingToCount)
{
    struct Case {
        const char* name;
        std::vector<InstalledApp> apps;
        const char* privacy;
        const char* background;
    };
    // An app without a permission table and one with an empty table give different sentences: the
    // first asks for a new scan, the second states that nothing is declared.
    const Case cases[] = {
        {"no scan", {}, "Appears after the first scan.", "Appears after the first scan."},
        {"an older scan", {RowTest::app("com.example.old")}, "Scan again to read what each app can ask for.",
         "No app declares background activity (scan again to read it)."},
        {"nothing declared", {declaring("com.example.plain", {})}, "None of these apps ask for protected data.",
         "No app declares background activity."},
    };
    for (const Case& c : cases) {
        model->setApps(c.apps);
        EXPECT_EQ(privacy().texts(), QStringList{c.privacy}) << c.name;
        EXPECT_FALSE(privacy().action) << c.name;
        EXPECT_EQ(background().texts(), QStringList{c.background}) << c.name;
    }
}

TEST_F(PrivacyCardTest, NineOfTwelvePermissionsLargestFirstTiesInDeclarationOrder)
{
    // Permission i of these twelve is declared by 12 - i apps, except that nfc and motion tie with photos.
    const std::vector<AppPermission> twelve = {
        AppPermission::camera,   AppPermission::microphone, AppPermission::photos,      AppPermission::contacts,
        AppPermission::calendars, AppPermission::reminders,  AppPermission::bluetooth,   AppPermission::localNetwork,
        AppPermission::tracking, AppPermission::health,     AppPermission::nfc,         AppPermission::motion,
    };
    // Holds how many apps shall declare each permission, from 12 for camera down to 3 for health
    // before the two ties are set.
    std::map<AppPermission, int> wanted;
    for (std::size_t i = 0; i < twelve.size(); ++i)
        wanted[twelve[i]] = 12 - static_cast<int>(i);
    // Photos is at index 2 and so has 12 - 2 = 10, which nfc and motion now share.
    wanted[AppPermission::nfc] = wanted[AppPermission::photos];
    wanted[AppPermission::motion] = wanted[AppPermission::photos];
    std::vector<InstalledApp> apps;
    for (int n = 0; n < 12; ++n) {
        std::vector<AppPermission> declared;
        // App n declares the permissions whose count is above n. A count of 5, as for
        // localNetwork, is therefore met by apps 0 to 4, and camera's 12 by all of them.
        for (const auto& [permission, count] : wanted)
            if (n < count)
                declared.push_back(permission);
        apps.push_back(declaring("com.example.app" + std::to_string(n), declared));
    }
    model->setApps(apps);
    const CardContent card = privacy();
    EXPECT_EQ(card.title, "What Apps Can Ask For");
    std::vector<QString> titles;
    // Motion comes before nfc here although the list above has them the other way round: ties
    // follow the order in which the permissions are declared in their type. Local network,
    // tracking and health, with 5, 4 and 3 apps, fall outside the nine rows.
    for (AppPermission p : {AppPermission::camera, AppPermission::microphone, AppPermission::photos,
                            AppPermission::motion, AppPermission::nfc, AppPermission::contacts,
                            AppPermission::calendars, AppPermission::reminders, AppPermission::bluetooth})
        titles.push_back(QString::fromStdString(std::string(Permissions::title(p))));
    EXPECT_EQ(DeviceCardTest::rowTexts(card), titles);

    const CardLine& camera = card.lines.front();
    EXPECT_EQ(camera.value, "12");
    EXPECT_EQ(camera.symbolColour, C::orange);
    ASSERT_TRUE(camera.bar);
    EXPECT_EQ(camera.bar->value, 12);
    EXPECT_EQ(camera.bar->scale, 12) << "a permission every app declares fills the bar";
    EXPECT_EQ(camera.toolTip, "Show the 12 apps that can ask for " + titles[0].toLower());
    // Calendars serves as the contrast to camera: its symbol is not orange, so the colour depends
    // on the permission.
    const CardLine* calendars = DeviceCardTest::line(card, titles[6]);
    ASSERT_TRUE(calendars);
    EXPECT_EQ(calendars->symbolColour, C::secondary);
    EXPECT_EQ(card.lines.back().text, "Out of 12 apps. This is what each app declares it may ask for; what you "
                                      "allowed is in Settings \u203A Privacy & Security on the iPhone.");

    camera.action(*model);
    EXPECT_EQ(model->page(), Page::apps);
    EXPECT_EQ(model->permissionFilter(), AppPermission::camera);
    // The row narrows the list by permission alone and leaves the general filter at all.
    EXPECT_EQ(model->filter(), AppFilter::all);
    ASSERT_TRUE(card.action);
    EXPECT_EQ(card.actionTitle, "Background location");
    card.action(*model);
    EXPECT_EQ(model->filter(), AppFilter::backgroundLocation);
    // The card's action must drop the permission filter set by the camera row just before, or the
    // list would still be narrowed to camera apps.
    EXPECT_EQ(model->permissionFilter(), std::nullopt);
}

TEST_F(PrivacyCardTest, AnAppWhoseTwoKeysMeanOnePermissionCountsOnce)
{
    const auto keys = Permissions::usageKeys(AppPermission::locationAlways);
    // The app below uses the first two keys, so the test stops here if there are fewer.
    ASSERT_GE(keys.size(), 2u);
    model->setApps({RowTest::app("com.example.maps", [&](InstalledApp& app) {
        app.permissionPurposes = std::map<std::string, std::string>{{std::string(keys[0]), "a"},
                                                                    {std::string(keys[1]), "b"}};
    })});
    // Two declared keys stand for the same permission in one app, so the count is 1, not 2.
    EXPECT_EQ(privacy().lines.front().value, "1");
}

TEST_F(PrivacyCardTest, BackgroundRowsAndTheLocationLink)
{
    // Audio is declared by two apps, location and fetch by one each, which puts audio first and
    // gives the values 2, 1 and 1.
    model->setApps({declaring("com.example.a", {}, {"audio", "location"}), declaring("com.example.b", {}, {"audio"}),
                    declaring("com.example.c", {}, {"fetch"})});
    CardContent card = background();
    EXPECT_EQ(card.title, "Background Activity");
    // The card as a whole has no action; going to the app list is left to the link line.
    EXPECT_FALSE(card.action);
    std::vector<QString> values;
    for (const CardLine& line : card.lines)
        if (line.kind == CardLine::Kind::row)
            values.push_back(*line.value);
    EXPECT_EQ(values, (std::vector<QString>{"2 apps", "1 app", "1 app"}));
    const CardLine* link = DeviceCardTest::kind(card, CardLine::Kind::link);
    ASSERT_TRUE(link);
    // The app counts through its background mode alone, since it declares no location permission.
    EXPECT_EQ(link->text, "1 app can use your location in the background");
    link->action(*model);
    EXPECT_EQ(model->filter(), AppFilter::backgroundLocation);

    // Without an app using location the link disappears; it does not stay with a count of zero.
    model->setApps({declaring("com.example.b", {}, {"audio"})});
    EXPECT_FALSE(DeviceCardTest::kind(background(), CardLine::Kind::link));
}

} // namespace
} // namespace Sorrelby
