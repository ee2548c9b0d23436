/*
 * Plays the device's side of lockdown for simulated devices. A connection enters through
 * servePort, which hands it to a handler set for that port, to the lockdown conversation, or to a
 * service that an earlier StartService opened. serveLockdown answers requests in a loop, applying
 * scripted faults, and records each service port it opens in m_runtime, where later connections
 * find it. deviceAdded has to come first, as it supplies the generated pair record and the direct
 * listener. m_mutex guards m_runtime and the simulator's mutex guards the devices; the code here
 * releases one before it takes the other, and that order-free rule should be kept.
 */
#include "tools/devicesim/SimulatedLockdown.h"

#include "tools/devicesim/DeviceSimulator.h"
#include "tools/devicesim/RequestGate.h"
#include "tools/devicesim/SimPKI.h"
#include "tools/devicesim/SimSocket.h"

#include "DeviceCore/lockdown/LockdownProtocol.h"
#include "DeviceCore/pairing/PairRecord.h"
#include "DeviceCore/pairing/PairRecordKeys.h"
#include "DeviceCore/pairing/TLSStream.h"
#include "DeviceCore/plist/PlistCodec.h"
#include "DeviceCore/transport/ByteCodec.h"
#include "DeviceCore/transport/PlistChannel.h"

#include <openssl/ssl.h>

namespace DeviceSim {

using namespace DeviceCore;
namespace Key = LockdownProtocol::Key;
namespace Request = LockdownProtocol::Request;
namespace Code = LockdownProtocol::ErrorCode;

namespace {

// A missing key and a value that is not a string both give nullopt, so callers treat a wrongly
// typed field as an absent one. The string is copied and does not depend on the message
// afterwards.
std::optional<std::string> stringOf(const PlistDictionary& dictionary, const char* key)
{
    const Plist* value = dictionary.find(key);
    if (value && value->string())
        return *value->string();
    return std::nullopt;
}

// Gives the error StartSession refuses with. noPairRecord has none here because pairRecordFor
// returns no record for it, and StartSession then answers with invalidHostID by itself.
std::optional<std::string> trustError(LockdownScenario::Trust trust)
{
    switch (trust) {
    case LockdownScenario::Trust::locked: return Code::passwordProtected;
    case LockdownScenario::Trust::pairingPending: return Code::pairingDialogResponsePending;
    case LockdownScenario::Trust::denied: return Code::userDeniedPairing;
    case LockdownScenario::Trust::invalidHost: return Code::invalidHostID;
    case LockdownScenario::Trust::trusted:
    case LockdownScenario::Trust::noPairRecord: return std::nullopt;
    }
    return std::nullopt;
}

struct ContextFree {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};

// Builds a fresh context for each secured connection. secure() frees it on return, so a stream can
// go on using it only through a reference of its own.
std::unique_ptr<SSL_CTX, ContextFree> serverContext(const SimIdentity& identity)
{
    std::unique_ptr<SSL_CTX, ContextFree> context(SSL_CTX_new(TLS_server_method()));
    // Equal minimum and maximum pin the handshake to TLS 1.2.
    SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(context.get(), TLS1_2_VERSION);
    // Level 0 lifts OpenSSL's own minimums for key size and signature digest, which could
    // otherwise reject a certificate at load or during the handshake.
    SSL_CTX_set_security_level(context.get(), 0);
    // Without cached sessions or tickets nothing can be resumed, so each connection runs a full
    // handshake and the client has to present its certificate again.
    SSL_CTX_set_session_cache_mode(context.get(), SSL_SESS_CACHE_OFF);
    SSL_CTX_set_options(context.get(), SSL_OP_NO_TICKET);
    // Mind the argument order: the certificate call takes the length before the data, the key call
    // below takes the data before the length.
    SSL_CTX_use_certificate_ASN1(context.get(), static_cast<int>(identity.certificateDER.size()),
                                 identity.certificateDER.data());
    SSL_CTX_use_PrivateKey_ASN1(EVP_PKEY_RSA, context.get(), identity.keyDER.data(),
                                static_cast<long>(identity.keyDER.size()));
    return context;
}

} // namespace

SimulatedLockdown::SimulatedLockdown(DeviceSimulator& simulator) : m_simulator(simulator) {}

SimulatedLockdown::~SimulatedLockdown()
{
    // The acceptors' callbacks capture this, so they are stopped while m_mutex and m_runtime still
    // exist.
    stop();
}

// Opens no listener: those come with deviceAdded and openServicePort.
void SimulatedLockdown::start()
{
    SimPKI::shared(); // certificates are made once, when a simulator first starts
}

// Collects the acceptors under the lock and stops them after it. The runtimes themselves stay,
// with their pair records and service ports.
void SimulatedLockdown::stop()
{
    std::vector<std::unique_ptr<Acceptor>> acceptors;
    {
        std::lock_guard lock(m_mutex);
        for (auto& [id, runtime] : m_runtime) {
            for (auto& acceptor : runtime.acceptors)
                acceptors.push_back(std::move(acceptor));
            // Moving leaves null pointers in the vector. Without the clear, a second stop(), such
            // as the destructor's, would call through them.
            runtime.acceptors.clear();
        }
    }
    for (auto& acceptor : acceptors)
        acceptor->stop(); // outside the lock: an accept thread may be handing a connection over
}

// The runtime is completed before it is stored, so when the listener throws, m_runtime is
// unchanged. An earlier runtime under the same muxID is replaced.
void SimulatedLockdown::deviceAdded(std::int64_t muxID, const SimulatedDevice& device)
{
    Runtime runtime;
    runtime.pairRecord = SimPKI::shared().pairRecord(hostID, systemBUID);
    if (!device.directHost.empty()) {
        runtime.acceptors.push_back(Acceptor::tcp(device.directHost, LockdownProtocol::port,
                                                  [this, muxID](std::shared_ptr<SocketStream> stream) {
                                                      // The lambda holds the shared stream, which keeps
                                                      // the connection open for as long as it is being
                                                      // served.
                                                      m_simulator.spawn(stream, [this, muxID, stream] {
                                                          servePort(muxID, LockdownProtocol::port, stream);
                                                      });
                                                  }));
    }
    std::lock_guard lock(m_mutex);
    m_runtime[muxID] = std::move(runtime);
}

// An unknown muxID is ignored. Erasing the runtime makes its service ports unknown to hasPort and
// servePort at once; the acceptors are stopped after the lock is released, for the same reason as
// in stop().
void SimulatedLockdown::deviceRemoved(std::int64_t muxID)
{
    std::vector<std::unique_ptr<Acceptor>> acceptors;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_runtime.find(muxID);
        if (it == m_runtime.end())
            return;
        acceptors = std::move(it->second.acceptors);
        m_runtime.erase(it);
    }
    for (auto& acceptor : acceptors)
        acceptor->stop();
}

// Decides in a fixed order: a device with noPairRecord has none, a record set on the device itself
// comes next, and the generated one from deviceAdded is the last resort.
std::optional<PlistDictionary> SimulatedLockdown::pairRecordFor(const std::string& udid)
{
    // Stays -1 when no device has this udid, and the lookup in m_runtime then finds nothing,
    // provided -1 is not used as a muxID.
    std::int64_t muxID = -1;
    {
        std::lock_guard lock(m_simulator.m_mutex);
        for (const auto& [id, entry] : m_simulator.m_devices) {
            if (entry->device.udid != udid)
                continue;
            if (entry->device.lockdown.trust == LockdownScenario::Trust::noPairRecord)
                return std::nullopt;
            if (entry->device.pairRecord)
                return entry->device.pairRecord;
            // Only the id is carried out of the block, so the simulator's lock is gone before
            // m_mutex is taken.
            muxID = id;
            break;
        }
    }
    std::lock_guard lock(m_mutex);
    auto it = m_runtime.find(muxID);
    if (it == m_runtime.end())
        return std::nullopt;
    return it->second.pairRecord;
}

// Lockdown's port counts as open on any known device. Other ports must be in the device's own
// table or have been opened by StartService.
bool SimulatedLockdown::hasPort(std::int64_t muxID, std::uint16_t port)
{
    {
        std::lock_guard lock(m_simulator.m_mutex);
        auto it = m_simulator.m_devices.find(muxID);
        if (it == m_simulator.m_devices.end())
            return false;
        if (it->second->device.ports.count(port) || port == LockdownProtocol::port)
            return true;
    }
    std::lock_guard lock(m_mutex);
    auto it = m_runtime.find(muxID);
    return it != m_runtime.end() && it->second.servicePorts.count(port);
}

// A handler in the device's own table wins, even for lockdown's port. With an unknown device or
// port the method returns without writing anything.
void SimulatedLockdown::servePort(std::int64_t muxID, std::uint16_t port, std::shared_ptr<ByteStream> stream)
{
    // Copied out under the lock and called after it, so a handler may run for long or use the
    // simulator without blocking others.
    PortHandler handler;
    {
        std::lock_guard lock(m_simulator.m_mutex);
        auto it = m_simulator.m_devices.find(muxID);
        if (it == m_simulator.m_devices.end())
            return;
        auto found = it->second->device.ports.find(port);
        if (found != it->second->device.ports.end())
            handler = found->second;
    }
    if (handler) {
        handler(std::move(stream));
        return;
    }
    if (port == LockdownProtocol::port) {
        // Fetched once, so that opening and closing are reported to the same gate even when the
        // device's gate is exchanged in between.
        const std::shared_ptr<RequestGate> gate = m_simulator.snapshot(muxID).lockdown.gate;
        if (gate)
            gate->connectionOpened("lockdown");
        // Both ways out of the conversation must report the close; an exception is passed on to
        // the caller afterwards.
        try {
            serveLockdown(muxID, std::move(stream));
        } catch (...) {
            if (gate)
                gate->connectionClosed("lockdown");
            throw;
        }
        if (gate)
            gate->connectionClosed("lockdown");
        return;
    }
    // A copy, because deviceRemoved may erase the runtime while the service is still being served.
    ServicePort service;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_runtime.find(muxID);
        if (it == m_runtime.end())
            return;
        auto found = it->second.servicePorts.find(port);
        if (found == it->second.servicePorts.end())
            return;
        service = found->second;
    }
    serveService(muxID, service, std::move(stream));
}

// Falls back to the generated host certificate both when there is no record and when the record
// cannot be parsed, so secure() has a certificate to expect in either case.
Bytes SimulatedLockdown::pairedHostCertificate(const std::string& udid)
{
    if (auto record = pairRecordFor(udid)) {
        try {
            return PairRecord::fromPlist(*record).hostCertificateDER;
        } catch (const PairRecordError&) {
        }
    }
    return SimPKI::shared().host.certificateDER;
}

// Makes the device the TLS server on this stream. presentWrongCertificate swaps in another
// device's identity, which lets a client's check of the paired device certificate be exercised.
std::shared_ptr<ByteStream> SimulatedLockdown::secure(std::shared_ptr<ByteStream> stream, const SimulatedDevice& device)
{
    const SimPKI& pki = SimPKI::shared();
    auto context = serverContext(device.lockdown.presentWrongCertificate ? pki.otherDevice : pki.device);
    // The client must present the paired host certificate.
    return std::make_shared<TLSStream>(std::move(stream), context.get(), TLSStream::Role::server,
                                       pairedHostCertificate(device.udid));
}

// With a direct host the service gets a real TCP listener. Otherwise the port is only a number in
// servicePorts, and a connection to it arrives through servePort.
std::uint16_t SimulatedLockdown::openServicePort(std::int64_t muxID, const SimulatedDevice& device,
                                                 const ServicePort& service)
{
    std::unique_ptr<Acceptor> acceptor;
    if (!device.directHost.empty()) {
        // Port 0 lets the system choose a free port, which acceptor->port() reports below. The
        // service is captured by value because the caller's object is a local of its request loop.
        acceptor = Acceptor::tcp(device.directHost, 0, [this, muxID, service](std::shared_ptr<SocketStream> stream) {
            m_simulator.spawn(stream, [this, muxID, service, stream] { serveService(muxID, service, stream); });
        });
    }
    std::lock_guard lock(m_mutex);
    Runtime& runtime = m_runtime[muxID];
    std::uint16_t port;
    if (acceptor) {
        port = acceptor->port();
        runtime.acceptors.push_back(std::move(acceptor));
    } else {
        // Ports cycle through 49152-65535; after thousands of service starts they must neither wrap
        // to 0 nor land on lockdown's own port.
        do {
            // For example, nextPort 62077 is handed out and leaves 62078; the next call skips that
            // as lockdown's port and returns 62079. After 65535 the count goes on at 49152.
            port = runtime.nextPort;
            runtime.nextPort = runtime.nextPort == 65535 ? 49152 : static_cast<std::uint16_t>(runtime.nextPort + 1);
        } while (port == LockdownProtocol::port);
    }
    // The cycle has 16383 usable numbers (16384 less lockdown's), so a number that comes round
    // again takes the place of the older service.
    runtime.servicePorts[port] = service;
    return port;
}

// Looks the handler up when the connection arrives, not when StartService was answered, so a
// service taken off the device in between simply ends the connection.
void SimulatedLockdown::serveService(std::int64_t muxID, const ServicePort& port, std::shared_ptr<ByteStream> stream)
{
    ServiceHandler handler;
    {
        std::lock_guard lock(m_simulator.m_mutex);
        auto it = m_simulator.m_devices.find(muxID);
        if (it == m_simulator.m_devices.end())
            return;
        auto found = it->second->device.services.find(port.service);
        if (found == it->second->device.services.end())
            return;
        handler = found->second;
    }
    if (port.ssl) {
        const SimulatedDevice device = m_simulator.snapshot(muxID);
        // Leaves the client's handshake unanswered: incoming bytes are read and dropped until the
        // read throws.
        if (device.stalledHandshakes.count(port.service)) {
            try {
                stream->setReadTimeout(0);
                for (;;)
                    stream->read(1);
            } catch (...) {
            }
            return;
        }
        stream = secure(std::move(stream), device);
    }
    ServiceConnection connection{stream, port.service, muxID, m_simulator};
    // Asked for after the TLS step, so a stalled handshake is not reported to the gate as an open
    // connection.
    const std::shared_ptr<RequestGate> gate = m_simulator.snapshot(muxID).lockdown.gate;
    if (gate)
        gate->connectionOpened(port.service);
    try {
        handler(connection);
    } catch (...) {
        if (gate)
            gate->connectionClosed(port.service);
        throw;
    }
    if (gate)
        gate->connectionClosed(port.service);
}

// Runs one connection until a drop, a closed gate or an exception from the stream ends it. The
// session flag is local, so a session on one connection does not open another.
void SimulatedLockdown::serveLockdown(std::int64_t muxID, std::shared_ptr<ByteStream> stream)
{
    PlistChannel channel(stream, "simulated lockdown");
    bool session = false;
    for (;;) {
        Plist message = channel.receiveAny();
        const PlistDictionary* dictionary = message.dictionary();
        if (!dictionary) {
            channel.send({{Key::error, Plist(Code::invalidRequest)}});
            continue;
        }
        const std::string request = stringOf(*dictionary, Key::request).value_or("");
        // Taken anew for each request, so changes made to the device between two requests take
        // effect on an open connection.
        SimulatedDevice device = m_simulator.snapshot(muxID);
        if (device.lockdown.gate) {
            // The log tells the reads apart by what they name: a GetValue its domain, a StartService its service.
            std::string detail;
            if (request == Request::getValue)
                detail = stringOf(*dictionary, Key::domain).value_or("");
            else if (request == Request::startService)
                detail = stringOf(*dictionary, Key::service).value_or("");
            if (!device.lockdown.gate->pass(request, detail))
                return;
            device = m_simulator.snapshot(muxID); // as it is once the request goes on
        }

        PlistDictionary reply{{Key::request, Plist(request)}};
        auto refuse = [&](const std::string& code) {
            reply.set(Key::error, Plist(code));
            channel.send(reply);
        };

        // A fault for this request, used up as it applies.
        std::optional<LockdownFault> fault;
        // Works on the live device, not the snapshot, so the count holds across connections. With
        // times at 2 the fault applies twice, going 2 to 1 and then to 0, where it is erased; with
        // times at 0 or below it stays.
        m_simulator.update(muxID, [&](SimulatedDevice& d) {
            auto it = d.lockdown.faults.find(request);
            if (it == d.lockdown.faults.end())
                return;
            fault = it->second;
            if (it->second.times > 0 && --it->second.times == 0)
                d.lockdown.faults.erase(it);
        });
        if (fault) {
            // Inside this switch, continue moves on to the next request, return ends the
            // connection, and break goes on to the normal reply.
            switch (fault->kind) {
            case LockdownFault::Kind::errorCode:
                refuse(fault->code);
                continue;
            case LockdownFault::Kind::silence:
                // Takes in whatever the client sends and answers nothing. The loop ends only when
                // read throws, so no break is needed after it.
                stream->setReadTimeout(0);
                for (;;)
                    stream->read(1);
            case LockdownFault::Kind::drop:
                return;
            case LockdownFault::Kind::dropMidFrame: {
                const Bytes frame = PlistFraming::frame(reply);
                // The frame's header announces the whole body, but the connection ends after half
                // of the bytes.
                channel.stream->write(std::span(frame).first(frame.size() / 2));
                return;
            }
            case LockdownFault::Kind::oversizedFrame: {
                Bytes header;
                // A header alone, announcing one byte more than the channel accepts by default; no
                // body follows.
                ByteCodec::appendUInt32BE(header, PlistChannel::defaultMaximumFrame + 1);
                channel.stream->write(header);
                continue;
            }
            case LockdownFault::Kind::hugeFrame: {
                Bytes header;
                // Announces 4294967295 bytes, so a client that believes it would take the real
                // reply for the start of that body.
                ByteCodec::appendUInt32BE(header, 0xFFFFFFFF);
                channel.stream->write(header);
                break; // the reply follows as usual
            }
            case LockdownFault::Kind::nonDictionary: {
                // Framed by hand, since the usual framing takes a dictionary and this body is an
                // array.
                const std::string xml = PlistXML::encode(Plist(PlistArray{Plist(request)}));
                Bytes frame;
                ByteCodec::appendUInt32BE(frame, static_cast<std::uint32_t>(xml.size()));
                frame.insert(frame.end(), xml.begin(), xml.end());
                channel.stream->write(frame);
                continue;
            }
            case LockdownFault::Kind::unparsable: {
                // The length 5 matches the five bytes after it, so the framing is sound and only
                // the body fails to parse.
                const Bytes frame = {0, 0, 0, 5, '<', 'p', 'l', 'i', '>'};
                channel.stream->write(frame);
                continue;
            }
            }
        }

        if (request == Request::queryType) {
            reply.set(Key::type, Plist(LockdownProtocol::lockdownType));
            channel.send(reply);
        } else if (request == Request::getValue) {
            const std::string domain = stringOf(*dictionary, Key::domain).value_or("");
            const std::optional<std::string> key = stringOf(*dictionary, Key::key);
            // Before a session only a read that names a key of the empty domain, listed in
            // keysBeforeSession, is answered. A read of a whole domain, or of any named domain, is
            // refused.
            if (!session && (!domain.empty() || !key || !device.lockdown.keysBeforeSession.count(*key))) {
                refuse(Code::sessionInactive);
                continue;
            }
            if (auto refused = device.lockdown.refusedDomains.find(domain); refused != device.lockdown.refusedDomains.end()) {
                refuse(refused->second);
                continue;
            }
            if (auto slow = device.lockdown.slowDomains.find(domain); slow != device.lockdown.slowDomains.end()) {
                // When pause returns false the connection ends without a reply.
                if (!m_simulator.pause(slow->second))
                    return;
            }
            PlistDictionary values;
            if (auto found = device.domains.find(domain); found != device.domains.end())
                values = found->second;
            // Set on the local copy, so a locked device reports it both by key and in the whole
            // domain while its stored values stay as they are.
            if (domain.empty() && device.lockdown.trust == LockdownScenario::Trust::locked)
                values.set("PasswordProtected", Plist(true));
            // A key the domain lacks gives a reply with neither a value nor an error. Without a
            // key, an entry in domainValues replaces the whole domain, and an unknown domain
            // yields no value.
            if (key) {
                if (const Plist* value = values.find(*key))
                    reply.set(Key::value, *value);
            } else if (auto whole = device.lockdown.domainValues.find(domain); whole != device.lockdown.domainValues.end()) {
                reply.set(Key::value, whole->second);
            } else if (device.domains.count(domain) || !values.empty()) {
                reply.set(Key::value, Plist(values));
            }
            if (domain.size())
                reply.set(Key::domain, Plist(domain));
            if (key)
                reply.set(Key::key, Plist(*key));
            channel.send(reply);
        } else if (request == Request::startSession) {
            if (auto code = trustError(device.lockdown.trust)) {
                refuse(*code);
                continue;
            }
            const std::optional<PlistDictionary> record = pairRecordFor(device.udid);
            const auto expectedHost = record ? stringOf(*record, PairRecordKeys::hostID) : std::nullopt;
            // The optionals are compared, so a request without a HostID matches only a record that
            // has none either.
            if (!record || stringOf(*dictionary, Key::hostID) != expectedHost) {
                refuse(Code::invalidHostID);
                continue;
            }
            std::uint64_t number;
            {
                std::lock_guard lock(m_mutex);
                // Counted per device and not per connection: the first two sessions of device 3
                // are SIM-SESSION-3-1 and SIM-SESSION-3-2.
                number = ++m_runtime[muxID].sessions;
            }
            reply.set(Key::sessionID, Plist("SIM-SESSION-" + std::to_string(muxID) + "-" + std::to_string(number)));
            reply.set(Key::enableSessionSSL, Plist(device.lockdown.enableSessionSSL));
            // Has to go out before the channel is switched to TLS below, because the client learns
            // from this reply whether to start a handshake.
            channel.send(reply);
            session = true;
            if (device.lockdown.enableSessionSSL)
                channel.stream = secure(stream, device);
        } else if (request == Request::stopSession) {
            session = false;
            channel.send(reply);
        } else if (request == Request::startService) {
            const std::string name = stringOf(*dictionary, Key::service).value_or("");
            if (!session) {
                refuse(Code::sessionInactive);
                continue;
            }
            // Checked before refusedServices, so a refusal scripted for a service the device does
            // not have still comes out as invalidService.
            if (!device.services.count(name)) {
                refuse(Code::invalidService);
                continue;
            }
            if (auto refused = device.lockdown.refusedServices.find(name); refused != device.lockdown.refusedServices.end()) {
                refuse(refused->second);
                continue;
            }
            const ServicePort service{name, device.secureServices.count(name) > 0};
            // The port is registered before the reply is sent, so the client can connect as soon
            // as it reads the number.
            const std::uint16_t port = openServicePort(muxID, device, service);
            reply.set(Key::service, Plist(name));
            reply.set(Key::port, Plist(static_cast<int>(port)));
            // The key is left out for a plain service instead of being sent as false.
            if (service.ssl)
                reply.set(Key::enableServiceSSL, Plist(true));
            channel.send(reply);
        } else {
            refuse(Code::invalidRequest);
        }
    }
}

} // namespace DeviceSim
