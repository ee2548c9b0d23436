#pragma once
#include "DeviceCore/transport/ByteStream.h"
#include "DeviceCore/transport/SocketError.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <optional>

namespace DeviceCoreTest {

// A scripted stream: reads come from `input`; a read that would pass `failAfter` consumed bytes fails
// with a timeout after keeping what it got (like a socket stream); writes are collected in `output`.
class FakeStream : public DeviceCore::ByteStream {
public:
    explicit FakeStream(DeviceCore::Bytes input = {}) : m_input(input.begin(), input.end()) {}

    void feed(const DeviceCore::Bytes& bytes) { m_input.insert(m_input.end(), bytes.begin(), bytes.end()); }
    // The next reads time out once `count` more bytes have been consumed.
    void timeOutAfter(std::size_t count) { m_failAfter = m_consumed + count; }
    void clearTimeout() { m_failAfter.reset(); }

    DeviceCore::Bytes read(std::size_t count) override
    {
        if (m_shutdown || m_closed)
            throw DeviceCore::SocketError::closed();
        DeviceCore::Bytes out = std::move(m_pending);
        m_pending.clear();
        while (out.size() < count) {
            if (m_failAfter && m_consumed >= *m_failAfter) {
                m_pending = std::move(out);
                throw DeviceCore::SocketError::timedOut();
            }
            if (m_input.empty()) {
                m_pending = std::move(out);
                throw DeviceCore::SocketError::closed();
            }
            out.push_back(m_input.front());
            m_input.pop_front();
            ++m_consumed;
        }
        return out;
    }
    void write(std::span<const std::uint8_t> bytes) override
    {
        if (m_shutdown || m_closed)
            throw DeviceCore::SocketError::writeFailed(32);
        output.insert(output.end(), bytes.begin(), bytes.end());
    }
    void setReadTimeout(double seconds) override { timeouts.push_back(seconds); }
    void shutdown() noexcept override { m_shutdown = true; ++shutdowns; }
    void close() noexcept override { m_closed = true; ++closes; }

    std::size_t consumed() const { return m_consumed; }
    std::size_t remaining() const { return m_input.size(); }
    bool isClosed() const { return m_closed; }
    bool isShutdown() const { return m_shutdown; }

    DeviceCore::Bytes output;
    std::vector<double> timeouts;
    int shutdowns = 0;
    int closes = 0;

private:
    std::deque<std::uint8_t> m_input;
    DeviceCore::Bytes m_pending;
    std::size_t m_consumed = 0;
    std::optional<std::size_t> m_failAfter;
    bool m_shutdown = false;
    bool m_closed = false;
};

} // namespace DeviceCoreTest
