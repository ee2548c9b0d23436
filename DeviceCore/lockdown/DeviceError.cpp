/*
 * Folds the exceptions of device work into a single DeviceError value and words that value twice,
 * once as a short technical description and once as a sentence for the user. The `map` overloads
 * are the way in: the exception_ptr one rethrows to get a typed reference, then the other tries
 * the known error types in turn and falls back to protocolFailure. Every DeviceError built from
 * its parts goes through the private constructor, which computes the description once, so `what`
 * only hands out a stored string. `guidance` is worded afresh on each call from the kind, text,
 * detail and reason.
 */
#include "DeviceCore/lockdown/DeviceError.h"

#include "DeviceCore/files/LocalFileError.h"
#include "DeviceCore/lockdown/LockdownError.h"
#include "DeviceCore/lockdown/LockdownProtocol.h"
#include "DeviceCore/lockdown/ServiceRefusal.h"
#include "DeviceCore/pairing/TLSError.h"
#include "DeviceCore/transport/SocketError.h"
#include "DeviceCore/usbmux/USBMuxError.h"
#include "DeviceCore/usbmux/USBMuxProtocol.h"

#include <cerrno>

namespace DeviceCore {

namespace {

// Takes the separate parts instead of a DeviceError because it runs inside the constructor's
// initializer list, before the object is complete.
std::string describe(DeviceError::Kind kind, const std::string& text, const std::optional<std::string>& detail,
                     std::optional<UntrustedReason> reason)
{
    using Kind = DeviceError::Kind;
    switch (kind) {
    case Kind::usbmuxdUnavailable: return "usbmuxd unavailable: " + text;
    case Kind::untrusted:
        // Dereferenced without a check: the constructor is private and `untrusted` is the one
        // factory that uses this kind, and it passes a reason each time. A new way to build this
        // kind must do the same.
        switch (*reason) {
        case UntrustedReason::noPairRecord: return "untrusted: no pair record";
        case UntrustedReason::pairingPending: return "untrusted: pairing pending";
        case UntrustedReason::denied: return "untrusted: pairing denied";
        case UntrustedReason::invalidRecord: return "untrusted: invalid pair record";
        }
        // Reached only by a reason outside the four enumerators; it ends at the generic text after
        // the outer switch.
        break;
    case Kind::lockdown: return "lockdown error " + text;
    // With code "A" and detail "B" this gives "service error A: B"; without a detail it stops at
    // "service error A".
    case Kind::service: return "service error " + text + (detail ? ": " + *detail : std::string());
    case Kind::tls: return text;
    case Kind::protocolFailure: return "protocol failure: " + text;
    case Kind::uninstallRefused: return "uninstall refused: " + text;
    case Kind::disconnected: return "disconnected";
    case Kind::timedOut: return "timed out";
    case Kind::cancelled: return "cancelled";
    case Kind::notConnected: return "not connected";
    case Kind::locked: return "locked";
    case Kind::localFile: return "cannot write " + text + ": " + detail.value_or("");
    }
    return "device error";
}

} // namespace

// Members are initialized in the order the class declares them, and m_description is declared
// last. It is built from the members, not the parameters, because the parameters have been moved
// from by then. Declaring m_description earlier would make `describe` read members that do not
// exist yet.
DeviceError::DeviceError(Kind kind, std::string text, std::optional<std::string> detail,
                         std::optional<UntrustedReason> reason)
    : m_kind(kind), m_text(std::move(text)), m_detail(std::move(detail)), m_reason(reason),
      m_description(describe(m_kind, m_text, m_detail, m_reason))
{
}

DeviceError DeviceError::untrusted(UntrustedReason reason)
{
    return DeviceError(Kind::untrusted, {}, std::nullopt, reason);
}

DeviceError DeviceError::service(std::string code, std::optional<std::string> detail)
{
    return DeviceError(Kind::service, std::move(code), std::move(detail));
}

std::string DeviceError::guidance() const
{
    // There is no default case, so a compiler that checks enum switches can point out a newly
    // added Kind that has no sentence here.
    switch (m_kind) {
    case Kind::usbmuxdUnavailable:
        return "Sorrelby can't reach usbmuxd, the system service that connects to an iPhone or iPad; make sure it "
               "is installed and running (" + m_text + ").";
    case Kind::untrusted:
        // Relies on the same rule as `describe`: an untrusted error carries a reason.
        switch (*m_reason) {
        case UntrustedReason::noPairRecord:
            return "Unlock your iPhone or iPad and tap Trust when it asks whether to trust this computer.";
        case UntrustedReason::pairingPending:
            return "Your iPhone or iPad is asking whether to trust this computer. Tap Trust.";
        case UntrustedReason::denied:
            return "Trust was declined on the iPhone or iPad. Unplug it, plug it back in, and tap Trust.";
        case UntrustedReason::invalidRecord:
            return "This computer's pairing with the iPhone or iPad is no longer valid. Unplug it, plug it back in, "
                   "and tap Trust.";
        }
        break;
    case Kind::lockdown:
        return "The iPhone or iPad refused the request (" + m_text + ").";
    case Kind::service:
        return "A service on the iPhone or iPad reported an error (" + m_text + (m_detail ? ": " + *m_detail : "") +
               ").";
    case Kind::tls:
        return "The secure connection to the iPhone or iPad failed (" + m_text + ").";
    case Kind::protocolFailure:
        return "Unexpected reply from the iPhone or iPad (" + m_text + ").";
    case Kind::uninstallRefused:
        return "Sorrelby refused to uninstall: " + m_text;
    case Kind::disconnected:
        return "The iPhone or iPad was disconnected; connect it again and try again.";
    case Kind::timedOut:
        return "The iPhone or iPad did not answer in time; make sure it is connected and unlocked, then try again.";
    case Kind::cancelled:
        return "Cancelled.";
    case Kind::notConnected:
        return "No iPhone or iPad is connected; connect one and try again.";
    case Kind::locked:
        return "Unlock your iPhone or iPad with its passcode, then try again.";
    case Kind::localFile:
        // The two escapes are the curly opening and closing quotation marks around the path.
        return "This computer couldn't write \u201C" + m_text + "\u201D (" + m_detail.value_or("") + ").";
    }
    return "Unexpected reply from the iPhone or iPad.";
}

// The order of the tests matters where an object matches more than one type, since the first match
// decides. The result is a new value that keeps no reference to `error`.
DeviceError DeviceError::map(const std::exception& error)
{
    // An error that was already classified comes back as an equal copy, so mapping it again at an
    // outer level changes nothing.
    if (const auto* device = dynamic_cast<const DeviceError*>(&error))
        return *device;
    if (const auto* socket = dynamic_cast<const SocketError*>(&error)) {
        switch (socket->kind()) {
        case SocketError::Kind::timedOut: return timedOut();
        case SocketError::Kind::closed:
        case SocketError::Kind::readFailed:
        case SocketError::Kind::writeFailed: return disconnected();
        // A failed connect depends on whom it was aimed at. For the usbmux target the service on
        // this computer is at fault; for other targets ETIMEDOUT becomes timedOut, and any other
        // number, such as ECONNREFUSED, becomes disconnected.
        case SocketError::Kind::connectFailed:
            if (socket->target() == SocketError::Target::usbmux)
                return usbmuxdUnavailable(socket->what());
            return socket->errorNumber() == ETIMEDOUT ? timedOut() : disconnected();
        }
    }
    if (const auto* mux = dynamic_cast<const USBMuxError*>(&error)) {
        switch (mux->kind()) {
        case USBMuxError::Kind::unreachable: return usbmuxdUnavailable(mux->what());
        case USBMuxError::Kind::badReply: return protocolFailure(mux->what());
        case USBMuxError::Kind::result:
            // The badDevice result is reported as a lost device; the other result numbers stay
            // protocol failures with their text.
            if (mux->number() == USBMuxProtocol::Result::badDevice)
                return disconnected();
            return protocolFailure(mux->what());
        case USBMuxError::Kind::pairRecordMissing: return untrusted(UntrustedReason::noPairRecord);
        }
    }
    if (const auto* lockdownError = dynamic_cast<const LockdownError*>(&error)) {
        namespace Code = LockdownProtocol::ErrorCode;
        // The codes are compared by content, std::string against a C string. A code with no case
        // of its own keeps its text: the "NoPort" made by `startService` ends as
        // lockdown("NoPort").
        const std::string& code = lockdownError->code();
        if (code == Code::passwordProtected)
            return locked();
        // Three codes share one reason, as the user's remedy is the same for each. A record that
        // usbmuxd itself lacks is mapped above to noPairRecord instead, which has a different
        // sentence.
        if (code == Code::invalidHostID || code == Code::invalidPairRecord || code == Code::missingPairRecord)
            return untrusted(UntrustedReason::invalidRecord);
        if (code == Code::userDeniedPairing)
            return untrusted(UntrustedReason::denied);
        if (code == Code::pairingDialogResponsePending)
            return untrusted(UntrustedReason::pairingPending);
        return lockdown(code);
    }
    // ServiceRefusal does not derive from std::exception, so this is a cast sideways between two
    // bases of the thrown object. It succeeds only for a class that inherits publicly from both.
    if (const auto* refusal = dynamic_cast<const ServiceRefusal*>(&error))
        return service(refusal->refusalCode(), refusal->refusalDetail());
    if (dynamic_cast<const TLSError*>(&error))
        return tls(error.what());
    if (const auto* local = dynamic_cast<const LocalFileError*>(&error))
        return localFile(local->path().string(), local->reason());
    return protocolFailure(error.what());
}

// The pointer must not be null, as std::rethrow_exception requires one that holds an exception.
DeviceError DeviceError::map(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return map(failure);
    } catch (...) {
        // Catches thrown objects that do not derive from std::exception, such as an int, which
        // have no text to pass on.
        return protocolFailure("unknown failure");
    }
}

} // namespace DeviceCore
