#pragma once
// What the fuzz targets share: a stream that plays the input, the last reply a channel read, one request
// run to its answer, a check that stops the run, and round trips.
#include "DeviceCore/plist/PlistCodec.h"
#include "DeviceCore/transport/ByteStream.h"
#include "DeviceCore/transport/PlistChannel.h"
#include "DeviceCore/transport/PlistRecorder.h"
#include "DeviceCore/transport/SocketError.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Fuzz {

// Keeps the last message a channel read.
struct LastReply final : DeviceCore::PlistRecorder {
    DeviceCore::PlistDictionary reply;
    void record(const std::string&, DeviceCore::MessageDirection direction,
                const DeviceCore::PlistDictionary& plist) override
    {
        if (direction == DeviceCore::MessageDirection::received)
            reply = plist;
    }
};

// Runs one request of a client whose refusals are `ServiceError`; a refusal, a reply of the wrong shape or
// a stream failure is an answer too.
template <class ServiceError>
bool answered(const std::function<void()>& request)
{
    try {
        request();
        return true;
    } catch (const ServiceError&) {
    } catch (const DeviceCore::PlistChannelError&) {
    } catch (const DeviceCore::PlistError&) {
    } catch (const DeviceCore::SocketError&) {
    }
    return false;
}

// Stops the run: libFuzzer keeps the input as a finding.
inline void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// A stream whose reads deliver the input in order. A read times out once at each of `timeouts` (positions
// in the input, ascending), keeping what it got for the next read as a socket stream does; the end of the
// input closes the stream. Writes are counted and dropped.
class Stream final : public DeviceCore::ByteStream {
public:
    explicit Stream(std::span<const std::uint8_t> input, std::vector<std::size_t> timeouts = {})
        : m_input(input), m_timeouts(std::move(timeouts))
    {
        std::sort(m_timeouts.begin(), m_timeouts.end());
    }

    DeviceCore::Bytes read(std::size_t count) override
    {
        if (m_closed)
            throw DeviceCore::SocketError::closed();
        DeviceCore::Bytes out = std::move(m_pending);
        m_pending.clear();
        if (out.size() > count) {
            // As a socket stream does: the front of what was kept, the rest stays kept.
            m_pending.assign(out.begin() + static_cast<std::ptrdiff_t>(count), out.end());
            out.resize(count);
            return out;
        }
        while (out.size() < count) {
            if (m_nextTimeout < m_timeouts.size() && m_position >= m_timeouts[m_nextTimeout]) {
                ++m_nextTimeout;
                m_pending = std::move(out);
                throw DeviceCore::SocketError::timedOut();
            }
            if (m_position == m_input.size()) {
                m_pending = std::move(out);
                throw DeviceCore::SocketError::closed();
            }
            std::size_t take = std::min(count - out.size(), m_input.size() - m_position);
            if (m_nextTimeout < m_timeouts.size())
                take = std::min(take, m_timeouts[m_nextTimeout] - m_position);
            out.insert(out.end(), m_input.begin() + static_cast<std::ptrdiff_t>(m_position),
                       m_input.begin() + static_cast<std::ptrdiff_t>(m_position + take));
            m_position += take;
        }
        return out;
    }
    void write(std::span<const std::uint8_t> bytes) override { written += bytes.size(); }
    void setReadTimeout(double) override {}
    void shutdown() noexcept override { m_closed = true; }
    void close() noexcept override { m_closed = true; }

    // Input bytes handed out so far, kept ones included.
    std::size_t consumed() const { return m_position - m_pending.size(); }

    std::size_t written = 0;

private:
    std::span<const std::uint8_t> m_input;
    std::vector<std::size_t> m_timeouts;
    std::size_t m_nextTimeout = 0;
    std::size_t m_position = 0;
    DeviceCore::Bytes m_pending;
    bool m_closed = false;
};

// The input as a property-list dictionary, when it is one.
inline std::optional<DeviceCore::PlistDictionary> dictionary(std::span<const std::uint8_t> input)
{
    try {
        DeviceCore::Plist value = DeviceCore::decodePlist(input);
        if (DeviceCore::PlistDictionary* found = value.dictionary())
            return std::move(*found);
    } catch (const DeviceCore::PlistError&) {
    }
    return std::nullopt;
}

// Equal values by their binary encoding, so that a NaN equals itself.
inline bool sameValue(const DeviceCore::Plist& a, const DeviceCore::Plist& b)
{
    return DeviceCore::PlistBinary::encode(a) == DeviceCore::PlistBinary::encode(b);
}

// A value the reader accepted is stored as JSON text; that text must read back into a value that writes
// the very same text (stored dates keep whole seconds, so the first writing may round).
template <typename T> void checkJSONRoundTrip(const T& value)
{
    const std::string text = nlohmann::json(value).dump();
    T again;
    try {
        again = nlohmann::json::parse(text).template get<T>();
    } catch (const std::exception&) {
        check(false);
    }
    check(nlohmann::json(again).dump() == text);
}

} // namespace Fuzz
