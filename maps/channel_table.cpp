#include "channel_table.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define CORVANE_HAVE_VBMI_KERNEL 1
#endif

namespace maps {

using platform::ErrorKind;
using platform::FloatStatus;

namespace {

// Pixels beyond a box's inner area read as black: channel 0 is mapped
// without error by every map for every parameter the handlers pass (the
// hyperincursive one gets a >= 4), so the walk's extra column and row can
// never fail a pass on their own.
constexpr std::uint32_t kBeyondInnerArea = 0xff000000u;

ErrorKind kindOf(FloatStatus status)
{
    switch (status) {
    case FloatStatus::DivisionByZero: return ErrorKind::DivisionByZero;
    case FloatStatus::Invalid: return ErrorKind::InvalidOperation;
    default: return ErrorKind::Overflow;
    }
}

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

void mapPixelsPortable(const ChannelTable& table, const std::uint32_t* in, std::uint32_t* out, std::size_t n)
{
    for (std::size_t c = 0; c < n; ++c)
        out[c] = table.map(in[c]);
}

#ifdef CORVANE_HAVE_VBMI_KERNEL
#define CORVANE_VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// Each byte of 16 pixels indexes the 256-byte table held in four registers
// (two 128-byte halves, chosen by the byte's top bit); the alpha byte is then
// forced to 0xff, exactly as ChannelTable::map does.
struct VbmiTable {
    __m512i t0, t1, t2, t3, alpha;
};

CORVANE_VBMI inline __m512i mapSixteen(const VbmiTable& t, __m512i pixels)
{
    const __m512i low = _mm512_permutex2var_epi8(t.t0, pixels, t.t1);
    const __m512i high = _mm512_permutex2var_epi8(t.t2, pixels, t.t3);
    return _mm512_or_si512(_mm512_mask_blend_epi8(_mm512_movepi8_mask(pixels), low, high), t.alpha);
}

CORVANE_VBMI void mapPixelsVbmi(const ChannelTable& table, const std::uint32_t* in, std::uint32_t* out,
                                std::size_t n)
{
    const std::uint8_t* bytes = table.channelBytes();
    const VbmiTable t{_mm512_loadu_si512(bytes), _mm512_loadu_si512(bytes + 64), _mm512_loadu_si512(bytes + 128),
                      _mm512_loadu_si512(bytes + 192), _mm512_set1_epi32(static_cast<int>(0xff000000u))};
    std::size_t c = 0;
    for (; c + 16 <= n; c += 16)
        _mm512_storeu_si512(out + c, mapSixteen(t, _mm512_loadu_si512(in + c)));
    if (c < n) {
        const auto rest = static_cast<__mmask16>((1u << (n - c)) - 1);
        _mm512_mask_storeu_epi32(out + c, rest, mapSixteen(t, _mm512_maskz_loadu_epi32(rest, in + c)));
    }
}
#endif

bool processorRuns(RowKernel kernel)
{
    switch (kernel) {
    case RowKernel::Portable:
        return true;
    case RowKernel::Avx512Vbmi:
#ifdef CORVANE_HAVE_VBMI_KERNEL
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")
            && __builtin_cpu_supports("avx512vbmi");
#else
        return false;
#endif
    }
    return false;
}

using PixelLoop = void (*)(const ChannelTable&, const std::uint32_t*, std::uint32_t*, std::size_t);

PixelLoop loopOf(RowKernel kernel)
{
#ifdef CORVANE_HAVE_VBMI_KERNEL
    if (kernel == RowKernel::Avx512Vbmi)
        return mapPixelsVbmi;
#endif
    (void)kernel;
    return mapPixelsPortable;
}

struct ChosenKernel {
    RowKernel kernel;
    PixelLoop loop;
};

ChosenKernel& chosen()
{
    static ChosenKernel best = [] {
        const RowKernel kernel = processorRuns(RowKernel::Avx512Vbmi) ? RowKernel::Avx512Vbmi : RowKernel::Portable;
        return ChosenKernel{kernel, loopOf(kernel)};
    }();
    return best;
}

} // namespace

bool rowKernelRuns(RowKernel kernel)
{
    return processorRuns(kernel);
}

RowKernel rowKernel()
{
    return chosen().kernel;
}

void setRowKernel(RowKernel kernel)
{
    if (processorRuns(kernel))
        chosen() = {kernel, loopOf(kernel)};
}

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
        chosen().loop(table, in, out, n);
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
