/*
 * Turns a broken precondition into an exception. The two macros test an expression and, when it is
 * false, hand its source text and position to require_exception_core, which throws. The exception
 * keeps these parts apart from the composed what() text, so a handler can read them without
 * parsing it.
 */
#pragma once

#include <stdexcept>
#include <string>

#include "lx/export.h"

namespace lx {

// The exception of a failed requirement.
class LX_API RequireException : public std::runtime_error {
public:
    RequireException(std::string expression, std::string file, int line, std::string function,
                     std::string message);

    const std::string& expression() const { return expression_; }
    const std::string& file() const { return file_; }
    int line() const { return line_; }
    const std::string& function() const { return function_; }
    const std::string& message() const { return message_; }

private:
    std::string expression_;
    std::string file_;
    int line_;
    std::string function_;
    std::string message_;
};

// Raises RequireException; what() reads
// "requirement failed: <expression> in <function> (<file>:<line>)[: <message>]".
[[noreturn]] LX_API void require_exception_core(const char* expression, const char* file, int line,
                                                const char* function, const char* message);

}  // namespace lx

// The do/while (0) makes the macro a single statement, so it can stand before an else. expr is
// evaluated once, with or without NDEBUG.
#define LX_REQUIRE(expr)                                                                         \
    do {                                                                                         \
        if (!(expr)) ::lx::require_exception_core(#expr, __FILE__, __LINE__, __func__, nullptr); \
    } while (0)

// msg is evaluated just when the check fails, so a text that is costly to build costs nothing
// otherwise.
#define LX_REQUIRE_MSG(expr, msg)                                                             \
    do {                                                                                      \
        if (!(expr)) ::lx::require_exception_core(#expr, __FILE__, __LINE__, __func__, (msg)); \
    } while (0)
