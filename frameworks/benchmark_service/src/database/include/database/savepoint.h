#pragma once

struct sqlite3;

namespace bsvc {

// "SAVEPOINT sp" on construction; release() keeps the changes. Destroying an unreleased
// guard rolls them back. Every guard uses the same name, so guards nest.
class Savepoint {
public:
    explicit Savepoint(sqlite3* connection);
    // Never throws: a rollback that fails is logged.
    ~Savepoint();
    Savepoint(const Savepoint&) = delete;
    Savepoint& operator=(const Savepoint&) = delete;

    void release();

private:
    sqlite3* connection_;
    bool released_ = false;
};

}  // namespace bsvc
