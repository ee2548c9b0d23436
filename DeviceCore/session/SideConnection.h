#pragma once
#include "DeviceCore/lockdown/LockdownClient.h"
#include "DeviceCore/pairing/PairRecord.h"
#include "DeviceCore/transport/ByteStream.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace DeviceCore {

// A second lockdown connection of a session, with a lockdown session, a stream registry and a thread
// of its own; the session's slow reads run on one so that they never hold the session's queue. It
// lives for one side operation and shares nothing mutable with its session.
class SideConnection {
public:
    // Opens a device port for this side connection, registered in its own registry.
    using PortOpener = std::function<std::shared_ptr<ByteStream>(std::uint16_t port, double readTimeout)>;

    SideConnection(std::shared_ptr<ByteStream> lockdownStream, PairRecord record, PortOpener open, TLSFunction secure);
    SideConnection(const SideConnection&) = delete;
    SideConnection& operator=(const SideConnection&) = delete;

    // Starts the named service on this connection's lockdown session and opens its port with
    // `timeout` as the read timeout, under TLS when the service asks for it (the wrapping is not
    // registered; the socket under it is). The caller builds its client on the returned stream.
    std::shared_ptr<ByteStream> startService(const std::string& name, double timeout);

    LockdownClient lockdown; // no recorder: side connections are never recorded
    PairRecord record;       // the session's record, copied when the side operation started
    PortOpener open;
    TLSFunction secure;
};

} // namespace DeviceCore
