/*
 * Sorts SQLite result codes into success and exception; the text describes the code, not the
 * failing statement.
 */
#include "database/database_exception.h"

#include <sqlcipher/sqlite3.h>

namespace bsvc {

DatabaseException::~DatabaseException() = default;

int checkResult(int code)
{
    if (code == SQLITE_OK || code == SQLITE_ROW || code == SQLITE_DONE) return code;
    throw DatabaseException(sqlite3_errstr(code), code);
}

}  // namespace bsvc
