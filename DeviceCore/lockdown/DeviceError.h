#pragma once
#include <exception>
#include <optional>
#include <string>

namespace DeviceCore {

enum class UntrustedReason { noPairRecord, pairingPending, denied, invalidRecord };

// The one failure the application sees of device work: a value (equality, guidance) that is also thrown.
class DeviceError : public std::exception {
public:
    enum class Kind {
        usbmuxdUnavailable, // text
        untrusted,          // reason
        lockdown,           // code
        service,            // code, optional detail
        tls,                // text
        protocolFailure,    // text
        uninstallRefused,   // text
        disconnected,
        timedOut,
        cancelled,
        notConnected,
        locked,
        localFile,          // text (the local path), detail (the system's reason)
    };

    static DeviceError usbmuxdUnavailable(std::string text) { return DeviceError(Kind::usbmuxdUnavailable, std::move(text)); }
    static DeviceError untrusted(UntrustedReason reason);
    static DeviceError lockdown(std::string code) { return DeviceError(Kind::lockdown, std::move(code)); }
    static DeviceError service(std::string code, std::optional<std::string> detail = std::nullopt);
    static DeviceError tls(std::string text) { return DeviceError(Kind::tls, std::move(text)); }
    static DeviceError protocolFailure(std::string text) { return DeviceError(Kind::protocolFailure, std::move(text)); }
    static DeviceError uninstallRefused(std::string text) { return DeviceError(Kind::uninstallRefused, std::move(text)); }
    static DeviceError disconnected() { return DeviceError(Kind::disconnected); }
    static DeviceError timedOut() { return DeviceError(Kind::timedOut); }
    static DeviceError cancelled() { return DeviceError(Kind::cancelled); }
    static DeviceError notConnected() { return DeviceError(Kind::notConnected); }
    static DeviceError locked() { return DeviceError(Kind::locked); }
    // This computer could not write `path` for `reason`: a failure of the computer, not of the device.
    static DeviceError localFile(std::string path, std::string reason)
    {
        return DeviceError(Kind::localFile, std::move(path), std::move(reason));
    }

    Kind kind() const { return m_kind; }
    // The text of usbmuxdUnavailable, tls, protocolFailure and uninstallRefused; the code of lockdown
    // and service; the path of localFile; empty otherwise.
    const std::string& text() const { return m_text; }
    const std::string& code() const { return m_text; }
    const std::optional<std::string>& detail() const { return m_detail; }
    std::optional<UntrustedReason> reason() const { return m_reason; }

    // The sentence the application shows for this error.
    std::string guidance() const;
    // A short technical description.
    const char* what() const noexcept override { return m_description.c_str(); }

    // Classifies any failure of device work.
    static DeviceError map(const std::exception& error);
    static DeviceError map(std::exception_ptr error);

    bool operator==(const DeviceError& other) const
    {
        return m_kind == other.m_kind && m_text == other.m_text && m_detail == other.m_detail &&
               m_reason == other.m_reason;
    }

private:
    explicit DeviceError(Kind kind, std::string text = {}, std::optional<std::string> detail = std::nullopt,
                         std::optional<UntrustedReason> reason = std::nullopt);

    Kind m_kind;
    std::string m_text;
    std::optional<std::string> m_detail;
    std::optional<UntrustedReason> m_reason;
    std::string m_description;
};

} // namespace DeviceCore
