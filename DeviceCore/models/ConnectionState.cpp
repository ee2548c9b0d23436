/*
 * Reads the variant inside `ConnectionState`: the three accessors expose the data one alternative
 * carries, and `description` turns whichever alternative is held into text.
 */
#include "DeviceCore/models/ConnectionState.h"

namespace DeviceCore {

// The pointer aims into `m_value`, so it holds only while this state object lives and is not
// assigned a new state.
const DeviceInfo* ConnectionState::readyInfo() const
{
    const auto* ready = std::get_if<Ready>(&m_value);
    return ready ? &ready->info : nullptr;
}

const DeviceError* ConnectionState::failure() const
{
    const auto* failed = std::get_if<Failed>(&m_value);
    return failed ? &failed->error : nullptr;
}

// Returned by value, unlike the two pointers above, so the result outlives the state.
std::optional<UntrustedReason> ConnectionState::untrustedReason() const
{
    const auto* untrusted = std::get_if<Untrusted>(&m_value);
    return untrusted ? std::optional<UntrustedReason>(untrusted->reason) : std::nullopt;
}

std::string ConnectionState::description() const
{
    // `std::visit` needs a call operator for each alternative, so adding one to `Value` without an
    // overload here stops the build.
    struct Describe {
        std::string operator()(const Untrusted& state) const
        {
            switch (state.reason) {
            case UntrustedReason::noPairRecord: return "untrusted: no pair record";
            case UntrustedReason::pairingPending: return "untrusted: pairing pending";
            case UntrustedReason::denied: return "untrusted: denied";
            case UntrustedReason::invalidRecord: return "untrusted: invalid record";
            }
            // Reached only when `reason` holds a value outside the four cases.
            return "untrusted";
        }
        std::string operator()(const Ready& state) const { return "ready: " + state.info.name; }
        std::string operator()(const Failed& state) const { return std::string("failed: ") + state.error.what(); }
        std::string operator()(const Disconnected&) const { return "disconnected"; }
        std::string operator()(const Connecting&) const { return "connecting"; }
        std::string operator()(const Locked&) const { return "locked"; }
    };
    return std::visit(Describe{}, m_value);
}

} // namespace DeviceCore
