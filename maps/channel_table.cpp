#include "channel_table.h"

#include <algorithm>
#include <string_view>

namespace maps {

using numeric::ErrorKind;
using numeric::FloatStatus;

namespace {

// Pixels beyond a box's inner area read as black: channel 0 is mapped
// without error by every map for every parameter the handlers pass (the
// hyperincursive one gets a >= 4), so the walk's extra column and row can
// never fail a pass on their own.
constexpr std::uint32_t kBeyondInnerArea = 0xff000000u;

std::string_view whatTheMapDid(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::DivisionByZero: return "divides by zero";
    case ErrorKind::InvalidOperation: return "has no defined result";
    default: return "gives a number too far from zero to store";
    }
}

// The first failure of one pixel in the order the channels are worked
// through: all three maps, then all three conversions.
RowFailure pixelFailure(const ChannelTable& table, std::uint32_t pixel, int column)
{
    const int channels[3] = {int((pixel >> 16) & 255), int((pixel >> 8) & 255), int(pixel & 255)};
    auto failure = [&](ErrorKind kind, int channel) {
        std::string message = table.description();
        message += ' ';
        message += whatTheMapDid(kind);
        message += " at channel value " + std::to_string(channel);
        if (!table.advice().empty())
            message += ". " + table.advice();
        return RowFailure{column, std::move(message), kind};
    };
    for (int c : channels)
        if (table.outcome(c).mapStatus != FloatStatus::Ok)
            return failure(numeric::errorKindOf(table.outcome(c).mapStatus), c);
    for (int c : channels) {
        const ChannelOutcome& o = table.outcome(c);
        if (o.conversionStatus != FloatStatus::Ok)
            return failure(numeric::errorKindOf(o.conversionStatus), c);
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
        for (std::size_t c = 0; c < n; ++c)
            target[c] = table.map(source[c]);
        const std::size_t width = std::min(std::size_t(positions), target.size());
        for (std::size_t c = n; c < width; ++c)
            target[c] = table.map(kBeyondInnerArea);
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

} // namespace maps
