/*
 * Moves the user around the application: switching pages, selecting widgets, showing toasts and
 * tips, zooming, and pointing out an app on the Home Screen. State lives in the model and is
 * changed through its setters. Toasts, highlights and folder openings finish later in coroutines
 * that sleep on the model's clock. Such a coroutine holds only a QPointer to the model, and after
 * waking it checks that the model still exists and that its toast id or locate token is still the
 * current one.
 */
#include "SorrelbyApp/model/AppModel.h"

#include "SorrelbyApp/model/core/Tasks.h"

#include <algorithm>

namespace Sorrelby {

namespace {

constexpr const char* setupDoneKey = "setup.done";
constexpr const char* tipsKey = "tips.dontShowAgain";
constexpr const char* insightsTabKey = "insights.tab";

// Shorter than the highlight, so the folder opens while the app is still marked.
constexpr double folderOpensAfter = 0.35;
constexpr double highlightLasts = 5;

} // namespace

// Pages.

void AppModel::setPage(Page value)
{
    if (assignIfChanged(m_page, value))
        emit pageChanged();
    // Leaving the app list by any road forgets where it was entered from.
    if (m_page != Page::apps && m_appsOrigin)
        setAppsOrigin(std::nullopt);
}

void AppModel::noteAppsOrigin()
{
    // Has to be called before the switch to the app list; once there, it leaves the remembered
    // origin alone.
    if (m_page == Page::apps)
        return;
    setAppsOrigin(m_page);
}

void AppModel::goBackFromApps()
{
    if (!m_appsOrigin)
        return;
    // Read first, because setPage forgets the origin on leaving the app list.
    const Page origin = *m_appsOrigin;
    setFilter(AppFilter::all);
    setPermissionFilter(std::nullopt);
    setPage(origin);
}

void AppModel::setSelectedWidgetID(std::optional<std::string> value)
{
    if (assignIfChanged(m_selectedWidgetID, std::move(value)))
        emit selectedWidgetIDChanged();
    // The member is tested because value may have been moved from. Selecting the same widget again
    // still goes on to show its page.
    if (!m_selectedWidgetID)
        return;
    // A widget and an app are never selected together.
    if (m_homeScreenSelection)
        setHomeScreenSelection(std::nullopt);
    const auto state = currentHomeScreenState();
    if (!state)
        return;
    // The page number is limited to what an int can hold before the cast; a negative one becomes
    // 0.
    if (auto widget = state->widget(*m_selectedWidgetID))
        setHomeScreenVisiblePage(static_cast<int>(std::clamp<std::int64_t>(widget->page, 0, INT32_MAX)));
}

// Toasts.

void AppModel::showToast(const std::string& message, Toast::Style style, std::optional<std::string> actionTitle,
                         std::optional<Toast::Action> action, double seconds)
{
    // Otherwise the previous toast's timer would keep running beside the new one.
    if (m_toastTask)
        m_toastTask->cancel();
    Toast toast(message, style, std::move(actionTitle), std::move(action));
    // Copied before the toast is moved away, as the expiry task needs it.
    const QUuid id = toast.id;
    setToast(std::move(toast));
    // A working toast gets no timer: it stays until another replaces it or it is dismissed.
    if (style == Toast::Style::working)
        return;
    QPointer<AppModel> self(this);
    setToastTask(spawn([self, id, seconds](TaskHandle handle) { return expireToast(self, id, seconds, handle); }));
}

QCoro::Task<> AppModel::expireToast(QPointer<AppModel> model, QUuid toast, double seconds, TaskHandle handle)
{
    if (!model)
        co_return;
    // Holding the clock by shared pointer keeps it alive during the sleep even if the model is
    // destroyed meanwhile.
    const std::shared_ptr<ModelClock> clock = model->m_clock;
    co_await clock->sleep(seconds, handle);
    if (handle.isCancelled() || !model)
        co_return;
    // Only the toast still shown is cleared; a later one has its own task.
    if (model->m_toast && model->m_toast->id == toast)
        model->setToast(std::nullopt);
}

void AppModel::dismissToast()
{
    if (m_toastTask)
        m_toastTask->cancel();
    setToast(std::nullopt);
}

void AppModel::perform(const Toast::Action& action)
{
    dismissToast();
    if (const auto* show = std::get_if<Toast::Action::ShowOnHomeScreen>(&action.value)) {
        locateOnHomeScreen(show->bundleID);
        return;
    }
    // The insights page chooses its tab from this setting. It goes to the model's own settings, so that
    // a model over a settings file of its own never touches the user's.
    m_defaults->set(insightsTabKey, "Privacy");
    // Comes after the setting is stored, so the page finds its tab when it opens.
    setPage(Page::insights);
}

// Tips and the setup guide.

void AppModel::startTips()
{
    // The index is reset before the tips appear, so they open on the first one.
    setTipIndex(0);
    setShowTips(true);
}

void AppModel::finishSetupGuide()
{
    m_defaults->set(setupDoneKey, true);
    setShowSetupGuide(false);
    if (!m_tipsHidden)
        startTips();
}

void AppModel::setTipsDontShowAgain(bool value)
{
    // Updates the running model as well as the stored setting, so finishSetupGuide respects the
    // choice at once.
    setTipsHidden(value);
    m_defaults->set(tipsKey, value);
}

// Zooming the drawn Home Screen.

void AppModel::zoomHomeScreen(double factor)
{
    setHomeScreenZoom(std::clamp(m_homeScreenZoom * factor, homeScreenZoomMinimum, homeScreenZoomMaximum));
}

// Locating an app on the Home Screen.

void AppModel::locateOnHomeScreen(const std::string& bundleID)
{
    // Without a layout, or when the app is not on it, nothing changes, not even the page.
    const auto layout = homeScreen();
    if (!layout)
        return;
    const auto location = layout->location(bundleID);
    if (!location)
        return;
    setPage(Page::homeScreen);
    setHomeScreenSelection(bundleID);
    // The layout can name an app that is missing from the app list; the list's selection is then
    // left as it was.
    const bool installed = std::any_of(m_apps.begin(), m_apps.end(),
                                       [&](const DeviceCore::InstalledApp& app) { return app.bundleID == bundleID; });
    if (installed)
        setSelection({bundleID});
    setHighlightedBundleID(bundleID);
    // Each call takes a new token, which makes earlier delayed tasks void. If one app is located
    // with token 7 and another with 8, the first task wakes, sees 8 and leaves the new highlight
    // alone.
    setLocateToken(m_locateToken + 1);
    const int token = m_locateToken;
    setOpenFolder(std::nullopt);

    QPointer<AppModel> self(this);
    if (location->folderName()) {
        const auto& container = location->container();
        const std::vector<DeviceCore::HomeScreenLayout::Item>& items =
            container.isDock() ? layout->dock : layout->pages[static_cast<std::size_t>(*container.page)];
        // The folder is found by its contents, not its name, so two folders with the same name are
        // not confused. The first one holding the app is used.
        for (std::size_t i = 0; i < items.size(); ++i) {
            const auto* folder = items[i].asFolder();
            if (!folder)
                continue;
            const auto inside = folder->items();
            const bool holds = std::any_of(inside.begin(), inside.end(), [&](const DeviceCore::HomeScreenLayout::Item& item) {
                return item.bundleID() == bundleID;
            });
            if (!holds)
                continue;
            // The index counts all items of the page or Dock, not just the folders.
            const FolderRef ref{container.page, static_cast<std::int64_t>(i)};
            spawn([self, token, ref](TaskHandle) { return openLocatedFolder(self, token, ref); });
            break;
        }
    }
    spawn([self, token](TaskHandle) { return endHighlight(self, token); });
}

QCoro::Task<> AppModel::openLocatedFolder(QPointer<AppModel> model, int token, FolderRef folder)
{
    if (!model)
        co_return;
    const std::shared_ptr<ModelClock> clock = model->m_clock;
    co_await clock->sleep(folderOpensAfter);
    // This sleep is given no handle to cancel it, so the token is what stops an outdated opening.
    if (!model || model->m_locateToken != token)
        co_return;
    // The drawing of the folder's page shows it; the Dock's folders open on the first page's drawing.
    model->setOpenFolderPhone(folder.page ? static_cast<int>(std::clamp<std::int64_t>(*folder.page, 0, INT32_MAX)) : 0);
    // Set after the phone, so that the drawing to open on is already known.
    model->setOpenFolder(folder);
}

QCoro::Task<> AppModel::endHighlight(QPointer<AppModel> model, int token)
{
    if (!model)
        co_return;
    const std::shared_ptr<ModelClock> clock = model->m_clock;
    co_await clock->sleep(highlightLasts);
    if (!model || model->m_locateToken != token)
        co_return;
    model->setHighlightedBundleID(std::nullopt);
}

} // namespace Sorrelby
