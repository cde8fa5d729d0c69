/*
 * Tests the numeric library: correctly rounded parsing of text to single precision, narrowing and
 * rounding to 16-bit integers, double-to-single conversion, classification of floating results,
 * Variant comparison and arithmetic, and a clock-seeded random source. Most checks are
 * parameterized: each row struct holds a name, which RowName turns into the test's suffix, plus
 * the input and the expected outcome. A row whose expected value is nullopt, or whose expected
 * value is an ErrorKind, is checked through thrownKind, which turns the RuntimeError a call throws
 * into its kind. Floats are compared through bitsOf, so the sign of zero and every rounding bit
 * count.
 */
#include "param_rows.h"

#include "numeric/errors.h"
#include "numeric/numeric.h"
#include "numeric/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

using numeric::ErrorKind;
using numeric::FloatStatus;
using numeric::RuntimeError;
using numeric::Variant;

namespace {

// NaN and the infinities feed the rows that must be reported as invalid or as overflow; kFltMax is
// the result expected wherever a value rounds down instead of overflowing.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr float kFltMax = std::numeric_limits<float>::max();

// Exact decimal expansions of the rounding boundaries the parser must honour.
// Halfway between 1 and the next float, 1 + 2^-24:
const std::string kHalfAfterOne = "1.000000059604644775390625";
// Halfway between 0 and the smallest subnormal, 2^-150:
const std::string kHalfMinSubnormal =
    "7.00649232162408535461864791644958065640130970938257885878534141944895541342930300743319094181060791015625e-46";
// Halfway between FLT_MAX and the next power of two, FLT_MAX + ulp/2:
const std::string kHalfBeyondMax = "340282356779733661637539395458142568448";

// Comparing bit patterns rather than values makes -0.0f differ from 0.0f, which == treats as
// equal, so the NegativeZero and ToNegativeZero rows really check the sign.
std::uint32_t bitsOf(float value) { return std::bit_cast<std::uint32_t>(value); }

// Runs f and returns the kind of RuntimeError it throws, or nullopt.
template <typename F>
std::optional<ErrorKind> thrownKind(F&& f)
{
    // Only RuntimeError is caught, so any other exception escapes and fails the test. A call that
    // returns normally gives nullopt, which never equals an expected kind.
    try {
        f();
    } catch (const RuntimeError& e) {
        return e.kind();
    }
    return std::nullopt;
}

using testing_support::PrintTo;
using testing_support::RowName;

// --- Errors ----------------------------------------------------------------

// Each kind reads as a name of its own, which the user can tell from the
// others, and the detail follows it.
TEST(RuntimeErrors, NameTheirKindThenTheDetail)
{
    // There are five kinds, so the final check on the set's size fails if any two kinds share a
    // name.
    const ErrorKind kinds[] = {ErrorKind::TypeMismatch, ErrorKind::Overflow, ErrorKind::DivisionByZero,
                               ErrorKind::InvalidOperation, ErrorKind::OutOfStackSpace};
    std::set<std::string> names;
    for (ErrorKind kind : kinds) {
        const std::string name(numeric::errorName(kind));
        EXPECT_FALSE(name.empty());
        names.insert(name);

        // An empty detail leaves what() as the bare name, with no separator after it.
        const RuntimeError bare(kind, "");
        EXPECT_EQ(std::string(bare.what()), name);
        EXPECT_EQ(bare.kind(), kind);

        const RuntimeError detailed(kind, "while drawing");
        EXPECT_EQ(std::string(detailed.what()), name + ": while drawing");
        EXPECT_EQ(detailed.detail(), "while drawing");
    }
    EXPECT_EQ(names.size(), std::size(kinds));
}

// --- Text to single --------------------------------------------------------

struct ParseRow {
    // Rows are compared against expected bit for bit through bitsOf, not with float ==.
    std::string name;
    std::string text;
    float expected;
};

class TextToSingleValue : public testing::TestWithParam<ParseRow> {};

TEST_P(TextToSingleValue, IsCorrectlyRounded)
{
    const auto& row = GetParam();
    const float value = numeric::textToSingle(row.text);
    EXPECT_EQ(bitsOf(value), bitsOf(row.expected))
        << row.text << " gave " << std::hexfloat << value << ", expected " << row.expected;
}

// LeadingZeros must give exactly the result of "3.7", so zeros ahead of the first significant
// digit must not use up any precision.
INSTANTIATE_TEST_SUITE_P(Plain, TextToSingleValue,
    testing::Values(
        ParseRow{"ThreePointSeven", "3.7", 0x1.d9999ap+1f}, // 3.7000000476837158203125
        ParseRow{"PointThree", "0.3", 0x1.333334p-2f},      // 0.300000011920928955078125
        ParseRow{"Four", "4", 4.0f},
        ParseRow{"FourAndAHalf", "4.5", 4.5f},
        ParseRow{"Ten", "10", 10.0f},
        ParseRow{"Negative", "-513", -513.0f},
        ParseRow{"ExplicitPlus", "+2.5", 2.5f},
        ParseRow{"NoIntegerPart", ".5", 0.5f},
        ParseRow{"TrailingPoint", "5.", 5.0f},
        ParseRow{"NegativeZero", "-0", -0.0f},
        ParseRow{"LeadingZeros", "00000000000000000000000000000000000000000003.7", 0x1.d9999ap+1f}),
    RowName{});

// Spaces and tabs around the number are skipped; the Newline error row shows that a trailing
// newline is not.
INSTANTIATE_TEST_SUITE_P(Blanks, TextToSingleValue,
    testing::Values(
        ParseRow{"Spaces", "  3.7  ", 0x1.d9999ap+1f},
        ParseRow{"Tabs", "\t3.7\t", 0x1.d9999ap+1f},
        ParseRow{"Mixed", " \t-4.5 \t", -4.5f}),
    RowName{});

// FractionShifted must be exactly 1, so the exponent is applied to the decimal digits rather than
// to an already rounded fraction. ZeroWithHugeExponent gives zero, not Overflow, even though its
// exponent is too long for any integer type.
INSTANTIATE_TEST_SUITE_P(Exponents, TextToSingleValue,
    testing::Values(
        ParseRow{"Lower", "1e3", 1000.0f},
        ParseRow{"Upper", "1E3", 1000.0f},
        ParseRow{"SignedPositive", "2.5e+2", 250.0f},
        ParseRow{"Negative", "2.5e-3", 0x1.47ae14p-9f},
        ParseRow{"FractionShifted", "0.000001e6", 1.0f},
        ParseRow{"ZeroWithHugeExponent", "0e99999999999999999999", 0.0f}),
    RowName{});

// kHalfAfterOne lies exactly halfway between 1 and 0x1.000002p+0; the tie goes to the even
// mantissa, which is 1. Two hundred trailing zeros keep the tie, but a single 1 after them tips
// the value up, so the parser has to look at every digit. JustBelowOverflowBoundary sits a
// fraction below the overflow tie and stays FLT_MAX.
INSTANTIATE_TEST_SUITE_P(Rounding, TextToSingleValue,
    testing::Values(
        // Through double this becomes 1.0000000596046448, which then ties down to 1.
        ParseRow{"DoubleRoundingTrap", "1.00000005960464477550", 0x1.000002p+0f},
        ParseRow{"ExactTieGoesToEven", kHalfAfterOne, 1.0f},
        ParseRow{"TieWithManyZeros", kHalfAfterOne + std::string(200, '0'), 1.0f},
        ParseRow{"TieBrokenByDigitFarAway", kHalfAfterOne + std::string(200, '0') + "1",
                 0x1.000002p+0f},
        ParseRow{"FltMax", "3.4028235e38", kFltMax},
        ParseRow{"JustAboveFltMaxRoundsDown", "3.40282356e38", kFltMax},
        ParseRow{"NegativeJustAboveFltMax", "-3.40282356e38", -kFltMax},
        ParseRow{"JustBelowOverflowBoundary", "340282356779733661637539395458142568447.999999999",
                 kFltMax}),
    RowName{});

// Underflow gives a zero of the input's sign, never an error. kHalfMinSubnormal is exactly 2^-150,
// which ties to the even result, zero. JustAboveTieToZero puts an extra digit 1 before the
// exponent, which makes the value larger than the tie, so it rounds up to 2^-149.
INSTANTIATE_TEST_SUITE_P(Underflow, TextToSingleValue,
    testing::Values(
        ParseRow{"SmallestSubnormal", "1e-45", 0x1p-149f},
        ParseRow{"ToZero", "1e-50", 0.0f},
        ParseRow{"ToNegativeZero", "-1e-50", -0.0f},
        ParseRow{"HugeNegativeExponent", "1e-99999999999999999999", 0.0f},
        ParseRow{"ExactTieToZero", kHalfMinSubnormal, 0.0f},
        ParseRow{"JustAboveTieToZero", kHalfMinSubnormal.substr(0, kHalfMinSubnormal.find('e')) + "1e-46", 0x1p-149f}),
    RowName{});

struct ParseErrorRow {
    std::string name;
    std::string text;
    ErrorKind kind;
};

class TextToSingleError : public testing::TestWithParam<ParseErrorRow> {};

TEST_P(TextToSingleError, Throws)
{
    const auto& row = GetParam();
    // Because thrownKind gives nullopt when nothing is thrown, a row fails whether the parse
    // succeeds or throws the wrong kind.
    EXPECT_EQ(thrownKind([&] { numeric::textToSingle(row.text); }), row.kind) << row.text;
}

// Every malformed text is a TypeMismatch, including the words nan and inf, a hex prefix, an empty
// or blank string, and bytes outside plain ASCII.
INSTANTIATE_TEST_SUITE_P(NotANumber, TextToSingleError,
    testing::Values(
        ParseErrorRow{"Empty", "", ErrorKind::TypeMismatch},
        ParseErrorRow{"BlanksOnly", " \t ", ErrorKind::TypeMismatch},
        ParseErrorRow{"Word", "abc", ErrorKind::TypeMismatch},
        ParseErrorRow{"CommaDecimal", "3,7", ErrorKind::TypeMismatch},
        ParseErrorRow{"NaNWord", "nan", ErrorKind::TypeMismatch},
        ParseErrorRow{"InfWord", "inf", ErrorKind::TypeMismatch},
        ParseErrorRow{"ExponentWithoutDigits", "1e", ErrorKind::TypeMismatch},
        ParseErrorRow{"ExponentSignWithoutDigits", "1e+", ErrorKind::TypeMismatch},
        ParseErrorRow{"ExponentOnly", "e5", ErrorKind::TypeMismatch},
        ParseErrorRow{"DoubleSign", "--1", ErrorKind::TypeMismatch},
        ParseErrorRow{"SignOnly", "-", ErrorKind::TypeMismatch},
        ParseErrorRow{"PointOnly", ".", ErrorKind::TypeMismatch},
        ParseErrorRow{"SignedPoint", "+.", ErrorKind::TypeMismatch},
        ParseErrorRow{"Hex", "0x10", ErrorKind::TypeMismatch},
        ParseErrorRow{"TwoPoints", "1.2.3", ErrorKind::TypeMismatch},
        ParseErrorRow{"TrailingLetter", "3.7x", ErrorKind::TypeMismatch},
        ParseErrorRow{"InnerBlank", "3 7", ErrorKind::TypeMismatch},
        ParseErrorRow{"BlankAfterSign", "- 3", ErrorKind::TypeMismatch},
        ParseErrorRow{"Newline", "3\n", ErrorKind::TypeMismatch},
        ParseErrorRow{"NoBreakSpace", "\xC2\xA0" "3", ErrorKind::TypeMismatch},
        ParseErrorRow{"FullwidthDigit", "\xEF\xBC\x93", ErrorKind::TypeMismatch}),
    RowName{});

// A value beyond the FLT_MAX tie is reported as Overflow instead of becoming infinity. At the
// exact tie the even choice is the power of two above FLT_MAX, whose mantissa is odd, so that also
// overflows. FractionShiftedUp equals 1e39.
INSTANTIATE_TEST_SUITE_P(TooLarge, TextToSingleError,
    testing::Values(
        ParseErrorRow{"Positive", "1e39", ErrorKind::Overflow},
        ParseErrorRow{"Negative", "-1e39", ErrorKind::Overflow},
        // Above the halfway point FLT_MAX + ulp/2, though it looks like FLT_MAX.
        ParseErrorRow{"JustAboveTie", "3.4028236e38", ErrorKind::Overflow},
        ParseErrorRow{"ExactTieGoesToInfinity", kHalfBeyondMax, ErrorKind::Overflow},
        ParseErrorRow{"NegativeExactTie", "-" + kHalfBeyondMax, ErrorKind::Overflow},
        ParseErrorRow{"FractionShiftedUp", "0.0000001e46", ErrorKind::Overflow},
        ParseErrorRow{"HugeExponent", "1e99999999999999999999", ErrorKind::Overflow}),
    RowName{});

TEST(TextToSingleMessage, QuotesTheTextAndCutsItShort)
{
    try {
        numeric::textToSingle("3,7");
        FAIL() << "no error";
    } catch (const RuntimeError& e) {
        // The detail quotes the text that failed to parse.
        EXPECT_NE(e.detail().find("\"3,7\""), std::string::npos) << e.detail();
    }

    // With 100 characters of input, the detail must keep at least 30 of them yet stay under 50
    // characters, so long text is cut short.
    const std::string longText = std::string(100, 'x');
    try {
        numeric::textToSingle(longText);
        FAIL() << "no error";
    } catch (const RuntimeError& e) {
        EXPECT_NE(e.detail().find(std::string(30, 'x')), std::string::npos) << e.detail();
        EXPECT_LT(e.detail().size(), 50u) << e.detail();
    }

    // A NUL would end the message there; control characters show as U+FFFD.
    try {
        // The length 5 is given explicitly because the string would otherwise end at the embedded
        // NUL. The expected detail shows that each of the three control bytes becomes one
        // replacement character, with the digits and quotes kept.
        numeric::textToSingle(std::string("3\0\n7\x7f", 5));
        FAIL() << "no error";
    } catch (const RuntimeError& e) {
        const std::string replacement = "\xEF\xBF\xBD";
        EXPECT_EQ(e.detail(), "\"3" + replacement + replacement + "7" + replacement + "\"");
    }
}

// --- 16-bit integers -------------------------------------------------------

struct NarrowRow {
    std::string name;
    std::int32_t value;
    std::optional<std::int16_t> expected; // nullopt: Overflow
};

class NarrowToInt16 : public testing::TestWithParam<NarrowRow> {};

TEST_P(NarrowToInt16, KeepsRangeOrOverflows)
{
    const auto& row = GetParam();
    // When a row expects a value, the call must return it unchanged; otherwise the call must throw
    // Overflow.
    if (row.expected) {
        EXPECT_EQ(numeric::narrowToInt16(row.value), *row.expected);
    } else {
        EXPECT_EQ(thrownKind([&] { numeric::narrowToInt16(row.value); }), ErrorKind::Overflow);
    }
}

// Wraps16BitsToSmall is 65541, which keeps only 5 when cut to 16 bits. It must still overflow, so
// the range check has to look at the full 32-bit value.
INSTANTIATE_TEST_SUITE_P(Range, NarrowToInt16,
    testing::Values(
        NarrowRow{"Zero", 0, std::int16_t{0}},
        NarrowRow{"Max", 32767, std::int16_t{32767}},
        NarrowRow{"Min", -32768, std::int16_t{-32768}},
        NarrowRow{"AboveMax", 32768, std::nullopt},
        NarrowRow{"BelowMin", -32769, std::nullopt},
        NarrowRow{"Wraps16BitsToSmall", 65536 + 5, std::nullopt}),
    RowName{});

struct RoundRow {
    std::string name;
    double value;
    std::optional<std::int16_t> expected; // nullopt: overflow
};

class NearestInt16 : public testing::TestWithParam<RoundRow> {};
class FloorInt16 : public testing::TestWithParam<RoundRow> {};

// toInt16 reports overflow through a flag instead of throwing. The value is checked only when the
// row expects success, so what it holds after an overflow is not tested.
void expectConversion(const RoundRow& row, numeric::Rounding rounding)
{
    const numeric::Int16Conversion converted = numeric::toInt16(row.value, rounding);
    EXPECT_EQ(converted.overflow, !row.expected.has_value());
    if (row.expected) {
        EXPECT_EQ(converted.value, *row.expected);
    }
}

TEST_P(NearestInt16, RoundsTiesToEven)
{
    expectConversion(GetParam(), numeric::Rounding::Nearest);
}

TEST_P(FloorInt16, RoundsDown)
{
    expectConversion(GetParam(), numeric::Rounding::Floor);
}

// The walk's bounds raise the overflow as a run-time error.
TEST(NearestInt16Raising, ThrowsOverflowNamingTheValue)
{
    // 236.5 ties to the even 236. 32767.5 ties to 32768, which is out of range, so the call throws
    // Overflow and the detail prints the input as 32767.5.
    EXPECT_EQ(numeric::nearestInt16(236.5), 236);
    try {
        numeric::nearestInt16(32767.5);
        ADD_FAILURE() << "no error for 32767.5";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Overflow);
        EXPECT_EQ(e.detail(), "32767.5");
    }
}

// -32768.5 lies between -32769 and -32768; the even one is -32768, which is in range, so it does
// not overflow. 32767.5 goes to the even 32768 and does overflow. NaN and both infinities always
// overflow.
INSTANTIATE_TEST_SUITE_P(Values, NearestInt16,
    testing::Values(
        RoundRow{"TieDownToEven", 126.5, std::int16_t{126}},
        RoundRow{"TieUpToEven", 127.5, std::int16_t{128}},
        RoundRow{"TwoPointFive", 2.5, std::int16_t{2}},
        RoundRow{"NegativeTie", -1.5, std::int16_t{-2}},
        RoundRow{"NegativeHalf", -0.5, std::int16_t{0}},
        RoundRow{"BelowHalf", 127.4, std::int16_t{127}},
        RoundRow{"AboveHalf", 127.6, std::int16_t{128}},
        RoundRow{"Fraction", 300.2, std::int16_t{300}},
        RoundRow{"JustUnderMax", 32767.4, std::int16_t{32767}},
        RoundRow{"TieAboveMax", 32767.5, std::nullopt},
        RoundRow{"TieAtMinGoesToEven", -32768.5, std::int16_t{-32768}},
        RoundRow{"BelowMin", -32768.6, std::nullopt},
        RoundRow{"NaN", kNaN, std::nullopt},
        RoundRow{"PlusInfinity", kInf, std::nullopt},
        RoundRow{"MinusInfinity", -kInf, std::nullopt}),
    RowName{});

// Floor rounds toward minus infinity: -0.5 gives -1, 32767.9 gives 32767, and -32768.0001 gives
// -32769, which is out of range.
INSTANTIATE_TEST_SUITE_P(Values, FloorInt16,
    testing::Values(
        RoundRow{"Positive", 255.9, std::int16_t{255}},
        RoundRow{"NegativeHalf", -0.5, std::int16_t{-1}},
        RoundRow{"Integer", 7.0, std::int16_t{7}},
        RoundRow{"NearMax", 32767.9, std::int16_t{32767}},
        RoundRow{"Min", -32768.0, std::int16_t{-32768}},
        RoundRow{"JustBelowMin", -32768.0001, std::nullopt},
        RoundRow{"AboveMax", 32768.0, std::nullopt},
        RoundRow{"NaN", kNaN, std::nullopt},
        RoundRow{"Infinity", kInf, std::nullopt}),
    RowName{});

TEST(IncrementInt16, CountsUpAndStopsAtMax)
{
    std::int16_t counter = -1;
    // The counter is passed by reference and raised in place.
    numeric::incrementInt16(counter);
    EXPECT_EQ(counter, 0);

    counter = 32766;
    numeric::incrementInt16(counter);
    EXPECT_EQ(counter, 32767);

    // Raising the counter past 32767 throws Overflow; the next line checks that the counter still
    // holds 32767 afterwards.
    EXPECT_EQ(thrownKind([&] { numeric::incrementInt16(counter); }), ErrorKind::Overflow);
    EXPECT_EQ(counter, 32767) << "a failed increment must leave the counter alone";
}

// --- Double to single ------------------------------------------------------

struct ToSingleRow {
    std::string name;
    double value;
    std::optional<float> expected; // nullopt: Overflow
};

class ToSingle : public testing::TestWithParam<ToSingleRow> {};

TEST_P(ToSingle, RoundsOrOverflows)
{
    const auto& row = GetParam();
    if (row.expected) {
        EXPECT_EQ(bitsOf(numeric::toSingle(row.value)), bitsOf(*row.expected));
    } else {
        EXPECT_EQ(thrownKind([&] { numeric::toSingle(row.value); }), ErrorKind::Overflow);
    }
}

// 0x1.ffffffp+127 is the midpoint between FLT_MAX and 2^128. Values just below it round down to
// FLT_MAX. The midpoint itself ties away from FLT_MAX's odd mantissa and overflows. Values too
// small for a float become a zero of the same sign, with no error.
INSTANTIATE_TEST_SUITE_P(Values, ToSingle,
    testing::Values(
        ToSingleRow{"Rounds", 3.7, 0x1.d9999ap+1f},
        ToSingleRow{"FltMax", 0x1.fffffep+127, kFltMax},
        ToSingleRow{"JustBelowTieRoundsDown", 0x1.fffffefffffffp+127, kFltMax},
        ToSingleRow{"NegativeJustBelowTie", -0x1.fffffefffffffp+127, -kFltMax},
        ToSingleRow{"TieGoesToInfinity", 0x1.ffffffp+127, std::nullopt},
        ToSingleRow{"NegativeTie", -0x1.ffffffp+127, std::nullopt},
        ToSingleRow{"Huge", 1e300, std::nullopt},
        ToSingleRow{"Infinity", kInf, std::nullopt},
        ToSingleRow{"UnderflowsToZero", 1e-50, 0.0f},
        ToSingleRow{"UnderflowsToNegativeZero", -1e-50, -0.0f}),
    RowName{});

TEST(ToSingleNaN, PassesThrough)
{
    // NaN is not treated as Overflow; it comes back as a NaN, and its bits are not compared.
    EXPECT_TRUE(std::isnan(numeric::toSingle(kNaN)));
}

// --- Floating status -------------------------------------------------------

struct DivisionRow {
    std::string name;
    double n;
    double d;
    FloatStatus expected;
};

class DivisionStatus : public testing::TestWithParam<DivisionRow> {};

TEST_P(DivisionStatus, ClassifiesQuotient)
{
    const auto& row = GetParam();
    // The quotient is worked out here and passed in together with its operands, so divisionStatus
    // classifies a result that already exists and can use n and d to tell the cases apart.
    const double q = row.n / row.d;
    EXPECT_EQ(numeric::divisionStatus(row.n, row.d, q), row.expected) << row.n << " / " << row.d;
}

// A NaN operand, 0/0 and inf/inf are Invalid. A nonzero value over a zero of either sign is
// DivisionByZero. 1e308 / 1e-308 would be 1e616, past the double range, so it is Overflow.
INSTANTIATE_TEST_SUITE_P(Cases, DivisionStatus,
    testing::Values(
        DivisionRow{"Ordinary", 1.0, 2.0, FloatStatus::Ok},
        DivisionRow{"ZeroNumerator", 0.0, 5.0, FloatStatus::Ok},
        DivisionRow{"ByZero", 1.0, 0.0, FloatStatus::DivisionByZero},
        DivisionRow{"NegativeByZero", -1.0, 0.0, FloatStatus::DivisionByZero},
        DivisionRow{"ByNegativeZero", 1.0, -0.0, FloatStatus::DivisionByZero},
        DivisionRow{"ZeroByZero", 0.0, 0.0, FloatStatus::Invalid},
        DivisionRow{"NaNByZero", kNaN, 0.0, FloatStatus::Invalid},
        DivisionRow{"NaNByOne", kNaN, 1.0, FloatStatus::Invalid},
        DivisionRow{"InfinityByInfinity", kInf, kInf, FloatStatus::Invalid},
        DivisionRow{"QuotientTooLarge", 1e308, 1e-308, FloatStatus::Overflow},
        DivisionRow{"NegativeQuotientTooLarge", -1e308, 1e-308, FloatStatus::Overflow}),
    RowName{});

struct ResultRow {
    std::string name;
    double r;
    FloatStatus expected;
};

class ResultStatus : public testing::TestWithParam<ResultRow> {};

TEST_P(ResultStatus, ClassifiesResult)
{
    EXPECT_EQ(numeric::resultStatus(GetParam().r), GetParam().expected);
}

// Only non-finite results are flagged: NaN is Invalid and either infinity is Overflow. DBL_MAX and
// the smallest subnormal are both Ok.
INSTANTIATE_TEST_SUITE_P(Cases, ResultStatus,
    testing::Values(
        ResultRow{"Zero", 0.0, FloatStatus::Ok},
        ResultRow{"DblMax", std::numeric_limits<double>::max(), FloatStatus::Ok},
        ResultRow{"Subnormal", std::numeric_limits<double>::denorm_min(), FloatStatus::Ok},
        ResultRow{"NaN", kNaN, FloatStatus::Invalid},
        ResultRow{"PlusInfinity", kInf, FloatStatus::Overflow},
        ResultRow{"MinusInfinity", -kInf, FloatStatus::Overflow}),
    RowName{});

// --- Variant ---------------------------------------------------------------

struct CompareRow {
    // greater and equal are the expected results of comparing value against constant.
    std::string name;
    Variant value;
    std::int16_t constant;
    bool greater;
    bool equal;
};

class VariantCompare : public testing::TestWithParam<CompareRow> {};

TEST_P(VariantCompare, ByValue)
{
    const auto& row = GetParam();
    EXPECT_EQ(row.value.greaterThan(row.constant), row.greater);
    EXPECT_EQ(row.value.equals(row.constant), row.equal);
}

// Comparison is by numeric value across stored types. An Empty Variant counts as zero, a single
// one step above 4 (0x1.000002p+2) is already greater, and NaN is neither greater nor equal.
INSTANTIATE_TEST_SUITE_P(Cases, VariantCompare,
    testing::Values(
        CompareRow{"SingleEqualIsNotGreater", Variant::fromSingle(4.0f), 4, false, true},
        CompareRow{"SingleAbove", Variant::fromSingle(4.5f), 4, true, false},
        CompareRow{"SingleJustAbove", Variant::fromSingle(0x1.000002p+2f), 4, true, false},
        CompareRow{"SingleBelow", Variant::fromSingle(3.5f), 4, false, false},
        CompareRow{"IntegerEqual", Variant::fromInteger(4), 4, false, true},
        CompareRow{"IntegerAbove", Variant::fromInteger(-3), -4, true, false},
        CompareRow{"DoubleJustAbove", Variant::fromDouble(0x1.0000000000001p+2), 4, true, false},
        CompareRow{"DoubleNaN", Variant::fromDouble(kNaN), 0, false, false},
        CompareRow{"EmptyIsZero", Variant(), 0, false, true},
        CompareRow{"EmptyAboveNegative", Variant(), -1, true, false}),
    RowName{});

TEST(VariantValue, SameValueDifferentTypes)
{
    const Variant single = Variant::fromSingle(4.0f);
    const Variant integer = Variant::fromInteger(4);
    EXPECT_EQ(single.toDouble(), integer.toDouble());
    EXPECT_EQ(single.type(), Variant::Type::Single);
    EXPECT_EQ(integer.type(), Variant::Type::Integer);
    // Both widen to 4.0, yet == says they differ, so equality takes the stored type into account
    // and not the value alone.
    EXPECT_FALSE(single == integer);
    EXPECT_TRUE(single == Variant::fromSingle(4.0f));
    EXPECT_EQ(Variant().type(), Variant::Type::Empty);
    EXPECT_EQ(Variant().toDouble(), 0.0);
}

TEST(VariantValue, SingleWidensExactly)
{
    // The single nearest 3.7, not 3.7 itself.
    EXPECT_EQ(Variant::fromSingle(3.7f).toDouble(), 3.7000000476837158203125);
    // Widening keeps the float's own error instead of recovering the decimal 3.7, so the result
    // differs from the double literal.
    EXPECT_NE(Variant::fromSingle(3.7f).toDouble(), 3.7);
}

TEST(VariantValue, TimesGivesDouble)
{
    // times returns a Double Variant here: Integer 3 times 0.5 gives Double 1.5, and Empty counts
    // as 0.
    EXPECT_EQ(Variant::fromInteger(3).times(0.5), Variant::fromDouble(1.5));
    EXPECT_EQ(Variant().times(2.0), Variant::fromDouble(0.0));

    // The product is formed in double from the exact single, not rounded to single.
    const Variant product = Variant::fromSingle(0.1f).times(3.0);
    EXPECT_EQ(product.type(), Variant::Type::Double);
    // 0.1f is 0x1.99999ap-4; three times that in double is exactly 0x1.3333338p-2. That value
    // needs more mantissa bits than a float has, so the result shows the product was not rounded
    // to single.
    EXPECT_EQ(product.toDouble(), 0x1.3333338p-2);
}

// --- Random ----------------------------------------------------------------

std::vector<float> draw(numeric::RandomSource& source, int count)
{
    std::vector<float> values;
    for (int i = 0; i < count; ++i)
        values.push_back(source.next());
    return values;
}

TEST(ClockSeededRandom, SameReadingGivesSameSequence)
{
    std::uint64_t now = 1'700'000'000'123'456'789ULL;
    // Both clock functions capture now by reference, so changing now changes what the next
    // reseedFromClock reads.
    numeric::ClockSeededRandom a([&] { return now; });
    numeric::ClockSeededRandom b([&] { return now; });
    a.reseedFromClock();
    b.reseedFromClock();
    const auto first = draw(a, 1000);
    // Both sources were seeded from the same reading, so their first 1000 draws must match.
    EXPECT_EQ(first, draw(b, 1000));

    // Reseeding reads the clock again: a new reading, a new sequence; the old
    // reading brings the old sequence back.
    now += 1;
    a.reseedFromClock();
    const auto second = draw(a, 1000);
    EXPECT_NE(first, second);

    now -= 1;
    a.reseedFromClock();
    EXPECT_EQ(draw(a, 1000), first);
}

TEST(ClockSeededRandom, DifferentReadingsGiveDifferentSequences)
{
    // The readings 0 and 1 are adjacent seeds; at most one of the ten draws may coincide, so a
    // seed that barely changes the state fails.
    numeric::ClockSeededRandom a([] { return std::uint64_t{0}; });
    numeric::ClockSeededRandom b([] { return std::uint64_t{1}; });
    a.reseedFromClock();
    b.reseedFromClock();
    const auto fromA = draw(a, 10);
    const auto fromB = draw(b, 10);
    int same = 0;
    for (std::size_t i = 0; i < fromA.size(); ++i)
        same += fromA[i] == fromB[i];
    EXPECT_LT(same, 2);
}

TEST(ClockSeededRandom, ValuesAreExactAndCoverTheUnitInterval)
{
    numeric::ClockSeededRandom source([] { return std::uint64_t{42}; });
    source.reseedFromClock();
    float lowest = 1.0f;
    float highest = 0.0f;
    for (int i = 0; i < 100000; ++i) {
        const float v = source.next();
        ASSERT_GE(v, 0.0f);
        ASSERT_LT(v, 1.0f);
        // Multiplying by 2^24 is exact for values in [0, 1), so a whole-number result means v is k
        // / 2^24 for some k from 0 to 2^24 - 1.
        const float scaled = v * 0x1p24f;
        ASSERT_EQ(scaled, std::floor(scaled)) << "not a multiple of 2^-24: " << v;
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    // Over 100000 draws, values must come near both ends of the interval: below 0.001 and above
    // 0.999.
    EXPECT_LT(lowest, 0.001f);
    EXPECT_GT(highest, 0.999f);
}

TEST(ClockSeededRandom, SystemClockByDefault)
{
    // Built without a clock function, the seed is out of the test's control, so only the [0, 1)
    // range of the draws is checked.
    numeric::ClockSeededRandom source;
    source.reseedFromClock();
    for (const float v : draw(source, 100)) {
        EXPECT_GE(v, 0.0f);
        EXPECT_LT(v, 1.0f);
    }
}

} // namespace
