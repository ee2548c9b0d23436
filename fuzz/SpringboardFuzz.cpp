#include "DeviceCore/homescreen/HomeScreenMetrics.h"
#include "DeviceCore/services/SpringboardClient.h"
#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

using namespace DeviceCore;
namespace Key = SpringboardProtocol::Key;

namespace {

const Bytes* imageIn(const PlistDictionary& reply)
{
    const Plist* value = reply.find(Key::pngData);
    return value && value->data() && !value->data()->empty() ? value->data() : nullptr;
}

const std::string* errorIn(const PlistDictionary& reply)
{
    const Plist* value = reply.find(Key::error);
    return value ? value->string() : nullptr;
}

} // namespace

// springboardservices' replies to the session's requests, in order, as the input: the icon state, a write
// of it, an icon, the wallpaper, the icon metrics, the orientation and a request of any other kind. Each
// accepted reply gives exactly what it holds, and metrics it gives read as the session reads them.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto stream = std::make_shared<Fuzz::Stream>(std::span(data, size));
    auto last = std::make_shared<Fuzz::LastReply>();
    SpringboardClient client(stream, last);

    // The icon state passes through unread, whatever its type (its own targets read it).
    Plist state;
    if (Fuzz::answered<SpringboardError>([&] { state = client.iconState(); }) && state.dictionary())
        Fuzz::check(Fuzz::sameValue(state, Plist(last->reply)));

    // A write fails exactly on a reply with a text "error".
    bool writeRefused = false;
    if (!Fuzz::answered<SpringboardError>([&] {
            try {
                client.setIconState(state);
            } catch (const SpringboardError&) {
                writeRefused = true;
                throw;
            }
        }))
        Fuzz::check(!writeRefused || errorIn(last->reply));
    else
        Fuzz::check(errorIn(last->reply) == nullptr);

    std::optional<Bytes> icon;
    bool refused = false;
    const bool iconRead = Fuzz::answered<SpringboardError>([&] {
        try {
            icon = client.iconPNG("com.example.notes");
        } catch (const SpringboardError& error) {
            refused = true;
            Fuzz::check(errorIn(last->reply) && error.message() == *errorIn(last->reply));
            throw;
        }
    });
    if (iconRead) {
        const Bytes* sent = imageIn(last->reply);
        Fuzz::check(icon.has_value() == (sent != nullptr) && (!icon || *icon == *sent));
        Fuzz::check(icon || !errorIn(last->reply));
    }
    if (refused)
        Fuzz::check(!imageIn(last->reply));

    std::optional<Bytes> wallpaper;
    if (Fuzz::answered<SpringboardError>([&] { wallpaper = client.wallpaperPNG(); })) {
        const Bytes* sent = imageIn(last->reply);
        Fuzz::check(wallpaper.has_value() == (sent != nullptr) && (!wallpaper || *wallpaper == *sent));
    }

    PlistDictionary metrics;
    if (Fuzz::answered<SpringboardError>([&] { metrics = client.homeScreenIconMetrics(); })) {
        Fuzz::check(Fuzz::sameValue(Plist(metrics), Plist(last->reply)));
        if (const auto read = HomeScreenMetrics::fromRaw(metrics, std::string("iPhone")))
            Fuzz::checkJSONRoundTrip(*read);
    }

    std::optional<std::int64_t> orientation;
    if (Fuzz::answered<SpringboardError>([&] { orientation = client.interfaceOrientation(); })) {
        const Plist* sent = last->reply.find(Key::interfaceOrientation);
        Fuzz::check(orientation.has_value() == (sent && sent->isNumber()));
    }

    PlistDictionary reply;
    if (Fuzz::answered<SpringboardError>([&] { reply = client.request({{Key::command, "getWallpaperInfo"}}); }))
        Fuzz::check(Fuzz::sameValue(Plist(reply), Plist(last->reply)));
    return 0;
}
