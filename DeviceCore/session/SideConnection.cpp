/*
 * Starts services over a lockdown client of its own and opens each one's port through the supplied
 * opener, adding TLS when the service descriptor asks for it.
 */
#include "DeviceCore/session/SideConnection.h"

namespace DeviceCore {

// Members are initialised in declaration order, so lockdown receives wrap before secure moves from
// it.
SideConnection::SideConnection(std::shared_ptr<ByteStream> lockdownStream, PairRecord pairRecord, PortOpener opener,
                               TLSFunction wrap)
    : lockdown(std::move(lockdownStream), wrap), record(std::move(pairRecord)), open(std::move(opener)),
      secure(std::move(wrap))
{
}

std::shared_ptr<ByteStream> SideConnection::startService(const std::string& name, double timeout)
{
    const LockdownClient::ServiceDescriptor service = lockdown.startService(name);
    std::shared_ptr<ByteStream> stream = open(service.port, timeout);
    if (service.ssl)
        stream = secure(stream, record.identity(), record.deviceCertificateDER);
    return stream;
}

} // namespace DeviceCore
