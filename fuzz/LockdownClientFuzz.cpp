/*
 * Plays the input as lockdown's side of a connection and runs a client's requests against it in a
 * fixed order. The recorder keeps the latest reply, and after each accepted request the client's
 * result is compared with it. A refused or failed request does not end the run; the next one reads
 * on from where the stream stands.
 */
#include "DeviceCore/lockdown/LockdownClient.h"
#include "DeviceCore/lockdown/LockdownError.h"
#include "DeviceCore/lockdown/LockdownProtocol.h"
#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

using namespace DeviceCore;
namespace Key = LockdownProtocol::Key;

// Lockdown's replies to a connect's requests, in order, as the input: QueryType, GetValue, StartSession
// (which may switch to TLS; here the stream stays the same) and StartService. Each accepted reply gives
// exactly what it holds.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto stream = std::make_shared<Fuzz::Stream>(std::span(data, size));
    auto last = std::make_shared<Fuzz::LastReply>();
    bool secured = false;
    // The upgrade callback only notes that it ran and hands back the same stream, so later replies
    // still come from the input.
    LockdownClient client(
        stream,
        [&](std::shared_ptr<ByteStream> inner, const TLSIdentity&, const std::optional<Bytes>&) {
            secured = true;
            return inner;
        },
        last);
    // This looks at the latest reply, so it must be called before the next request replaces it.
    const auto string = [&](const char* key) -> std::optional<std::string> {
        const Plist* value = last->reply.find(key);
        return value && value->string() ? std::optional(*value->string()) : std::nullopt;
    };

    std::string type;
    if (Fuzz::answered<LockdownError>([&] { type = client.queryType(); }))
        Fuzz::check(type == string(Key::type).value_or("?"));

    std::optional<Plist> value;
    if (Fuzz::answered<LockdownError>([&] { value = client.getValue(std::nullopt, "DeviceName"); })) {
        const Plist* sent = last->reply.find(Key::value);
        // A value must be present exactly when the reply has one, and comparing encodings lets a
        // NaN match itself.
        Fuzz::check(value.has_value() == (sent != nullptr) && (!value || Fuzz::sameValue(*value, *sent)));
    }
    (void)Fuzz::answered<LockdownError>([&] { (void)client.getSlowValue("com.apple.disk_usage", 5, 1); });

    PairRecord record;
    record.hostID = "HOST-FUZZ";
    record.systemBUID = "BUID-FUZZ";
    if (Fuzz::answered<LockdownError>([&] { client.startSession(record); })) {
        Fuzz::check(client.sessionID == string(Key::sessionID));
        const Plist* ssl = last->reply.find(Key::enableSessionSSL);
        // The callback must have run exactly when the reply holds a true boolean, and the client's
        // own flag must agree.
        Fuzz::check(secured == (ssl && ssl->boolean() && *ssl->boolean()) && client.sessionIsEncrypted == secured);
    }

    LockdownClient::ServiceDescriptor service;
    if (Fuzz::answered<LockdownError>([&] { service = client.startService("com.apple.mobile.installation_proxy"); })) {
        const Plist* port = last->reply.find(Key::port);
        // An accepted port is an integer of at least 1, so a reply with 0 has to be refused.
        Fuzz::check(port && port->integer() && *port->integer() == service.port && service.port >= 1);
        Fuzz::check(service.name == "com.apple.mobile.installation_proxy");
    }
    return 0;
}
