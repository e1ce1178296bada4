/*
 * Keeps test results, sessions, test selections and server messages behind one SQLite connection,
 * and reads built-in resources. open checks the path, connects and upgrades the schema; before
 * that, a query or a store throws. Result groups are stored as JSON text, once per result, and
 * readGroups turns the rows back into groups. Writes that take several statements, such as
 * clearResults and storeResult, run inside a Savepoint, so an exception on the way undoes them.
 * Foreign keys are enforced, so a session has to be stored before its results.
 */
#include "database/data_gateway.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include <sqlcipher/sqlite3.h>

#include "data_gateway_impl.h"
#include "database/database_exception.h"
#include "database/savepoint.h"
#include "resources/builtin_resources.h"
#include "statement.h"

namespace bsvc {

namespace {

// The inserts below name no columns, so their values must follow the column order of these tables.
const char* const kCreateMetadata =
    "CREATE TABLE IF NOT EXISTS 'Metadata' (     'key' TEXT PRIMARY KEY NOT NULL,     'number' INTEGER,"
    "     'text' TEXT )";
const char* const kCreateSessions =
    "CREATE TABLE IF NOT EXISTS 'Sessions' (     'session_id' INTEGER PRIMARY KEY NOT NULL,"
    "     'is_finished' BOOLEAN NOT NULL,     'configuration_name' TEXT NOT NULL )";
// The pair of ids is the key: a result stored again in the same session replaces the earlier one,
// while other sessions keep theirs. The table keeps SQLite's implicit ROWID, which the readers
// hand out as the row id.
const char* const kCreateResults =
    "CREATE TABLE IF NOT EXISTS 'Results' (     'result_id' TEXT NOT NULL,     'session_id' INTEGER NOT NULL,"
    "     'score' DOUBLE NOT NULL,     'raw' TEXT NOT NULL,     PRIMARY KEY(result_id, session_id),"
    "     FOREIGN KEY(session_id) REFERENCES Sessions(session_id) )";
const char* const kCreateTestSelections =
    "CREATE TABLE IF NOT EXISTS 'TestSelections' (     'test_id' TEXT PRIMARY KEY NOT NULL,"
    "     'is_selected' INTEGER )";
const char* const kCreateServerMessages =
    "CREATE TABLE IF NOT EXISTS 'ServerMessages' (     'message_timestamp' TEXT PRIMARY KEY NOT NULL,"
    "     'message' TEXT )";

constexpr int kSchemaVersion = 4;
// How long a connection waits for another program's lock before it fails.
constexpr int kBusyTimeoutMs = 5000;

const char* fileTypeName(std::filesystem::file_type type)
{
    using std::filesystem::file_type;
    switch (type) {
    case file_type::directory: return "a folder";
    case file_type::symlink: return "a symbolic link";
    case file_type::block: return "a block device";
    case file_type::character: return "a character device";
    case file_type::fifo: return "a named pipe";
    case file_type::socket: return "a socket";
    default: return "an unknown kind of file";
    }
}

const BuiltinResource& requireResource(const std::string& name, const std::string& shownName)
{
    const BuiltinResource* entry = builtin_resources::find(name);
    if (!entry) throw DatabaseException("Cannot load resource: " + shownName, 0);
    return *entry;
}

// Column 0 the row id, column 1 the group's JSON; a text that does not parse keeps what was read.
std::vector<tfw::ResultGroup> readGroups(Statement& statement)
{
    std::vector<tfw::ResultGroup> groups;
    while (statement.step()) {
        tfw::ResultGroup group;
        group.fromJsonString(statement.columnText(1));
        group.setRowId(statement.columnInt64(0));
        groups.push_back(std::move(group));
    }
    return groups;
}

void writeVersion(sqlite3* connection)
{
    Savepoint savepoint(connection);
    Statement statement(connection, "INSERT OR REPLACE INTO Metadata VALUES(?, ?, ?)");
    statement.bindText(1, "version");
    statement.bindInt(2, kSchemaVersion);
    statement.bindNull(3);
    statement.step();
    savepoint.release();
}

}  // namespace

void requireRegularFileOrNothing(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    // Looks at the path itself, so a link is refused even when its target is a regular file.
    const fs::file_status status = fs::symlink_status(path, error);
    // Comes before the error test because a missing path can set error too. Nothing at the path is
    // fine: SQLite creates the file.
    if (status.type() == fs::file_type::not_found) return;
    if (error)
        throw DatabaseException("Cannot inspect the database file " + path + ": " + error.message(), SQLITE_CANTOPEN);
    if (status.type() != fs::file_type::regular)
        throw DatabaseException("The database file " + path + " is " + fileTypeName(status.type()) +
                                    ", not a regular file",
                                SQLITE_CANTOPEN);
}

DataGateway::DataGateway() : impl_(std::make_unique<Impl>()) {}

DataGateway::~DataGateway() = default;

sqlite3* DataGateway::connection() const { return impl_->connection.get(); }

sqlite3* DataGateway::Impl::open() const
{
    if (!connection) throw DatabaseException("The results database is not open", SQLITE_MISUSE);
    return connection.get();
}

void DataGateway::open(const std::string& folder)
{
    openDatabase(folder + "/results.sqlite");
    upgradeSchema();
}

// CommunityDataGateway::open sets the key after this returns, so nothing here may read a table;
// the first read is left to upgradeSchema.
void DataGateway::openDatabase(const std::string& path)
{
    requireRegularFileOrNothing(path);
    sqlite3* raw = nullptr;
    int rc = sqlite3_open(path.c_str(), &raw);
    // SQLite usually hands back a handle even when opening fails, so it gets an owner before rc is
    // checked; otherwise the throw would leak it.
    std::shared_ptr<sqlite3> connection(raw, sqlite3_close);
    checkResult(rc);
    checkResult(sqlite3_busy_timeout(raw, kBusyTimeoutMs));
    impl_->connection = std::move(connection);
    // The setting belongs to the connection, not to the file, so it is made again on each open.
    execute(raw, "PRAGMA foreign_keys = ON");
}

// Each test names the last version that lacks the step, so the steps add up: version 0 runs them
// all, version 2 creates ServerMessages and rewrites the rows, version 3 just creates
// ServerMessages, and version 4 runs none of them.
void DataGateway::upgradeSchema()
{
    sqlite3* db = impl_->open();
    {
        Savepoint savepoint(db);
        int version = 0;
        try {
            Statement statement(db, "SELECT number FROM Metadata WHERE key = 'version'");
            if (statement.step()) version = statement.columnInt(0);
        } catch (const DatabaseException&) {
            // No Metadata table yet.
        }
        if (version <= 0) {
            execute(db, kCreateMetadata);
            execute(db, kCreateSessions);
            execute(db, kCreateResults);
        }
        if (version <= 1) execute(db, kCreateTestSelections);
        if (version <= 3) execute(db, kCreateServerMessages);
        if (version <= 2) {
            // Up to version 2 a row's raw text held one result rather than a group.
            std::vector<std::pair<Session, tfw::ResultGroup>> rows;
            Statement statement(db, "SELECT session_id, raw FROM Results");
            while (statement.step()) {
                Session session;
                session.id = statement.columnInt64(0);
                tfw::Result result;
                result.fromJsonString(statement.columnText(1));
                tfw::ResultGroup group;
                group.addResult(result);
                rows.emplace_back(session, std::move(group));
            }
            // Waits until the scan has ended, because storeResult replaces rows in the table being
            // read and the scan could meet them again. Its savepoint nests in the one above, so a
            // failure on one row undoes the whole upgrade.
            for (const auto& row : rows) storeResult(row.first, row.second);
        }
        savepoint.release();
    }
    writeVersion(db);
}

// Replaces the whole row, so a text stored under the key becomes NULL.
void DataGateway::setMetadataNumber(const std::string& key, int value)
{
    Statement statement(impl_->open(), "INSERT OR REPLACE INTO Metadata VALUES(?, ?, ?)");
    statement.bindText(1, key);
    statement.bindInt(2, value);
    statement.bindNull(3);
    statement.step();
}

int DataGateway::getMetadataNumber(const std::string& key, int defaultValue)
{
    Statement statement(impl_->open(), "SELECT number FROM Metadata WHERE key = ?");
    statement.bindText(1, key);
    // A failing read ends in the default value, as a missing key does, instead of an exception.
    if (statement.stepUnchecked() == SQLITE_ROW) return statement.columnInt(0);
    return defaultValue;
}

void DataGateway::clearResults()
{
    sqlite3* db = impl_->open();
    Savepoint savepoint(db);
    // Results go first: their rows refer to Sessions, and deleting a session still in use would
    // break the foreign key.
    execute(db, "DELETE FROM Results");
    execute(db, "DELETE FROM Sessions");
    savepoint.release();
}

// A group with two results becomes two rows, each with its own id and score but the same JSON of
// the whole group. An empty group writes nothing. Replacing a row can give it a new ROWID, so an
// id read earlier may no longer find it.
void DataGateway::storeResult(const Session& session, const tfw::ResultGroup& group)
{
    if (group.results().empty()) return;
    sqlite3* db = impl_->open();
    Savepoint savepoint(db);  // a group is stored whole or not at all
    {
        Statement statement(db, "INSERT OR REPLACE INTO Results VALUES (?, ?, ?, ?)");
        const std::string raw = group.toJsonString(false);
        for (const tfw::Result& result : group.results()) {
            // A statement that has been stepped takes no new bindings until it is reset.
            statement.reset();
            statement.bindText(1, result.resultId());
            statement.bindInt64(2, session.id);
            statement.bindDouble(3, result.score());
            statement.bindText(4, raw);
            statement.step();
        }
    }
    savepoint.release();
}

void DataGateway::storeSession(const Session& session)
{
    Statement statement(impl_->open(), "INSERT OR REPLACE INTO Sessions VALUES (?, ?, ?)");
    statement.bindInt64(1, session.id);
    statement.bindInt(2, session.isFinished ? 1 : 0);
    // An empty name is stored as an empty text: the column refuses NULL.
    statement.bindText(3, session.configurationName);
    statement.step();
}

void DataGateway::storeTestSelection(const std::string& testId, bool selected)
{
    Statement statement(impl_->open(), "INSERT OR REPLACE INTO TestSelections VALUES(?, ?)");
    statement.bindText(1, testId);
    statement.bindInt(2, selected ? 1 : 0);
    statement.step();
}

// Returns whether the timestamp was already stored. The message is written in either case, so a
// second call with the same timestamp replaces the text and returns true.
bool DataGateway::storeServerMessage(const std::string& timestamp, const std::string& message)
{
    sqlite3* db = impl_->open();
    Savepoint savepoint(db);
    bool seen = false;
    {
        Statement query(db, "SELECT * FROM ServerMessages WHERE message_timestamp = ?");
        query.bindText(1, timestamp);
        seen = query.step();
    }
    Statement insert(db, "INSERT OR REPLACE INTO ServerMessages VALUES(?, ?)");
    insert.bindText(1, timestamp);
    insert.bindText(2, message);
    insert.step();
    savepoint.release();
    return seen;
}

std::vector<TestSelection> DataGateway::getTestSelections()
{
    Statement statement(impl_->open(), "SELECT test_id, is_selected FROM TestSelections");
    std::vector<TestSelection> selections;
    while (statement.step()) selections.push_back({statement.columnText(0), statement.columnInt(1) != 0});
    return selections;
}

std::vector<Session> DataGateway::getSessions()
{
    // The columns are read by position, in the order kCreateSessions gives them; the highest
    // session id comes first.
    Statement statement(impl_->open(), "SELECT * FROM Sessions ORDER BY session_id DESC");
    std::vector<Session> sessions;
    while (statement.step()) {
        Session session;
        session.id = statement.columnInt64(0);
        session.isFinished = statement.columnInt(1) != 0;
        session.configurationName = statement.columnText(2);
        sessions.push_back(std::move(session));
    }
    return sessions;
}

// Gives one group per stored row, so a group stored with three results comes back three times,
// each with its own row id.
std::vector<tfw::ResultGroup> DataGateway::getResultsForSession(std::int64_t sessionId)
{
    Statement statement(impl_->open(), "SELECT ROWID, raw FROM Results WHERE session_id = ?");
    statement.bindInt64(1, sessionId);
    return readGroups(statement);
}

// With scores 40 in session 1 and 55 in session 2 for one result id, the group from session 2 is
// returned.
std::vector<tfw::ResultGroup> DataGateway::getBestResults()
{
    // SQLite takes the bare columns from the row that gives the single MAX.
    Statement statement(impl_->open(), "SELECT ROWID, raw, MAX(score) FROM Results GROUP BY result_id");
    return readGroups(statement);
}

tfw::ResultGroup DataGateway::getResult(std::int64_t rowId)
{
    Statement statement(impl_->open(), "SELECT ROWID, raw FROM Results WHERE ROWID = ?");
    statement.bindInt64(1, rowId);
    std::vector<tfw::ResultGroup> groups = readGroups(statement);
    // An unknown row id gives an empty group, not an exception.
    if (groups.empty()) return tfw::ResultGroup();
    return std::move(groups.back());
}

std::string DataGateway::loadResource(const std::string& name)
{
    const BuiltinResource& entry = requireResource(name, name);
    return std::string(entry.data, entry.size);
}

tfw::Descriptor DataGateway::loadDescriptor(const std::string& testId)
{
    // The lookup uses the config path, but the error text names just the test id.
    const BuiltinResource& entry = requireResource("config/" + testId + ".json", testId);
    tfw::Descriptor descriptor;
    descriptor.fromJsonString(std::string(entry.data));
    return descriptor;
}

}  // namespace bsvc
