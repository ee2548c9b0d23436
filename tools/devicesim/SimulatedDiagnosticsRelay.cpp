/*
 * Serves battery registry requests over a property-list channel, with a choice of damaged replies.
 * Each request is first logged and the settings copied under m_lock, then it passes three stages:
 * the goodbye check, the check that it can be answered, and the reply mode. Only a request that
 * reaches the last stage is affected by setReply. The connection ends after a goodbye or when the
 * stream throws.
 */
#include "tools/devicesim/SimulatedDiagnosticsRelay.h"

#include "tools/devicesim/SimulatedNotificationProxy.h"

#include "DeviceCore/services/DeviceFactServices.h"
#include "DeviceCore/transport/PlistChannel.h"

using namespace DeviceCore;

namespace DeviceSim {

namespace Diagnostics = DiagnosticsRelayProtocol;

void SimulatedDiagnosticsRelay::serve(std::shared_ptr<ByteStream> stream)
{
    PlistChannel channel(stream, Diagnostics::channelName);
    try {
        for (;;) {
            const PlistDictionary request = channel.receiveDictionary();
            std::optional<PlistDictionary> registry;
            DiagnosticsReply reply;
            {
                std::lock_guard guard(m_lock);
                m_requests.push_back(request);
                registry = m_registry;
                reply = m_reply;
            }
            const Plist* name = request.find(Diagnostics::Key::request);
            const std::string* text = name ? name->string() : nullptr;
            // Goodbye is handled before the reply mode is looked at, so it is answered with
            // success even when the mode is failure.
            if (text && *text == Diagnostics::goodbyeRequest) {
                channel.send({{Diagnostics::Key::status, Plist(Diagnostics::success)}});
                return;
            }
            // A registry request with no registry set is treated as unknown. This check must stay
            // ahead of the dereference of registry below.
            if (!text || *text != Diagnostics::ioRegistryRequest || !registry) {
                channel.send({{Diagnostics::Key::status, Plist("UnknownRequest")}});
                continue;
            }
            // The full success reply is the starting point, and each case below trims or replaces
            // part of it: missingStatus leaves just the diagnostics, noDiagnostics just the
            // status.
            PlistDictionary answer{{Diagnostics::Key::status, Plist(Diagnostics::success)},
                                   {Diagnostics::Key::diagnostics,
                                    Plist(PlistDictionary{{Diagnostics::Key::ioRegistry, Plist(*registry)}})}};
            switch (reply) {
            case DiagnosticsReply::success:
                break;
            case DiagnosticsReply::failure:
                answer = {{Diagnostics::Key::status, Plist("Failure")}};
                break;
            case DiagnosticsReply::missingStatus:
                answer.erase(Diagnostics::Key::status);
                break;
            case DiagnosticsReply::noDiagnostics:
                answer.erase(Diagnostics::Key::diagnostics);
                break;
            case DiagnosticsReply::registryNotADictionary:
                answer.set(Diagnostics::Key::diagnostics,
                           Plist(PlistDictionary{{Diagnostics::Key::ioRegistry, Plist("AppleSmartBattery")}}));
                break;
            case DiagnosticsReply::emptyRegistry:
                answer.set(Diagnostics::Key::diagnostics,
                           Plist(PlistDictionary{{Diagnostics::Key::ioRegistry, Plist(PlistDictionary{})}}));
                break;
            case DiagnosticsReply::nonDictionary:
                stream->write(plistFrame(Plist(PlistArray{Plist(Diagnostics::success)})));
                // This continues the for loop, not the switch. A break would reach the send below
                // and answer one request twice.
                continue;
            }
            channel.send(answer);
        }
    } catch (...) {
        // The client went away.
    }
}

void SimulatedDiagnosticsRelay::setReply(DiagnosticsReply reply)
{
    std::lock_guard guard(m_lock);
    m_reply = reply;
}

void SimulatedDiagnosticsRelay::setBatteryRegistry(std::optional<PlistDictionary> registry)
{
    std::lock_guard guard(m_lock);
    // An open connection sees the new entry at its next request; nullopt makes registry requests
    // unknown from then on.
    m_registry = std::move(registry);
}

std::vector<PlistDictionary> SimulatedDiagnosticsRelay::requests() const
{
    std::lock_guard guard(m_lock);
    return m_requests;
}

} // namespace DeviceSim
