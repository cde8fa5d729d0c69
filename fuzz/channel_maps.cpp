// The three channel maps over arbitrary parameters (every float bit pattern,
// NaN, infinities and subnormals included; every variant type for the
// logistic map) and every channel 0..255:
//  - never undefined behaviour (the sanitizers watch), and the outcome is a
//    value or one of the declared failure statuses;
//  - the outcome is the one the header's formula gives, step by step in
//    double, and fails exactly when a step does;
//  - a >= 0 (finite): the incursive map gives 0..255 and never fails;
//  - a >= 4 (finite): the hyperincursive lower solution lies in 0..128 and the
//    upper one in 128..255, never failing;
//  - 0 <= a <= 4: the logistic map gives 0..255 and never fails;
//  - channel 0 never fails for a finite parameter (the walk's extra column and
//    row read black and rely on it), but for the hyperincursive map at a = 0.

#include "fuzz_check.h"

#include "maps/channel_maps.h"
#include "numeric/numeric.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

using fuzz::fail;
using maps::ChannelOutcome;
using numeric::FloatStatus;
using numeric::Variant;

namespace {

bool declared(FloatStatus s)
{
    return s == FloatStatus::Ok || s == FloatStatus::DivisionByZero || s == FloatStatus::Overflow
        || s == FloatStatus::Invalid;
}

std::string describe(const ChannelOutcome& o)
{
    return "{value " + std::to_string(o.value) + ", map " + std::to_string(int(o.mapStatus)) + ", conversion "
        + std::to_string(int(o.conversionStatus)) + ", overflow " + std::to_string(o.conversionOverflow) + "}";
}

bool same(const ChannelOutcome& a, const ChannelOutcome& b)
{
    return a.mapStatus == b.mapStatus && a.conversionStatus == b.conversionStatus
        && a.conversionOverflow == b.conversionOverflow && (a.failed() || a.value == b.value);
}

// The status a step's result signals, from its value alone.
FloatStatus statusOf(double r)
{
    return std::isnan(r) ? FloatStatus::Invalid : std::isinf(r) ? FloatStatus::Overflow : FloatStatus::Ok;
}

// Back to 16 bits the way a handler does it, as the header documents.
ChannelOutcome converted(double scaled, bool floor)
{
    ChannelOutcome o;
    o.conversionStatus = statusOf(scaled);
    if (o.conversionStatus != FloatStatus::Ok)
        return o;
    const double r = floor ? std::floor(scaled) : std::nearbyint(scaled);
    if (r < -32768.0 || r > 32767.0)
        o.conversionOverflow = true;
    else
        o.value = std::int16_t(r);
    return o;
}

// y = (param * x) * (1 - x), x = c / 256; floor(256 y), at most 255.
ChannelOutcome logisticReference(double param, int c)
{
    const double x = c / 256.0;
    const double y = (param * x) * (1.0 - x);
    ChannelOutcome o = converted(y * 256.0, true);
    if (!o.failed() && o.value > 255)
        o.value = 255;
    return o;
}

// t = a x, y = t / (t + 1), x = c / 255; 255 y to the nearest.
ChannelOutcome incursiveReference(float a, int c)
{
    const double t = double(a) * (c / 255.0);
    const double d = t + 1.0;
    const double y = t / d;
    ChannelOutcome o;
    if (d == 0.0)
        o.mapStatus = t == 0.0 || std::isnan(t) ? FloatStatus::Invalid : FloatStatus::DivisionByZero;
    else
        o.mapStatus = statusOf(y);
    if (o.mapStatus != FloatStatus::Ok)
        return o;
    return converted(y * 255.0, false);
}

// y = 0.5 -+ 0.5 sqrt(1 - 4x / a), x = c / 255; 255 y to the nearest.
ChannelOutcome hyperincursiveReference(float a, maps::Solution solution, int c)
{
    const double fourX = (c / 255.0) * 4.0;
    const double q = fourX / double(a);
    ChannelOutcome o;
    if (double(a) == 0.0)
        o.mapStatus = fourX == 0.0 ? FloatStatus::Invalid : FloatStatus::DivisionByZero;
    else
        o.mapStatus = statusOf(q);
    if (o.mapStatus != FloatStatus::Ok)
        return o;
    const double w = 1.0 - q;
    if (!(w >= 0.0)) {
        o.mapStatus = FloatStatus::Invalid;
        return o;
    }
    const double s = std::sqrt(w);
    const double y = solution == maps::Solution::Lower ? 0.5 - s * 0.5 : s * 0.5 + 0.5;
    return converted(y * 255.0, false);
}

void expectSane(const char* map, const std::string& param, int c, const ChannelOutcome& got,
                const ChannelOutcome& expected)
{
    if (!declared(got.mapStatus) || !declared(got.conversionStatus))
        fail("%s(%s, %d): undeclared status %s", map, param.c_str(), c, describe(got).c_str());
    if (got.mapStatus != FloatStatus::Ok && got.conversionStatus != FloatStatus::Ok)
        fail("%s(%s, %d): both a map and a conversion status %s", map, param.c_str(), c, describe(got).c_str());
    if (!same(got, expected))
        fail("%s(%s, %d) gave %s, the formula gives %s", map, param.c_str(), c, describe(got).c_str(),
             describe(expected).c_str());
}

void expectInRange(const char* map, const std::string& param, int c, const ChannelOutcome& got, int low,
                   int high)
{
    if (got.failed() || got.value < low || got.value > high)
        fail("%s(%s, %d) gave %s, expected a value in %d..%d", map, param.c_str(), c, describe(got).c_str(),
             low, high);
}

std::string show(double v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%a", v);
    return buffer;
}

Variant variantFrom(FuzzedDataProvider& in)
{
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: return Variant();
    case 1: return Variant::fromInteger(in.ConsumeIntegral<std::int16_t>());
    case 2: return Variant::fromSingle(std::bit_cast<float>(in.ConsumeIntegral<std::uint32_t>()));
    default: return Variant::fromDouble(std::bit_cast<double>(in.ConsumeIntegral<std::uint64_t>()));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    const float a = std::bit_cast<float>(in.ConsumeIntegral<std::uint32_t>());
    const Variant param = variantFrom(in);
    const std::string as = show(a);
    const std::string ps = std::to_string(int(param.type())) + ":" + show(param.toDouble());
    const double p = param.toDouble();

    for (int c = 0; c < 256; ++c) {
        const auto channel = static_cast<std::int16_t>(c);

        const ChannelOutcome logistic = maps::logisticChannel(param, channel);
        expectSane("logisticChannel", ps, c, logistic, logisticReference(p, c));
        if (!logistic.failed() && logistic.value > 255)
            fail("logisticChannel(%s, %d) gave %d, above 255", ps.c_str(), c, logistic.value);
        if (p >= 0 && p <= 4)
            expectInRange("logisticChannel", ps, c, logistic, 0, 255);

        const ChannelOutcome incursive = maps::incursiveChannel(a, channel);
        expectSane("incursiveChannel", as, c, incursive, incursiveReference(a, c));
        if (std::isfinite(a) && a >= 0)
            expectInRange("incursiveChannel", as, c, incursive, 0, 255);

        const ChannelOutcome lower = maps::hyperincursiveChannel(a, maps::Solution::Lower, channel);
        const ChannelOutcome upper = maps::hyperincursiveChannel(a, maps::Solution::Upper, channel);
        expectSane("hyperincursiveChannel/lower", as, c, lower, hyperincursiveReference(a, maps::Solution::Lower, c));
        expectSane("hyperincursiveChannel/upper", as, c, upper, hyperincursiveReference(a, maps::Solution::Upper, c));
        if (std::isfinite(a) && a >= 4) {
            expectInRange("hyperincursiveChannel/lower", as, c, lower, 0, 128);
            expectInRange("hyperincursiveChannel/upper", as, c, upper, 128, 255);
        }

        if (c == 0) {
            if (std::isfinite(p) && logistic.failed())
                fail("logisticChannel(%s, 0) failed: %s", ps.c_str(), describe(logistic).c_str());
            if (std::isfinite(a) && incursive.failed())
                fail("incursiveChannel(%s, 0) failed: %s", as.c_str(), describe(incursive).c_str());
            if (std::isfinite(a) && a != 0 && (lower.failed() || upper.failed()))
                fail("hyperincursiveChannel(%s, 0) failed", as.c_str());
        }
    }
    return 0;
}
