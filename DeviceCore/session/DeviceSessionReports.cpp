#include "DeviceCore/session/DeviceSession.h"

#include "DeviceCore/services/DeviceFactServices.h"
#include "DeviceCore/session/ChannelStep.h"
#include "DeviceCore/transport/PlistChannel.h"

namespace DeviceCore {

namespace {

namespace Companion = CompanionProxyProtocol;
namespace Diagnostics = DiagnosticsRelayProtocol;

constexpr const char* watchDeviceClass = "iPhone";

} // namespace

void DeviceSession::pairedWatchCount(Completion<std::optional<int>> completion, std::stop_token cancellation)
{
    const double limit = factLimits().pairedWatches;
    m_queue.async([self = shared_from_this(), limit, completion = std::move(completion),
                   cancellation = std::move(cancellation)]() mutable {
        const std::optional<DeviceInfo> device = self->info();
        if (!device || device->deviceClass != watchDeviceClass) {
            if (completion)
                completion(std::optional<int>());
            return;
        }
        auto value = std::make_shared<std::optional<int>>();
        self->startSideOperation(
            limit,
            [value, limit](SideConnection& side) {
                std::shared_ptr<ByteStream> stream = side.startService(Companion::serviceName, limit);
                struct Closer {
                    std::shared_ptr<ByteStream>& stream;
                    ~Closer() { stream->close(); }
                } closer{stream};
                PlistChannel channel(stream, Companion::channelName);
                channel.send({{Companion::Key::command, Plist(Companion::getDeviceRegistry)}});
                const PlistDictionary reply = channel.receiveDictionary();
                const Plist* paired = reply.find(Companion::Key::pairedDevices);
                if (paired && paired->array())
                    *value = static_cast<int>(paired->array()->size());
            },
            [value, completion = std::move(completion)](std::optional<DeviceError> error) {
                if (!completion)
                    return;
                if (error)
                    completion(std::move(*error));
                else
                    completion(*value);
            },
            std::move(cancellation));
    });
}

void DeviceSession::wifiConnectionsEnabled(Completion<std::optional<bool>> completion)
{
    submit<std::optional<bool>>(false, std::move(completion), [this]() -> std::optional<bool> {
        if (!m_lockdown)
            return std::nullopt;
        try {
            const std::optional<Plist> value =
                m_lockdown->getValue(WirelessLockdownProtocol::domain, WirelessLockdownProtocol::enableWifiConnections);
            if (value && value->boolean())
                return *value->boolean();
        } catch (...) {
            // Never a failure of this read. A timeout or a lost stream may leave the reply in flight on
            // the lockdown channel, where it would answer the next request: the connection is dropped
            // as any other operation drops it.
            if (!ChannelStep::leftInStep(std::current_exception()))
                deviceError(std::current_exception());
        }
        return std::nullopt;
    });
}

void DeviceSession::batteryHealth(Completion<std::optional<BatteryHealth>> completion)
{
    submit<std::optional<BatteryHealth>>(false, std::move(completion), [this]() -> std::optional<BatteryHealth> {
        const PlistDictionary reply = performServiceRequest(
            Diagnostics::serviceName, {{Diagnostics::Key::request, Plist(Diagnostics::ioRegistryRequest)},
                                       {Diagnostics::Key::entryClass, Plist(Diagnostics::batteryEntryClass)}});
        const Plist* status = reply.find(Diagnostics::Key::status);
        if (!status || !status->string() || *status->string() != Diagnostics::success)
            return std::nullopt;
        const Plist* diagnostics = reply.find(Diagnostics::Key::diagnostics);
        const Plist* registry = diagnostics ? diagnostics->get(Diagnostics::Key::ioRegistry) : nullptr;
        if (!registry || !registry->dictionary() || registry->dictionary()->empty())
            return std::nullopt;
        return BatteryHealth::fromIORegistry(*registry->dictionary());
    });
}

void DeviceSession::probeService(std::string service, Completion<std::uint16_t> completion)
{
    submit<std::uint16_t>(false, std::move(completion), [this, service = std::move(service)] {
        if (!m_lockdown)
            throw DeviceError::notConnected();
        try {
            return m_lockdown->startService(service).port;
        } catch (...) {
            throw deviceError(std::current_exception());
        }
    });
}

} // namespace DeviceCore
