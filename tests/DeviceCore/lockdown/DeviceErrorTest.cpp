/*
 * Checks how failures of many exception types are folded into DeviceError values, how those values
 * read as sentences for the user, and when two of them are equal. For the first part each row
 * throws inside a closure, `mapped` catches whatever comes out and hands it to `DeviceError::map`,
 * and the result is compared with the expected value. That comparison means something only because
 * equality looks at the payload as well as the kind, which the last test pins down. The guidance
 * test builds its errors directly and doesn't go through the mapping.
 */
#include "DeviceCore/lockdown/DeviceError.h"

#include "DeviceCore/files/LocalFileError.h"
#include "DeviceCore/lockdown/LockdownError.h"
#include "DeviceCore/lockdown/ServiceRefusal.h"
#include "DeviceCore/pairing/PairRecord.h"
#include "DeviceCore/pairing/TLSError.h"
#include "DeviceCore/plist/Plist.h"
#include "DeviceCore/transport/PlistChannel.h"
#include "DeviceCore/transport/SocketError.h"
#include "DeviceCore/usbmux/USBMuxError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>

using namespace DeviceCore;

namespace {

// A refusal of a service outside this library, as installation_proxy's error is.
class FakeServiceError : public std::runtime_error, public ServiceRefusal {
public:
    // The text given to runtime_error is only the code. "busy" can be had through refusalDetail()
    // alone, so a mapped result that contains it shows that the ServiceRefusal side was consulted
    // and not what().
    FakeServiceError() : std::runtime_error("APIInternalError") {}
    std::string refusalCode() const override { return "APIInternalError"; }
    std::optional<std::string> refusalDetail() const override { return "busy"; }
};

// Runs `fail` and returns what its exception maps to. The mapping has to happen inside the
// handler, because std::current_exception() is null once the handler has been left. Catching
// everything lets the row that throws the integer 42 through as well.
DeviceError mapped(const std::function<void()>& fail)
{
    try {
        fail();
    } catch (...) {
        return DeviceError::map(std::current_exception());
    }
    // FAIL() can't be used here, since it returns without a value. ADD_FAILURE records the failure
    // and goes on, and notConnected() is expected by no row, so the comparison fails too.
    ADD_FAILURE() << "nothing thrown";
    return DeviceError::notConnected();
}

} // namespace

// One exception type may lead to several results, so the rows go by cause and not by type. A TCP
// connect that ends in ETIMEDOUT is a timeout, with ECONNREFUSED it is a disconnection, and a
// failed connect to usbmuxd means that the daemon is unavailable. In the same way usbmuxd result 2
// is a disconnection while result 3 is a protocol failure.
TEST(DeviceErrorTest, MapsEveryFailureOfTheLibrary)
{
    // All rows share one assertion, so `name` is printed on failure to tell which row it was.
    struct Case {
        const char* name;
        std::function<void()> fail;
        DeviceError expected;
    };
    // Where the expected text is built from the same exception's what(), as for the two usbmuxd
    // connection rows and the filesystem_error, the row checks that the message is passed on and
    // leaves its wording open. The other texts are literal, including prefixes such as "malformed
    // pair record: ". A LocalFileError differs from a plain filesystem_error: it becomes
    // localFile, with the path and the system's text for ENOSPC kept apart.
    const Case cases[] = {
        {"device error", [] { throw DeviceError::locked(); }, DeviceError::locked()},
        {"read failure", [] { throw SocketError::readFailed(EIO); }, DeviceError::disconnected()},
        {"write failure", [] { throw SocketError::writeFailed(EPIPE); }, DeviceError::disconnected()},
        {"closed", [] { throw SocketError::closed(); }, DeviceError::disconnected()},
        {"read timeout", [] { throw SocketError::timedOut(); }, DeviceError::timedOut()},
        {"tcp connect timed out",
         [] { throw SocketError::connectFailed(SocketError::Target::tcp, "10.0.0.2:62078", ETIMEDOUT); },
         DeviceError::timedOut()},
        {"tcp connect refused",
         [] { throw SocketError::connectFailed(SocketError::Target::tcp, "10.0.0.2:62078", ECONNREFUSED); },
         DeviceError::disconnected()},
        {"usbmuxd connect",
         [] { throw SocketError::connectFailed(SocketError::Target::usbmux, "/run/x", ENOENT); },
         DeviceError::usbmuxdUnavailable(SocketError::connectFailed(SocketError::Target::usbmux, "/run/x", ENOENT).what())},
        {"usbmuxd unreachable", [] { throw USBMuxError::unreachable("/run/x", ENOENT); },
         DeviceError::usbmuxdUnavailable(USBMuxError::unreachable("/run/x", ENOENT).what())},
        {"bad reply", [] { throw USBMuxError::badReply("odd"); }, DeviceError::protocolFailure("bad usbmuxd reply: odd")},
        {"result 2", [] { throw USBMuxError::result(2); }, DeviceError::disconnected()},
        {"result 3", [] { throw USBMuxError::result(3); },
         DeviceError::protocolFailure("usbmuxd returned Result 3 (connection refused)")},
        {"no pair record", [] { throw USBMuxError::pairRecordMissing(); },
         DeviceError::untrusted(UntrustedReason::noPairRecord)},
        {"PasswordProtected", [] { throw LockdownError("PasswordProtected", "StartSession"); }, DeviceError::locked()},
        {"InvalidHostID", [] { throw LockdownError("InvalidHostID", "StartSession"); },
         DeviceError::untrusted(UntrustedReason::invalidRecord)},
        {"InvalidPairRecord", [] { throw LockdownError("InvalidPairRecord", "StartSession"); },
         DeviceError::untrusted(UntrustedReason::invalidRecord)},
        {"MissingPairRecord", [] { throw LockdownError("MissingPairRecord", "StartSession"); },
         DeviceError::untrusted(UntrustedReason::invalidRecord)},
        {"UserDeniedPairing", [] { throw LockdownError("UserDeniedPairing", "StartSession"); },
         DeviceError::untrusted(UntrustedReason::denied)},
        {"PairingDialogResponsePending", [] { throw LockdownError("PairingDialogResponsePending", "StartSession"); },
         DeviceError::untrusted(UntrustedReason::pairingPending)},
        {"other lockdown code", [] { throw LockdownError("NoPort", "StartService"); }, DeviceError::lockdown("NoPort")},
        {"service refusal", [] { throw FakeServiceError(); }, DeviceError::service("APIInternalError", "busy")},
        {"tls", [] { throw TLSError("record decryption failed"); }, DeviceError::tls("TLS: record decryption failed")},
        {"not a dictionary", [] { throw PlistChannelError::notADictionary(); },
         DeviceError::protocolFailure("reply was not a plist dictionary")},
        {"oversized", [] { throw PlistChannelError::oversizedFrame(70000000); },
         DeviceError::protocolFailure("refusing a 70000000-byte frame")},
        {"plist", [] { throw PlistError("bad xml"); }, DeviceError::protocolFailure("bad xml")},
        {"pair record", [] { throw PairRecordError("no HostID"); },
         DeviceError::protocolFailure("malformed pair record: no HostID")},
        {"file system", [] { throw std::filesystem::filesystem_error("cannot write", std::error_code(EACCES, std::generic_category())); },
         DeviceError::protocolFailure(std::filesystem::filesystem_error("cannot write", std::error_code(EACCES, std::generic_category())).what())},
        {"writing on the computer", [] { throw LocalFileError(ENOSPC, "cannot write", "/home/me/Notes Documents/a.txt"); },
         DeviceError::localFile("/home/me/Notes Documents/a.txt", "No space left on device")},
        {"not an exception", [] { throw 42; }, DeviceError::protocolFailure("unknown failure")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mapped(c.fail), c.expected) << c.name;
}

// Sentences are checked in two ways: the first table fixes the whole text, the second only the
// ending and a few general properties, so that wording there can change without touching the test.
TEST(DeviceErrorTest, GuidanceSentences)
{
    const std::pair<DeviceError, std::string> given[] = {
        {DeviceError::untrusted(UntrustedReason::noPairRecord),
         "Unlock your iPhone or iPad and tap Trust when it asks whether to trust this computer."},
        {DeviceError::untrusted(UntrustedReason::pairingPending),
         "Your iPhone or iPad is asking whether to trust this computer. Tap Trust."},
        {DeviceError::untrusted(UntrustedReason::denied),
         "Trust was declined on the iPhone or iPad. Unplug it, plug it back in, and tap Trust."},
        {DeviceError::untrusted(UntrustedReason::invalidRecord),
         "This computer's pairing with the iPhone or iPad is no longer valid. Unplug it, plug it back in, and tap Trust."},
        {DeviceError::locked(), "Unlock your iPhone or iPad with its passcode, then try again."},
        {DeviceError::uninstallRefused("com.apple.Maps is an Apple app"),
         "Sorrelby refused to uninstall: com.apple.Maps is an Apple app"},
        {DeviceError::cancelled(), "Cancelled."},
        {DeviceError::protocolFailure("reply was not a plist dictionary"),
         "Unexpected reply from the iPhone or iPad (reply was not a plist dictionary)."},
        // The computer's own failure names the computer, not the device.
        {DeviceError::localFile("/home/me/Notes Documents/a.txt", "No space left on device"),
         "This computer couldn't write \u201C/home/me/Notes Documents/a.txt\u201D (No space left on device)."},
    };
    for (const auto& [error, sentence] : given)
        EXPECT_EQ(error.guidance(), sentence);

    // Here the string is the ending, not the sentence. A payload appears in brackets before the
    // full stop: service("APIInternalError", "busy") ends in "(APIInternalError: busy)." and
    // service("StillInstalled"), which has no detail, in "(StillInstalled)." without a colon.
    // Errors that carry no payload just have to end in a full stop.
    const std::pair<DeviceError, std::string> others[] = {
        {DeviceError::usbmuxdUnavailable("cannot reach usbmuxd at /var/run/usbmuxd: No such file or directory"),
         "(cannot reach usbmuxd at /var/run/usbmuxd: No such file or directory)."},
        {DeviceError::lockdown("InvalidService"), "(InvalidService)."},
        {DeviceError::service("APIInternalError", "busy"), "(APIInternalError: busy)."},
        {DeviceError::service("StillInstalled"), "(StillInstalled)."},
        {DeviceError::tls("TLS: record decryption failed"), "(TLS: record decryption failed)."},
        {DeviceError::disconnected(), "."},
        {DeviceError::timedOut(), "."},
        {DeviceError::notConnected(), "."},
    };
    for (const auto& [error, ending] : others) {
        const std::string guidance = error.guidance();
        EXPECT_NE(guidance.find("iPhone or iPad"), std::string::npos) << guidance;
        // Guards the subtraction below. The sizes are unsigned, so for a sentence shorter than its
        // ending the start would wrap round to a huge number and substr would throw
        // std::out_of_range.
        ASSERT_GE(guidance.size(), ending.size());
        EXPECT_EQ(guidance.substr(guidance.size() - ending.size()), ending) << guidance;
        // The cast is needed because std::isupper is undefined for a negative char, which a UTF-8
        // byte can be where char is signed.
        EXPECT_TRUE(std::isupper(static_cast<unsigned char>(guidance[0]))) << guidance;
    }
}

TEST(DeviceErrorTest, EqualityComparesPayloads)
{
    EXPECT_EQ(DeviceError::service("A", "x"), DeviceError::service("A", "x"));
    // A detail that is absent is not the same as one that is present, even when the code agrees.
    EXPECT_NE(DeviceError::service("A", "x"), DeviceError::service("A"));
    // The same text under another kind is a different error, so comparing payloads alone would not
    // do.
    EXPECT_NE(DeviceError::lockdown("A"), DeviceError::service("A"));
    EXPECT_NE(DeviceError::untrusted(UntrustedReason::denied), DeviceError::untrusted(UntrustedReason::noPairRecord));
    EXPECT_NE(DeviceError::disconnected(), DeviceError::timedOut());
    EXPECT_EQ(DeviceError::cancelled(), DeviceError::cancelled());
    // Both parts of a localFile count: the path is the same here and the reason alone sets the two
    // apart.
    EXPECT_NE(DeviceError::localFile("/a", "File too large"), DeviceError::localFile("/a", "No space left on device"));
}
