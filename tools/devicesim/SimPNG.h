#pragma once
#include "DeviceCore/plist/Plist.h"

#include <cstdint>

namespace DeviceSim::SimPNG {

struct Colour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

// A valid PNG (8-bit RGB, uncompressed deflate blocks) of a vertical gradient from `top` to `bottom`.
DeviceCore::Bytes gradient(int width, int height, Colour top, Colour bottom);

// A colour picked from the text, the same for the same text.
Colour colourFor(std::string_view text);

} // namespace DeviceSim::SimPNG
