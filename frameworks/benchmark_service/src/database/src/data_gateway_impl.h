#pragma once

#include <memory>
#include <string>

#include <sqlcipher/sqlite3.h>

#include "database/data_gateway.h"

namespace bsvc {

struct DataGateway::Impl {
    // The connection; throws DatabaseException before open.
    sqlite3* open() const;

    // Closed when its last holder lets go.
    std::shared_ptr<sqlite3> connection;
};

// Throws DatabaseException (SQLITE_CANTOPEN) unless nothing is at the path or a regular file
// is: a link, named pipe, device or folder there is never opened, followed or replaced.
void requireRegularFileOrNothing(const std::string& path);

}  // namespace bsvc
