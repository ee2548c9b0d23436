#include "SorrelbyApp/model/AppModel.h"

#include "SorrelbyApp/model/core/DeviceAwait.h"
#include "SorrelbyApp/model/core/Tasks.h"

#include "AppStoreMetadata/StoreCache.h"
#include "AppStoreMetadata/StoreLookupService.h"
#include "AppStoreMetadata/Timing.h"

#include <algorithm>
#include <filesystem>
#include <set>

namespace Sorrelby {

using AppStoreMetadata::StoreCache;
using AppStoreMetadata::StoreLookupResult;
using AppStoreMetadata::StoreLookupService;

namespace {

// One lookup run as the main thread sees it; its progress is shown only while it is the latest run, it
// has not ended and its device is still selected.
struct StoreRun {
    QPointer<AppModel> model;
    std::uint64_t number = 0;
    std::optional<std::string> udid;
    bool ended = false;
};

struct LookupOutcome {
    std::optional<std::string> cacheFailure; // the system's message
    std::shared_ptr<const AppRow::StoreResults> results;
};

// The notice of a lookup of `asked` identifiers; none when every result came. The first failure in
// identifier order speaks for all of them.
std::optional<std::string> lookupNotice(const AppRow::StoreResults& results, std::size_t asked)
{
    const AppStoreMetadata::StoreLookupError* first = nullptr;
    std::size_t unavailable = 0;
    for (const auto& [bundleID, result] : results) {
        if (const auto* error = result.error()) {
            if (!first)
                first = error;
            ++unavailable;
        }
    }
    if (!first)
        return std::nullopt;
    return first->guidance() + " (" + std::to_string(unavailable) + " of " + std::to_string(asked) + " apps)";
}

} // namespace

QCoro::Task<> AppModel::refreshStore(TaskHandle handle)
{
    return refreshStoreOf(QPointer<AppModel>(this), std::move(handle));
}

QCoro::Task<> AppModel::refreshStoreOf(QPointer<AppModel> model, TaskHandle handle)
{
    if (!model || model->m_apps.empty())
        co_return;
    std::optional<std::string> phoneStorefront;
    for (const auto& app : model->m_apps) {
        if (app.store && app.store->storefrontCountryCode) {
            phoneStorefront = app.store->storefrontCountryCode;
            break;
        }
    }
    const std::string storefront = StoreLookupService::storefront(phoneStorefront);
    std::vector<std::string> bundleIDs;
    bundleIDs.reserve(model->m_apps.size());
    for (const auto& app : model->m_apps)
        bundleIDs.push_back(app.bundleID);

    auto run = std::make_shared<StoreRun>();
    run->model = model;
    run->number = ++model->m_storeLookups;
    run->udid = model->m_selectedUDID;

    // Progress of an earlier run, of an ended one, or for another device is dropped.
    using ShowProgress = void (*)(const std::weak_ptr<StoreRun>&, int, int);
    const ShowProgress show = [](const std::weak_ptr<StoreRun>& weak, int done, int total) {
        const std::shared_ptr<StoreRun> current = weak.lock();
        if (!current || current->ended || !current->model)
            return;
        AppModel& shown = *current->model;
        if (shown.m_storeLookups != current->number || shown.m_selectedUDID != current->udid)
            return;
        shown.setStoreProgress(StoreProgress{done, total});
    };

    // A fresh cache and service for this run, on a worker thread.
    std::weak_ptr<StoreRun> weakRun = run;
    // Results equal to the ones shown are answered with the shown snapshot itself, so that comparing them
    // and letting the copy go happen here rather than on the main thread, and the rows stand.
    auto work = [directory = model->m_storeCacheDirectory, client = model->m_storeClient, storefront, bundleIDs,
                 weakRun, show, shown = model->m_store](std::stop_token stop) {
        LookupOutcome outcome;
        std::shared_ptr<StoreCache> cache;
        try {
            cache = std::make_shared<StoreCache>(directory);
        } catch (const std::filesystem::filesystem_error& error) {
            outcome.cacheFailure = error.code().message();
            return outcome;
        } catch (const std::exception& error) {
            outcome.cacheFailure = error.what();
            return outcome;
        }
        StoreLookupService service(StoreLookupService::Configuration(storefront), cache, client,
                                   AppStoreMetadata::systemNow, AppStoreMetadata::interruptibleSleep);
        const StoreLookupService::Progress progress = [weakRun, show](int done, int total) {
            postToMainThread([weakRun, show, done, total] { show(weakRun, done, total); });
        };
        AppRow::StoreResults results = service.lookup(bundleIDs, progress, stop);
        if (shown && results == *shown)
            outcome.results = shown;
        else
            outcome.results = std::make_shared<const AppRow::StoreResults>(std::move(results));
        return outcome;
    };
    LookupOutcome outcome = co_await runOffMainThread(work, handle);
    run->ended = true;
    if (!model || model->m_selectedUDID != run->udid)
        co_return; // another device is shown now
    if (outcome.cacheFailure) {
        model->m_storeNoticeAsked.reset();
        model->setStoreNotice("Store details could not be cached (" + *outcome.cacheFailure + ").");
        co_return;
    }
    // Apps taken out of the list while the lookup ran (an uninstall run) get no results back.
    std::size_t asked = bundleIDs.size();
    std::set<std::string> listed;
    for (const auto& app : model->m_apps)
        listed.insert(app.bundleID);
    if (std::ranges::any_of(*outcome.results, [&](const auto& entry) { return !listed.count(entry.first); })) {
        AppRow::StoreResults kept = *outcome.results;
        std::erase_if(kept, [&](const auto& entry) { return !listed.count(entry.first); });
        asked -= std::ranges::count_if(bundleIDs, [&](const std::string& id) { return !listed.count(id); });
        outcome.results = std::make_shared<const AppRow::StoreResults>(std::move(kept));
    }
    std::optional<std::string> notice = lookupNotice(*outcome.results, asked);
    model->m_storeNoticeAsked = notice ? std::optional<std::size_t>(asked) : std::nullopt;
    model->setStoreSnapshot(std::move(outcome.results));
    model->setStoreNotice(std::move(notice));
}

void AppModel::dropStoreResult(const std::string& bundleID, std::size_t listed)
{
    AppRow::StoreResults store = *m_store;
    const bool asked = store.erase(bundleID) > 0;
    setStore(std::move(store));
    if (!m_storeNoticeAsked)
        return;
    // The lookup asked once for every entry of the list.
    if (asked)
        *m_storeNoticeAsked -= std::min(listed, *m_storeNoticeAsked);
    std::optional<std::string> notice = lookupNotice(*m_store, *m_storeNoticeAsked);
    if (!notice)
        m_storeNoticeAsked.reset();
    setStoreNotice(std::move(notice));
}

} // namespace Sorrelby
