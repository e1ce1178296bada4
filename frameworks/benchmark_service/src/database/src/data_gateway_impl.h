#pragma once

#include <memory>

#include <sqlcipher/sqlite3.h>

#include "database/data_gateway.h"

struct DataGateway::Impl {
    // The connection; throws DatabaseException before open.
    sqlite3* open() const;

    // Closed when its last holder lets go.
    std::shared_ptr<sqlite3> connection;
};
