#include "DeviceCore/transport/ByteCodec.h"
#include "DeviceCore/transport/PlistChannel.h"
#include "FuzzSupport.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

using namespace DeviceCore;

namespace {

// What one frame of the stream must give: a value, or a reading failure of the body.
struct Expected {
    std::optional<Plist> value;
};

// The frames read straight from the bytes, up to the first that is cut short or too long.
std::vector<Expected> framesOf(std::span<const std::uint8_t> bytes, std::uint32_t maximumFrame)
{
    std::vector<Expected> frames;
    std::size_t at = 0;
    while (bytes.size() - at >= 4) {
        const std::uint32_t length = ByteCodec::loadUInt32BE(bytes.data() + at);
        if (length > maximumFrame || bytes.size() - at - 4 < length)
            break;
        at += 4;
        Expected frame;
        if (length == 0) {
            frame.value = Plist(PlistDictionary{});
        } else {
            try {
                frame.value = decodePlist(bytes.subspan(at, length));
            } catch (const PlistError&) {
            }
        }
        at += length;
        frames.push_back(std::move(frame));
    }
    return frames;
}

} // namespace

// Length-prefixed frames, with reads that time out at places the input chooses. A read that timed out is
// continued by the next call, header or body alike, so the values are exactly those of the frames read in
// one go.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first bytes choose the frame limit and where reads time out; the rest is the stream.
    constexpr std::size_t parameterBytes = 16;
    if (size < parameterBytes)
        return 0;
    FuzzedDataProvider provider(data, parameterBytes);
    const std::uint32_t maximumFrame = provider.ConsumeBool() ? PlistChannel::defaultMaximumFrame : 4096;
    std::vector<std::size_t> timeouts(provider.ConsumeIntegralInRange<std::size_t>(0, 6));
    for (auto& position : timeouts)
        position = provider.ConsumeIntegralInRange<std::size_t>(0, 4096);
    const std::span<const std::uint8_t> bytes(data + parameterBytes, size - parameterBytes);

    const std::vector<Expected> expected = framesOf(bytes, maximumFrame);
    auto stream = std::make_shared<Fuzz::Stream>(bytes, timeouts);
    PlistChannel channel(stream, "fuzz");
    channel.maximumFrame = maximumFrame;
    std::size_t frame = 0;
    for (int attempt = 0; attempt < 64 && frame <= expected.size(); ++attempt) {
        try {
            const Plist value = channel.receiveAny();
            Fuzz::check(frame < expected.size() && expected[frame].value &&
                        Fuzz::sameValue(value, *expected[frame].value));
            ++frame;
        } catch (const SocketError& error) {
            if (error.kind() == SocketError::Kind::timedOut)
                continue;
            Fuzz::check(frame == expected.size()); // closed: no whole frame was left
            return 0;
        } catch (const PlistError&) {
            Fuzz::check(frame < expected.size() && !expected[frame].value);
            ++frame;
        } catch (const PlistChannelError& error) {
            Fuzz::check(error.kind() == PlistChannelError::Kind::oversizedFrame && frame == expected.size() &&
                        error.length() > maximumFrame);
            return 0;
        }
    }
    return 0;
}
