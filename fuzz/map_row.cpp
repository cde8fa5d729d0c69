// maps::mapRow with a table against evaluating the map pixel by pixel, for any
// of the three maps with any parameter, any row contents, source and target
// lengths and number of positions: the same pixels written (and nothing else
// touched), the same failing column, kind and message.

#include "fuzz_check.h"

#include "maps/channel_maps.h"
#include "maps/channel_table.h"
#include "maps/colour.h"
#include "numeric/errors.h"
#include "numeric/numeric.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using fuzz::fail;
using maps::ChannelOutcome;
using numeric::ErrorKind;
using numeric::FloatStatus;

namespace {

constexpr std::uint32_t kBlack = 0xff000000u;

struct Expected {
    std::vector<std::uint32_t> target;
    int column = -1;
    ErrorKind kind = ErrorKind::Overflow;
    int channel = -1;
};

// One pixel at a time, straight from the map: all three channels mapped (red,
// green, blue), then all three converted; the first failure stops the row.
Expected evaluate(const std::function<ChannelOutcome(std::int16_t)>& map, const std::vector<std::uint32_t>& source,
                  std::vector<std::uint32_t> target, int positions)
{
    Expected e;
    for (int c = 0; c < positions; ++c) {
        const std::uint32_t pixel = std::size_t(c) < source.size() ? source[c] : kBlack;
        const int channels[3] = {int((pixel >> 16) & 255), int((pixel >> 8) & 255), int(pixel & 255)};
        ChannelOutcome o[3];
        for (int i = 0; i < 3; ++i)
            o[i] = map(std::int16_t(channels[i]));
        for (int i = 0; i < 3 && e.column < 0; ++i)
            if (o[i].mapStatus != FloatStatus::Ok)
                e = {{}, c, numeric::errorKindOf(o[i].mapStatus), channels[i]};
        for (int i = 0; i < 3 && e.column < 0; ++i) {
            if (o[i].conversionStatus != FloatStatus::Ok)
                e = {{}, c, numeric::errorKindOf(o[i].conversionStatus), channels[i]};
            else if (o[i].conversionOverflow)
                e = {{}, c, ErrorKind::Overflow, channels[i]};
        }
        if (e.column >= 0)
            break;
        if (std::size_t(c) < target.size())
            target[c] = kBlack | std::uint32_t(maps::clampChannel(o[0].value)) << 16
                | std::uint32_t(maps::clampChannel(o[1].value)) << 8 | maps::clampChannel(o[2].value);
    }
    e.target = std::move(target);
    return e;
}

std::string hexRow(const std::vector<std::uint32_t>& row)
{
    std::string s;
    for (std::uint32_t v : row) {
        char b[12];
        std::snprintf(b, sizeof b, "%08x ", v);
        s += b;
    }
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    const int which = in.ConsumeIntegralInRange<int>(0, 3);
    const std::uint32_t bits = in.ConsumeIntegral<std::uint32_t>();
    const float a = std::bit_cast<float>(bits);
    numeric::Variant param;
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: break;
    case 1: param = numeric::Variant::fromInteger(std::int16_t(bits)); break;
    case 2: param = numeric::Variant::fromSingle(a); break;
    default: param = numeric::Variant::fromDouble(std::bit_cast<double>(in.ConsumeIntegral<std::uint64_t>())); break;
    }
    const std::size_t sourceLength = in.ConsumeIntegralInRange<std::size_t>(0, 40);
    const std::size_t targetLength = in.ConsumeIntegralInRange<std::size_t>(0, 40);
    const int positions = in.ConsumeIntegralInRange<int>(-3, 44);
    const std::uint32_t sentinel = in.ConsumeIntegral<std::uint32_t>();
    std::vector<std::uint32_t> source(sourceLength);
    for (std::uint32_t& p : source)
        p = in.ConsumeIntegral<std::uint32_t>();

    std::function<ChannelOutcome(std::int16_t)> map;
    switch (which) {
    case 0: map = [param](std::int16_t c) { return maps::logisticChannel(param, c); }; break;
    case 1: map = [a](std::int16_t c) { return maps::incursiveChannel(a, c); }; break;
    case 2: map = [a](std::int16_t c) { return maps::hyperincursiveChannel(a, maps::Solution::Lower, c); }; break;
    default: map = [a](std::int16_t c) { return maps::hyperincursiveChannel(a, maps::Solution::Upper, c); }; break;
    }
    maps::ChannelTable table;
    table.fill(map, "the map under test", "Try another.");

    // Exactly sized, so a write or read past either row is a heap overflow.
    std::vector<std::uint32_t> target(targetLength, sentinel);
    const Expected expected = evaluate(map, source, target, positions);
    const maps::RowFailure failure = maps::mapRow(table, source, target, positions);

    if (failure.column != expected.column || (failure.column >= 0 && failure.kind != expected.kind))
        fail("map %d, a %a, %d positions: failure at column %d kind %d, pixel by pixel column %d kind %d", which,
             double(a), positions, failure.column, int(failure.kind), expected.column, int(expected.kind));
    if (failure.column >= 0) {
        // The kind is compared above; the message names the map, the channel and the advice.
        const std::string end = " at channel value " + std::to_string(expected.channel) + ". Try another.";
        const std::string& message = failure.message;
        if (!message.starts_with("the map under test ") || !message.ends_with(end))
            fail("map %d, a %a: message \"%s\", expected \"the map under test ...%s\"", which, double(a),
                 message.c_str(), end.c_str());
    }
    if (target != expected.target)
        fail("map %d, a %a, %d positions, source %zu, target %zu:\n table gave  %s\n pixelwise   %s", which, double(a),
             positions, sourceLength, targetLength, hexRow(target).c_str(), hexRow(expected.target).c_str());
    return 0;
}
