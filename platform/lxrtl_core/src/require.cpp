/*
 * Turns a failed requirement into an exception that carries both a readable message and its
 * separate parts. require_exception_core takes C strings, replaces null ones with empty text
 * because std::string cannot be built from null, and throws.
 */
#include "lx/require.h"

namespace lx {

namespace {

std::string describe(const std::string& expression, const std::string& file, int line,
                     const std::string& function, const std::string& message)
{
    std::string text = "requirement failed: " + expression + " in " + function + " (" + file + ":" +
                       std::to_string(line) + ")";
    if (!message.empty()) text += ": " + message;
    return text;
}

}  // namespace

// The base class is initialised first, so describe reads the strings before the members move them
// away.
RequireException::RequireException(std::string expression, std::string file, int line,
                                   std::string function, std::string message)
    : std::runtime_error(describe(expression, file, line, function, message)),
      expression_(std::move(expression)), file_(std::move(file)), line_(line),
      function_(std::move(function)), message_(std::move(message))
{
}

void require_exception_core(const char* expression, const char* file, int line, const char* function,
                            const char* message)
{
    throw RequireException(expression ? expression : "", file ? file : "", line, function ? function : "",
                           message ? message : "");
}

}  // namespace lx
