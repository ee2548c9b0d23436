/*
 * Holds what one deletion of documents covers and how far it has come. The session is kept weakly,
 * so a run left on screen does not keep a connection alive.
 */
#include "SorrelbyApp/model/documents/DocumentDeletionRun.h"

#include <limits>
#include <utility>

namespace Sorrelby {

DocumentDeletionRun::DocumentDeletionRun(AppRow row,
                                         std::vector<DeviceCore::DeviceSession::DocumentEntry> entries,
                                         std::weak_ptr<DeviceCore::DeviceSession> session)
    : id(QUuid::createUuid()), row(std::move(row)), entries(std::move(entries)), session(std::move(session))
{
}

// Entries of 300, -1 and 200 bytes give 500; a sum too large for the type is reported as its
// maximum.
std::int64_t DocumentDeletionRun::bytes() const
{
    std::int64_t total = 0;
    for (const auto& entry : entries) {
        // Negative figures from the device free nothing.
        const std::int64_t size = entry.bytes > 0 ? entry.bytes : 0;
        if (__builtin_add_overflow(total, size, &total))
            return std::numeric_limits<std::int64_t>::max();
    }
    return total;
}

bool DocumentDeletionRun::isFor(const std::shared_ptr<DeviceCore::DeviceSession>& other) const
{
    // Ownership is compared, not addresses, so a new session that reuses an old one's memory is
    // not mistaken for it.
    return other && !session.owner_before(other) && !other.owner_before(session) && !session.expired();
}

bool DocumentDeletionRun::operator==(const DocumentDeletionRun& other) const
{
    // Comparing by owner also works once the session is gone: a run and its copy stay equal.
    return id == other.id && row == other.row && entries == other.entries && confirmed == other.confirmed &&
           finished == other.finished && error == other.error && !session.owner_before(other.session) &&
           !other.session.owner_before(session);
}

} // namespace Sorrelby
