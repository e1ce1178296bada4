/*
 * Builds the full error text in the constructor, so what() only returns a stored string.
 */
#include "qb/exception.h"

#include "lx/log.h"

namespace qb {

Exception::Exception(const std::string& message, const std::string& file, int line)
    : message(message + "\nfile: " + file + ", line: " + std::to_string(line) + "\n")
{
}

Exception::~Exception() = default;

const char* Exception::what() const noexcept { return message.c_str(); }

void logFailedRelease(const char* statusName, const char* what, const char* file, int line) noexcept
{
    // Whatever logging throws is dropped, since an exception leaving a noexcept function ends the
    // program.
    try {
        lx::log::logf(lx::log::kWarning, "%s failed: [%s] file: %s, line: %s", what, statusName, file, line);
    } catch (...) {
    }
}

}  // namespace qb
