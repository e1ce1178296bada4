#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <sqlcipher/sqlite3.h>

namespace bsvc {

// One prepared statement for the length of one operation; every call is checked.
class Statement {
public:
    Statement(sqlite3* connection, const std::string& sql);

    void bindText(int index, const std::string& text);
    void bindInt(int index, int value);
    void bindInt64(int index, std::int64_t value);
    void bindDouble(int index, double value);
    void bindNull(int index);

    // True while the statement yields a row; false when done.
    bool step();
    // Unchecked: the raw result of one step.
    int stepUnchecked() { return sqlite3_step(handle_.get()); }
    void reset();

    int columnInt(int column) { return sqlite3_column_int(handle_.get(), column); }
    std::int64_t columnInt64(int column) { return sqlite3_column_int64(handle_.get(), column); }
    double columnDouble(int column) { return sqlite3_column_double(handle_.get(), column); }
    // NULL reads as an empty text.
    std::string columnText(int column);

private:
    std::shared_ptr<sqlite3_stmt> handle_;
};

// Runs SQL without results; checked.
void execute(sqlite3* connection, const std::string& sql);

// The text as an SQL string literal: in single quotes, each quote inside doubled.
std::string quoteLiteral(const std::string& text);

}  // namespace bsvc
