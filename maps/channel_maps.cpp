#include "channel_maps.h"

#include <cmath>
#include <limits>

namespace maps {

using platform::FloatStatus;

namespace {

// Converts a scaled value the way the nearest-integer passes do, recording
// rather than throwing so a whole table can be built ahead of the walk.
void convertNearest(double scaled, ChannelOutcome& out)
{
    out.conversionStatus = platform::resultStatus(scaled);
    if (out.conversionStatus != FloatStatus::Ok)
        return;
    const double rounded = std::nearbyint(scaled);
    if (rounded < -32768.0 || rounded > 32767.0) {
        out.conversionOverflow = true;
        return;
    }
    out.value = static_cast<std::int16_t>(rounded);
}

} // namespace

ChannelOutcome logisticChannel(const platform::Variant& param, std::int16_t channel)
{
    ChannelOutcome out;
    const double x = static_cast<double>(channel) / 256.0;
    const double oneMinusX = 1.0 - x;
    const double y = param.times(x).times(oneMinusX).toDouble();
    const double scaled = y * 256.0;
    out.conversionStatus = platform::resultStatus(scaled);
    if (out.conversionStatus != FloatStatus::Ok)
        return out;
    const double floored = std::floor(scaled);
    if (floored < -32768.0 || floored > 32767.0) {
        out.conversionOverflow = true;
        return out;
    }
    const auto o = static_cast<std::int16_t>(floored);
    out.value = o > 255 ? std::int16_t{255} : o;
    return out;
}

ChannelOutcome incursiveChannel(float a, std::int16_t channel)
{
    ChannelOutcome out;
    const double x = static_cast<double>(channel) / 255.0;
    const double t = static_cast<double>(a) * x;
    const double denominator = t + 1.0;
    const double y = t / denominator;
    out.mapStatus = platform::divisionStatus(t, denominator, y);
    if (out.mapStatus != FloatStatus::Ok)
        return out;
    convertNearest(y * 255.0, out);
    return out;
}

ChannelOutcome hyperincursiveChannel(float a, Solution solution, std::int16_t channel)
{
    ChannelOutcome out;
    const double x = static_cast<double>(channel) / 255.0;
    const double fourX = x * 4.0;
    const double quotient = fourX / static_cast<double>(a);
    out.mapStatus = platform::divisionStatus(fourX, a, quotient);
    if (out.mapStatus != FloatStatus::Ok)
        return out;
    const double w = 1.0 - quotient;
    if (w < 0.0 || std::isnan(w)) {
        out.mapStatus = FloatStatus::Invalid;
        return out;
    }
    const double s = platform::squareRoot(w);
    const double y = solution == Solution::Lower ? 0.5 - s * 0.5 : s * 0.5 + 0.5;
    convertNearest(y * 255.0, out);
    return out;
}

} // namespace maps
