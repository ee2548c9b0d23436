/*
 * Starts an update check, through the updater framework when that is configured and otherwise
 * through the model's own checker, which runs as a spawned task.
 */
#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/core/Tasks.h"

namespace Sorrelby {

namespace {

QCoro::Task<> checkWith(QPointer<UpdateChecker> checker)
{
    if (!checker)
        co_return;
    co_await checker->check();
}

} // namespace

void AppModel::setUpdates(std::unique_ptr<UpdateChecker> checker)
{
    // A null checker is ignored, so the one in place stays.
    if (checker)
        m_updates = std::move(checker);
}

void AppModel::checkForUpdates()
{
    if (UpdaterBridge::isConfigured()) {
        // The framework shows its own windows.
        m_updaterBridge.checkForUpdates();
        return;
    }
    // The task holds a guarded pointer, not ownership, so it can tell if the checker was replaced
    // before it starts.
    QPointer<UpdateChecker> checker(m_updates.get());
    spawn([checker](TaskHandle) { return checkWith(checker); });
}

} // namespace Sorrelby
