/*
 * Runs several small reply readers over one channel, so the order of the reads decides which frame
 * reaches which reader. A read that fails becomes an empty optional, and the readers then get an
 * empty dictionary or a null pointer, so the later stages still run. The counter sits on the
 * channel as its recorder and lets the heartbeat branch compare both directions of traffic from
 * outside the loop it calls.
 */
#include "DeviceCore/models/BatteryHealth.h"
#include "DeviceCore/models/ManagementInfo.h"
#include "DeviceCore/services/DeviceFactReplies.h"
#include "DeviceCore/services/DeviceFactServices.h"
#include "DeviceCore/session/Heartbeat.h"
#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

using namespace DeviceCore;
using DeviceFactReplies::Notification;

namespace {

// Counts what the channel read and sent.
struct Counter final : PlistRecorder {
    std::size_t marcos = 0;
    std::size_t sent = 0;
    void record(const std::string&, MessageDirection direction, const PlistDictionary& plist) override
    {
        // Sent messages leave here, so a Marco counts only when it was received.
        if (direction == MessageDirection::sent) {
            ++sent;
            return;
        }
        const Plist* command = plist.find(HeartbeatProtocol::commandKey);
        if (command && command->string() && *command->string() == HeartbeatProtocol::marco)
            ++marcos;
    }
};

// One reply read as the session reads it; none when the stream or the frame fails.
std::optional<Plist> reply(PlistChannel& channel)
{
    // These three failures end a read quietly. Any other exception leaves the target, and
    // libFuzzer reports it as a crash.
    try {
        return channel.receiveAny();
    } catch (const PlistChannelError&) {
    } catch (const PlistError&) {
    } catch (const SocketError&) {
    }
    return std::nullopt;
}

// The result refers into one of the two arguments, so both must outlive it; the callers pass named
// locals for that reason.
const PlistDictionary& dictionaryOr(const std::optional<Plist>& value, const PlistDictionary& fallback)
{
    return value && value->dictionary() ? *value->dictionary() : fallback;
}

} // namespace

// The replies of the small fact services, frame after frame on one stream, as the session reads them:
// diagnostics_relay's battery entry, the companion proxy's registry, the two configuration-profile
// answers, then (the first byte chooses) notification_proxy's messages or heartbeat's to the end.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // An empty input has no choosing byte, and size - 1 would wrap round to a huge length.
    if (size < 1)
        return 0;
    auto stream = std::make_shared<Fuzz::Stream>(std::span(data + 1, size - 1));
    auto counter = std::make_shared<Counter>();
    PlistChannel channel(stream, "facts");
    channel.recorder = counter;
    const PlistDictionary empty;

    const std::optional<Plist> diagnostics = reply(channel);
    if (const PlistDictionary* registry = DeviceFactReplies::batteryRegistry(dictionaryOr(diagnostics, empty))) {
        Fuzz::check(!registry->empty());
        Fuzz::checkJSONRoundTrip(BatteryHealth::fromIORegistry(*registry));
    }

    const std::optional<Plist> companion = reply(channel);
    // A count is optional. When one is given it must equal the length of the array in the same
    // reply: three entries must give 3.
    if (const auto count = DeviceFactReplies::pairedWatchCount(dictionaryOr(companion, empty))) {
        const Plist* paired = dictionaryOr(companion, empty).find(CompanionProxyProtocol::Key::pairedDevices);
        Fuzz::check(paired && paired->array() && *count == static_cast<int>(paired->array()->size()) && *count >= 0);
    }

    const std::optional<Plist> profiles = reply(channel);
    const std::optional<Plist> cloud = reply(channel);
    // A reply that is absent or not a dictionary goes in as null. The date is fixed so that an
    // input repeats exactly, and its half second takes the round trip through the rounding of
    // stored dates.
    const ManagementInfo management =
        ManagementInfo::fromReplies(empty, profiles ? profiles->dictionary() : nullptr,
                                    cloud ? cloud->dictionary() : nullptr, Date{798800000.5});
    (void)management.isManaged();
    Fuzz::checkJSONRoundTrip(management);

    // The earlier replies passed the same recorder, and a Marco among them got no Polo, so only
    // the growth from here on can be compared.
    if (data[0] & 1) {
        // Polo answers every Marco and nothing else, until the stream ends.
        const std::size_t marcosBefore = counter->marcos;
        const std::size_t sentBefore = counter->sent;
        Heartbeat::runHeartbeat(channel);
        Fuzz::check(counter->sent - sentBefore == counter->marcos - marcosBefore);
        return 0;
    }
    for (;;) {
        const std::optional<Plist> message = reply(channel);
        if (!message)
            break;
        const Notification notification = DeviceFactReplies::notification(*message);
        const PlistDictionary* dictionary = message->dictionary();
        const Plist* command = dictionary ? dictionary->find(NotificationProxyProtocol::Key::command) : nullptr;
        const Plist* name = dictionary ? dictionary->find(NotificationProxyProtocol::Key::name) : nullptr;
        // The check runs one way: a relayed notification must carry the relay command and the same
        // name, while other kinds are not compared with the message.
        if (notification.kind == Notification::Kind::relayed)
            Fuzz::check(command && command->string() && *command->string() == NotificationProxyProtocol::Command::relay &&
                        name && name->string() && *name->string() == notification.name);
        if (notification.kind == Notification::Kind::ended)
            break;
    }
    return 0;
}
