#include "channel_table.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace maps {

using platform::ErrorKind;
using platform::FloatStatus;

namespace {

// Pixels beyond a box's inner area read as black: channel 0 is mapped
// without error by every map for every parameter, so the walk's extra column
// and row can never fail a pass on their own.
constexpr std::uint32_t kBeyondInnerArea = 0xff000000u;

ErrorKind kindOf(FloatStatus status)
{
    switch (status) {
    case FloatStatus::DivisionByZero: return ErrorKind::DivisionByZero;
    case FloatStatus::Invalid: return ErrorKind::InvalidOperation;
    default: return ErrorKind::Overflow;
    }
}

// The first failure of one pixel in the order the channels are worked
// through: all three maps, then all three conversions.
RowFailure pixelFailure(const ChannelTable& table, std::uint32_t pixel, int column)
{
    const int channels[3] = {int((pixel >> 16) & 255), int((pixel >> 8) & 255), int(pixel & 255)};
    auto failure = [&](ErrorKind kind, int channel) {
        return RowFailure{column,
                          table.description() + " at channel value " + std::to_string(channel),
                          kind};
    };
    for (int c : channels)
        if (table.outcome(c).mapStatus != FloatStatus::Ok)
            return failure(kindOf(table.outcome(c).mapStatus), c);
    for (int c : channels) {
        const ChannelOutcome& o = table.outcome(c);
        if (o.conversionStatus != FloatStatus::Ok)
            return failure(kindOf(o.conversionStatus), c);
        if (o.conversionOverflow)
            return failure(ErrorKind::Overflow, c);
    }
    return {};
}

} // namespace

RowFailure mapRow(const ChannelTable& table, std::span<const std::uint32_t> source,
                  std::span<std::uint32_t> target, int positions)
{
    if (positions <= 0)
        return {};
    if (!table.hasFailures()) {
        // Beyond the shorter of the two rows nothing can fail and nothing
        // shows, so the common case is one straight loop.
        const std::size_t n = std::min({std::size_t(positions), source.size(), target.size()});
        const std::uint32_t* in = source.data();
        std::uint32_t* out = target.data();
        for (std::size_t c = 0; c < n; ++c)
            out[c] = table.map(in[c]);
        const std::size_t width = std::min(std::size_t(positions), target.size());
        for (std::size_t c = n; c < width; ++c)
            out[c] = table.map(kBeyondInnerArea);
        return {};
    }
    for (int c = 0; c < positions; ++c) {
        const std::uint32_t pixel = std::size_t(c) < source.size() ? source[c] : kBeyondInnerArea;
        RowFailure failure = pixelFailure(table, pixel, c);
        if (failure.column >= 0)
            return failure;
        if (std::size_t(c) < target.size())
            target[c] = table.map(pixel);
    }
    return {};
}

std::string formatParameter(double value)
{
    char buffer[64];
    const float single = static_cast<float>(value);
    const auto result = static_cast<double>(single) == value
        ? std::to_chars(buffer, buffer + sizeof buffer, single)
        : std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

} // namespace maps
