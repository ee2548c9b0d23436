/*
 * Gives session tests a simulated phone to talk to and a way to wait for asynchronous results. A
 * test builds a phone, which starts the simulator on its socket and adds one device, then asks it
 * for a session over the shared transport. Completions arrive through a promise, so the test
 * thread blocks until the result is there or the wait runs out. The mux ID returned by the
 * simulator links both sides: it goes into the device description that each session is made from.
 */
#pragma once
#include "DeviceCore/session/DeviceSession.h"
#include "DeviceCore/session/Result.h"
#include "DeviceCore/transport/LiveTransport.h"
#include "DeviceCore/transport/Timeouts.h"
#include "DeviceCore/usbmux/USBMuxDevice.h"
#include "tools/devicesim/DeviceSimulator.h"
#include "tools/devicesim/InstallationProxyService.h"
#include "tools/devicesim/SimSocket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <ostream>
#include <string>

namespace DeviceCore {
// Readable failure messages.
inline void PrintTo(const ConnectionState& state, std::ostream* out)
{
    *out << state.description();
}
// GoogleTest finds PrintTo by argument-dependent lookup, so the overloads must stay in the
// namespace of the types they print.
inline void PrintTo(const DeviceError& error, std::ostream* out)
{
    *out << error.what();
}
} // namespace DeviceCore

namespace SessionTest {

// Waits for the completion of an asynchronous session operation (at most 10 s, so that a fault
// fails the test instead of hanging it).
template <typename T, typename Start> DeviceCore::Result<T> await(Start start)
{
    // Shared with the completion, so that one arriving after the wait has given up still finds a
    // live promise. A second call of the completion would make set_value throw.
    auto promise = std::make_shared<std::promise<DeviceCore::Result<T>>>();
    auto future = promise->get_future();
    start([promise](DeviceCore::Result<T> result) { promise->set_value(std::move(result)); });
    if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "the completion was not called";
        return DeviceCore::DeviceError::protocolFailure("no completion");
    }
    return future.get();
}

// One value fills all five limits; a test that needs a single different limit can change that
// field in the returned copy.
inline DeviceCore::Timeouts shortTimeouts(double seconds = 2)
{
    return DeviceCore::Timeouts{seconds, seconds, seconds, seconds, seconds};
}

constexpr const char* udid = "00008120-0016SIMULATED1";

// The simulated multiplexer on a temporary socket with one device whose installation_proxy is `proxy`.
struct SimulatedPhone {
    // Members are destroyed in reverse order, so the transport reference goes first and the socket
    // path outlives the simulator that was started on it.
    DeviceSim::TemporarySocketPath socket;
    DeviceSim::DeviceSimulator simulator;
    std::shared_ptr<DeviceSim::InstallationProxyService> proxy;
    std::shared_ptr<DeviceCore::LiveTransport> transport;
    std::int64_t muxID = 0;

    static DeviceSim::SimulatedDevice defaultDevice()
    {
        DeviceSim::SimulatedDevice device;
        device.udid = udid;
        device.name = "Sim Phone";
        device.productID = 4776;
        device.domains[""] = DeviceCore::PlistDictionary{{"DeviceName", "Sim Phone"},
                                                         {"ProductType", "iPhone15,2"},
                                                         {"ProductVersion", "17.5.1"},
                                                         {"DeviceClass", "iPhone"},
                                                         {"UniqueDeviceID", udid},
                                                         {"PasswordProtected", false}};
        return device;
    }

    explicit SimulatedPhone(const std::function<void(DeviceSim::SimulatedDevice&)>& customize = {},
                            std::vector<DeviceSim::SimulatedApp> apps = DeviceSim::InstallationProxyService::sampleApps(5))
        : proxy(std::make_shared<DeviceSim::InstallationProxyService>(std::move(apps)))
    {
        simulator.start(socket.path());
        transport = std::make_shared<DeviceCore::LiveTransport>(socket.path());
        DeviceSim::SimulatedDevice device = defaultDevice();
        // The handler holds its own reference to the service instead of capturing this, so the
        // service lives as long as the handler does.
        auto service = proxy;
        device.services[DeviceSim::InstallationProxyService::serviceName] =
            [service](DeviceSim::ServiceConnection& connection) { service->serve(connection.stream); };
        // Runs after the defaults and the proxy service are in place, so a test can replace or
        // remove either, and before the device is handed over.
        if (customize)
            customize(device);
        muxID = simulator.addDevice(std::move(device));
    }

    // Uses the constants rather than the customized device: a test that changes the UDID or
    // product ID there still gets the default ones here.
    DeviceCore::USBMuxDevice usbDevice() const
    {
        DeviceCore::USBMuxDevice device;
        device.muxID = muxID;
        device.udid = udid;
        device.connectionType = "USB";
        device.productID = 4776;
        return device;
    }

    std::shared_ptr<DeviceCore::DeviceSession> session(DeviceCore::Timeouts timeouts = shortTimeouts(),
                                                       std::shared_ptr<DeviceCore::PlistRecorder> recorder = {})
    {
        return DeviceCore::DeviceSession::make(usbDevice(), transport, timeouts, std::move(recorder));
    }

    // A session that has connected (the test fails when it did not become ready).
    std::shared_ptr<DeviceCore::DeviceSession> connected(DeviceCore::Timeouts timeouts = shortTimeouts())
    {
        auto made = session(timeouts);
        auto state = await<DeviceCore::ConnectionState>([&](auto done) { made->connect(done); });
        // EXPECT records the failure and goes on, so the caller gets the session even when it is
        // not ready; the state is read only if the result is ok.
        EXPECT_TRUE(state.ok() && state->isReady());
        return made;
    }
};

} // namespace SessionTest
