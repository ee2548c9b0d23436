#include "DeviceCore/session/DeviceSession.h"

namespace DeviceCore {

void DeviceSession::startHeartbeat(LockdownClient& lockdown, const PairRecord& pairRecord)
{
    LockdownClient::ServiceDescriptor service;
    try {
        service = lockdown.startService(HeartbeatProtocol::serviceName);
    } catch (...) {
        // No reason to fail the connect. After a timeout or a broken lockdown stream the reply may still
        // come, so the caller does not ask that connection again.
        return;
    }
    std::shared_ptr<ByteStream> stream;
    try {
        stream = openServicePort(service.port, m_heartbeatReadTimeout);
        Heartbeat::Secure secure;
        if (service.ssl) {
            // On the heartbeat's thread, which the session outlives: the connect does not wait for it.
            secure = [this, identity = pairRecord.identity(),
                      expected = pairRecord.deviceCertificateDER](std::shared_ptr<ByteStream> inner) {
                std::shared_ptr<ByteStream> secured = m_transport->secure(std::move(inner), identity, expected);
                m_registry.register_(secured);
                return secured;
            };
        }
        m_heartbeat = std::make_unique<Heartbeat>(std::move(stream), m_recorder, std::move(secure));
    } catch (...) {
        // Ignored, yet the connection that went unused is not left open until the session closes.
        if (stream)
            stream->close();
        m_heartbeat.reset();
    }
}

} // namespace DeviceCore
