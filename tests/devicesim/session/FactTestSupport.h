#pragma once
#include "SessionTestSupport.h"

#include "tools/devicesim/FileServices.h"
#include "tools/devicesim/ProfileFactServices.h"
#include "tools/devicesim/SimulatedNotificationProxy.h"

#include "DeviceCore/transport/PlistChannel.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace SessionTest {

// A simulated phone that also serves diagnostics_relay, MCInstall, companion_proxy and notification_proxy.
struct FactPhone {
    DeviceSim::FactServices services;
    SimulatedPhone phone;

    explicit FactPhone(const std::function<void(DeviceSim::SimulatedDevice&)>& customize = {},
                       DeviceSim::FactServiceContent content = {})
        : phone([this, customize, content](DeviceSim::SimulatedDevice& device) {
              // The phone's installation_proxy exists by now: its uninstalls are relayed as notifications.
              services = DeviceSim::installFactServices(device, content, phone.proxy.get());
              if (customize)
                  customize(device);
          })
    {
    }

    void update(const std::function<void(DeviceSim::SimulatedDevice&)>& change)
    {
        phone.simulator.update(phone.muxID, change);
    }
};

// A simulated phone that serves the media tree on "com.apple.afc" and the report files on the crash-report store.
struct FilePhone {
    DeviceSim::FileServices files;
    SimulatedPhone phone;

    FilePhone(DeviceSim::SimulatedFile media, DeviceSim::SimulatedFile crashReports,
              const std::function<void(DeviceSim::SimulatedDevice&)>& customize = {})
        : phone([this, &media, &crashReports, customize](DeviceSim::SimulatedDevice& device) {
              files = DeviceSim::FileServices::install(device, media, crashReports, {});
              if (customize)
                  customize(device);
          })
    {
    }
};

// A service that answers every message with what `reply` makes of it (any property list, so also one
// that is no dictionary), counting the messages and whether the client closed the connection.
struct ScriptedService {
    std::function<DeviceCore::Plist(const DeviceCore::PlistDictionary&)> reply;
    std::atomic<int> messages{0};
    std::atomic<int> closed{0};

    void serve(const std::shared_ptr<DeviceCore::ByteStream>& stream)
    {
        DeviceCore::PlistChannel channel(stream, "scripted");
        try {
            for (;;) {
                const DeviceCore::PlistDictionary message = channel.receiveDictionary();
                ++messages;
                stream->write(DeviceSim::plistFrame(reply(message)));
            }
        } catch (...) {
        }
        ++closed;
    }

    std::function<void(DeviceSim::SimulatedDevice&)> installer(const std::string& name)
    {
        return [this, name](DeviceSim::SimulatedDevice& device) {
            device.services[name] = [this](DeviceSim::ServiceConnection& connection) { serve(connection.stream); };
        };
    }
};

// Polls `condition` until it holds or `limit` passes.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::milliseconds(5000))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A stream that remembers whether it was closed.
struct WatchedStream : DeviceCore::ByteStream {
    explicit WatchedStream(std::shared_ptr<DeviceCore::ByteStream> stream) : inner(std::move(stream)) {}
    DeviceCore::Bytes read(std::size_t count) override { return inner->read(count); }
    void write(std::span<const std::uint8_t> bytes) override { inner->write(bytes); }
    void setReadTimeout(double seconds) override { inner->setReadTimeout(seconds); }
    void shutdown() noexcept override { inner->shutdown(); }
    void close() noexcept override
    {
        closed = true;
        inner->close();
    }
    std::shared_ptr<DeviceCore::ByteStream> inner;
    std::atomic<bool> closed{false};
};

// The live transport, keeping every socket it opened.
struct WatchingTransport : DeviceCore::Transport {
    explicit WatchingTransport(std::shared_ptr<DeviceCore::Transport> transport) : live(std::move(transport)) {}
    std::shared_ptr<DeviceCore::ByteStream> connectUSBMux() override
    {
        auto stream = std::make_shared<WatchedStream>(live->connectUSBMux());
        std::lock_guard guard(lock);
        opened.push_back(stream);
        return stream;
    }
    std::shared_ptr<DeviceCore::ByteStream> secure(std::shared_ptr<DeviceCore::ByteStream> stream,
                                                   const DeviceCore::TLSIdentity& identity,
                                                   const std::optional<DeviceCore::Bytes>& expected) override
    {
        return live->secure(std::move(stream), identity, expected);
    }
    std::size_t openedCount()
    {
        std::lock_guard guard(lock);
        return opened.size();
    }
    // Whether every socket opened from `from` on has been closed.
    bool allClosedFrom(std::size_t from)
    {
        std::lock_guard guard(lock);
        for (std::size_t index = from; index < opened.size(); ++index) {
            if (!opened[index]->closed)
                return false;
        }
        return true;
    }
    std::shared_ptr<DeviceCore::Transport> live;
    std::mutex lock;
    std::vector<std::shared_ptr<WatchedStream>> opened;
};

} // namespace SessionTest
