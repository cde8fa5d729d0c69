#pragma once

#include <cstdint>

// Colours as the handlers see them: a signed 32-bit integer with red in the
// lowest byte, green in the next and blue in the third. Pictures are held as
// QImage RGB32 words (0xffRRGGBB); the two helpers at the end convert.
namespace maps {

struct Channels {
    std::int16_t red;
    std::int16_t green;
    std::int16_t blue;
    bool operator==(const Channels&) const = default;
};

// The divisions truncate toward zero, so negative colours split differently
// from a shift: -1 gives (255, 0, 0), not (255, 255, 255).
constexpr Channels splitColour(std::int32_t colour)
{
    return {static_cast<std::int16_t>(colour & 255),
            static_cast<std::int16_t>((colour / 256) & 255),
            static_cast<std::int16_t>((colour / 65536) & 255)};
}

// A channel outside 0..255 (a negative parameter gives some) is clamped, so
// it can never spill into a neighbouring channel.
constexpr std::uint8_t clampChannel(std::int16_t channel)
{
    return static_cast<std::uint8_t>(channel < 0 ? 0 : channel > 255 ? 255 : channel);
}

constexpr std::int32_t packColour(std::int16_t red, std::int16_t green, std::int16_t blue)
{
    return clampChannel(red) + 256 * clampChannel(green) + 65536 * clampChannel(blue);
}

constexpr std::int32_t colourFromRgb32(std::uint32_t pixel)
{
    return static_cast<std::int32_t>(((pixel >> 16) & 255) | (pixel & 0xff00) | ((pixel & 255) << 16));
}

constexpr std::uint32_t rgb32FromColour(std::int32_t colour)
{
    const Channels c = splitColour(colour);
    return 0xff000000u | (std::uint32_t(c.red) << 16) | (std::uint32_t(c.green) << 8) | std::uint32_t(c.blue);
}

} // namespace maps
