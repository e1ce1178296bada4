/*
 * Guards a group of writes with an SQL savepoint: unless release() succeeds, the destructor undoes
 * them and logs a failure instead of throwing.
 */
#include "database/savepoint.h"

#include <exception>

#include <sqlcipher/sqlite3.h>

#include "database/database_exception.h"
#include "lx/log.h"
#include "statement.h"

namespace bsvc {

Savepoint::Savepoint(sqlite3* connection) : connection_(connection)
{
    execute(connection_, "SAVEPOINT sp");
}

Savepoint::~Savepoint()
{
    if (released_) return;
    try {
        execute(connection_, "ROLLBACK TO sp");
        // ROLLBACK TO undoes the changes but leaves the savepoint open, so it must still be
        // released.
        execute(connection_, "RELEASE sp");
    } catch (const std::exception& e) {
        lx::log::logf(lx::log::kError, "Savepoint rollback failed: %s", e.what());
    }
}

void Savepoint::release()
{
    execute(connection_, "RELEASE sp");
    released_ = true;
}

}  // namespace bsvc
