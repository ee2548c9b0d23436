#include "SorrelbyApp/model/AppModel.h"

#include "SorrelbyApp/model/core/DeviceManagerAwait.h"
#include "SorrelbyApp/model/core/Tasks.h"
#include "SorrelbyApp/model/health/CopyDestination.h"

// The Camera Roll: listing it, and copying chosen files into a folder the owner picks without ever
// replacing a file that is there.
namespace Sorrelby {

using DeviceCore::CameraRollItem;
using DeviceCore::DeviceSession;
using DeviceCore::Result;

namespace {

std::string files(std::size_t count)
{
    return std::to_string(count) + (count == 1 ? " file" : " files");
}

} // namespace

void AppModel::readCameraRoll()
{
    if (!m_session || m_isReadingCameraRoll)
        return;
    setIsReadingCameraRoll(true);
    setCameraRollMessage(std::nullopt);
    const std::uint64_t read = ++m_cameraRollReads;
    QPointer<AppModel> self(this);
    spawn([self, session = m_session, read](TaskHandle) { return readCameraRollOf(self, session, read); });
}

QCoro::Task<> AppModel::readCameraRollOf(QPointer<AppModel> model, std::shared_ptr<DeviceSession> session,
                                         std::uint64_t read)
{
    Result<std::vector<CameraRollItem>> items = co_await DeviceWork::cameraRollItems(session, cameraRollLimit);
    if (!model)
        co_return;
    if (model->m_session != session) {
        // Another device's listing: dropped, and no longer reading unless a newer listing runs.
        if (read == model->m_cameraRollReads)
            model->setIsReadingCameraRoll(false);
        co_return;
    }
    if (items.ok()) {
        model->setCameraRoll(*items);
    } else {
        model->setCameraRoll(std::nullopt);
        model->setCameraRollMessage(std::string("Couldn't read the Camera Roll. Try again."));
    }
    model->setIsReadingCameraRoll(false);
}

void AppModel::copyCameraRollItems(const std::vector<CameraRollItem>& items)
{
    if (!m_session || items.empty() || !m_folderChooser)
        return;
    QPointer<AppModel> self(this);
    spawn([self, items](TaskHandle) { return copyCameraRollOf(self, items); });
}

QCoro::Task<> AppModel::copyCameraRollOf(QPointer<AppModel> model, std::vector<CameraRollItem> items)
{
    if (!model || !model->m_folderChooser || !model->m_session)
        co_return;
    // The items are of the listing shown, which is of this session (a new connection clears it).
    const std::weak_ptr<DeviceSession> listed = model->m_session;
    const std::string deviceWord = model->deviceWord();
    const std::string what = items.size() == 1 ? items.front().name() : files(items.size());
    FolderChooser::Request request;
    request.acceptLabel = "Copy Here";
    request.message = "Choose where to copy " + what + " from the " + deviceWord + ".";
    const std::shared_ptr<FolderChooser> chooser = model->m_folderChooser;
    std::optional<std::filesystem::path> folder = co_await chooser->chooseFolder(request);
    if (!model || !folder)
        co_return;
    // The copies come from the device whose files were listed, and go on with its session to the end; a path
    // on another device may name another file.
    const std::shared_ptr<DeviceSession> session = model->m_session;
    if (!session || session != listed.lock()) {
        model->setCameraRollMessage("Nothing was copied: the connection to the " + deviceWord +
                                    " whose Camera Roll was listed has ended.");
        co_return;
    }
    model->setCameraRollMessage("Copying " + files(items.size()) + "\u2026");

    // Every name is reserved first, in order, so that the copies can go over one connection together.
    std::vector<DeviceSession::CameraRollCopy> copies;
    for (const CameraRollItem& item : items) {
        if (const std::optional<std::filesystem::path> destination = CopyDestination::reserve(*folder, item.name()))
            copies.push_back(DeviceSession::CameraRollCopy{item.path, item.bytes, *destination});
    }
    Result<std::vector<std::optional<std::int64_t>>> written =
        co_await DeviceWork::copyCameraRollItems(session, copies);
    std::size_t copied = 0;
    for (std::size_t i = 0; i < copies.size(); ++i) {
        if (written.ok() && i < written->size() && (*written)[i])
            ++copied;
        else
            CopyDestination::release(copies[i].destination);
    }
    if (!model)
        co_return;
    std::filesystem::path shown = *folder;
    if (shown.filename().empty())
        shown = shown.parent_path();
    if (copied == items.size())
        model->setCameraRollMessage("Copied " + files(copied) + " to " + shown.filename().string() + ".");
    else
        model->setCameraRollMessage("Copied " + std::to_string(copied) + " of " + std::to_string(items.size()) +
                                    "; the rest failed.");
}

} // namespace Sorrelby
