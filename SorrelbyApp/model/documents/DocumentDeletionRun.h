#pragma once
#include "SorrelbyApp/model/apps/AppRow.h"

#include "DeviceCore/session/DeviceSession.h"

#include <QUuid>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Sorrelby {

// Ticked files and folders of one app's shared documents, offered for deletion, then deleting and
// done: what the deletion sheet shows as the question, the progress and the result.
struct DocumentDeletionRun {
    QUuid id;
    AppRow row; // as it stood when the deletion was requested; its bundle identifier names the container
    // What to delete, in order; never an entry inside a folder it also holds.
    std::vector<DeviceCore::DeviceSession::DocumentEntry> entries;
    bool confirmed = false;
    bool finished = false;
    std::optional<std::string> error;
    // The session the run was offered for; it is confirmed and finished only against that one.
    std::weak_ptr<DeviceCore::DeviceSession> session;

    // A new run with a fresh `id`, neither confirmed nor finished.
    DocumentDeletionRun(AppRow row, std::vector<DeviceCore::DeviceSession::DocumentEntry> entries,
                        std::weak_ptr<DeviceCore::DeviceSession> session = {});

    // What the deletion frees: the sum of the entries' bytes (a folder's carries its contents), 0 without
    // entries. The figures come from the device, so the sum saturates instead of overflowing.
    std::int64_t bytes() const;
    // Whether `other` is the live session the run was offered for.
    bool isFor(const std::shared_ptr<DeviceCore::DeviceSession>& other) const;

    bool operator==(const DocumentDeletionRun& other) const;
};

} // namespace Sorrelby
