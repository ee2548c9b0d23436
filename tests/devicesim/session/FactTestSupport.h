#pragma once
#include "SessionTestSupport.h"

#include "tools/devicesim/ProfileFactServices.h"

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
              services = DeviceSim::installFactServices(device, content);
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
