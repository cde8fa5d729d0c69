#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace numeric {

// The run-time errors a handler can raise. Each one stops only the handler
// that raised it; the user is told, and the program goes on.
enum class ErrorKind {
    TypeMismatch,     // parameter text that is empty or not a number
    Overflow,         // beyond the single range, or outside a 16-bit integer
    DivisionByZero,   // a floating division whose divisor is 0
    InvalidOperation, // a floating operation with no defined result (NaN)
    OutOfStackSpace,  // a press refused because handlers nest too deeply
};

std::string_view errorName(ErrorKind kind);

class RuntimeError : public std::runtime_error {
public:
    RuntimeError(ErrorKind kind, const std::string& detail);
    ErrorKind kind() const { return kind_; }
    const std::string& detail() const { return detail_; }

private:
    ErrorKind kind_;
    std::string detail_;
};

} // namespace numeric
