/*
 * Wraps SQLite statements so that a failing call surfaces through checkResult. A statement is
 * prepared in the constructor, bound, stepped and read, and finalized with its last owner.
 */
#include "statement.h"

#include "database/database_exception.h"

namespace bsvc {

Statement::Statement(sqlite3* connection, const std::string& sql)
{
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(connection, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr);
    // The handle takes ownership before the check, so a throw cannot leak the statement;
    // finalizing null does nothing.
    handle_.reset(raw, sqlite3_finalize);
    checkResult(rc);
}

void Statement::bindText(int index, const std::string& text)
{
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's string may go away before
    // step().
    checkResult(sqlite3_bind_text(handle_.get(), index, text.data(), static_cast<int>(text.size()),
                                  SQLITE_TRANSIENT));
}

void Statement::bindInt(int index, int value) { checkResult(sqlite3_bind_int(handle_.get(), index, value)); }

void Statement::bindInt64(int index, std::int64_t value)
{
    checkResult(sqlite3_bind_int64(handle_.get(), index, static_cast<sqlite3_int64>(value)));
}

void Statement::bindDouble(int index, double value)
{
    checkResult(sqlite3_bind_double(handle_.get(), index, value));
}

void Statement::bindNull(int index) { checkResult(sqlite3_bind_null(handle_.get(), index)); }

bool Statement::step() { return checkResult(sqlite3_step(handle_.get())) == SQLITE_ROW; }

void Statement::reset() { checkResult(sqlite3_reset(handle_.get())); }

std::string Statement::columnText(int column)
{
    const unsigned char* text = sqlite3_column_text(handle_.get(), column);
    if (!text) return std::string();
    // The byte count is asked for after the text conversion, so it matches the UTF-8 form and
    // keeps embedded zero bytes.
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<std::size_t>(sqlite3_column_bytes(handle_.get(), column)));
}

void execute(sqlite3* connection, const std::string& sql)
{
    checkResult(sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, nullptr));
}

std::string quoteLiteral(const std::string& text)
{
    // For example, it's becomes 'it''s'.
    std::string out = "'";
    for (char c : text) {
        out += c;
        if (c == '\'') out += '\'';
    }
    out += '\'';
    return out;
}

}  // namespace bsvc
