/*
 * Builds the small inputs that privacy view tests share and finds widgets in what the views draw.
 * declaring() and cameraApps() make installed apps with chosen permissions, while use(), domain(),
 * activity() and report() nest into one another to form an imported report. After changing the
 * model a test calls settle(), then looks up a label, button or menu item by its exact text and
 * gets nullptr when nothing matches.
 */
#pragma once
#include "SorrelbyApp/views/ViewsTestSupport.h"

#include "SorrelbyApp/model/RowTestSupport.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/privacy/PrivacyReport.h"

#include "DeviceCore/models/AppPermission.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

// Apps that declare what the privacy views rank, and the reports that name them.
namespace PrivacyTabTest {

using DeviceCore::AppPermission;
using DeviceCore::InstalledApp;

inline constexpr const char* udid = "UDID-PRIVACY";

// An app named `name` that declares these permissions.
inline InstalledApp declaring(const std::string& bundleID, const std::string& name,
                              const std::vector<AppPermission>& permissions)
{
    return RowTest::app(bundleID, [&](InstalledApp& app) {
        app.displayName = name;
        // Set but empty, which says the app was read and declares nothing; left unset, it would
        // say that its permissions are not known yet. The background modes below are set for the
        // same reason.
        app.permissionPurposes = std::map<std::string, std::string>{};
        // A permission can have several usage keys, and the first one is enough to declare it. The
        // purpose text is the same for each, so it cannot tell two permissions apart.
        for (AppPermission permission : permissions)
            (*app.permissionPurposes)[std::string(DeviceCore::AppPermissions::usageKeys(permission).front())] = "because";
        app.backgroundModeValues = std::vector<std::string>{};
    });
}

// `count` apps "App 01"… with the camera (one step each), in that order.
inline std::vector<InstalledApp> cameraApps(int count, const std::string& prefix = "com.example.cam")
{
    std::vector<InstalledApp> apps;
    for (int i = 1; i <= count; ++i) {
        // Numbers below 10 get a leading zero, so a count of 12 gives "App 01" to "App 12" and
        // sorting by text agrees with sorting by number up to 99.
        const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
        apps.push_back(declaring(prefix + n, "App " + n, {AppPermission::camera}));
    }
    return apps;
}

inline Sorrelby::PrivacyReport::Use use(const std::string& category, std::int64_t count)
{
    Sorrelby::PrivacyReport::Use made;
    made.category = category;
    made.count = count;
    return made;
}

inline Sorrelby::PrivacyReport::Domain domain(const std::string& name, bool flagged, bool byApp)
{
    Sorrelby::PrivacyReport::Domain made;
    made.name = name;
    made.hits = 1;
    made.flagged = flagged;
    made.byApp = byApp;
    return made;
}

inline Sorrelby::PrivacyReport report(const std::map<std::string, Sorrelby::PrivacyReport::AppActivity>& apps)
{
    Sorrelby::PrivacyReport made;
    // A fixed import time, so that nothing built from the report depends on the clock.
    made.importedAt = DeviceCore::Date::fromUnix(1714800000);
    made.apps = apps;
    return made;
}

inline Sorrelby::PrivacyReport::AppActivity activity(std::vector<Sorrelby::PrivacyReport::Use> uses,
                                                     std::vector<Sorrelby::PrivacyReport::Domain> domains = {})
{
    Sorrelby::PrivacyReport::AppActivity made;
    made.uses = std::move(uses);
    made.domains = std::move(domains);
    return made;
}

inline std::filesystem::path fixture()
{
    return std::filesystem::path(SORRELBY_FIXTURES) / "privacy" / "app-privacy-report.ndjson";
}

// Lets the views redraw what the model changed.
inline void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// The visible label under `root` whose text is `text`.
inline QLabel* label(const QWidget& root, const QString& text)
{
    // isVisibleTo(&root) asks whether the label would show if root were shown, so lookups also
    // work on a root that was never put on screen.
    for (QLabel* found : root.findChildren<QLabel*>())
        if (found->text() == text && found->isVisibleTo(&root))
            return found;
    return nullptr;
}

// Every visible label text under `root`, in creation order.
inline QStringList texts(const QWidget& root)
{
    QStringList all;
    for (QLabel* found : root.findChildren<QLabel*>())
        if (found->isVisibleTo(&root) && !found->text().isEmpty())
            all << found->text();
    return all;
}

inline QAbstractButton* button(const QWidget& root, const QString& text)
{
    for (QAbstractButton* found : root.findChildren<QAbstractButton*>())
        if (found->text() == text && found->isVisibleTo(&root))
            return found;
    return nullptr;
}

inline QAction* item(QMenu& menu, const QString& title)
{
    // A disabled action is returned as well, so a caller that means to trigger it checks
    // isEnabled() first.
    for (QAction* action : menu.actions())
        if (action->text() == title)
            return action;
    return nullptr;
}

} // namespace PrivacyTabTest
