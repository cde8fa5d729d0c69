/*
 * Runs one channel value through the logistic, incursive or hyperincursive formula, step by step
 * in double, and reports the result as a ChannelOutcome. A failing map step sets mapStatus and
 * returns before any conversion. Otherwise convertScaled tests the scaled value's status, then
 * rounds it to 16 bits and flags overflow. Calls keep no state between them.
 */
#include "channel_maps.h"

#include <cmath>

namespace maps {

using numeric::FloatStatus;

namespace {

// The status of the scaled value is tested before it is converted, as after
// every floating step of a map.
void convertScaled(double scaled, numeric::Rounding rounding, ChannelOutcome& out)
{
    out.conversionStatus = numeric::resultStatus(scaled);
    if (out.conversionStatus != FloatStatus::Ok)
        return;
    const numeric::Int16Conversion converted = numeric::toInt16(scaled, rounding);
    out.value = converted.value;
    out.conversionOverflow = converted.overflow;
}

} // namespace

ChannelOutcome logisticChannel(const numeric::Variant& param, std::int16_t channel)
{
    ChannelOutcome out;
    const double x = static_cast<double>(channel) / 256.0;
    const double oneMinusX = 1.0 - x;
    const double y = param.times(x).times(oneMinusX).toDouble();
    convertScaled(y * 256.0, numeric::Rounding::Floor, out);
    // Clamped only from above, because floor(256 y) reaches 256 when y is exactly 1: param 4 at
    // channel 128 gives 4 × 0.5 × 0.5 = 1.
    if (out.value > 255)
        out.value = 255;
    return out;
}

ChannelOutcome incursiveChannel(float a, std::int16_t channel)
{
    ChannelOutcome out;
    const double x = static_cast<double>(channel) / 255.0;
    const double t = static_cast<double>(a) * x;
    const double denominator = t + 1.0;
    const double y = t / denominator;
    out.mapStatus = numeric::divisionStatus(t, denominator, y);
    if (out.mapStatus != FloatStatus::Ok)
        return out;
    convertScaled(y * 255.0, numeric::Rounding::Nearest, out);
    return out;
}

ChannelOutcome hyperincursiveChannel(float a, Solution solution, std::int16_t channel)
{
    ChannelOutcome out;
    const double x = static_cast<double>(channel) / 255.0;
    const double fourX = x * 4.0;
    const double quotient = fourX / static_cast<double>(a);
    out.mapStatus = numeric::divisionStatus(fourX, a, quotient);
    if (out.mapStatus != FloatStatus::Ok)
        return out;
    const double w = 1.0 - quotient;
    // A negative w (e.g. a = 2 at channel 255 gives w = 1 - 2 = -1) or a NaN w is reported as
    // Invalid rather than passed to the square root.
    if (w < 0.0 || std::isnan(w)) {
        out.mapStatus = FloatStatus::Invalid;
        return out;
    }
    const double s = numeric::squareRoot(w);
    const double y = solution == Solution::Lower ? 0.5 - s * 0.5 : s * 0.5 + 0.5;
    convertScaled(y * 255.0, numeric::Rounding::Nearest, out);
    return out;
}

} // namespace maps
