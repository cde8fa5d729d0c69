/*
 * Tests the channel maps, the conversions between Int32 colours and RGB32 words, and the row and
 * pass machinery built on them. Parameters reach the maps as text read by numeric::textToSingle,
 * as the handlers read them. A ChannelTable is filled from a function of one channel value and its
 * description; mapRow applies it across a row and reports the first failing column. runPass walks
 * a picture box row by row: before each row it asks a RowMapper for a table, then writes through a
 * PassBox, and after the row it calls a RowPump. FakeBox, RecordingPump and SwitchingMapper
 * implement those interfaces over plain vectors, so the tests can watch a pass and change what it
 * sees while it runs.
 */
#include "param_rows.h"

#include "maps/channel_maps.h"
#include "maps/channel_table.h"
#include "maps/logistic_rows.h"
#include "maps/colour.h"
#include "maps/pixel_pass.h"
#include "numeric/errors.h"
#include "numeric/numeric.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <vector>

using maps::ChannelOutcome;
using maps::ChannelTable;
using maps::Channels;
using maps::Solution;
using numeric::ErrorKind;
using numeric::FloatStatus;
using numeric::RuntimeError;
using numeric::Variant;

namespace maps {
// GoogleTest finds this overload by argument-dependent lookup in namespace maps, so a failing
// comparison of Channels prints "(r, g, b)".
void PrintTo(const Channels& c, std::ostream* os)
{
    *os << "(" << c.red << ", " << c.green << ", " << c.blue << ")";
}
} // namespace maps

namespace {

// The largest finite float, used as the most extreme parameter in the range tests.
constexpr float kFltMax = std::numeric_limits<float>::max();

// Parameters reach the maps the way the handlers read them from a text box.
float single(const char* text) { return numeric::textToSingle(text); }
// Wraps the parsed text as a Single Variant, the form the logistic map takes its parameter in.
Variant param(const char* text) { return Variant::fromSingle(single(text)); }

// Keeps only the channel value and drops the statuses, for tests that check values alone.
std::int16_t logistic(const Variant& p, int c) { return maps::logisticChannel(p, std::int16_t(c)).value; }

using testing_support::PrintTo;
using testing_support::RowName;

// --- Colours ---------------------------------------------------------------

constexpr std::int32_t kBytes64_128_192 = 64 + 256 * 128 + 65536 * 192;

struct SplitRow {
    std::string name;
    std::int32_t colour;
    Channels channels;
};

class SplitColour : public testing::TestWithParam<SplitRow> {};

TEST_P(SplitColour, GivesChannels)
{
    // The rows expect -1 to give red 255 only and -256 to give green 255 only, where the
    // two's-complement bytes of -1 would make all three channels 255.
    EXPECT_EQ(maps::splitColour(GetParam().colour), GetParam().channels);
}

INSTANTIATE_TEST_SUITE_P(Colours, SplitColour,
    testing::Values(
        SplitRow{"minus1_is_red_only", -1, {255, 0, 0}},
        SplitRow{"minus256_is_green_only", -256, {0, 255, 0}},
        SplitRow{"bytes_64_128_192", kBytes64_128_192, {64, 128, 192}},
        SplitRow{"white", 0xffffff, {255, 255, 255}}),
    RowName{});

struct PackRow {
    std::string name;
    Channels channels;
    std::int32_t colour;
};

class PackColour : public testing::TestWithParam<PackRow> {};

TEST_P(PackColour, GivesColour)
{
    const Channels& c = GetParam().channels;
    // The rows expect each channel to be clamped to 0..255 before packing: {-1, 300, 5} packs as 0
    // + 256·255 + 65536·5.
    EXPECT_EQ(maps::packColour(c.red, c.green, c.blue), GetParam().colour);
}

INSTANTIATE_TEST_SUITE_P(Colours, PackColour,
    testing::Values(
        PackRow{"bytes_64_128_192_round_trip", {64, 128, 192}, kBytes64_128_192},
        PackRow{"out_of_range_channels_clamp", {-1, 300, 5}, 0 + 256 * 255 + 65536 * 5},
        PackRow{"extremes_clamp", {-32768, 32767, 255}, 256 * 255 + 65536 * 255}),
    RowName{});

// An Int32 colour keeps red in its low byte, and an RGB32 word keeps alpha 0xff on top and red in
// bits 16 to 23. So 64, 128 and 192 become 0xff4080c0.
TEST(Rgb32, ConvertsBothWaysWithRedInTheThirdByte)
{
    EXPECT_EQ(maps::colourFromRgb32(0xff4080c0u), kBytes64_128_192);
    EXPECT_EQ(maps::rgb32FromColour(kBytes64_128_192), 0xff4080c0u);
    // A negative colour splits by truncating division, not by shifting.
    EXPECT_EQ(maps::rgb32FromColour(-1), 0xffff0000u);
}

// --- Logistic map ----------------------------------------------------------

constexpr std::array<int, 10> kLogisticChannels{0, 1, 64, 100, 127, 128, 129, 200, 254, 255};

struct LogisticRow {
    std::string name;
    const char* text;
    std::array<int, 10> expected; // for kLogisticChannels
};

class LogisticTable : public testing::TestWithParam<LogisticRow> {};

TEST_P(LogisticTable, MapsChannel)
{
    const Variant p = param(GetParam().text);
    for (std::size_t i = 0; i < kLogisticChannels.size(); ++i) {
        const int c = kLogisticChannels[i];
        const ChannelOutcome o = maps::logisticChannel(p, std::int16_t(c));
        EXPECT_EQ(o.value, GetParam().expected[i]) << "c = " << c;
        // No row, including a = -1 with its negative results, may report a failure at any of the
        // listed channels.
        EXPECT_FALSE(o.failed()) << "c = " << c;
    }
}

// The expected values fit floor(a·c·(256−c)/256), saturated at 255 above and left negative below.
// For a = 4 and c = 100 this gives 4·100·156/256 = 243.75, which floors to 243. For a = -1 and c =
// 127 it gives −63.996…, which floors to −64.
INSTANTIATE_TEST_SUITE_P(Parameters, LogisticTable,
    testing::Values(
        LogisticRow{"a4", "4", {0, 3, 192, 243, 255, 255, 255, 175, 7, 3}},
        LogisticRow{"a3_7", "3.7", {0, 3, 177, 225, 236, 236, 236, 161, 7, 3}},
        LogisticRow{"a3", "3", {0, 2, 144, 182, 191, 192, 191, 131, 5, 2}},
        LogisticRow{"a2_5", "2.5", {0, 2, 120, 152, 159, 160, 159, 109, 4, 2}},
        LogisticRow{"a1", "1", {0, 0, 48, 60, 63, 64, 63, 43, 1, 0}},
        LogisticRow{"a0_5", "0.5", {0, 0, 24, 30, 31, 32, 31, 21, 0, 0}},
        LogisticRow{"a_minus1_goes_negative", "-1", {0, -1, -48, -61, -64, -64, -64, -44, -2, -1}}),
    RowName{});

// The back-conversion floors (not truncates, not rounds) and saturates at 255.
struct LogisticPointRow {
    std::string name;
    const char* text;
    int channel;
    int expected;
};

class LogisticPoint : public testing::TestWithParam<LogisticPointRow> {};

TEST_P(LogisticPoint, MapsChannel)
{
    const ChannelOutcome o = maps::logisticChannel(param(GetParam().text), std::int16_t(GetParam().channel));
    EXPECT_EQ(o.value, GetParam().expected);
    EXPECT_FALSE(o.failed());
}

// Traced: 3.98046875·64 = 254.75 floors to 254; −0.0078125·64 = −0.5 floors to −1; and −512·64 =
// −32768 is exactly the int16 minimum, so it does not overflow.
INSTANTIATE_TEST_SUITE_P(BackConversion, LogisticPoint,
    testing::Values(
        LogisticPointRow{"a4_c128_256_saturates", "4", 128, 255},
        LogisticPointRow{"a3_98046875_c128_254_75_floors_down", "3.98046875", 128, 254},
        LogisticPointRow{"a_minus0_0078125_c128_minus0_5_floors_to_minus1", "-0.0078125", 128, -1},
        LogisticPointRow{"a_minus512_c128_reaches_int16_min", "-512", 128, -32768}),
    RowName{});

TEST(Logistic, IntegerParameterMatchesSingle)
{
    // An Integer Variant 4 and a Single 4 must give the same value and the same failure for every
    // channel 0 to 255.
    const Variant integer = Variant::fromInteger(4);
    const Variant single4 = Variant::fromSingle(4.0f);
    for (int c = 0; c < 256; ++c) {
        const ChannelOutcome i = maps::logisticChannel(integer, std::int16_t(c));
        const ChannelOutcome s = maps::logisticChannel(single4, std::int16_t(c));
        EXPECT_EQ(i.value, s.value) << "c = " << c;
        EXPECT_EQ(i.failed(), s.failed()) << "c = " << c;
    }
}

TEST(Logistic, ZeroStaysZeroAndZeroParameterBlanks)
{
    // c = 0 must give 0 for every parameter, including -513, which overflows at middle channels.
    for (const char* text : {"4", "3.7", "3", "2.5", "1", "0.5", "-1", "-513", "0"})
        EXPECT_EQ(logistic(param(text), 0), 0) << "a = " << text;
    // a = 0 must blank every channel.
    const Variant zero = param("0");
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(logistic(zero, c), 0) << "c = " << c;
}

struct OverflowRow {
    std::string name;
    const char* text;
    int first; // channels first..last overflow 16 bits, no others
    int last;
};

class LogisticOverflow : public testing::TestWithParam<OverflowRow> {};

// The overflow shows only in the conversionOverflow flag, and both float statuses stay Ok. For a =
// −513, c = 123 gives −513·123·133/256 ≈ −32782.6, below −32768, while c = 122 gives ≈ −32760.5,
// which still fits.
TEST_P(LogisticOverflow, OnlyTheMiddleChannelsOverflow)
{
    const Variant p = param(GetParam().text);
    for (int c = 0; c < 256; ++c) {
        const ChannelOutcome o = maps::logisticChannel(p, std::int16_t(c));
        EXPECT_EQ(o.conversionOverflow, c >= GetParam().first && c <= GetParam().last) << "c = " << c;
        EXPECT_EQ(o.mapStatus, FloatStatus::Ok) << "c = " << c;
        EXPECT_EQ(o.conversionStatus, FloatStatus::Ok) << "c = " << c;
    }
}

// The a = −512 row gives first = 1 and last = 0, an empty range, so no channel may overflow; at c
// = 128 it lands exactly on −32768.
INSTANTIATE_TEST_SUITE_P(Boundary, LogisticOverflow,
    testing::Values(
        OverflowRow{"a_minus513_c123_to_c133", "-513", 123, 133},
        OverflowRow{"a_just_below_minus512_c128", "-512.0001", 128, 128},
        OverflowRow{"a_minus512_none", "-512", 1, 0}),
    RowName{});

// Applying the map over and over, as repeated presses do.
struct OrbitRow {
    std::string name;
    const char* text;
    std::vector<int> orbit; // starting value first
};

class LogisticOrbit : public testing::TestWithParam<OrbitRow> {};

TEST_P(LogisticOrbit, FollowsSequence)
{
    const Variant p = param(GetParam().text);
    const std::vector<int>& orbit = GetParam().orbit;
    // Checks each consecutive pair, so an orbit of n values makes n − 1 steps. Traced for a = 4:
    // 64 maps to 4·64·192/256 = 192, and 192 maps to itself.
    for (std::size_t i = 0; i + 1 < orbit.size(); ++i)
        EXPECT_EQ(logistic(p, orbit[i]), orbit[i + 1]) << "step " << i + 1;
}

INSTANTIATE_TEST_SUITE_P(Sequences, LogisticOrbit,
    testing::Values(
        OrbitRow{"a4_from128_into_cycle", "4", {128, 255, 3, 11, 42, 140, 253, 11}},
        OrbitRow{"a4_from64_fixed_at_192", "4", {64, 192, 192}},
        OrbitRow{"a2_5_from128_settles_at_153", "2.5", {128, 160, 150, 155, 152, 154, 153, 153}},
        OrbitRow{"a1_zero_stays", "1", {0, 0}}),
    RowName{});

struct AttractorRow {
    std::string name;
    const char* text;
    std::set<int> attractor;
    int maxSteps;
    std::set<int> exempt; // starting values that never reach it
};

class LogisticAttractor : public testing::TestWithParam<AttractorRow> {};

TEST_P(LogisticAttractor, EveryChannelReachesItAndStays)
{
    const auto& row = GetParam();
    const Variant p = param(row.text);
    // The attractor must first be closed: every member maps to a member.
    for (int a : row.attractor)
        EXPECT_TRUE(row.attractor.count(logistic(p, a))) << a << " leaves the attractor";
    // Start 0 is skipped because 0 stays 0. The exempt starts are skipped because they settle
    // elsewhere: at a = 4, 64 goes to the fixed point 192 and never enters the cycle.
    for (int start = 1; start < 256; ++start) {
        if (row.exempt.count(start))
            continue;
        int v = start;
        int steps = 0;
        // The loop also stops once steps passes maxSteps, so a start that never arrives fails the
        // check below instead of looping forever.
        while (!row.attractor.count(v) && steps <= row.maxSteps) {
            v = logistic(p, v);
            ++steps;
        }
        EXPECT_LE(steps, row.maxSteps) << "from " << start;
    }
}

INSTANTIATE_TEST_SUITE_P(Convergence, LogisticAttractor,
    testing::Values(
        AttractorRow{"a4_cycle_11_42_140_253_within_26", "4", {11, 42, 140, 253}, 26, {64, 192}},
        AttractorRow{"a2_5_fixed_153_within_11", "2.5", {153}, 11, {}},
        AttractorRow{"a1_dies_within_25", "1", {0}, 25, {}},
        AttractorRow{"a0_5_dies_within_5", "0.5", {0}, 5, {}}),
    RowName{});

// --- Incursive map ---------------------------------------------------------

constexpr std::array<int, 8> kIncursiveChannels{0, 1, 64, 100, 128, 200, 254, 255};

struct IncursiveRow {
    std::string name;
    // Unlike the logistic map, the incursive map takes its parameter as a plain float.
    float a;
    std::array<int, 8> expected; // for kIncursiveChannels
};

class IncursiveTable : public testing::TestWithParam<IncursiveRow> {};

TEST_P(IncursiveTable, MapsChannel)
{
    for (std::size_t i = 0; i < kIncursiveChannels.size(); ++i) {
        const int c = kIncursiveChannels[i];
        const ChannelOutcome o = maps::incursiveChannel(GetParam().a, std::int16_t(c));
        EXPECT_EQ(o.value, GetParam().expected[i]) << "c = " << c;
        EXPECT_FALSE(o.failed()) << "c = " << c;
    }
}

// The expected values fit a·c·255/(255 + a·c), rounded half to even. For a = 4 and c = 64:
// 4·64·255/(255 + 256) = 65280/511 ≈ 127.75, which rounds to 128.
INSTANTIATE_TEST_SUITE_P(Parameters, IncursiveTable,
    testing::Values(
        IncursiveRow{"a4", 4.0f, {0, 4, 128, 156, 170, 193, 204, 204}},
        IncursiveRow{"a3_7", single("3.7"), {0, 4, 123, 151, 166, 190, 201, 201}},
        IncursiveRow{"a0_5", 0.5f, {0, 0, 28, 42, 51, 72, 85, 85}},
        IncursiveRow{"a10", 10.0f, {0, 10, 182, 203, 213, 226, 232, 232}},
        IncursiveRow{"a1", 1.0f, {0, 1, 51, 72, 85, 112, 127, 128}}),
    RowName{});

struct IncursivePointRow {
    std::string name;
    float a;
    int channel;
    int expected;
};

class IncursivePoint : public testing::TestWithParam<IncursivePointRow> {};

TEST_P(IncursivePoint, RoundsToNearestEven)
{
    const ChannelOutcome o = maps::incursiveChannel(GetParam().a, std::int16_t(GetParam().channel));
    EXPECT_EQ(o.value, GetParam().expected);
    EXPECT_FALSE(o.failed());
}

// Traced with a·c·255/(255 + a·c): a = 1, c = 255 gives 127.5, which rounds to the even 128. a =
// −3, c = 255 gives −195075/−510 = 382.5, which rounds to 382 and is not clamped. a = −1, c = 253
// gives −32257.5, which rounds to −32258.
INSTANTIATE_TEST_SUITE_P(Ties, IncursivePoint,
    testing::Values(
        IncursivePointRow{"a1_c255_127_5_to_128", 1.0f, 255, 128},
        IncursivePointRow{"a_minus3_c255_382_5_to_382_unclamped", -3.0f, 255, 382},
        IncursivePointRow{"a1_c51_just_above_42_5", 1.0f, 51, 43},
        IncursivePointRow{"a0_3_c170_single_parameter", single("0.3"), 170, 43},
        IncursivePointRow{"a_minus1_c253_tie_to_even", -1.0f, 253, -32258}),
    RowName{});

TEST(Incursive, HugeParameterSaturatesEveryChannelButZero)
{
    // Channel 0 stays 0 even for a huge parameter; every other channel must saturate at 255.
    EXPECT_EQ(maps::incursiveChannel(1e6f, 0).value, 0);
    for (int c = 1; c < 256; ++c)
        EXPECT_EQ(maps::incursiveChannel(1e6f, std::int16_t(c)).value, 255) << "c = " << c;
}

TEST(Incursive, NonNegativeParameterStaysInChannelRange)
{
    // Includes both zeros, the smallest subnormal and FLT_MAX. For none of them may a channel fail
    // or leave 0..255.
    for (float a : {0.0f, -0.0f, 0x1p-149f, 1e-30f, 0.5f, 1.0f, 4.0f, 1e6f, kFltMax}) {
        for (int c = 0; c < 256; ++c) {
            const ChannelOutcome o = maps::incursiveChannel(a, std::int16_t(c));
            EXPECT_FALSE(o.failed()) << "a = " << a << ", c = " << c;
            EXPECT_GE(o.value, 0) << "a = " << a << ", c = " << c;
            EXPECT_LE(o.value, 255) << "a = " << a << ", c = " << c;
        }
    }
}

TEST(Incursive, MinusHalfDescendsToMinus255WithRepeats)
{
    EXPECT_EQ(maps::incursiveChannel(-0.5f, 1).value, -1);
    EXPECT_EQ(maps::incursiveChannel(-0.5f, 255).value, -255);
    bool repeats = false;
    // For a = −0.5 the results may not rise from one channel to the next, and at least one pair
    // must be equal.
    for (int c = 2; c < 256; ++c) {
        const ChannelOutcome prev = maps::incursiveChannel(-0.5f, std::int16_t(c - 1));
        const ChannelOutcome o = maps::incursiveChannel(-0.5f, std::int16_t(c));
        EXPECT_FALSE(o.failed()) << "c = " << c;
        EXPECT_LE(o.value, prev.value) << "c = " << c;
        repeats = repeats || o.value == prev.value;
    }
    EXPECT_TRUE(repeats);
}

TEST(Incursive, MinusOneFailsOnlyAtTheTop)
{
    for (int c = 1; c <= 253; ++c) {
        const ChannelOutcome o = maps::incursiveChannel(-1.0f, std::int16_t(c));
        EXPECT_FALSE(o.failed()) << "c = " << c;
        EXPECT_LE(o.value, c == 1 ? -1 : maps::incursiveChannel(-1.0f, std::int16_t(c - 1)).value)
            << "c = " << c;
    }
    EXPECT_EQ(maps::incursiveChannel(-1.0f, 1).value, -1);

    // For a = −1, channel 254 gives −254·255/1 = −64770. That leaves int16, and only the overflow
    // flag shows it.
    const ChannelOutcome c254 = maps::incursiveChannel(-1.0f, 254);
    EXPECT_EQ(c254.mapStatus, FloatStatus::Ok);
    EXPECT_EQ(c254.conversionStatus, FloatStatus::Ok);
    EXPECT_TRUE(c254.conversionOverflow);

    // For a = −1, channel 255 makes 255 + a·c zero, so the map itself reports DivisionByZero.
    const ChannelOutcome c255 = maps::incursiveChannel(-1.0f, 255);
    EXPECT_EQ(c255.mapStatus, FloatStatus::DivisionByZero);
}

// --- Hyperincursive map ----------------------------------------------------

constexpr std::array<int, 5> kHyperChannels{0, 64, 128, 200, 255};

struct HyperRow {
    std::string name;
    float a;
    Solution solution;
    std::array<int, 5> expected;      // for kHyperChannels
    // The incursive map is applied to the hyperincursive result with the same a. Rounding keeps it
    // from giving back the input exactly: at a = 4, 64 maps to 17 and 17 comes back as 54.
    std::array<int, 5> reconstructed; // the incursive map applied to expected
};

class HyperincursiveTable : public testing::TestWithParam<HyperRow> {};

TEST_P(HyperincursiveTable, MapsAndReconstructs)
{
    const auto& row = GetParam();
    for (std::size_t i = 0; i < kHyperChannels.size(); ++i) {
        const int c = kHyperChannels[i];
        const ChannelOutcome o = maps::hyperincursiveChannel(row.a, row.solution, std::int16_t(c));
        EXPECT_EQ(o.value, row.expected[i]) << "c = " << c;
        EXPECT_FALSE(o.failed()) << "c = " << c;
        const ChannelOutcome back = maps::incursiveChannel(row.a, o.value);
        EXPECT_EQ(back.value, row.reconstructed[i]) << "c = " << c;
        EXPECT_FALSE(back.failed()) << "c = " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(Parameters, HyperincursiveTable,
    testing::Values(
        HyperRow{"a4_lower", 4.0f, Solution::Lower, {0, 17, 38, 68, 128}, {0, 54, 95, 132, 170}},
        HyperRow{"a4_upper", 4.0f, Solution::Upper, {255, 238, 217, 187, 128}, {204, 201, 197, 190, 170}},
        HyperRow{"a5_lower", 5.0f, Solution::Lower, {0, 14, 29, 50, 70}, {0, 55, 92, 126, 148}},
        HyperRow{"a5_upper", 5.0f, Solution::Upper, {255, 241, 226, 205, 185}, {212, 210, 208, 204, 200}}),
    RowName{});

TEST(Hyperincursive, LargeParameterGivesExtremesThatReconstructThemselves)
{
    for (int c = 0; c < 256; ++c) {
        // At a = 900 every channel goes to 0 in the lower solution and 255 in the upper one. The
        // incursive map sends 0 and 255 to themselves, so these extremes reconstruct exactly.
        EXPECT_EQ(maps::hyperincursiveChannel(900.0f, Solution::Lower, std::int16_t(c)).value, 0) << "c = " << c;
        EXPECT_EQ(maps::hyperincursiveChannel(900.0f, Solution::Upper, std::int16_t(c)).value, 255) << "c = " << c;
    }
    EXPECT_EQ(maps::incursiveChannel(900.0f, 0).value, 0);
    EXPECT_EQ(maps::incursiveChannel(900.0f, 255).value, 255);
}

TEST(Hyperincursive, SolutionsKeepToTheirHalves)
{
    // For every tested a from 4 up to FLT_MAX, the lower solution stays in 0..128 and the upper in
    // 128..255, without failing.
    for (float a : {4.0f, 4.5f, 5.0f, 10.0f, 900.0f, 1e6f, kFltMax}) {
        for (int c = 0; c < 256; ++c) {
            const ChannelOutcome lower = maps::hyperincursiveChannel(a, Solution::Lower, std::int16_t(c));
            const ChannelOutcome upper = maps::hyperincursiveChannel(a, Solution::Upper, std::int16_t(c));
            EXPECT_FALSE(lower.failed()) << "a = " << a << ", c = " << c;
            EXPECT_FALSE(upper.failed()) << "a = " << a << ", c = " << c;
            EXPECT_GE(lower.value, 0) << "a = " << a << ", c = " << c;
            EXPECT_LE(lower.value, 128) << "a = " << a << ", c = " << c;
            EXPECT_GE(upper.value, 128) << "a = " << a << ", c = " << c;
            EXPECT_LE(upper.value, 255) << "a = " << a << ", c = " << c;
        }
    }
}

// --- Channel tables and rows -----------------------------------------------

constexpr std::uint32_t kSentinel = 0x12345678u; // alpha no mapped pixel has
// What an inverting table makes of a black channel, which positions beyond the source read.
constexpr std::uint32_t kWhite = 0xffffffffu;
// 0x4d is 77, the channel value the expected failure messages print in decimal.
constexpr int kFailingChannel = 0x4d;

ChannelOutcome invertedOutcome(std::int16_t c)
{
    ChannelOutcome o;
    // Only the value is set, so the statuses keep their defaults; MapRowGeometry asserts that a
    // table of these reports no failures.
    o.value = std::int16_t(255 - c);
    return o;
}

// Complements the 24 colour bits and forces alpha 0xff, as mapping with the inverting table does:
// 0xff102030 becomes 0xffefdfcf.
std::uint32_t invertedPixel(std::uint32_t pixel) { return 0xff000000u | (~pixel & 0xffffffu); }

ChannelTable tableOf(const std::function<ChannelOutcome(std::int16_t)>& map, std::string description = "the test map")
{
    ChannelTable table;
    table.fill(map, std::move(description));
    return table;
}

ChannelTable invertingTable(std::optional<ChannelOutcome> failure = std::nullopt, int failingChannel = kFailingChannel)
{
    // A table that inverts every channel except failingChannel, which gets the given failure when
    // there is one.
    return tableOf([=](std::int16_t c) { return failure && c == failingChannel ? *failure : invertedOutcome(c); });
}

ChannelOutcome mapFailure(FloatStatus status)
{
    ChannelOutcome o;
    o.mapStatus = status;
    return o;
}

using Row = std::vector<std::uint32_t>;

const Row kSourceRow{0xff102030u, 0xff405060u, 0xff708090u, 0xffa0b0c0u};

struct GeometryRow {
    std::string name;
    std::size_t sourceLength; // leading part of kSourceRow
    std::size_t targetLength;
    int positions;
    Row expected;
};

// Both the straight loop of a table without failures and the checked loop of
// one with failures must place pixels the same way.
class MapRowGeometry : public testing::TestWithParam<std::tuple<GeometryRow, bool>> {};

TEST_P(MapRowGeometry, PlacesPixels)
{
    const auto& [row, tableHasFailures] = GetParam();
    // The only failure sits at channel 0x4d, and no source pixel has that value. So the table
    // takes its checked loop while every pixel still succeeds.
    const ChannelTable table = tableHasFailures ? invertingTable(mapFailure(FloatStatus::Overflow)) : invertingTable();
    ASSERT_EQ(table.hasFailures(), tableHasFailures);
    Row target(row.targetLength, kSentinel);
    // Shortens the source to its first sourceLength pixels; positions beyond that read black.
    const maps::RowFailure failure = maps::mapRow(
        table, std::span(kSourceRow).first(row.sourceLength), target, row.positions);
    // A column of −1 means no pixel failed.
    EXPECT_EQ(failure.column, -1);
    EXPECT_EQ(target, row.expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, MapRowGeometry,
    testing::Combine(
        testing::Values(
            GeometryRow{"channels_keep_their_places", 4, 4, 4, {0xffefdfcfu, 0xffbfaf9fu, 0xff8f7f6fu, 0xff5f4f3fu}},
            GeometryRow{"beyond_source_reads_black", 2, 4, 4, {0xffefdfcfu, 0xffbfaf9fu, kWhite, kWhite}},
            GeometryRow{"beyond_target_is_dropped", 4, 2, 4, {0xffefdfcfu, 0xffbfaf9fu}},
            GeometryRow{"fewer_positions_than_pixels", 4, 4, 2, {0xffefdfcfu, 0xffbfaf9fu, kSentinel, kSentinel}},
            GeometryRow{"no_positions", 4, 4, 0, {kSentinel, kSentinel, kSentinel, kSentinel}},
            GeometryRow{"empty_source", 0, 3, 2, {kWhite, kWhite, kSentinel}}),
        testing::Bool()),
    [](const testing::TestParamInfo<std::tuple<GeometryRow, bool>>& info) {
        // Each geometry row runs twice, and the suffix tells the two loops apart in the test name.
        return std::get<0>(info.param).name + (std::get<1>(info.param) ? "_checked" : "_straight");
    });

TEST(MapRow, ClampsOutcomesOutsideTheChannelRange)
{
    // a = -3 sends 1 to -3 and 255 to 382.
    const ChannelTable table = tableOf([](std::int16_t c) { return maps::incursiveChannel(-3.0f, c); });
    Row target(1, kSentinel);
    // The source is red 255, green 1 and blue 0. The map sends them to 382, −3 and 0, which are
    // clamped to 255, 0 and 0, giving 0xffff0000.
    maps::mapRow(table, Row{0xffff0100u}, target, 1);
    EXPECT_EQ(target[0], 0xffff0000u);
}

struct RowFailureRow {
    std::string name;
    Row source;
    int positions;
    std::optional<ChannelOutcome> failure;
    int failingChannel;
    int column;
    ErrorKind kind;
    std::string message;
    Row expected;
};

class MapRowFailure : public testing::TestWithParam<RowFailureRow> {};

TEST_P(MapRowFailure, StopsBeforeTheFailingPixel)
{
    const auto& row = GetParam();
    Row target(4, kSentinel);
    const maps::RowFailure failure =
        maps::mapRow(invertingTable(row.failure, row.failingChannel), row.source, target, row.positions);
    EXPECT_EQ(failure.column, row.column);
    EXPECT_EQ(failure.kind, row.kind);
    EXPECT_EQ(failure.message, row.message);
    EXPECT_EQ(target, row.expected);
}

// The message is the table's description, a phrase for the kind of failure, and the channel value
// in decimal. In the last row the source holds two pixels, so column 2 reads black, channel 0,
// which is the failing channel there.
INSTANTIATE_TEST_SUITE_P(Rows, MapRowFailure,
    testing::Values(
        RowFailureRow{"blue_fails_third_pixel", {0xff102030u, 0xff405060u, 0xff10204du, 0xffa0b0c0u}, 4,
                      mapFailure(FloatStatus::DivisionByZero), kFailingChannel, 2, ErrorKind::DivisionByZero,
                      "the test map divides by zero at channel value 77",
                      {0xffefdfcfu, 0xffbfaf9fu, kSentinel, kSentinel}},
        RowFailureRow{"red_fails_first_pixel", {0xff4d2030u, 0xff405060u}, 4,
                      mapFailure(FloatStatus::Invalid), kFailingChannel, 0, ErrorKind::InvalidOperation,
                      "the test map has no defined result at channel value 77",
                      {kSentinel, kSentinel, kSentinel, kSentinel}},
        RowFailureRow{"black_beyond_source_fails", {0xff102030u, 0xff405060u}, 4,
                      mapFailure(FloatStatus::Overflow), 0, 2, ErrorKind::Overflow,
                      "the test map gives a number too far from zero to store at channel value 0",
                      {0xffefdfcfu, 0xffbfaf9fu, kSentinel, kSentinel}}),
    RowName{});

TEST(MapRow, FailureEndsWithTheTablesAdvice)
{
    ChannelTable table;
    // The third argument is advice, appended to the message after a full stop and a space.
    table.fill([](std::int16_t c) { return c == 9 ? mapFailure(FloatStatus::DivisionByZero) : invertedOutcome(c); },
               "the test map", "Try another one.");
    Row target(1, kSentinel);
    EXPECT_EQ(maps::mapRow(table, Row{0xff000009u}, target, 1).message,
              "the test map divides by zero at channel value 9. Try another one.");
}

// With a = -1, channel 254 overflows on conversion and 255 divides by zero.
ChannelTable incursiveMinusOneTable()
{
    return tableOf([](std::int16_t c) { return maps::incursiveChannel(-1.0f, c); });
}

// One failure of each kind, at channels 0x10, 0x20, 0x30 and 0x40.
ChannelTable fourFailuresTable()
{
    return tableOf([](std::int16_t c) {
        // Every other channel inverts, so a pixel's failure comes only from the marked channels.
        ChannelOutcome o = invertedOutcome(c);
        switch (c) {
        case 0x10: o.mapStatus = FloatStatus::DivisionByZero; break;
        case 0x20: o.mapStatus = FloatStatus::Invalid; break;
        case 0x30: o.conversionStatus = FloatStatus::Invalid; break;
        case 0x40: o.conversionOverflow = true; break;
        default: break;
        }
        return o;
    });
}

struct PixelOrderRow {
    std::string name;
    // A function pointer, so each run builds its table afresh.
    ChannelTable (*table)();
    std::uint32_t pixel;
    ErrorKind kind;
};

class PixelErrorOrder : public testing::TestWithParam<PixelOrderRow> {};

// All map errors, taken red, green, blue, are reported before any conversion error. For
// 0xfffe00ff, red 254 overflows on conversion and blue 255 divides by zero, and DivisionByZero is
// reported. For 0xff305510, blue's map error at 0x10 beats red's conversion error at 0x30.
TEST_P(PixelErrorOrder, MapErrorsComeBeforeConversionErrorsRedFirst)
{
    Row target(1, kSentinel);
    const maps::RowFailure failure = maps::mapRow(GetParam().table(), Row{GetParam().pixel}, target, 1);
    EXPECT_EQ(failure.column, 0);
    EXPECT_EQ(failure.kind, GetParam().kind);
    // The failing pixel itself stays unwritten.
    EXPECT_EQ(target[0], kSentinel);
}

INSTANTIATE_TEST_SUITE_P(Pixels, PixelErrorOrder,
    testing::Values(
        PixelOrderRow{"incursive_red_overflows_blue_divides_by_zero", incursiveMinusOneTable, 0xfffe00ffu,
                      ErrorKind::DivisionByZero},
        PixelOrderRow{"incursive_red_divides_by_zero_blue_overflows", incursiveMinusOneTable, 0xffff00feu,
                      ErrorKind::DivisionByZero},
        PixelOrderRow{"incursive_green_overflows_only", incursiveMinusOneTable, 0xff00fe00u, ErrorKind::Overflow},
        PixelOrderRow{"map_errors_red_before_blue", fourFailuresTable, 0xff105520u, ErrorKind::DivisionByZero},
        PixelOrderRow{"map_errors_green_before_blue", fourFailuresTable, 0xff552010u, ErrorKind::InvalidOperation},
        PixelOrderRow{"conversion_errors_red_before_green", fourFailuresTable, 0xff403055u, ErrorKind::Overflow},
        PixelOrderRow{"conversion_errors_green_before_blue", fourFailuresTable, 0xff553040u,
                      ErrorKind::InvalidOperation},
        PixelOrderRow{"blue_map_error_before_red_conversion", fourFailuresTable, 0xff305510u,
                      ErrorKind::DivisionByZero}),
    RowName{});

TEST(MapRow, HyperincursivePixelAndItsReconstruction)
{
    struct Case {
        Solution solution;
        std::uint32_t mapped;
        std::uint32_t reconstructed;
    };
    const ChannelTable back = tableOf([](std::int16_t c) { return maps::incursiveChannel(4.0f, c); });
    // The source pixel has red 64, green 128 and blue 200. Lower gives 0x11, 0x26 and 0x44, which
    // are 17, 38 and 68, as the a4_lower table row expects. These come back as 0x36, 0x5f and
    // 0x84, which are 54, 95 and 132.
    for (const Case& k : {Case{Solution::Lower, 0xff112644u, 0xff365f84u},
                          Case{Solution::Upper, 0xffeed9bbu, 0xffc9c5beu}}) {
        const ChannelTable forth =
            tableOf([&](std::int16_t c) { return maps::hyperincursiveChannel(4.0f, k.solution, c); });
        Row mapped(1), reconstructed(1);
        EXPECT_EQ(maps::mapRow(forth, Row{0xff4080c8u}, mapped, 1).column, -1);
        EXPECT_EQ(maps::mapRow(back, mapped, reconstructed, 1).column, -1);
        EXPECT_EQ(mapped[0], k.mapped);
        EXPECT_EQ(reconstructed[0], k.reconstructed);
    }
}

// --- The pass --------------------------------------------------------------

// A picture box reduced to what a pass sees: rows of RGB32 words and an
// inner size the test can change while the pass runs.
class FakeBox final : public maps::PassBox {
public:
    FakeBox(int columns, int rows, std::uint32_t fill)
        : pixels(std::size_t(rows), Row(std::size_t(columns), fill))
    {
    }

    float innerWidth() const override { return width; }
    float innerHeight() const override { return height; }
    std::span<const std::uint32_t> shownRow(int row) override { return rowSpan(row); }
    // Shown and drawing rows share storage, so a pass that reads and writes the same box sees its
    // own writes.
    std::span<std::uint32_t> drawingRow(int row) override { return rowSpan(row); }
    void rowDrawn(int row) override { drawnRows.push_back(row); }

    int cellsNot(std::uint32_t value) const
    {
        int n = 0;
        for (const Row& r : pixels)
            for (std::uint32_t p : r)
                n += p != value;
        return n;
    }

    float width = 0;
    float height = 0;
    std::vector<Row> pixels;
    std::vector<int> drawnRows;

private:
    std::span<std::uint32_t> rowSpan(int row)
    {
        // A row outside storage gives an empty span, which is how positions beyond the target are
        // dropped.
        if (row < 0 || std::size_t(row) >= pixels.size())
            return {};
        return pixels[std::size_t(row)];
    }
};

// No channel of these is 0, 255 or kFailingChannel.
std::uint32_t sourcePixel(int row, int column)
{
    // Red is 0x10 + 0x20·row, green is 0x30 + 0x10·column, and blue is fixed at 0x5a.
    return 0xff000000u | (std::uint32_t(0x10 + 0x20 * row) << 16) | (std::uint32_t(0x30 + 0x10 * column) << 8) | 0x5au;
}

FakeBox sourceBox(int columns, int rows)
{
    FakeBox box(columns, rows, 0);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            box.pixels[std::size_t(r)][std::size_t(c)] = sourcePixel(r, c);
    // The inner size matches the storage until a test overrides it.
    box.width = float(columns);
    box.height = float(rows);
    return box;
}

// Calls `onRow` after every row, and notes each announcement of a pass:
// how many rows it said it walks, and how many it had walked by then.
class RecordingPump final : public maps::RowPump {
public:
    // Only a reference to onRow is kept, so the function must outlive the pump; runPass's
    // parameter does.
    explicit RecordingPump(const std::function<void()>& onRow)
        : onRow_(onRow)
    {
    }
    // Each entry pairs the announced row count with how many rows were already done, so {h + 1, 0}
    // means one announcement made before any row.
    void passStarts(int rows) override { announced.emplace_back(rows, rowsDone_); }
    void rowDone() override
    {
        ++rowsDone_;
        onRow_();
    }
    std::vector<std::pair<int, int>> announced;

private:
    const std::function<void()>& onRow_;
    int rowsDone_ = 0;
};

// Returns the pass's announcements.
std::vector<std::pair<int, int>> runPass(FakeBox& source, FakeBox& target, maps::RowMapper& mapper,
                                         const std::function<void()>& pump)
{
    RecordingPump recording(pump);
    // Each getter returns the same box on every call.
    maps::runPass([&]() -> maps::PassBox& { return source; }, [&]() -> maps::PassBox& { return target; },
                  mapper, recording);
    return recording.announced;
}

maps::FixedMapper invertingMapper(std::optional<ChannelOutcome> failure = std::nullopt)
{
    // A FixedMapper built from the inverting map with the description "the test map", optionally
    // failing at channel 0x4d.
    return {[=](std::int16_t c) { return failure && c == kFailingChannel ? *failure : invertedOutcome(c); },
            "the test map"};
}

struct SizeRow {
    std::string name;
    int width;
    int height;
};

class PassWalk : public testing::TestWithParam<SizeRow> {};

TEST_P(PassWalk, CoversOneColumnAndRowBeyondTheInnerAreaAndPumpsAfterEachRow)
{
    const int w = GetParam().width;
    const int h = GetParam().height;
    FakeBox source = sourceBox(w, h);
    FakeBox target(w + 2, h + 2, kSentinel);
    maps::FixedMapper mapper = invertingMapper();
    std::vector<int> rowsAtPump;
    std::vector<int> cellsAtPump;
    // After each row, the pump records how many rows were reported drawn and how many target cells
    // have been written.
    const auto announced = runPass(source, target, mapper, [&] {
        rowsAtPump.push_back(int(target.drawnRows.size()));
        cellsAtPump.push_back(target.cellsNot(kSentinel));
    });
    // A paced pump spreads the rows over time: it learns their number first.
    EXPECT_EQ(announced, (std::vector<std::pair<int, int>>{{h + 1, 0}}));

    std::vector<int> rows, cells;
    for (int r = 0; r <= h; ++r) {
        rows.push_back(r + 1);
        // The pass walks rows 0..h and columns 0..w, one beyond the inner size each way. For w = 3
        // and h = 2 it walks 3 rows of 4 cells, so the pumps see 4, 8 and 12 written cells.
        cells.push_back((r + 1) * (w + 1));
    }
    EXPECT_EQ(rowsAtPump, rows);
    EXPECT_EQ(cellsAtPump, cells);
    for (int r = 0; r < h + 2; ++r) {
        for (int c = 0; c < w + 2; ++c) {
            // The extra column and row read black from beyond the source and come out white. Cells
            // past them stay sentinel.
            const std::uint32_t expected = r > h || c > w ? kSentinel
                : r < h && c < w                          ? invertedPixel(sourcePixel(r, c))
                                                          : kWhite;
            EXPECT_EQ(target.pixels[std::size_t(r)][std::size_t(c)], expected) << "row " << r << ", column " << c;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, PassWalk,
    testing::Values(
        SizeRow{"w3_h2", 3, 2},
        SizeRow{"w0_h0_single_position", 0, 0},
        SizeRow{"w1_h0", 1, 0},
        SizeRow{"w0_h3", 0, 3}),
    RowName{});

TEST(Pass, TargetOfInnerSizeShowsNothingBeyondIt)
{
    FakeBox source = sourceBox(3, 2);
    FakeBox target(3, 2, kSentinel);
    maps::FixedMapper mapper = invertingMapper();
    int pumps = 0;
    runPass(source, target, mapper, [&] { ++pumps; });
    // The extra row and column fall outside this target and are dropped, yet the extra row is
    // still pumped: 2 + 1 = 3 pumps.
    EXPECT_EQ(pumps, 3);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(target.pixels[std::size_t(r)][std::size_t(c)], invertedPixel(sourcePixel(r, c)));
}

struct BoundChangeRow {
    std::string name;
    int before;
    int after;
};

class PassRowBound : public testing::TestWithParam<BoundChangeRow> {};

TEST_P(PassRowBound, IsReadOncePerPass)
{
    FakeBox source = sourceBox(2, GetParam().before);
    FakeBox target(3, 12, kSentinel);
    maps::FixedMapper mapper = invertingMapper();
    int pumps = 0;
    runPass(source, target, mapper, [&] {
        ++pumps;
        source.height = float(GetParam().after);
    });
    // The height is changed at the first pump, yet the pass still walks before + 1 rows: 4 rows
    // even when it shrinks to 0.
    EXPECT_EQ(pumps, GetParam().before + 1);
    EXPECT_EQ(target.drawnRows.size(), std::size_t(GetParam().before + 1));
}

INSTANTIATE_TEST_SUITE_P(Changes, PassRowBound,
    testing::Values(
        BoundChangeRow{"grows_from_3_to_10", 3, 10},
        BoundChangeRow{"shrinks_from_3_to_0", 3, 0}),
    RowName{});

class PassColumnBound : public testing::TestWithParam<BoundChangeRow> {};

TEST_P(PassColumnBound, IsReadAgainForEveryRow)
{
    FakeBox source = sourceBox(6, 3);
    source.width = float(GetParam().before);
    FakeBox target(7, 4, kSentinel);
    maps::FixedMapper mapper = invertingMapper();
    runPass(source, target, mapper, [&] { source.width = float(GetParam().after); });
    for (int r = 0; r <= 3; ++r) {
        // Row 0 is walked before the first pump changes the width, and each later row uses the new
        // width, through column last inclusive.
        const int last = r == 0 ? GetParam().before : GetParam().after;
        for (int c = 0; c < 7; ++c)
            EXPECT_EQ(target.pixels[std::size_t(r)][std::size_t(c)] != kSentinel, c <= last)
                << "row " << r << ", column " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, PassColumnBound,
    testing::Values(
        BoundChangeRow{"grows_from_2_to_4", 2, 4},
        BoundChangeRow{"shrinks_from_4_to_1", 4, 1}),
    RowName{});

struct PassFailureRow {
    std::string name;
    ChannelOutcome failure;
    ErrorKind kind;
};

class PassFailure : public testing::TestWithParam<PassFailureRow> {};

TEST_P(PassFailure, DrawsTheRowUpToThePixelThenThrows)
{
    FakeBox source = sourceBox(4, 3);
    // Keeps the pixel's red and green but sets its blue to the failing channel, so row 1 fails at
    // column 2.
    source.pixels[1][2] = 0xff000000u | (sourcePixel(1, 2) & 0xffff00u) | std::uint32_t(kFailingChannel);
    FakeBox target(6, 5, kSentinel);
    maps::FixedMapper mapper = invertingMapper(GetParam().failure);
    int pumps = 0;
    std::optional<ErrorKind> kind;
    std::string detail;
    try {
        runPass(source, target, mapper, [&] { ++pumps; });
    } catch (const RuntimeError& e) {
        kind = e.kind();
        detail = e.detail();
    }
    EXPECT_EQ(kind, GetParam().kind);
    EXPECT_NE(detail.find("the test map"), std::string::npos) << detail;
    // Row 0 is pumped; row 1 is reported drawn with columns 0 and 1 written, then the error is
    // thrown before its pump.
    EXPECT_EQ(pumps, 1);
    EXPECT_EQ(target.drawnRows, (std::vector<int>{0, 1}));
    for (int r = 0; r < 5; ++r) {
        // Row 0 holds width 4 plus the extra column, so 5 cells are drawn there.
        const int drawn = r == 0 ? 5 : r == 1 ? 2 : 0;
        for (int c = 0; c < 6; ++c)
            EXPECT_EQ(target.pixels[std::size_t(r)][std::size_t(c)] != kSentinel, c < drawn)
                << "row " << r << ", column " << c;
    }
}

ChannelOutcome conversionFailure(FloatStatus status, bool overflow)
{
    ChannelOutcome o;
    o.conversionStatus = status;
    o.conversionOverflow = overflow;
    return o;
}

INSTANTIATE_TEST_SUITE_P(Kinds, PassFailure,
    testing::Values(
        PassFailureRow{"map_division_by_zero", mapFailure(FloatStatus::DivisionByZero), ErrorKind::DivisionByZero},
        PassFailureRow{"map_invalid", mapFailure(FloatStatus::Invalid), ErrorKind::InvalidOperation},
        PassFailureRow{"map_overflow", mapFailure(FloatStatus::Overflow), ErrorKind::Overflow},
        PassFailureRow{"conversion_invalid", conversionFailure(FloatStatus::Invalid, false),
                       ErrorKind::InvalidOperation},
        PassFailureRow{"conversion_outside_int16", conversionFailure(FloatStatus::Ok, true), ErrorKind::Overflow}),
    RowName{});

// The walk's counters and bounds are 16-bit: a bound of 32767 is walked to
// its end, and the addition after its last column or row overflows.
struct CounterRow {
    std::string name;
    float width;  // inner size of the source, in pixels
    float height;
    int pumps;
    std::size_t rowsDrawn;
    bool overflows;
};

class PassCounters : public testing::TestWithParam<CounterRow> {};

TEST_P(PassCounters, AreSixteenBits)
{
    const auto& row = GetParam();
    FakeBox source = sourceBox(1, 1);
    source.width = row.width;
    source.height = row.height;
    FakeBox target(1, 1, kSentinel);
    maps::FixedMapper mapper = invertingMapper();
    int pumps = 0;
    std::optional<ErrorKind> kind;
    try {
        // The target is 1 by 1, so rows beyond it give empty spans and only the counting is
        // exercised.
        runPass(source, target, mapper, [&] { ++pumps; });
    } catch (const RuntimeError& e) {
        kind = e.kind();
    }
    EXPECT_EQ(kind, row.overflows ? std::optional(ErrorKind::Overflow) : std::nullopt);
    EXPECT_EQ(pumps, row.pumps);
    EXPECT_EQ(target.drawnRows.size(), row.rowsDrawn);
}

// A column bound of 32767 walks through column 32767; the next increment overflows before the
// row's pump, so the row is reported drawn but not pumped. A row bound of 32766 walks 32767 rows
// with a pump after each.
INSTANTIATE_TEST_SUITE_P(Bounds, PassCounters,
    testing::Values(
        CounterRow{"column_bound_32766_completes", 32766, 0, 1, 1, false},
        CounterRow{"column_bound_32767_overflows_after_the_last_column", 32767, 0, 0, 1, true},
        CounterRow{"column_bound_beyond_16_bits_overflows_when_read", 32767.5f, 0, 0, 0, true},
        CounterRow{"row_bound_32766_completes", 0, 32766, 32767, 32767, false},
        CounterRow{"row_bound_32767_overflows_after_the_last_row", 0, 32767, 32768, 32768, true},
        CounterRow{"row_bound_beyond_16_bits_overflows_when_read", 0, 32768, 0, 0, true}),
    RowName{});

// Hands out an inverting table until the first pump, an identity one after.
class SwitchingMapper final : public maps::RowMapper {
public:
    explicit SwitchingMapper(const int& pumps)
        : pumps_(pumps)
    {
    }
    // Records the pump count at each call, so the test can tell when in the pass tables are
    // requested.
    const ChannelTable& tableForRow() override
    {
        pumpsAtCall.push_back(pumps_);
        return pumps_ == 0 ? inverting_ : identity_;
    }
    std::vector<int> pumpsAtCall;

private:
    // A reference to the test's counter, which the pump increments.
    const int& pumps_;
    ChannelTable inverting_ = invertingTable();
    ChannelTable identity_ = tableOf([](std::int16_t c) {
        ChannelOutcome o;
        o.value = c;
        return o;
    });
};

TEST(Pass, AsksTheMapperForATableBeforeEveryRow)
{
    FakeBox source = sourceBox(2, 3);
    FakeBox target(2, 3, kSentinel);
    int pumps = 0;
    SwitchingMapper mapper(pumps);
    runPass(source, target, mapper, [&] { ++pumps; });
    // Three rows plus the extra one make four calls, each made after the previous row's pump. Row
    // 0 gets the inverting table and every later row the identity table.
    EXPECT_EQ(mapper.pumpsAtCall, (std::vector<int>{0, 1, 2, 3}));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(target.pixels[std::size_t(r)][std::size_t(c)],
                      r == 0 ? invertedPixel(sourcePixel(r, c)) : sourcePixel(r, c))
                << "row " << r << ", column " << c;
}

// ---- A row mapped through a table gives every pixel what the map gives its
//      three channels one at a time, and writes nothing past the row.

struct TableRow {
    std::string name;
    std::function<ChannelOutcome(std::int16_t)> map;
};

class MapRowAgainstTheMap : public testing::TestWithParam<TableRow> {};

TEST_P(MapRowAgainstTheMap, PixelByPixel)
{
    const auto& map = GetParam().map;
    ChannelTable table;
    table.fill(map, GetParam().name);
    ASSERT_FALSE(table.hasFailures());
    std::uint32_t state = 12345;
    // A fixed linear congruential sequence, so the same source row comes back on every run.
    const auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    constexpr std::size_t kLength = 317;
    Row source(kLength);
    for (auto& p : source)
        p = next(); // alpha varies too: the result's alpha is always 0xff
    Row target(kLength + 4, kSentinel);
    // The target is 4 words longer than the span handed over, so any write past the row shows up
    // in the tail.
    const maps::RowFailure failure = maps::mapRow(table, source, std::span(target).first(kLength), int(kLength));
    ASSERT_EQ(failure.column, -1);
    for (std::size_t c = 0; c < kLength; ++c) {
        const Channels in = maps::splitColour(maps::colourFromRgb32(source[c]));
        // The expected pixel is built from the map called directly, channel by channel, without
        // the table.
        const std::uint32_t expected =
            maps::rgb32FromColour(maps::packColour(map(in.red).value, map(in.green).value, map(in.blue).value));
        ASSERT_EQ(target[c], expected) << "column " << c << ", source " << std::hex << source[c];
    }
    for (std::size_t c = kLength; c < target.size(); ++c)
        ASSERT_EQ(target[c], kSentinel) << "wrote past the row";
}

INSTANTIATE_TEST_SUITE_P(Maps, MapRowAgainstTheMap,
    testing::Values(
        TableRow{"logistic_3_7", [](std::int16_t c) { return maps::logisticChannel(param("3.7"), c); }},
        TableRow{"logistic_minus_1_negative_channels",
                 [](std::int16_t c) { return maps::logisticChannel(param("-1"), c); }},
        TableRow{"incursive_3_7", [](std::int16_t c) { return maps::incursiveChannel(single("3.7"), c); }},
        // Below 0 for channels 1 to 50, above 255 from 51 on.
        TableRow{"incursive_minus_5_05_outside_the_channel_range",
                 [](std::int16_t c) { return maps::incursiveChannel(single("-5.05"), c); }},
        TableRow{"hyperincursive_lower_5",
                 [](std::int16_t c) { return maps::hyperincursiveChannel(5.0f, Solution::Lower, c); }},
        TableRow{"hyperincursive_upper_4",
                 [](std::int16_t c) { return maps::hyperincursiveChannel(4.0f, Solution::Upper, c); }}),
    RowName{});

// ---- The logistic run's tables follow param, which a nested press may change.

TEST(LogisticRows, RebuildWhenTheParameterChanges)
{
    numeric::Variant param = numeric::Variant::fromSingle(2.5f);
    maps::LogisticRows rows(param);
    // No new table is requested when param changes; each tableForRow after the change is expected
    // to reflect the new value. 128 maps to 2.5·128·128/256 = 160 here, and to 255 at a = 4.
    EXPECT_EQ(rows.tableForRow().outcome(128).value, 160);
    param = numeric::Variant::fromSingle(4.0f);
    EXPECT_EQ(rows.tableForRow().outcome(128).value, 255);
    EXPECT_EQ(rows.tableForRow().description(), "the logistic map with a = 4");
    param = numeric::Variant::fromInteger(4);
    // An Integer 4 must give the same table as a Single 4: 64 maps to 192.
    EXPECT_EQ(rows.tableForRow().outcome(64).value, 192);
    param = numeric::Variant::fromSingle(-513.0f);
    // At −513 channel 128 gives −32832, outside int16.
    EXPECT_TRUE(rows.tableForRow().outcome(128).conversionOverflow);
}

} // namespace
