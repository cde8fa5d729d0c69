#pragma once

#include "numeric/numeric.h"

#include <cstdint>

// The three channel maps, one channel value at a time, in exactly the order
// of operations that makes their results bit for bit reproducible.
namespace maps {

// What one channel of a pixel turns into. Errors are kept apart by when they
// are raised: every channel of a pixel is mapped before any is converted, so a
// map error of the blue channel wins over a conversion error of the red one.
struct ChannelOutcome {
    std::int16_t value = 0;                                      // before packing
    numeric::FloatStatus mapStatus = numeric::FloatStatus::Ok; // while mapping
    numeric::FloatStatus conversionStatus = numeric::FloatStatus::Ok; // scaling back
    bool conversionOverflow = false;                             // outside 16 bits

    bool failed() const
    {
        return mapStatus != numeric::FloatStatus::Ok
            || conversionStatus != numeric::FloatStatus::Ok || conversionOverflow;
    }
};

enum class Solution : std::uint8_t { Lower, Upper };

// y = (param * x) * (1 - x) with x = c / 256; back as floor(256 y), at most 255.
ChannelOutcome logisticChannel(const numeric::Variant& param, std::int16_t channel);

// t = a x, y = t / (t + 1) with x = c / 255; back as 255 y to the nearest.
ChannelOutcome incursiveChannel(float a, std::int16_t channel);

// y = 0.5 -+ 0.5 sqrt(1 - 4x / a) with x = c / 255; back as 255 y to the nearest.
ChannelOutcome hyperincursiveChannel(float a, Solution solution, std::int16_t channel);

} // namespace maps
