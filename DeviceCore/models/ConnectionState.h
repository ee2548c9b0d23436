/*
 * Models a device session as one of six mutually exclusive states, each carrying only the data
 * that makes sense for it. A state is built through the static factories, which hand an
 * alternative to the private constructor, and is then read through the `is...` tests, the
 * accessors or `value()`. No method changes a state in place; moving on means assigning a new one.
 */
#pragma once
#include "DeviceCore/lockdown/DeviceError.h"
#include "DeviceCore/models/DeviceInfo.h"

#include <optional>
#include <string>
#include <variant>

namespace DeviceCore {

// Where a device session stands.
class ConnectionState {
public:
    struct Untrusted {
        UntrustedReason reason = UntrustedReason::noPairRecord;
        bool operator==(const Untrusted&) const = default;
    };
    struct Ready {
        DeviceInfo info;
        bool operator==(const Ready&) const = default;
    };
    struct Failed {
        DeviceError error;
        bool operator==(const Failed&) const = default;
    };
    struct Disconnected {
        bool operator==(const Disconnected&) const = default;
    };
    struct Connecting {
        bool operator==(const Connecting&) const = default;
    };
    struct Locked {
        bool operator==(const Locked&) const = default;
    };
    using Value = std::variant<Untrusted, Ready, Failed, Disconnected, Connecting, Locked>;

    // There is no default constructor, so a holder has to pick its starting state through one of
    // these factories.
    static ConnectionState untrusted(UntrustedReason reason) { return ConnectionState(Untrusted{reason}); }
    static ConnectionState ready(DeviceInfo info) { return ConnectionState(Ready{std::move(info)}); }
    static ConnectionState failed(DeviceError error) { return ConnectionState(Failed{std::move(error)}); }
    static ConnectionState disconnected() { return ConnectionState(Disconnected{}); }
    static ConnectionState connecting() { return ConnectionState(Connecting{}); }
    static ConnectionState locked() { return ConnectionState(Locked{}); }

    const Value& value() const { return m_value; }
    bool isReady() const { return std::holds_alternative<Ready>(m_value); }
    bool isDisconnected() const { return std::holds_alternative<Disconnected>(m_value); }
    bool isConnecting() const { return std::holds_alternative<Connecting>(m_value); }
    bool isLocked() const { return std::holds_alternative<Locked>(m_value); }
    // The device of `ready`, the error of `failed`, the reason of `untrusted`; null otherwise.
    const DeviceInfo* readyInfo() const;
    const DeviceError* failure() const;
    std::optional<UntrustedReason> untrustedReason() const;

    // A short technical description ("ready", "failed: ...").
    std::string description() const;

    // Compares the alternative first and then its data: two `Ready` states with different device
    // names differ, while two `Locked` states are equal.
    bool operator==(const ConnectionState&) const = default;

private:
    // `std::in_place_type` selects the alternative by its exact type, with no conversion, so only
    // the types listed in `Value` compile. Being private, it leaves the factories as the way in
    // from outside.
    template <typename Alternative>
    explicit ConnectionState(Alternative alternative) : m_value(std::in_place_type<Alternative>, std::move(alternative))
    {
    }
    Value m_value;
};

} // namespace DeviceCore
