#pragma once

#include "errors.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The numeric services the handlers rely on. No Qt here: everything is plain
// IEEE arithmetic, so the tests can compare bits.
namespace numeric {

// Parameter text to single precision, correctly rounded from the decimal
// digits (never through double). Accepts optional blanks around an optional
// sign, digits with an optional decimal point, and an optional exponent.
// Throws TypeMismatch for empty or non-numeric text, Overflow beyond the
// single range. Locale-independent: "3,7" is not a number.
float textToSingle(std::string_view text);

// 32-bit to 16-bit integer; Overflow outside -32768..32767.
std::int16_t narrowToInt16(std::int32_t value);

// How a floating value becomes an integer: to the nearest, ties to even, or
// to the largest integer not above it.
enum class Rounding : std::uint8_t { Nearest, Floor };

// A floating value rounded to a 16-bit integer. It never throws, so a whole
// channel table can be built ahead of a pass: `overflow` says that the
// rounded value lies outside -32768..32767 or is not a number.
struct Int16Conversion {
    std::int16_t value = 0;
    bool overflow = false;
};
Int16Conversion toInt16(double value, Rounding rounding);

// The nearest 16-bit integer, ties to even; Overflow where toInt16 reports it.
std::int16_t nearestInt16(double value);

// Adds 1 to a 16-bit counter; Overflow past 32767.
void incrementInt16(std::int16_t& counter);

// Floating value to single precision; Overflow beyond the single range.
float toSingle(double value);

double squareRoot(double value);

// Error kinds that a floating operation's result can signal, tested right
// after the step, before the value is used further.
enum class FloatStatus : std::uint8_t { Ok, DivisionByZero, Overflow, Invalid };

// Status of a division n / d that gave q.
FloatStatus divisionStatus(double n, double d, double q);
// Status of any other operation on finite operands that gave r.
FloatStatus resultStatus(double r);
// The run-time error a status other than Ok raises.
ErrorKind errorKindOf(FloatStatus status);

// The shortest text that reads back to the same value: as a single where the
// value is one ("3.7", not "3.700000047683716"), else as a double. The C
// locale Qt may have set has no say in it.
std::string formatNumber(double value);

// A variant as the handlers use it: empty, 16-bit integer, single or double.
class Variant {
public:
    enum class Type : std::uint8_t { Empty, Integer, Single, Double };

    Variant() = default;
    static Variant fromInteger(std::int16_t v);
    static Variant fromSingle(float v);
    static Variant fromDouble(double v);

    Type type() const { return type_; }
    // The value widened exactly to double (Empty is 0).
    double toDouble() const;

    // Strict comparison by value with a 16-bit constant.
    bool greaterThan(std::int16_t constant) const;
    bool equals(std::int16_t constant) const;

    // Multiplication by a double: always a double variant.
    Variant times(double rhs) const;

    bool operator==(const Variant& other) const = default;

private:
    Type type_ = Type::Empty;
    std::int16_t integer_ = 0;
    float single_ = 0.0f;
    double double_ = 0.0;
};

} // namespace numeric
