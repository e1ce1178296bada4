#include "qb/exception.h"

namespace qb {

Exception::Exception(const std::string& message, const std::string& file, int line)
    : message(message + "\nfile: " + file + ", line: " + std::to_string(line) + "\n")
{
}

Exception::~Exception() = default;

const char* Exception::what() const noexcept { return message.c_str(); }

}  // namespace qb
