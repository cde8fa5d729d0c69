// numeric::textToSingle over arbitrary bytes, against glibc's strtof_l in
// the "C" locale (correctly rounded straight from the decimal, no double
// rounding) and a grammar written here from the documented syntax:
//  - the outcome is a value, or a RuntimeError of kind TypeMismatch or Overflow;
//  - a value comes only from a plain decimal, bit for bit the reference's;
//  - a plain decimal is never a TypeMismatch, and an Overflow exactly when the
//    reference rounds to infinity.
// Each input is checked as it is, and also turned into a decimal next to a
// rounding boundary of single precision (the cases random bytes rarely hit).

#include "fuzz_check.h"

#include "numeric/errors.h"
#include "numeric/numeric.h"

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <optional>
#include <string>
#include <string_view>

using fuzz::fail;
using numeric::ErrorKind;

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The documented syntax: blanks (space, tab) around an optional sign, digits
// with an optional decimal point (at least one digit in all), and an optional
// exponent of e or E, an optional sign and at least one digit. Gives the text
// without its blanks, or nothing when the text is not a plain decimal.
std::optional<std::string_view> plainDecimal(std::string_view s)
{
    std::size_t begin = 0;
    std::size_t end = s.size();
    while (begin < end && isBlank(s[begin]))
        ++begin;
    while (end > begin && isBlank(s[end - 1]))
        --end;
    const std::string_view t = s.substr(begin, end - begin);
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        ++i;
    std::size_t digits = 0;
    while (i < t.size() && isDigit(t[i]))
        ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && isDigit(t[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-'))
            ++i;
        std::size_t exponentDigits = 0;
        while (i < t.size() && isDigit(t[i]))
            ++i, ++exponentDigits;
        if (exponentDigits == 0)
            return std::nullopt;
    }
    if (i != t.size())
        return std::nullopt;
    return t;
}

locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

std::uint32_t bitsOf(float v) { return std::bit_cast<std::uint32_t>(v); }

void check(std::string_view text)
{
    std::optional<float> value;
    std::optional<ErrorKind> kind;
    std::string what;
    try {
        value = numeric::textToSingle(text);
    } catch (const numeric::RuntimeError& e) {
        kind = e.kind();
        what = e.what();
    }
    // Anything else thrown escapes to std::terminate: a crash for libFuzzer.

    if (kind && *kind != ErrorKind::TypeMismatch && *kind != ErrorKind::Overflow)
        fail("textToSingle(%s) threw kind %d (%s)", fuzz::printable(text).c_str(), int(*kind), what.c_str());

    const std::optional<std::string_view> decimal = plainDecimal(text);
    if (!decimal) {
        if (value)
            fail("textToSingle(%s) accepted text that is not a plain decimal, giving %a",
                 fuzz::printable(text).c_str(), double(*value));
        if (*kind != ErrorKind::TypeMismatch)
            fail("textToSingle(%s): not a number, yet %s", fuzz::printable(text).c_str(), what.c_str());
        return;
    }

    const std::string digits(*decimal);
    char* end = nullptr;
    const float reference = strtof_l(digits.c_str(), &end, cLocale());
    if (end != digits.c_str() + digits.size())
        fail("reference strtof_l stopped early on %s", fuzz::printable(digits).c_str());

    if (std::isinf(reference)) {
        if (!kind || *kind != ErrorKind::Overflow)
            fail("textToSingle(%s): rounds to infinity, expected Overflow, got %s",
                 fuzz::printable(text).c_str(), value ? "a value" : what.c_str());
        return;
    }
    if (kind)
        fail("textToSingle(%s): a plain decimal in range (%a) threw %s", fuzz::printable(text).c_str(),
             double(reference), what.c_str());
    if (bitsOf(*value) != bitsOf(reference))
        fail("textToSingle(%s) gave %a (0x%08x), correctly rounded is %a (0x%08x)",
             fuzz::printable(text).c_str(), double(*value), bitsOf(*value), double(reference),
             bitsOf(reference));
}

// A decimal next to a rounding boundary: the exact midpoint between a float
// and the next one up (or the overflow threshold), then nudged and written in
// one of several equivalent ways, all chosen by the input's bytes.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint32_t take(int n)
    {
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 8) | (pos_ < size_ ? data_[pos_++] : 0u);
        return v;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

std::string nearBoundary(const std::uint8_t* data, std::size_t size)
{
    Bytes bytes(data, size);
    float f = std::bit_cast<float>(bytes.take(4) & 0x7fffffffu);
    if (!std::isfinite(f))
        f = std::numeric_limits<float>::max();
    const float up = std::nextafter(f, std::numeric_limits<float>::infinity());
    // Both sums are exact in double: a float's ulp is never below 2^-149.
    const double ulp = std::isinf(up) ? 0x1p104 : double(up) - double(f);
    const double midpoint = double(f) + ulp / 2;

    // Exact decimal digits of the midpoint: "d.ddddde±x" -> digits and exponent.
    char buffer[1200];
    std::snprintf(buffer, sizeof buffer, "%.1100e", midpoint);
    std::string mantissa(buffer, std::strchr(buffer, 'e'));
    long exponent = std::strtol(std::strchr(buffer, 'e') + 1, nullptr, 10);
    mantissa.erase(1, 1); // the point
    while (mantissa.size() > 1 && mantissa.back() == '0')
        mantissa.pop_back();

    const std::uint32_t how = bytes.take(2);
    long inserted = 0; // zeros put before the leading digit
    switch (how % 6) {
    case 0: // the tie itself
        break;
    case 1: // just above it
        mantissa += std::string(bytes.take(1) % 64, '0') + "1";
        break;
    case 2: { // just below it: the last digit (never 0) one less, then nines
        const char last = mantissa.back();
        mantissa.back() = char(last - 1);
        mantissa += std::string(1 + bytes.take(1) % 8, '9');
        break;
    }
    case 3: // trailing zeros
        mantissa += std::string(bytes.take(1), '0');
        break;
    case 4: { // one digit off anywhere
        const std::size_t at = bytes.take(1) % mantissa.size();
        mantissa[at] = char('0' + (mantissa[at] - '0' + 1 + bytes.take(1) % 9) % 10);
        break;
    }
    case 5: // leading zeros
        inserted = long(bytes.take(1) % 40);
        mantissa.insert(0, std::string(std::size_t(inserted), '0'));
        break;
    }

    // value = 0.mantissa * 10^(exponent + 1 + inserted); with the point
    // after digit k the exponent drops by k.
    const long k = long(bytes.take(1) % (mantissa.size() + 1));
    const long e = exponent + 1 + inserted - k;
    std::string text;
    if ((how >> 3) & 1)
        text += '-';
    else if ((how >> 4) & 1)
        text += '+';
    text += mantissa.substr(0, std::size_t(k));
    if (std::size_t(k) < mantissa.size() || (how >> 5) & 1)
        text += '.';
    text += mantissa.substr(std::size_t(k));
    if (e != 0 || (how >> 6) & 1) {
        text += (how >> 7) & 1 ? 'E' : 'e';
        if (e >= 0 && (how >> 8) & 1)
            text += '+';
        text += std::to_string(e);
    }
    if ((how >> 9) & 1)
        text.insert(0, (how >> 10) & 1 ? "\t " : " ");
    if ((how >> 11) & 1)
        text += (how >> 12) & 1 ? " \t" : "\t";
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    check(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string boundary = nearBoundary(data, size);
    if (!plainDecimal(boundary))
        fuzz::fail("the fuzz target built a malformed decimal %s", fuzz::printable(boundary).c_str());
    check(boundary);
    return 0;
}
