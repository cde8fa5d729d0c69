/*
 * Builds a RuntimeError from an error kind and an optional detail, keeping both for callers and
 * composing a readable message for what().
 */
#include "errors.h"

namespace numeric {

namespace {

// For example, Overflow with detail "3.7" gives "Overflow: 3.7", while an empty detail gives just
// "Overflow", with no trailing colon.
std::string composeMessage(ErrorKind kind, const std::string& detail)
{
    std::string message(errorName(kind));
    if (!detail.empty()) {
        message += ": ";
        message += detail;
    }
    return message;
}

} // namespace

std::string_view errorName(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::TypeMismatch:
        return "Type mismatch";
    case ErrorKind::Overflow:
        return "Overflow";
    case ErrorKind::DivisionByZero:
        return "Division by zero";
    case ErrorKind::InvalidOperation:
        return "Invalid floating-point operation";
    case ErrorKind::OutOfStackSpace:
        return "Out of stack space";
    }
    // Only reachable through a value cast from outside the enumeration.
    return "Run-time error";
}

// The detail is kept apart from the composed message, so kind() and detail() return the raw parts
// while what() returns the full text.
RuntimeError::RuntimeError(ErrorKind kind, const std::string& detail)
    : std::runtime_error(composeMessage(kind, detail))
    , kind_(kind)
    , detail_(detail)
{
}

} // namespace numeric
