#pragma once

#include <stdexcept>
#include <string>

namespace bsvc {

// An error of the results database: SQLite's text for the failing result code and the code
// itself, or code 0 when a built-in resource is missing.
class DatabaseException : public std::runtime_error {
public:
    DatabaseException(const std::string& message, int code) : std::runtime_error(message), code_(code) {}
    ~DatabaseException() override;

    int code() const { return code_; }

private:
    int code_;
};

// Passes SQLITE_OK, SQLITE_ROW and SQLITE_DONE through; throws DatabaseException for any
// other code.
int checkResult(int code);

}  // namespace bsvc
