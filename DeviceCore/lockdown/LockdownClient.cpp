/*
 * Holds a lockdown conversation in which one request is sent and its reply read before the next.
 * Queries, session start and service start all go through `request`, which adds the common fields,
 * turns a refusal into LockdownError and keeps m_inStep up to date. `startSession` may replace the
 * channel's stream with an encrypted one, and later requests then travel over that.
 */
#include "DeviceCore/lockdown/LockdownClient.h"

#include "DeviceCore/lockdown/LockdownError.h"
#include "DeviceCore/lockdown/LockdownProtocol.h"

namespace DeviceCore {

namespace Key = LockdownProtocol::Key;
namespace Request = LockdownProtocol::Request;

// The stream is held twice: `channel` talks through it, and rawStream keeps the plain one for
// `startSession` to wrap.
LockdownClient::LockdownClient(std::shared_ptr<ByteStream> stream, TLSFunction tlsFunction,
                               std::weak_ptr<PlistRecorder> recorder)
    : channel(stream, LockdownProtocol::channelName), rawStream(stream), tls(std::move(tlsFunction))
{
    channel.recorder = std::move(recorder);
}

PlistDictionary LockdownClient::request(const char* name, PlistDictionary fields)
{
    PlistDictionary message;
    message.set(Key::label, Plist(LockdownProtocol::label));
    message.set(Key::request, Plist(name));
    for (auto& entry : fields)
        message.set(std::move(entry.key), std::move(entry.value));
    // Assumes the worst before any byte moves. An exception that no handler below catches, such as
    // a timeout, therefore leaves the flag false.
    m_inStep = false;
    try {
        channel.send(message);
    } catch (const PlistChannelError&) {
        m_inStep = true; // the request could not be framed: nothing was sent
        throw;
    } catch (const PlistError&) {
        m_inStep = true;
        throw;
    }
    PlistDictionary reply;
    try {
        reply = channel.receiveDictionary();
    } catch (const PlistChannelError& failure) {
        // A frame refused for its length was not read: its body is still on the wire.
        m_inStep = failure.kind() == PlistChannelError::Kind::notADictionary;
        throw;
    } catch (const PlistError&) {
        m_inStep = true; // a whole frame that is no property list
        throw;
    }
    m_inStep = true;
    // Checked after the flag is set: a refusal is a complete reply, so the connection can take
    // another request. An "Error" entry that is not a string is passed over and the reply
    // returned.
    if (const Plist* error = reply.find(Key::error); error && error->string())
        throw LockdownError(*error->string(), name);
    return reply;
}

std::string LockdownClient::queryType()
{
    const PlistDictionary reply = request(Request::queryType);
    const Plist* type = reply.find(Key::type);
    return type && type->string() ? *type->string() : "?";
}

std::optional<Plist> LockdownClient::getValue(const std::optional<std::string>& domain,
                                              const std::optional<std::string>& key)
{
    PlistDictionary fields;
    if (domain)
        fields.set(Key::domain, Plist(*domain));
    if (key)
        fields.set(Key::key, Plist(*key));
    PlistDictionary reply = request(Request::getValue, std::move(fields));
    if (Plist* value = reply.find(Key::value))
        return std::move(*value);
    return std::nullopt;
}

std::optional<Plist> LockdownClient::getSlowValue(const std::string& domain, double timeout, double normal)
{
    channel.stream->setReadTimeout(timeout);
    // The destructor looks up the channel's stream when it runs, on a normal return as well as
    // when `getValue` throws.
    struct Restore {
        LockdownClient& client;
        double normal;
        ~Restore() { client.channel.stream->setReadTimeout(normal); }
    } restore{*this, normal};
    return getValue(domain, std::nullopt);
}

void LockdownClient::startSession(const PairRecord& pairRecord)
{
    const PlistDictionary reply = request(Request::startSession, {{Key::hostID, Plist(pairRecord.hostID)},
                                                                  {Key::systemBUID, Plist(pairRecord.systemBUID)}});
    const Plist* id = reply.find(Key::sessionID);
    // Overwrites any earlier ID, and clears it when the reply has no string under this key.
    sessionID = id && id->string() ? std::optional<std::string>(*id->string()) : std::nullopt;
    const Plist* ssl = reply.find(Key::enableSessionSSL);
    if (ssl && ssl->boolean() && *ssl->boolean()) {
        try {
            // The assignment happens only if the TLS function returns, so after a throw the
            // channel still has its old stream. The device may already expect TLS by then, which
            // is why the handler clears m_inStep.
            channel.stream = tls(rawStream, pairRecord.identity(), pairRecord.deviceCertificateDER);
        } catch (...) {
            m_inStep = false;
            throw;
        }
        sessionIsEncrypted = true;
    }
}

LockdownClient::ServiceDescriptor LockdownClient::startService(const std::string& name)
{
    const PlistDictionary reply = request(Request::startService, {{Key::service, Plist(name)}});
    const Plist* port = reply.find(Key::port);
    const auto number = port ? port->integer() : std::nullopt;
    // The range is checked before the cast to 16 bits, which would otherwise turn 70000 into 4464.
    if (!number || *number < 1 || *number > 65535)
        throw LockdownError(LockdownProtocol::ErrorCode::noPort, Request::startService);
    const Plist* ssl = reply.find(Key::enableServiceSSL);
    return ServiceDescriptor{name, static_cast<std::uint16_t>(*number), ssl && ssl->boolean() && *ssl->boolean()};
}

} // namespace DeviceCore
