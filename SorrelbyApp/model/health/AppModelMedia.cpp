/*
 * Runs a walk of the device's media folders in the background and keeps its result. measureMedia()
 * spawns readMediaFolders() under a fresh token, and after its wait the coroutine touches the
 * model only while that token is still the current one. The task slot doubles as the busy marker,
 * so each way of ending that touches the model clears it together with the measuring flag.
 */
#include "SorrelbyApp/model/AppModel.h"

#include "SorrelbyApp/model/core/DeviceManagerAwait.h"
#include "SorrelbyApp/model/core/Tasks.h"

// Measuring the media folders on the owner's request: one measurement at a time, saved only whole.
namespace Sorrelby {

using DeviceCore::DeviceError;
using DeviceCore::DeviceSession;
using DeviceCore::MediaFolderSize;
using DeviceCore::Result;

std::optional<std::string> AppModel::mediaFailureSentence(const DeviceError* error, const std::string& deviceWord)
{
    // A cancelled read gives no sentence, so the error stays as measureMedia() cleared it.
    if (error && error->kind() == DeviceError::Kind::cancelled)
        return std::nullopt;
    // With no error at hand the device word fills in: "phone" gives "the phone stopped answering".
    const std::string reason = error ? error->guidance() : "the " + deviceWord + " stopped answering";
    return "Measuring stopped before it finished (" + reason + "). Nothing was saved; try again.";
}

void AppModel::measureMedia()
{
    if (!m_session || !m_deviceInfo || m_mediaTask)
        return;
    setIsMeasuringMedia(true);
    setMediaError(std::nullopt);
    const QUuid token = QUuid::createUuid();
    setMediaToken(token);
    QPointer<AppModel> self(this);
    setMediaTask(spawn([self, session = m_session, token, udid = m_deviceInfo->udid](TaskHandle handle) {
        return readMediaFolders(self, session, token, udid, std::move(handle));
    }));
}

void AppModel::cancelMediaMeasurement()
{
    // Cancelling the task shuts its side connection, so the device's walk ends at once.
    if (m_mediaTask)
        m_mediaTask->cancel();
    setMediaTask(std::nullopt);
    // The new token makes the cancelled run fail its check after the wait, so it can't clear the
    // flag or the task of a measurement started right after this one.
    setMediaToken(QUuid::createUuid());
    setIsMeasuringMedia(false);
}

QCoro::Task<> AppModel::readMediaFolders(QPointer<AppModel> model, std::shared_ptr<DeviceSession> session, QUuid token,
                                         std::string udid, TaskHandle handle)
{
    Result<std::map<std::string, MediaFolderSize>> sizes =
        co_await DeviceWork::mediaFolderSizes(session, mediaFileLimit, handle);
    if (!model || model->m_mediaToken != token)
        co_return;
    // The token still matches here, so this run owns the flag and the task and must clear both;
    // otherwise measureMedia() would keep returning early.
    if (handle.isCancelled() || !model->m_session || model->m_session != session) {
        model->setIsMeasuringMedia(false);
        model->setMediaTask(std::nullopt);
        co_return;
    }
    if (!sizes.ok()) {
        const DeviceError error = sizes.error();
        if (auto sentence = mediaFailureSentence(&error, model->deviceWord()))
            model->setMediaError(std::move(sentence));
    } else {
        const std::map<std::string, MediaFolderSize> measured = *sizes;
        const DeviceCore::Date now = model->m_clock->now();
        model->m_healthStore->updateDetails(udid, [&](DeviceDetailsSnapshot& details) {
            details.mediaFolders = measured;
            details.mediaMeasuredAt = now;
        });
        model->setDetails(model->m_healthStore->details(udid));
    }
    model->setIsMeasuringMedia(false);
    model->setMediaTask(std::nullopt);
}

} // namespace Sorrelby
