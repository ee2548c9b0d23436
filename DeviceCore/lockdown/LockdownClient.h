#pragma once
#include "DeviceCore/pairing/PairRecord.h"
#include "DeviceCore/pairing/TLSIdentity.h"
#include "DeviceCore/plist/Plist.h"
#include "DeviceCore/transport/ByteStream.h"
#include "DeviceCore/transport/PlistChannel.h"
#include "DeviceCore/transport/PlistRecorder.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace DeviceCore {

// Wraps a stream in TLS: the stream, the identity to present and the certificate the peer must show.
// A session passes its transport's `secure`.
using TLSFunction = std::function<std::shared_ptr<ByteStream>(std::shared_ptr<ByteStream>, const TLSIdentity&,
                                                              const std::optional<Bytes>&)>;

// A lockdown client over a connection to port 62078. Every request and reply goes through `channel`
// (named "lockdown"), under the read timeout of the channel's current stream. Failures: LockdownError
// for a refusal, PlistChannelError notADictionary for a reply that is not a dictionary, the stream's
// errors, and the TLS function's errors.
class LockdownClient {
public:
    struct ServiceDescriptor {
        std::string name;
        std::uint16_t port = 0; // 1 to 65535
        bool ssl = false;       // "EnableServiceSSL"
        bool operator==(const ServiceDescriptor&) const = default;
    };

    LockdownClient(std::shared_ptr<ByteStream> stream, TLSFunction tls, std::weak_ptr<PlistRecorder> recorder = {});

    // The reply's "Type", "?" when absent.
    std::string queryType();
    // The reply's "Value", none when it has none; "Domain" and "Key" are sent only when given.
    std::optional<Plist> getValue(const std::optional<std::string>& domain = std::nullopt,
                                  const std::optional<std::string>& key = std::nullopt);
    // getValue of a whole domain under the read timeout `timeout`; the timeout is set back to `normal`
    // afterwards, also when the read failed.
    std::optional<Plist> getSlowValue(const std::string& domain, double timeout, double normal);
    // StartSession with the record's HostID and SystemBUID; continues under TLS when the device asks for it.
    void startSession(const PairRecord& pairRecord);
    // StartService; a missing or out-of-range "Port" fails with LockdownError "NoPort".
    ServiceDescriptor startService(const std::string& name);

    // False once a request failed before its reply was read whole (a timeout, a lost stream, a frame
    // refused for its length) or the session's TLS could not be put on: whatever is still on its way
    // would be taken for the answer to the next request, so the connection must not be asked again.
    bool inStep() const { return m_inStep; }

    PlistChannel channel;
    std::shared_ptr<ByteStream> rawStream;
    TLSFunction tls;
    std::optional<std::string> sessionID;
    bool sessionIsEncrypted = false;

private:
    PlistDictionary request(const char* name, PlistDictionary fields = {});

    bool m_inStep = true;
};

} // namespace DeviceCore
