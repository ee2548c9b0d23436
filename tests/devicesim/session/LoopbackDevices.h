#pragma once
#include "DeviceCore/plist/Plist.h"
#include "DeviceCore/transport/ByteCodec.h"
#include "DeviceCore/transport/ByteStream.h"
#include "DeviceCore/transport/LiveTransport.h"
#include "DeviceCore/transport/SocketAddress.h"
#include "tools/devicesim/DeviceSimulator.h"
#include "tools/devicesim/SimSocket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace NetworkTest {

// Test programs that serve devices on 127.0.0.2 to .4 take turns through this lock, so that each
// finds port 62078 of those addresses free.
class LoopbackLock {
public:
    LoopbackLock()
    {
        const auto path = std::filesystem::temp_directory_path() / "sorrelby-loopback-devices.lock";
        m_descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (m_descriptor >= 0)
            ::flock(m_descriptor, LOCK_EX);
    }
    ~LoopbackLock()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor); // releases the lock
    }
    LoopbackLock(const LoopbackLock&) = delete;
    LoopbackLock& operator=(const LoopbackLock&) = delete;

private:
    int m_descriptor = -1;
};

inline DeviceCore::Bytes loopback(std::uint8_t last)
{
    return DeviceCore::SocketAddress::ipv4({127, 0, 0, last}, 0);
}

inline std::string loopbackText(std::uint8_t last)
{
    return "127.0.0." + std::to_string(last);
}

// Simulated devices that serve lockdown directly on 127.0.0.2, .3 and .4.
struct LoopbackDevices {
    LoopbackLock lock;
    DeviceSim::TemporarySocketPath socket;
    DeviceSim::DeviceSimulator simulator;
    std::shared_ptr<DeviceCore::LiveTransport> transport;

    LoopbackDevices()
    {
        simulator.start(socket.path());
        transport = std::make_shared<DeviceCore::LiveTransport>(socket.path());
    }

    static DeviceSim::SimulatedDevice device(const std::string& udid, const std::string& name,
                                             const std::string& productType)
    {
        DeviceSim::SimulatedDevice device;
        device.udid = udid;
        device.name = name;
        device.connectionType = "Network";
        device.domains[""] = DeviceCore::PlistDictionary{{"DeviceName", DeviceCore::Plist(name)},
                                                         {"ProductType", DeviceCore::Plist(productType)},
                                                         {"ProductVersion", DeviceCore::Plist("17.5.1")},
                                                         {"DeviceClass", DeviceCore::Plist("iPhone")},
                                                         {"UniqueDeviceID", DeviceCore::Plist(udid)}};
        return device;
    }

    // Serves `device` on 127.0.0.<last>. Another program's test may hold that address for a moment
    // (those fall back to other addresses, so waiting for them is safe).
    std::int64_t add(std::uint8_t last, DeviceSim::SimulatedDevice device)
    {
        device.directHost = loopbackText(last);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            try {
                return simulator.addDevice(device);
            } catch (const std::system_error&) {
                if (std::chrono::steady_clock::now() > deadline)
                    throw;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
    }
};

// A lockdown port that accepts connections and never answers; each connection ends when the client
// closes it or the test releases it.
class SilentPort {
public:
    DeviceSim::PortHandler handler()
    {
        return [this](std::shared_ptr<DeviceCore::ByteStream> stream) {
            {
                std::lock_guard guard(m_lock);
                m_streams.push_back(stream);
                ++m_accepted;
            }
            m_changed.notify_all();
            try {
                stream->setReadTimeout(0);
                for (;;)
                    stream->read(1);
            } catch (...) {
            }
            {
                std::lock_guard guard(m_lock);
                ++m_ended;
            }
            m_changed.notify_all();
        };
    }

    bool waitForAccepted(int count) { return waitFor([&] { return m_accepted >= count; }); }
    bool waitForEnded(int count) { return waitFor([&] { return m_ended >= count; }); }
    int ended()
    {
        std::lock_guard guard(m_lock);
        return m_ended;
    }
    // Ends every connection from this side.
    void release()
    {
        std::lock_guard guard(m_lock);
        for (const auto& stream : m_streams)
            stream->shutdown();
    }

private:
    template <typename Condition> bool waitFor(Condition condition)
    {
        std::unique_lock guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::seconds(10), condition);
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::shared_ptr<DeviceCore::ByteStream>> m_streams;
    int m_accepted = 0;
    int m_ended = 0;
};

// A lockdown port that reads the first request, announces a reply of `announced` bytes and then sends
// one byte of it every `interval`; each connection ends when the client closes it or the simulator stops.
class TricklingPort {
public:
    TricklingPort(std::uint32_t announced, std::chrono::milliseconds interval)
        : m_announced(announced), m_interval(interval)
    {
    }

    DeviceSim::PortHandler handler()
    {
        return [this](std::shared_ptr<DeviceCore::ByteStream> stream) {
            ++m_accepted;
            try {
                stream->setReadTimeout(0);
                const DeviceCore::Bytes length = stream->read(4);
                stream->read(DeviceCore::ByteCodec::loadUInt32BE(length.data()));
                DeviceCore::Bytes header;
                DeviceCore::ByteCodec::appendUInt32BE(header, m_announced);
                stream->write(header);
                for (std::uint32_t sent = 0; sent < m_announced; ++sent) {
                    std::this_thread::sleep_for(m_interval);
                    stream->write(DeviceCore::Bytes{'<'});
                }
            } catch (...) {
            }
        };
    }

    int accepted() const { return m_accepted; }

private:
    std::uint32_t m_announced;
    std::chrono::milliseconds m_interval;
    std::atomic<int> m_accepted{0};
};

} // namespace NetworkTest
