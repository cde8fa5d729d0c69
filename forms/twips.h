#pragma once

#include <cmath>

namespace forms {

// A design's placements are in twips: 1440 to the inch, 15 to the pixel on a
// screen of 96 dots to the inch.
constexpr int kTwipsPerPixel = 15;

// The nearest whole pixel.
inline int twipsToPixels(double twips)
{
    return static_cast<int>(std::lround(twips / kTwipsPerPixel));
}

} // namespace forms
