#pragma once

#include <exception>
#include <string>

namespace qb {

// Root of every error of the plug-in support libraries: a message that ends with the call
// site ("\nfile: <file>, line: <line>\n").
class Exception : public std::exception {
public:
    Exception(const std::string& message, const std::string& file, int line);
    Exception(const Exception& other) = default;
    ~Exception() override;

    const char* what() const noexcept override;

protected:
    std::string message;
};

// For destructors, which never throw: logs a release call that failed with the named status
// as a warning ("<what> failed: [<status>] file: <file>, line: <line>").
void logFailedRelease(const char* statusName, const char* what, const char* file, int line) noexcept;

}  // namespace qb
