#include "numeric.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace numeric {

namespace {

constexpr double kInt16Min = std::numeric_limits<std::int16_t>::min();
constexpr double kInt16Max = std::numeric_limits<std::int16_t>::max();

// Control characters (a NUL would end the message early, a line break
// would split it) show as the replacement character.
void appendShown(std::string& message, std::string_view text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            message += "\xEF\xBF\xBD";
        else
            message += c;
    }
}

// Parameter text goes into messages quoted; long text is cut so a pasted
// paragraph does not swamp the message, and never inside a UTF-8 sequence.
std::string quoted(std::string_view text)
{
    constexpr std::size_t limit = 40;
    std::string result = "\"";
    if (text.size() <= limit) {
        appendShown(result, text);
        result += '"';
        return result;
    }
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    appendShown(result, text.substr(0, cut));
    result += "...\"";
    return result;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view trimBlanks(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// What the syntax check learns about a number, enough to tell an overflow
// from an underflow when the conversion reports the value out of range.
struct NumberShape {
    bool valid = false;
    bool hasNonZeroDigit = false;
    // Decimal order of the leading significant digit, exponent included:
    // the value lies in [10^order, 10^(order+1)).
    std::int64_t order = 0;
};

NumberShape checkNumber(std::string_view s)
{
    NumberShape shape;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;

    std::int64_t integerDigits = 0;
    std::int64_t firstNonZeroInteger = -1; // index among the integer digits
    while (i < s.size() && isDigit(s[i])) {
        if (s[i] != '0' && firstNonZeroInteger < 0)
            firstNonZeroInteger = integerDigits;
        ++integerDigits;
        ++i;
    }
    std::int64_t fractionDigits = 0;
    std::int64_t firstNonZeroFraction = -1; // index after the point
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i])) {
            if (s[i] != '0' && firstNonZeroFraction < 0)
                firstNonZeroFraction = fractionDigits;
            ++fractionDigits;
            ++i;
        }
    }
    if (integerDigits + fractionDigits == 0)
        return shape;

    std::int64_t exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            negative = s[i] == '-';
            ++i;
        }
        if (i == s.size() || !isDigit(s[i]))
            return shape;
        // Saturate: far beyond any float exponent, still far from int64 limits.
        constexpr std::int64_t cap = 1'000'000'000;
        while (i < s.size() && isDigit(s[i])) {
            if (exponent < cap)
                exponent = exponent * 10 + (s[i] - '0');
            ++i;
        }
        if (negative)
            exponent = -exponent;
    }
    if (i != s.size())
        return shape;

    shape.valid = true;
    if (firstNonZeroInteger >= 0) {
        shape.hasNonZeroDigit = true;
        shape.order = integerDigits - 1 - firstNonZeroInteger + exponent;
    } else if (firstNonZeroFraction >= 0) {
        shape.hasNonZeroDigit = true;
        shape.order = -(firstNonZeroFraction + 1) + exponent;
    }
    return shape;
}

[[noreturn]] void throwOverflow(double value)
{
    throw RuntimeError(ErrorKind::Overflow, formatNumber(value));
}

} // namespace

float textToSingle(std::string_view text)
{
    const std::string_view s = trimBlanks(text);
    const NumberShape shape = checkNumber(s);
    if (!shape.valid)
        throw RuntimeError(ErrorKind::TypeMismatch, quoted(text));

    // from_chars takes a leading '-' but not '+'. It rounds the full decimal
    // string straight to float, which strtof cannot promise without the
    // locale getting a say in the decimal point.
    std::string_view digits = s;
    if (digits.front() == '+')
        digits.remove_prefix(1);
    float value = 0.0f;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                           std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // The value is left untouched here, so decide from the digits: a
        // value of 1 or more can only be out of range by overflowing.
        if (shape.hasNonZeroDigit && shape.order >= 0)
            throw RuntimeError(ErrorKind::Overflow, quoted(text));
        // Below half the smallest subnormal: rounds to a zero of the sign written.
        return s.front() == '-' ? -0.0f : 0.0f;
    }
    if (ec != std::errc{} || end != digits.data() + digits.size())
        throw RuntimeError(ErrorKind::TypeMismatch, quoted(text));
    if (std::isinf(value))
        throw RuntimeError(ErrorKind::Overflow, quoted(text));
    return value;
}

std::int16_t narrowToInt16(std::int32_t value)
{
    if (value < std::numeric_limits<std::int16_t>::min()
        || value > std::numeric_limits<std::int16_t>::max())
        throw RuntimeError(ErrorKind::Overflow, std::to_string(value));
    return static_cast<std::int16_t>(value);
}

Int16Conversion toInt16(double value, Rounding rounding)
{
    // nearbyint follows the current rounding mode, which is never changed
    // from round-to-nearest-even, and raises no inexact trap.
    const double rounded = rounding == Rounding::Nearest ? std::nearbyint(value) : std::floor(value);
    // Written so that NaN fails the test too.
    if (!(rounded >= kInt16Min && rounded <= kInt16Max))
        return {0, true};
    return {static_cast<std::int16_t>(rounded), false};
}

std::int16_t nearestInt16(double value)
{
    const Int16Conversion converted = toInt16(value, Rounding::Nearest);
    if (converted.overflow)
        throwOverflow(value);
    return converted.value;
}

void incrementInt16(std::int16_t& counter)
{
    if (counter == std::numeric_limits<std::int16_t>::max())
        throw RuntimeError(ErrorKind::Overflow, std::to_string(counter) + " + 1");
    ++counter;
}

float toSingle(double value)
{
    if (std::isnan(value))
        return static_cast<float>(value);
    // The conversion rounds to nearest even; anything that lands on
    // infinity was beyond the single range.
    const float single = static_cast<float>(value);
    if (std::isinf(single))
        throwOverflow(value);
    return single;
}

double squareRoot(double value)
{
    return std::sqrt(value);
}

FloatStatus divisionStatus(double n, double d, double q)
{
    if (std::isfinite(q))
        return FloatStatus::Ok;
    if (d == 0.0) {
        if (std::isnan(n) || n == 0.0)
            return FloatStatus::Invalid;
        if (std::isfinite(n))
            return FloatStatus::DivisionByZero;
    }
    if (std::isnan(q))
        return FloatStatus::Invalid;
    return FloatStatus::Overflow;
}

FloatStatus resultStatus(double r)
{
    if (std::isnan(r))
        return FloatStatus::Invalid;
    if (std::isinf(r))
        return FloatStatus::Overflow;
    return FloatStatus::Ok;
}

ErrorKind errorKindOf(FloatStatus status)
{
    switch (status) {
    case FloatStatus::DivisionByZero:
        return ErrorKind::DivisionByZero;
    case FloatStatus::Invalid:
        return ErrorKind::InvalidOperation;
    case FloatStatus::Ok:
    case FloatStatus::Overflow:
        break;
    }
    return ErrorKind::Overflow;
}

std::string formatNumber(double value)
{
    char buffer[64];
    const float single = static_cast<float>(value);
    const auto written = static_cast<double>(single) == value
        ? std::to_chars(buffer, buffer + sizeof buffer, single)
        : std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, written.ptr);
}

Variant Variant::fromInteger(std::int16_t v)
{
    Variant result;
    result.type_ = Type::Integer;
    result.integer_ = v;
    return result;
}

Variant Variant::fromSingle(float v)
{
    Variant result;
    result.type_ = Type::Single;
    result.single_ = v;
    return result;
}

Variant Variant::fromDouble(double v)
{
    Variant result;
    result.type_ = Type::Double;
    result.double_ = v;
    return result;
}

double Variant::toDouble() const
{
    switch (type_) {
    case Type::Empty:
        return 0.0;
    case Type::Integer:
        return integer_;
    case Type::Single:
        return single_;
    case Type::Double:
        return double_;
    }
    return 0.0;
}

bool Variant::greaterThan(std::int16_t constant) const
{
    return toDouble() > constant;
}

bool Variant::equals(std::int16_t constant) const
{
    return toDouble() == constant;
}

Variant Variant::times(double rhs) const
{
    return fromDouble(toDouble() * rhs);
}

} // namespace numeric
