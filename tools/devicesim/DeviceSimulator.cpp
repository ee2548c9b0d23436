/*
 * Answers usbmux requests on a Unix socket on behalf of simulated devices. Each accepted
 * connection gets a worker thread running serveMux, which replies to one request after another
 * until the connection becomes an event listener (serveListener) or a tunnel to a device port
 * (connectDevice, then SimulatedLockdown). m_mutex guards the devices, listeners, faults, request
 * counts and workers that these threads share with the callers, and m_changed wakes those waiting
 * for a change. Clients can connect after start(); stop() ends and joins every worker, and the
 * simulator can then be started again.
 */
#include "tools/devicesim/DeviceSimulator.h"

#include "tools/devicesim/SimSocket.h"
#include "tools/devicesim/SimulatedLockdown.h"

#include "DeviceCore/plist/PlistCodec.h"
#include "DeviceCore/transport/ByteCodec.h"
#include "DeviceCore/transport/SocketError.h"
#include "DeviceCore/usbmux/USBMuxProtocol.h"

#include <stdexcept>

namespace DeviceSim {

using namespace DeviceCore;
namespace Key = USBMuxProtocol::Key;
namespace MessageType = USBMuxProtocol::MessageType;

// A connection that receives events. writeLock keeps whole messages apart when several threads
// write to the same stream.
struct DeviceSimulator::Listener {
    std::shared_ptr<SocketStream> stream;
    std::mutex writeLock;
};

// One connection's thread. The stream is kept so that stop() can interrupt a blocked read, and
// `done` is shared with the thread so that reapWorkers can tell a finished one without waiting.
struct DeviceSimulator::Worker {
    std::shared_ptr<ByteStream> stream;
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
};

// The header is four little-endian 32-bit fields: length, version, message kind and tag. The
// length counts the header as well as the XML. A reply repeats the tag of its request, which is
// how a client matches the two.
Bytes muxMessage(const Plist& body, std::uint32_t tag)
{
    const std::string xml = PlistXML::encode(body);
    Bytes out;
    ByteCodec::appendUInt32LE(out, static_cast<std::uint32_t>(USBMuxProtocol::headerSize + xml.size()));
    ByteCodec::appendUInt32LE(out, USBMuxProtocol::version);
    ByteCodec::appendUInt32LE(out, USBMuxProtocol::messageKindPlist);
    ByteCodec::appendUInt32LE(out, tag);
    out.insert(out.end(), xml.begin(), xml.end());
    return out;
}

namespace {

PlistDictionary resultMessage(std::int64_t number)
{
    return PlistDictionary{{Key::messageType, Plist(MessageType::result)}, {Key::number, Plist(static_cast<long long>(number))}};
}

} // namespace

DeviceSimulator::DeviceSimulator() : m_lockdown(std::make_unique<SimulatedLockdown>(*this)) {}

// Does nothing more if stop() was called already or the simulator was never started.
DeviceSimulator::~DeviceSimulator()
{
    stop();
}

void DeviceSimulator::start(const std::string& socketPath)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_running)
            throw std::logic_error("the simulator is running already");
        m_running = true;
        // Without this reset a second start() would find the flag of the last stop() and spawn
        // would close every connection.
        m_stopping = false;
        m_socketPath = socketPath;
    }
    m_muxGate->reopen();
    m_lockdown->start(); // certificates first, so that a client never meets a half-made device
    // The callback only starts a worker, so a slow client does not hold up the next one.
    m_acceptor = Acceptor::unixSocket(socketPath, [this](std::shared_ptr<SocketStream> stream) {
        spawn(stream, [this, stream] { serveMux(stream); });
    });
}

// The order matters: first no new workers, then release whatever blocks the existing ones, then
// join them. A call while not running returns at once.
void DeviceSimulator::stop()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_running)
            return;
        m_stopping = true;
    }
    // Wakes pause(), so a late reply does not delay the stop by its remaining time.
    m_changed.notify_all();
    // Requests held at a gate end, so that their connections can be joined.
    m_muxGate->shut();
    {
        std::lock_guard lock(m_mutex);
        for (const auto& gate : m_deviceGates)
            gate->shut();
    }
    if (m_acceptor)
        m_acceptor->stop();
    m_lockdown->stop();
    for (;;) {
        std::list<Worker> workers;
        {
            std::lock_guard lock(m_mutex);
            if (m_workers.empty())
                break;
            // Makes reads that are blocked fail, which takes each thread out of its loop.
            for (auto& worker : m_workers)
                worker.stream->shutdown();
            // The workers are moved to a local list so that they are joined without the mutex. A
            // leaving listener thread needs that mutex to take itself off m_listeners, so joining
            // under it would deadlock.
            workers.swap(m_workers);
        }
        for (auto& worker : workers) {
            if (worker.thread.joinable())
                worker.thread.join();
            worker.stream->close();
        }
    }
    std::lock_guard lock(m_mutex);
    m_listeners.clear();
    m_acceptor.reset();
    // Cleared last, so that start() throws until everything has been taken down.
    m_running = false;
}

// Runs `body` on a new thread that owns a share of the stream. Finished threads are joined here,
// on each new connection, so the list does not grow with every client that has come and gone.
void DeviceSimulator::spawn(std::shared_ptr<ByteStream> stream, std::function<void()> body)
{
    std::lock_guard lock(m_mutex);
    reapWorkers();
    // Tested under the same lock that stop() sets it under, so no worker can be added once stop()
    // has begun to empty the list.
    if (m_stopping) {
        stream->close();
        return;
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    m_workers.push_back(Worker{stream, {}, done});
    // The lock is held until the thread is in its list entry, so stop() cannot find an entry whose
    // thread is still to come. The catch inside is needed because an exception that leaves a
    // thread function ends the process.
    m_workers.back().thread = std::thread([body = std::move(body), stream, done] {
        try {
            body();
        } catch (const std::exception&) {
            // A connection that failed simply ends.
        }
        stream->close();
        done->store(true);
    });
}

// The caller must hold m_mutex. Joining under it is brief, because setting `done` is the last step
// of the thread's function.
void DeviceSimulator::reapWorkers()
{
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        if (it->done->load()) {
            it->thread.join();
            it = m_workers.erase(it);
        } else {
            ++it;
        }
    }
}

bool DeviceSimulator::pause(double seconds) const
{
    std::unique_lock lock(m_mutex);
    // True when the full time has passed, false when the simulator is stopping.
    return !m_changed.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return m_stopping; });
}

std::int64_t DeviceSimulator::addDevice(SimulatedDevice device)
{
    std::int64_t muxID;
    {
        std::lock_guard lock(m_mutex);
        muxID = m_nextMuxID++;
    }
    // Comes before the device is entered in m_devices, so if it throws, no client has seen the
    // device. The ID is used up all the same.
    m_lockdown->deviceAdded(muxID, device); // may fail to listen on the device's direct address
    std::shared_ptr<DeviceEntry> entry = std::make_shared<DeviceEntry>();
    // Read now because the device is moved into its entry below.
    const bool listed = device.listed;
    {
        std::lock_guard lock(m_mutex);
        if (device.lockdown.gate)
            m_deviceGates.push_back(device.lockdown.gate);
        entry->muxID = muxID;
        entry->device = std::move(device);
        m_devices[muxID] = entry;
    }
    PlistDictionary event;
    {
        std::lock_guard lock(m_mutex);
        event = deviceEntry(*entry);
    }
    // broadcast takes m_mutex itself, so it is called after the lock is released.
    if (listed)
        broadcast(event);
    return muxID;
}

// Throws std::out_of_range for an unknown ID. The device is erased before its ports are taken
// down, so new connect requests already get badDevice.
void DeviceSimulator::removeDevice(std::int64_t muxID)
{
    bool listed = true;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_devices.find(muxID);
        if (found == m_devices.end())
            throw std::out_of_range("no such simulated device");
        listed = found->second->device.listed;
        m_devices.erase(found);
    }
    m_lockdown->deviceRemoved(muxID);
    // Clients are not told that a device went which is not listed to them.
    if (!listed)
        return;
    broadcast(PlistDictionary{{Key::messageType, Plist(MessageType::detached)},
                              {Key::deviceID, Plist(static_cast<long long>(muxID))}});
}

// The ID is not looked up, so the event can also name a device that does not exist.
void DeviceSimulator::sendPaired(std::int64_t muxID)
{
    broadcast(PlistDictionary{{Key::messageType, Plist(MessageType::paired)},
                              {Key::deviceID, Plist(static_cast<long long>(muxID))}});
}

void DeviceSimulator::sendEvent(const PlistDictionary& message)
{
    broadcast(message);
}

SimulatedDevice DeviceSimulator::snapshot(std::int64_t muxID) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_devices.find(muxID);
    if (it == m_devices.end())
        throw std::out_of_range("no such simulated device");
    return it->second->device;
}

// `change` runs with m_mutex held, so it should be short and must not call methods here that take
// the lock. No event is sent for the change.
void DeviceSimulator::update(std::int64_t muxID, const std::function<void(SimulatedDevice&)>& change)
{
    std::lock_guard lock(m_mutex);
    auto it = m_devices.find(muxID);
    if (it == m_devices.end())
        throw std::out_of_range("no such simulated device");
    change(it->second->device);
}

void DeviceSimulator::setMuxFault(const std::string& messageType, MuxFault fault)
{
    std::lock_guard lock(m_mutex);
    m_faults[messageType] = fault;
}

void DeviceSimulator::clearMuxFaults()
{
    std::lock_guard lock(m_mutex);
    m_faults.clear();
}

// Counts the request, whether or not a fault is set for its type, and returns the fault to apply.
std::optional<MuxFault> DeviceSimulator::takeFault(const std::string& messageType)
{
    std::lock_guard lock(m_mutex);
    ++m_requestCounts[messageType];
    auto it = m_faults.find(messageType);
    if (it == m_faults.end())
        return std::nullopt;
    MuxFault fault = it->second;
    // A positive `times` counts down: with 2, the first request leaves 1, the second reaches 0 and
    // removes the fault, and the third is answered normally. A fault set with 0 stays until it is
    // replaced or cleared.
    if (it->second.times > 0 && --it->second.times == 0)
        m_faults.erase(it);
    return fault;
}

std::size_t DeviceSimulator::requestCount(const std::string& messageType) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_requestCounts.find(messageType);
    return it == m_requestCounts.end() ? 0 : it->second;
}

std::size_t DeviceSimulator::listenerCount() const
{
    std::lock_guard lock(m_mutex);
    return m_listeners.size();
}

bool DeviceSimulator::waitForListenerCount(std::size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_mutex);
    // Waits for exactly this number, not at least it, and returns false when the limit passes
    // first. serveListener signals each arrival and departure.
    return m_changed.wait_for(lock, limit, [&] { return m_listeners.size() == count; });
}

// Builds the "attached" message, which also serves as an item of the device list. The caller must
// hold m_mutex, since the entry can be changed by update().
PlistDictionary DeviceSimulator::deviceEntry(const DeviceEntry& entry) const
{
    const SimulatedDevice& device = entry.device;
    PlistDictionary properties;
    properties.set(Key::connectionType, Plist(device.connectionType));
    properties.set(Key::deviceID, Plist(static_cast<long long>(entry.muxID)));
    // Adding the ID gives each USB device its own location: ID 3 gets 0x14100003.
    if (device.connectionType == "USB")
        properties.set(Key::locationID, Plist(static_cast<long long>(0x14100000 + entry.muxID)));
    if (device.productID)
        properties.set(Key::productID, Plist(static_cast<long long>(*device.productID)));
    properties.set(Key::serialNumber, Plist(device.udid));
    if (device.networkAddress) {
        properties.set(Key::networkAddress, Plist(*device.networkAddress));
        properties.set(Key::escapedFullServiceName, Plist(device.udid + "@fe80::1._apple-mobdev2._tcp.local."));
        properties.set(Key::interfaceIndex, Plist(2));
    }
    return PlistDictionary{{Key::deviceID, Plist(static_cast<long long>(entry.muxID))},
                           {Key::messageType, Plist(MessageType::attached)},
                           {Key::properties, Plist(std::move(properties))}};
}

void DeviceSimulator::broadcast(const PlistDictionary& message)
{
    // Copied so that a slow client is not written to under m_mutex. The shared pointers keep a
    // listener alive if it leaves meanwhile.
    std::vector<std::shared_ptr<Listener>> listeners;
    {
        std::lock_guard lock(m_mutex);
        listeners.assign(m_listeners.begin(), m_listeners.end());
    }
    // Tag 0, because an event answers no request.
    const Bytes bytes = muxMessage(Plist(message), 0);
    for (auto& listener : listeners) {
        std::lock_guard lock(listener->writeLock);
        try {
            listener->stream->write(bytes);
        } catch (const SocketError&) {
            listener->stream->shutdown(); // its thread notices and leaves
        }
    }
}

// Handles requests in order on one connection. A read that fails when the client goes throws out
// of the loop, and the worker in spawn ends quietly.
void DeviceSimulator::serveMux(std::shared_ptr<SocketStream> stream)
{
    for (;;) {
        const Bytes header = stream->read(USBMuxProtocol::headerSize);
        const std::uint32_t length = ByteCodec::loadUInt32LE(header.data());
        const std::uint32_t tag = ByteCodec::loadUInt32LE(header.data() + 12);
        // Checked before the subtraction below, where a length smaller than the header would wrap
        // round to a huge unsigned number.
        if (length < USBMuxProtocol::headerSize || length >= USBMuxProtocol::maximumMessage)
            return;
        const Bytes body = stream->read(length - USBMuxProtocol::headerSize);
        PlistDictionary request;
        // The whole body has been read by now, so after a bad one the stream stands at the next
        // header and the connection can go on.
        try {
            Plist value = decodePlist(body);
            if (!value.dictionary()) {
                stream->write(muxMessage(Plist(resultMessage(USBMuxProtocol::Result::badCommand)), tag));
                continue;
            }
            request = std::move(*value.dictionary());
        } catch (const PlistError&) {
            stream->write(muxMessage(Plist(resultMessage(USBMuxProtocol::Result::badCommand)), tag));
            continue;
        }
        const Plist* typeValue = request.find(Key::messageType);
        const std::string type = typeValue && typeValue->string() ? *typeValue->string() : std::string();
        // Comes before takeFault, so a request held at the gate is not counted until it gets
        // through.
        if (!m_muxGate->pass(type))
            return;

        // In this switch `continue` goes on to the next request, `return` closes the connection,
        // and `break`, used by lateReply, leads to the normal answer below.
        if (auto fault = takeFault(type)) {
            switch (fault->kind) {
            case MuxFault::Kind::errorNumber:
                stream->write(muxMessage(Plist(resultMessage(fault->number)), tag));
                continue;
            case MuxFault::Kind::noReply:
                stream->setReadTimeout(0);
                for (;;)
                    stream->read(1); // until the client goes or the simulator stops
            case MuxFault::Kind::lateReply:
                if (!pause(fault->delay))
                    return;
                break;
            case MuxFault::Kind::drop:
                return;
            case MuxFault::Kind::nonDictionary:
                stream->write(muxMessage(Plist(PlistArray{Plist("not"), Plist("a dictionary")}), tag));
                continue;
            // Sends a header alone, with the length the fault asks for and no body after it.
            case MuxFault::Kind::bogusLength: {
                Bytes bogus;
                ByteCodec::appendUInt32LE(bogus, fault->length);
                ByteCodec::appendUInt32LE(bogus, USBMuxProtocol::version);
                ByteCodec::appendUInt32LE(bogus, USBMuxProtocol::messageKindPlist);
                ByteCodec::appendUInt32LE(bogus, tag);
                stream->write(bogus);
                continue;
            }
            }
        }

        if (type == MessageType::listDevices) {
            PlistArray list;
            {
                std::lock_guard lock(m_mutex);
                for (const auto& [id, entry] : m_devices)
                    if (entry->device.listed)
                        list.push_back(Plist(deviceEntry(*entry)));
            }
            stream->write(muxMessage(Plist(PlistDictionary{{Key::deviceList, Plist(std::move(list))}}), tag));
        } else if (type == MessageType::listen) {
            // From here on the connection only receives events, so it does not return to the
            // request loop.
            serveListener(stream, tag);
            return;
        } else if (type == MessageType::readPairRecord) {
            const Plist* id = request.find(Key::pairRecordID);
            const std::string udid = id && id->string() ? *id->string() : std::string();
            std::optional<PlistDictionary> record = m_lockdown->pairRecordFor(udid);
            if (!record) {
                stream->write(muxMessage(Plist(resultMessage(USBMuxProtocol::Result::badDevice)), tag));
                continue;
            }
            // The record travels as a plist within a plist: encoded in binary, then placed as data
            // in the XML reply.
            const Bytes data = PlistBinary::encode(Plist(*record));
            stream->write(muxMessage(Plist(PlistDictionary{{Key::pairRecordData, Plist(data)}}), tag));
        } else if (type == MessageType::connect) {
            connectDevice(stream, tag, request);
            return;
        } else {
            stream->write(muxMessage(Plist(resultMessage(USBMuxProtocol::Result::badCommand)), tag));
        }
    }
}

void DeviceSimulator::serveListener(const std::shared_ptr<SocketStream>& stream, std::uint32_t tag)
{
    auto listener = std::make_shared<Listener>();
    listener->stream = stream;
    {
        // The reply goes out before any event: register under the listener's write lock.
        std::lock_guard writeLock(listener->writeLock);
        stream->write(muxMessage(Plist(resultMessage(USBMuxProtocol::Result::ok)), tag));
        // Here m_mutex is taken while writeLock is held. broadcast lets go of m_mutex before it
        // takes a writeLock, so the two cannot deadlock.
        std::lock_guard lock(m_mutex);
        m_listeners.push_back(listener);
    }
    m_changed.notify_all();
    // The error is caught here, not left to spawn, so that the listener is still removed below.
    try {
        stream->setReadTimeout(0);
        for (;;)
            stream->read(1); // a listener sends nothing more; this ends when it closes
    } catch (const SocketError&) {
    }
    {
        std::lock_guard lock(m_mutex);
        m_listeners.remove(listener);
    }
    m_changed.notify_all();
}

void DeviceSimulator::connectDevice(const std::shared_ptr<SocketStream>& stream, std::uint32_t tag,
                                    const PlistDictionary& request)
{
    const Plist* id = request.find(Key::deviceID);
    const Plist* portValue = request.find(Key::portNumber);
    // A missing or non-integer ID becomes -1 and goes through the same lookup as any other.
    const std::int64_t muxID = id && id->integer() ? *id->integer() : -1;
    const auto wirePort = portValue ? portValue->integer() : std::nullopt;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_devices.find(muxID);
        // An unlisted device is answered like an unknown one. This comes before the port check, so
        // a request wrong in both gets badDevice.
        if (found == m_devices.end() || !found->second->device.listed) {
            stream->write(muxMessage(Plist(resultMessage(USBMuxProtocol::Result::badDevice)), tag));
            return;
        }
    }
    if (!wirePort || *wirePort < 0 || *wirePort > 0xFFFF) {
        stream->write(muxMessage(Plist(resultMessage(USBMuxProtocol::Result::badCommand)), tag));
        return;
    }
    // The port arrives in network byte order inside an integer: port 62078 (0xF27E) is sent as
    // 32498 (0x7EF2) and swapped back here. The range check above keeps the cast from cutting off
    // higher bits.
    const std::uint16_t port = ByteCodec::swapUInt16(static_cast<std::uint16_t>(*wirePort));
    // Must be settled before the ok reply, after which the stream carries the port's own bytes and
    // has no place for a mux error.
    if (!m_lockdown->hasPort(muxID, port)) {
        stream->write(muxMessage(Plist(resultMessage(USBMuxProtocol::Result::connectionRefused)), tag));
        return;
    }
    stream->write(muxMessage(Plist(resultMessage(USBMuxProtocol::Result::ok)), tag));
    m_lockdown->servePort(muxID, port, stream);
}

} // namespace DeviceSim
