#include "DeviceCore/session/DeviceSession.h"

#include "DeviceCore/services/SpringboardClient.h"
#include "DeviceCore/services/SpringboardProtocol.h"
#include "DeviceCore/session/ChannelFailure.h"

#include <array>
#include <functional>
#include <optional>
#include <stop_token>
#include <utility>

namespace DeviceCore {

namespace Key = SpringboardProtocol::Key;
namespace Command = SpringboardProtocol::Command;

namespace {

// Closes the client, when there is one, on every path out of a scope.
struct SpringboardCloser {
    std::unique_ptr<SpringboardClient>& client;
    ~SpringboardCloser()
    {
        if (client)
            client->close();
    }
};

// Ends a springboardservices request when its caller stops it: the request's own stream is shut down, never
// the session's lockdown connection, so the read under way fails at once and its connection is given up
// with whatever half of a reply it held.
class SpringboardStop {
public:
    explicit SpringboardStop(std::stop_token token) : m_token(std::move(token)) {}

    bool requested() const { return m_token.stop_requested(); }
    // From now on (at once when the stop came already) a stop shuts the client's stream down.
    void watch(SpringboardClient& client)
    {
        m_callback.reset();
        m_callback.emplace(m_token, [stream = client.channel.stream] { stream->shutdown(); });
    }
    void forget() { m_callback.reset(); }

private:
    std::stop_token m_token;
    std::optional<std::stop_callback<std::function<void()>>> m_callback;
};

Plist iconListsValue(HomeScreenState::IconLists lists)
{
    PlistArray root;
    root.reserve(lists.size());
    for (auto& list : lists)
        root.emplace_back(std::move(list));
    return Plist(std::move(root));
}

} // namespace

std::unique_ptr<SpringboardClient> DeviceSession::openSpringboard()
{
    return std::make_unique<SpringboardClient>(openService(SpringboardClient::serviceName, m_timeouts.listing),
                                               m_recorder);
}

void DeviceSession::withSpringboard(const std::function<void(SpringboardClient&)>& body, std::stop_token cancellation)
{
    std::unique_ptr<SpringboardClient> client;
    SpringboardCloser closer{client};
    SpringboardStop stop(std::move(cancellation)); // let go of before the client closes
    try {
        if (stop.requested())
            throw DeviceError::cancelled();
        client = openSpringboard();
        stop.watch(*client);
        body(*client);
    } catch (...) {
        stop.forget();
        if (client) {
            client->close();
            client.reset();
        }
        // Only this request's connection was ended: the session's is in step and stays.
        if (stop.requested())
            throw DeviceError::cancelled();
        throw deviceError(std::current_exception());
    }
}

// MARK: the icon state

void DeviceSession::homeScreenState(Completion<HomeScreenState> completion, std::stop_token cancellation)
{
    submit<HomeScreenState>(false, std::move(completion), [this, cancellation = std::move(cancellation)] {
        return performHomeScreenState(cancellation);
    });
}

HomeScreenState DeviceSession::performHomeScreenState(std::stop_token cancellation)
{
    beginOperation();
    HomeScreenState state;
    withSpringboard(
        [&](SpringboardClient& client) {
            const Plist raw = client.iconState();
            // An icon state is a list of lists, so a dictionary with an "error" text is the device refusing
            // the read: taken as a state it would be saved as the layout a write replaces.
            if (const PlistDictionary* reply = raw.dictionary())
                if (const Plist* error = reply->find(Key::error); error && error->string())
                    throw SpringboardError(*error->string());
            state = HomeScreenState::fromRaw(raw);
        },
        std::move(cancellation));
    return state;
}

void DeviceSession::homeScreenLayout(Completion<HomeScreenLayout> completion)
{
    submit<HomeScreenLayout>(false, std::move(completion), [this] { return performHomeScreenState().layout(); });
}

void DeviceSession::setHomeScreenState(HomeScreenState state, Completion<void> completion)
{
    submit<void>(false, std::move(completion), [this, state = std::move(state)] {
        beginOperation();
        // Read before the service is opened: a state that is no list of icon lists never reaches the device.
        Plist lists;
        try {
            lists = iconListsValue(state.raw());
        } catch (...) {
            throw deviceError(std::current_exception());
        }
        withSpringboard([&](SpringboardClient& client) { client.setIconState(lists); });
    });
}

// MARK: metrics and raw requests

void DeviceSession::homeScreenMetrics(Completion<std::optional<HomeScreenMetrics>> completion,
                                      std::stop_token cancellation)
{
    submit<std::optional<HomeScreenMetrics>>(false, std::move(completion), [this, cancellation = std::move(cancellation)] {
        beginOperation();
        PlistDictionary raw;
        withSpringboard([&](SpringboardClient& client) { raw = client.homeScreenIconMetrics(); }, cancellation);
        const std::optional<DeviceInfo> device = info();
        return HomeScreenMetrics::fromRaw(raw, device ? device->deviceClass : std::nullopt);
    });
}

void DeviceSession::rawHomeScreenMetrics(Completion<PlistDictionary> completion)
{
    submit<PlistDictionary>(false, std::move(completion), [this] {
        beginOperation();
        PlistDictionary raw;
        withSpringboard([&](SpringboardClient& client) { raw = client.homeScreenIconMetrics(); });
        return raw;
    });
}

void DeviceSession::springboardRequest(PlistDictionary request, Completion<PlistDictionary> completion)
{
    submit<PlistDictionary>(false, std::move(completion), [this, request = std::move(request)] {
        beginOperation();
        PlistDictionary reply;
        withSpringboard([&](SpringboardClient& client) { reply = client.request(request); });
        return reply;
    });
}

// MARK: wallpapers and icons

void DeviceSession::wallpaperPNG(Completion<std::optional<Bytes>> completion)
{
    submit<std::optional<Bytes>>(false, std::move(completion), [this] {
        beginOperation();
        std::optional<Bytes> image;
        withSpringboard([&](SpringboardClient& client) { image = client.wallpaperPNG(); });
        return image;
    });
}

void DeviceSession::wallpaperSet(Completion<WallpaperSet> completion, std::stop_token cancellation)
{
    submit<WallpaperSet>(false, std::move(completion), [this, cancellation = std::move(cancellation)] {
        return performWallpaperSet(cancellation);
    });
}

DeviceSession::WallpaperSet DeviceSession::performWallpaperSet(std::stop_token cancellation)
{
    beginOperation();
    WallpaperSet set;
    const std::array<std::pair<PlistDictionary, std::optional<Bytes>*>, 3> requests{{
        {{{Key::command, Command::getHomeScreenWallpaperPNGData}}, &set.home},
        {{{Key::command, Command::getWallpaperInfo}, {Key::wallpaperName, SpringboardProtocol::Wallpaper::lockScreen}},
         &set.lock},
        {{{Key::command, Command::getWallpaperPreviewImage},
          {Key::wallpaperName, SpringboardProtocol::Wallpaper::homeScreen}},
         &set.preview},
    }};

    std::unique_ptr<SpringboardClient> client;
    SpringboardCloser closer{client};
    bool opened = false;
    SpringboardStop stop(std::move(cancellation)); // let go of before the client closes
    for (const auto& [request, field] : requests) {
        // A stop ends the set; the session's connection is left as it is.
        if (stop.requested())
            throw DeviceError::cancelled();
        // A connection given up after a failed request is replaced for the requests that remain; after
        // a cancel there is none to be had.
        if (!client) {
            try {
                if (m_registry.cancelled())
                    throw DeviceError::cancelled();
                client = openSpringboard();
                stop.watch(*client);
            } catch (...) {
                if (stop.requested())
                    throw DeviceError::cancelled();
                const DeviceError error = deviceError(std::current_exception());
                // Only the first connection decides the operation: what came before a replacement
                // that cannot be had is kept, the rest left absent.
                if (!opened || error.kind() == DeviceError::Kind::cancelled)
                    throw error;
                return set;
            }
            opened = true;
        }
        try {
            const PlistDictionary reply = client->request(request);
            if (const Plist* png = reply.find(Key::pngData); png && png->data())
                *field = *png->data();
        } catch (...) {
            // The field stays absent. A reply that may still arrive must not answer the next request.
            if (stop.requested() || !leftChannelInStep(std::current_exception())) {
                stop.forget();
                client->close();
                client.reset();
            }
        }
    }
    if (stop.requested())
        throw DeviceError::cancelled();
    return set;
}

void DeviceSession::appIcons(std::vector<std::string> bundleIDs, IconProgressCallback progress,
                             Completion<std::map<std::string, Bytes>> completion, std::stop_token cancellation)
{
    submit<std::map<std::string, Bytes>>(false, std::move(completion),
                                         [this, bundleIDs = std::move(bundleIDs), progress = std::move(progress),
                                          cancellation = std::move(cancellation)] {
                                             return performAppIcons(bundleIDs, progress, cancellation);
                                         });
}

std::map<std::string, Bytes> DeviceSession::performAppIcons(const std::vector<std::string>& bundleIDs,
                                                            const IconProgressCallback& progress,
                                                            std::stop_token cancellation)
{
    beginOperation();
    std::map<std::string, Bytes> icons;
    withSpringboard([&](SpringboardClient& client) {
        const int total = static_cast<int>(bundleIDs.size());
        int done = 0;
        bool givenUp = false;
        for (const auto& bundleID : bundleIDs) {
            if (m_registry.cancelled() || cancellation.stop_requested())
                throw DeviceError::cancelled();
            if (givenUp)
                break;
            try {
                if (auto png = client.iconPNG(bundleID))
                    icons[bundleID] = std::move(*png);
            } catch (...) {
                // A refused icon is just absent. After a timeout or a broken stream the connection is
                // given up, so that a late reply is never stored under the next app's identifier.
                givenUp = !leftChannelInStep(std::current_exception());
            }
            ++done;
            if (progress)
                progress(done, total);
        }
        // A stop during the last icon gives no half set.
        if (cancellation.stop_requested())
            throw DeviceError::cancelled();
    }, cancellation);
    return icons;
}

} // namespace DeviceCore
