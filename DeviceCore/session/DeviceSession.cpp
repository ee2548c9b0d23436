#include "DeviceCore/session/DeviceSession.h"

#include "DeviceCore/lockdown/LockdownError.h"
#include "DeviceCore/services/InstallationProxyClient.h"
#include "DeviceCore/usbmux/USBMuxClient.h"
#include "DeviceCore/usbmux/USBMuxError.h"

namespace DeviceCore {

namespace {

std::optional<std::string> stringValue(const std::optional<Plist>& value)
{
    if (value && value->string())
        return *value->string();
    return std::nullopt;
}

// Whether a failed read on a channel left the channel in step with the device: only a refusal the
// device answered is. A timeout or a stream failure may leave a reply in flight that would answer
// the next request, so after one the channel must not be used again.
bool isRefusal(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const LockdownError&) {
        return true;
    } catch (...) {
        return false;
    }
}

bool dropsConnection(const DeviceError& error)
{
    return error.kind() == DeviceError::Kind::disconnected || error.kind() == DeviceError::Kind::timedOut ||
           error.kind() == DeviceError::Kind::cancelled;
}

} // namespace

std::shared_ptr<DeviceSession> DeviceSession::make(USBMuxDevice device, std::shared_ptr<Transport> transport,
                                                   Timeouts timeouts, std::shared_ptr<PlistRecorder> recorder)
{
    return std::shared_ptr<DeviceSession>(
        new DeviceSession(std::move(device), std::move(transport), timeouts, std::move(recorder)));
}

DeviceSession::DeviceSession(USBMuxDevice device, std::shared_ptr<Transport> transport, Timeouts timeouts,
                             std::shared_ptr<PlistRecorder> recorder)
    : m_device(std::move(device)), m_transport(std::move(transport)), m_timeouts(timeouts),
      m_recorder(std::move(recorder)), m_state(ConnectionState::disconnected()), m_queue(threadName)
{
}

DeviceSession::~DeviceSession() = default;

std::optional<DeviceInfo> DeviceSession::info() const
{
    std::lock_guard guard(m_fieldsLock);
    return m_info;
}

ConnectionState DeviceSession::state() const
{
    std::lock_guard guard(m_fieldsLock);
    return m_state;
}

std::vector<InstalledApp> DeviceSession::lastListing() const
{
    std::lock_guard guard(m_fieldsLock);
    return m_lastListing;
}

void DeviceSession::setState(ConnectionState state)
{
    std::lock_guard guard(m_fieldsLock);
    m_state = std::move(state);
}

// MARK: cancel and failures

void DeviceSession::beginOperation()
{
    // The flag is set only by a cancel that reached a running operation, which shut down every
    // registered stream, the lockdown connection's too. When that operation still ended well (the
    // cancel came after its last read, or between the two halves of a scan), the connection left
    // standing is dead: drop it as a cancel does, rather than stay ready on it.
    if (m_registry.takeCancelled() && m_lockdown)
        dropConnection(DeviceError::cancelled());
    // Checked after clearing: a cancel from now on sets the flag again and reaches this operation's
    // streams; one that came before is seen here.
    if (operationCancelled())
        throw DeviceError::cancelled();
}

void DeviceSession::setRunning(bool running)
{
    std::lock_guard guard(m_runLock);
    m_running = running;
}

void DeviceSession::cancel()
{
    std::lock_guard guard(m_runLock);
    // The epoch first: an operation still waiting in the queue sees it when it starts.
    ++m_cancelEpoch;
    // With nothing running there is nothing to end; shutting the streams down then would only break
    // the lockdown connection under the next operation.
    if (m_running)
        m_registry.cancel();
}

DeviceError DeviceSession::deviceError(std::exception_ptr error)
{
    const DeviceError result = m_registry.cancelled() ? DeviceError::cancelled() : DeviceError::map(error);
    // A lockdown connection left out of step goes too, whatever the failure: its next request would
    // wait for an answer that is not coming, or take the rest of an earlier reply for one.
    if (dropsConnection(result) || (m_lockdown && !m_lockdown->inStep()))
        dropConnection(result);
    return result;
}

void DeviceSession::dropConnection(const DeviceError& error)
{
    if (m_lockdown) {
        m_lockdown->channel.stream->close();
        m_lockdown->rawStream->close();
        m_lockdown.reset();
    }
    m_registry.closeAll();
    setState(error.kind() == DeviceError::Kind::disconnected ? ConnectionState::disconnected()
                                                              : ConnectionState::failed(error));
}

// MARK: opening connections

std::shared_ptr<ByteStream> DeviceSession::openUSBMux()
{
    std::shared_ptr<ByteStream> stream = m_transport->connectUSBMux();
    stream->setReadTimeout(m_timeouts.usbmux);
    m_registry.register_(stream);
    return stream;
}

std::shared_ptr<ByteStream> DeviceSession::openServicePort(std::uint16_t port, double readTimeout)
{
    if (m_device.directAddress) {
        std::shared_ptr<ByteStream> stream = m_transport->connectTCP(*m_device.directAddress, port);
        stream->setReadTimeout(readTimeout);
        m_registry.register_(stream);
        return stream;
    }
    std::shared_ptr<ByteStream> socket = openUSBMux();
    USBMuxClient client(socket, m_recorder);
    std::shared_ptr<ByteStream> tunnel;
    try {
        tunnel = client.openTunnel(m_device.muxID, port);
    } catch (...) {
        // A refused port is no reason to drop the connection, so no closeAll would come soon: the
        // socket is closed here (it stays in the registry, closed).
        socket->close();
        throw;
    }
    tunnel->setReadTimeout(readTimeout);
    return tunnel;
}

std::shared_ptr<ByteStream> DeviceSession::openService(const std::string& serviceName, double readTimeout)
{
    if (!m_lockdown || !m_pairRecord)
        throw DeviceError::notConnected();
    const LockdownClient::ServiceDescriptor service = m_lockdown->startService(serviceName);
    std::shared_ptr<ByteStream> stream = openServicePort(service.port, readTimeout);
    if (service.ssl) {
        // The transport refuses a handshake without the record's device certificate: a service is
        // never trusted on a certificate the record does not pin.
        stream = m_transport->secure(stream, m_pairRecord->identity(), m_pairRecord->deviceCertificateDER);
        m_registry.register_(stream);
    }
    return stream;
}

std::unique_ptr<InstallationProxyClient> DeviceSession::openInstallationProxy(double readTimeout)
{
    return std::make_unique<InstallationProxyClient>(openService(InstallationProxyClient::serviceName, readTimeout),
                                                     m_recorder);
}

PairRecord DeviceSession::readPairRecord()
{
    std::shared_ptr<ByteStream> socket = openUSBMux();
    try {
        // No recorder on this exchange: the record holds the host's private key.
        USBMuxClient client(socket);
        PairRecord record = PairRecord::fromPlist(client.readPairRecord(m_device.udid));
        socket->close();
        return record;
    } catch (...) {
        socket->close();
        throw;
    }
}

// MARK: connect, identify, close

void DeviceSession::connect(Completion<ConnectionState> completion)
{
    submit<ConnectionState>(true, std::move(completion), [this] { return performConnect(); });
}

ConnectionState DeviceSession::performConnect()
{
    m_registry.clearCancelled();
    if (operationCancelled()) {
        // Cancelled while waiting for the queue: nothing is opened.
        performClose();
        setState(ConnectionState::failed(DeviceError::cancelled()));
        return state();
    }
    performClose();
    setState(ConnectionState::connecting());

    std::unique_ptr<LockdownClient> lockdown;
    auto fail = [&](std::exception_ptr failure) {
        const DeviceError error = deviceError(failure);
        switch (error.kind()) {
        case DeviceError::Kind::untrusted:
            setState(ConnectionState::untrusted(*error.reason()));
            break;
        case DeviceError::Kind::disconnected:
            setState(ConnectionState::disconnected());
            break;
        case DeviceError::Kind::locked:
            setState(ConnectionState::locked());
            break;
        default:
            setState(ConnectionState::failed(error));
            break;
        }
        m_registry.closeAll();
        m_lockdown.reset();
        return state();
    };

    const auto openLockdown = [this] {
        std::shared_ptr<ByteStream> stream = openServicePort(lockdownPort, m_timeouts.lockdown);
        auto transport = m_transport;
        return std::make_unique<LockdownClient>(
            stream,
            [transport](std::shared_ptr<ByteStream> inner, const TLSIdentity& identity,
                        const std::optional<Bytes>& expected) { return transport->secure(inner, identity, expected); },
            m_recorder);
    };

    try {
        lockdown = openLockdown();
        lockdown->queryType();
        const std::string name = stringValue(lockdown->getValue(std::nullopt, "DeviceName")).value_or("iPhone");
        const std::string productType = stringValue(lockdown->getValue(std::nullopt, "ProductType")).value_or("?");
        const std::string productVersion =
            stringValue(lockdown->getValue(std::nullopt, "ProductVersion")).value_or("?");

        std::optional<PairRecord> record;
        try {
            record = readPairRecord();
        } catch (const USBMuxError& error) {
            if (error.kind() != USBMuxError::Kind::pairRecordMissing)
                throw;
        }
        if (!record) {
            lockdown->rawStream->close();
            setState(ConnectionState::untrusted(UntrustedReason::noPairRecord));
            return state();
        }

        lockdown->startSession(*record);

        // A refusal of these two gives no value. Any other failure (a timeout, a dropped stream) may
        // leave the reply in flight on the lockdown channel, where it would answer the next request,
        // so it fails the connect instead.
        std::optional<bool> isLocked;
        try {
            if (auto value = lockdown->getValue(std::nullopt, "PasswordProtected"); value && value->boolean())
                isLocked = *value->boolean();
        } catch (...) {
            if (!isRefusal(std::current_exception()))
                throw;
        }
        std::optional<std::string> deviceClass;
        try {
            deviceClass = stringValue(lockdown->getValue(std::nullopt, "DeviceClass"));
        } catch (...) {
            if (!isRefusal(std::current_exception()))
                throw;
        }

        std::string link = m_device.connectionType;
        if (link == "Network")
            link = "Wi-Fi";

        DeviceInfo info{m_device.udid, name, productType, productVersion, isLocked, deviceClass, link};
        {
            std::lock_guard guard(m_fieldsLock);
            m_info = info;
        }
        m_lockdown = std::move(lockdown);
        m_pairRecord = std::move(record);
        if (m_device.isDirect()) {
            startHeartbeat(*m_lockdown, *m_pairRecord);
            if (!m_lockdown->inStep()) {
                // The heartbeat's start left lockdown out of step, its reply perhaps still to come: the
                // connect goes on without a heartbeat over a fresh lockdown connection.
                m_lockdown->channel.stream->close();
                m_lockdown->rawStream->close();
                m_lockdown.reset();
                lockdown = openLockdown();
                lockdown->queryType();
                lockdown->startSession(*m_pairRecord);
                m_lockdown = std::move(lockdown);
            }
        }
        setState(ConnectionState::ready(info));
        return state();
    } catch (...) {
        return fail(std::current_exception());
    }
}

void DeviceSession::identify(Completion<DeviceIdentity> completion)
{
    submit<DeviceIdentity>(true, std::move(completion), [this] { return performIdentify(); });
}

DeviceIdentity DeviceSession::performIdentify()
{
    beginOperation();
    std::shared_ptr<ByteStream> stream;
    try {
        stream = openServicePort(lockdownPort, m_timeouts.lockdown);
        auto transport = m_transport;
        LockdownClient lockdown(
            stream,
            [transport](std::shared_ptr<ByteStream> inner, const TLSIdentity& identity,
                        const std::optional<Bytes>& expected) { return transport->secure(inner, identity, expected); },
            m_recorder);
        lockdown.channel.maximumFrame = identifyMaximumFrame;
        lockdown.queryType();
        DeviceIdentity identity;
        identity.name = stringValue(lockdown.getValue(std::nullopt, "DeviceName")).value_or("iPhone");
        identity.productType = stringValue(lockdown.getValue(std::nullopt, "ProductType")).value_or("?");

        // After a failure that is not a refusal the channel is out of step; ask nothing more on it.
        bool usable = true;
        try {
            identity.deviceClass = stringValue(lockdown.getValue(std::nullopt, "DeviceClass"));
        } catch (...) {
            usable = isRefusal(std::current_exception());
        }
        if (!m_device.udid.empty()) {
            identity.udid = m_device.udid;
        } else if (usable) {
            try {
                identity.udid = stringValue(lockdown.getValue(std::nullopt, "UniqueDeviceID")).value_or("");
            } catch (...) {
            }
        }
        stream->close();
        return identity;
    } catch (...) {
        if (stream)
            stream->close();
        // identify works beside the session's connection and leaves it alone: no drop here.
        if (m_registry.cancelled())
            throw DeviceError::cancelled();
        throw DeviceError::map(std::current_exception());
    }
}

void DeviceSession::close(std::function<void()> done)
{
    submit<void>(false, {}, [this, done = std::move(done)] {
        performClose();
        if (done)
            done();
    });
}

void DeviceSession::performClose()
{
    if (m_lockdown) {
        m_lockdown->channel.stream->close();
        m_lockdown->rawStream->close();
        m_lockdown.reset();
    }
    m_pairRecord.reset();
    m_heartbeat.reset(); // shuts its stream down and joins its thread
    m_registry.closeAll();
    setState(ConnectionState::disconnected());
}

} // namespace DeviceCore
