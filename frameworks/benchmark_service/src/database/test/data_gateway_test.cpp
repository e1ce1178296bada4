/*
 * Drives the database gateways against real files in temporary folders, from the creation of an
 * encrypted file through conversion, recovery and schema upgrade to storing and reading rows.
 * Tests about opening build their own folder and gateway, while the fixture hands the others a
 * gateway already open on a fresh folder. The helpers query and change tables straight through the
 * connection, so what a gateway reports can be compared with what is stored. The lock tests
 * replace the default VFS, which makes the busy handler's sleeps observable and lets them pass
 * without real delay.
 */
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

#include "database/community_data_gateway.h"
#include "database/database_exception.h"
#include "database/savepoint.h"
#include "database_fixture.h"

using namespace bsvc;
using namespace database_test;

namespace {

// Returns the first column of each row as text, with NULL shown as "<null>" to tell it from an
// empty string. If the SQL does not prepare, the expectation fails and the list stays empty, so
// the caller's comparison goes on.
std::vector<std::string> column(sqlite3* db, const std::string& sql)
{
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
    std::vector<std::string> values;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(statement, 0);
        values.push_back(text ? reinterpret_cast<const char*>(text) : "<null>");
    }
    sqlite3_finalize(statement);
    return values;
}

// In alphabetical order, because tables() sorts by name and the two lists are compared element by
// element.
const std::vector<std::string> kTables{"Metadata", "Results", "ServerMessages", "Sessions", "TestSelections"};

std::vector<std::string> tables(sqlite3* db)
{
    return column(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
}

// A failed ASSERT returns from this helper alone; the calling test records the failure and carries
// on.
void exec(sqlite3* db, const std::string& sql)
{
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
}

Session session(std::int64_t id, const std::string& name = "PoCL CPU", bool finished = false)
{
    Session s;
    s.id = id;
    s.configurationName = name;
    s.isFinished = finished;
    return s;
}

// A plain database of the current schema with one row in every table.
void writePlainDatabase(const std::string& folder)
{
    DataGateway plain;
    plain.open(folder);
    plain.storeSession(session(1000, "GPU 1", true));
    // This session has the default name, yet the reader below expects "GPU 1": storing a result
    // must leave the stored session row as it was.
    plain.storeResult(session(1000), makeGroup("cl_flow", {{"cl_flow", 12.5}}));
    plain.storeTestSelection("cl_flow", false);
    plain.storeServerMessage("2024-01-01", "hello");
    plain.setMetadataNumber("hideDesktop", 1);
}

void expectPlainDatabaseRows(DataGateway& gateway)
{
    ASSERT_EQ(gateway.getSessions().size(), 1u);
    EXPECT_EQ(gateway.getSessions()[0].configurationName, "GPU 1");
    std::vector<tfw::ResultGroup> groups = gateway.getResultsForSession(1000);
    ASSERT_EQ(groups.size(), 1u);
    ASSERT_EQ(groups[0].results().size(), 1u);
    EXPECT_EQ(groups[0].results()[0].score(), 12.5);
    ASSERT_EQ(gateway.getTestSelections().size(), 1u);
    EXPECT_FALSE(gateway.getTestSelections()[0].selected);
    // The return value tells whether a message with this key was already there, so true proves
    // that the row written by writePlainDatabase survived.
    EXPECT_TRUE(gateway.storeServerMessage("2024-01-01", "hello"));
    EXPECT_EQ(gateway.getMetadataNumber("hideDesktop", 0), 1);
    EXPECT_EQ(gateway.getMetadataNumber("version", 0), 4);
}

// While it lives, the default VFS of new connections: the default one, but for its sleep,
// which only adds up the time asked for and calls onSleep. The busy handler sleeps through
// it between its attempts to take a lock.
class SleepRecordingVfs {
public:
    // Copies the default VFS and changes its name and its sleep, so file access works as before.
    // The static pointer is set before registration because the sleep callback has no other way to
    // reach this object; therefore one instance at a time may live.
    explicit SleepRecordingVfs(std::function<void()> onSleep) : onSleep_(std::move(onSleep))
    {
        base_ = sqlite3_vfs_find(nullptr);
        vfs_ = *base_;
        vfs_.pNext = nullptr;
        vfs_.zName = "calcuvia-sleep-recording";
        vfs_.xSleep = &SleepRecordingVfs::sleep;
        current_ = this;
        // The 1 makes it the default, so connections opened from now on use it, while those opened
        // earlier keep the VFS they started with.
        sqlite3_vfs_register(&vfs_, 1);
    }
    // Connections opened through this VFS must be gone by now, since they point into this object.
    // Tests therefore declare it before the gateway that uses it, which is then destroyed first.
    ~SleepRecordingVfs()
    {
        sqlite3_vfs_unregister(&vfs_);
        sqlite3_vfs_register(base_, 1);
        current_ = nullptr;
    }
    SleepRecordingVfs(const SleepRecordingVfs&) = delete;
    SleepRecordingVfs& operator=(const SleepRecordingVfs&) = delete;

    long long sleptMicroseconds() const { return slept_; }

private:
    static int sleep(sqlite3_vfs*, int microseconds)
    {
        current_->slept_ += microseconds;
        if (current_->onSleep_) current_->onSleep_();
        // Reports the whole time as slept, although no time has passed beyond what the callback
        // took.
        return microseconds;
    }

    static inline SleepRecordingVfs* current_ = nullptr;
    std::function<void()> onSleep_;
    sqlite3_vfs* base_ = nullptr;
    sqlite3_vfs vfs_{};
    std::atomic<long long> slept_{0};
};

class DataGatewayTest : public ::testing::Test {
protected:
    void SetUp() override { gateway.open(folder.path()); }

    // Declared before the gateway, so the gateway is destroyed first and the folder outlives it.
    TempFolder folder;
    CommunityDataGateway gateway;
};

}  // namespace

TEST(CommunityDataGateway, NewFolderGivesEncryptedDatabaseWithFiveTablesAtVersionFour)
{
    TempFolder folder;
    CommunityDataGateway gateway;
    gateway.open(folder.path());

    const std::string file = folder.file("results.sqlite");
    ASSERT_TRUE(fileExists(file));
    // A plain SQLite file starts with the readable text "SQLite format 3"; here the start must
    // differ, because the first page is encrypted too.
    EXPECT_NE(fileStart(file, 6), "SQLite");
    EXPECT_FALSE(CommunityDataGateway::isPlainDatabase(file));
    // This is the name under which a conversion writes its export; a new database must not leave
    // one behind.
    EXPECT_FALSE(fileExists(folder.file("encrypted.sqlite")));
    EXPECT_EQ(tables(gateway.connection()), kTables);
    EXPECT_EQ(gateway.getMetadataNumber("version", 0), 4);
    EXPECT_EQ(gateway.getMetadataNumber("hideDesktop", 0), 0);
    EXPECT_TRUE(gateway.getSessions().empty());
    EXPECT_TRUE(gateway.getTestSelections().empty());
    EXPECT_TRUE(gateway.getResultsForSession(1).empty());
    EXPECT_TRUE(gateway.getBestResults().empty());
    EXPECT_TRUE(gateway.getResult(1).results().empty());

    // Without the key the file is unreadable.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // Opening succeeds even without a key because SQLite reads the file lazily; the first query is
    // what fails.
    EXPECT_NE(sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

TEST(CommunityDataGateway, PlainFileTestFollowsTheFirstSixBytes)
{
    TempFolder folder;
    struct Case {
        const char* bytes;
        std::size_t size;
        bool plain;
    };
    // Fewer than six bytes count as plain when they match the start of "SQLite", which includes
    // the empty file. "SQLitf" differs in the sixth byte alone, so it shows that all six are
    // compared.
    const Case cases[] = {{"SQLite format 3", 16, true}, {"", 0, true}, {"SQL", 3, true},
                          {"SQLitf", 6, false},          {"\x8f\x01\x22\x33\x44\x55\x66", 7, false}};
    for (const Case& c : cases) {
        const std::string path = folder.file("probe");
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(c.bytes, static_cast<std::streamsize>(c.size));
        EXPECT_EQ(CommunityDataGateway::isPlainDatabase(path), c.plain) << '"' << c.bytes << '"';
    }
    EXPECT_FALSE(CommunityDataGateway::isPlainDatabase(folder.file("missing")));
    // neither waits for a writer nor reads through a link
    ASSERT_EQ(mkfifo(folder.file("pipe").c_str(), 0600), 0);
    // Opening a pipe for reading blocks until a writer appears, so a test that simply opened the
    // path would hang here.
    EXPECT_FALSE(CommunityDataGateway::isPlainDatabase(folder.file("pipe")));
    std::filesystem::create_symlink(folder.file("probe"), folder.file("link"));
    EXPECT_FALSE(CommunityDataGateway::isPlainDatabase(folder.file("link")));
}

TEST(CommunityDataGateway, NothingButARegularFileIsOpenedOrReplaced)
{
    namespace fs = std::filesystem;
    // Holds a real encrypted database, so the link to it leads to something that could be opened;
    // the refusal must come from the link itself.
    TempFolder elsewhere;
    {
        CommunityDataGateway other;
        other.open(elsewhere.path());
    }
    struct Case {
        const char* name;
        const char* entry;  // in the data folder
        std::function<void(const std::string& path)> make;
        const char* kind;  // in the message
    };
    const Case cases[] = {
        {"named pipe", "results.sqlite", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
         "a named pipe"},
        {"link to /dev/null", "results.sqlite", [](const std::string& p) { fs::create_symlink("/dev/null", p); },
         "a symbolic link"},
        {"link to a database", "results.sqlite",
         [&](const std::string& p) { fs::create_symlink(elsewhere.file("results.sqlite"), p); }, "a symbolic link"},
        {"dangling link", "results.sqlite",
         [&](const std::string& p) { fs::create_symlink(elsewhere.file("nowhere"), p); }, "a symbolic link"},
        {"folder", "results.sqlite", [](const std::string& p) { fs::create_directory(p); }, "a folder"},
        {"export left as a named pipe", "encrypted.sqlite",
         [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "a named pipe"},
    };
    for (const Case& c : cases) {
        for (bool community : {true, false}) {
            if (!community && std::string(c.entry) != "results.sqlite") continue;  // only the community one recovers
            SCOPED_TRACE(std::string(c.name) + (community ? ", community gateway" : ", plain gateway"));
            TempFolder folder;
            const std::string path = folder.file(c.entry);
            c.make(path);
            // symlink_status looks at the entry itself and not at what a link leads to. The type
            // and the link target are kept to prove afterwards that the entry was not replaced.
            const fs::file_type type = fs::symlink_status(path).type();
            const fs::path target = type == fs::file_type::symlink ? fs::read_symlink(path) : fs::path();

            std::unique_ptr<DataGateway> gateway =
                community ? std::make_unique<CommunityDataGateway>() : std::make_unique<DataGateway>();
            try {
                gateway->open(folder.path());
                ADD_FAILURE() << "opened";
            } catch (const DatabaseException& e) {
                EXPECT_EQ(e.code(), SQLITE_CANTOPEN);
                EXPECT_EQ(std::string(e.what()),
                          "The database file " + path + " is " + c.kind + ", not a regular file");
            }
            // left as it was, and nothing else made
            EXPECT_EQ(fs::symlink_status(path).type(), type);
            if (type == fs::file_type::symlink) {
                EXPECT_EQ(fs::read_symlink(path), target);
            }
            // The entry made above must still be the only one: no new database and no journal
            // beside it.
            EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
            // Opening through the dangling link could have created its target in the other folder.
            EXPECT_FALSE(fs::exists(elsewhere.file("nowhere")));
        }
    }
}

// Checks that a second gateway waits for a lock and then succeeds. The second runs in a thread and
// is parked inside its first busy sleep; the main thread sees it waiting, commits, and lets it go
// on. This order is fixed by the condition variable rather than by timing.
TEST(CommunityDataGateway, ASecondProgramWaitsForTheLockOfTheFirst)
{
    TempFolder folder;
    CommunityDataGateway first;
    first.open(folder.path());
    // IMMEDIATE takes the write lock at once instead of at the first write, so the second program
    // is sure to meet it.
    exec(first.connection(), "BEGIN IMMEDIATE");  // a write in progress
    first.storeSession(session(1));

    std::mutex mutex;
    std::condition_variable changed;
    bool waiting = false, released = false, ended = false;
    std::string failure;
    {
        // Runs in the second program's thread whenever SQLite sleeps. Waiting on the condition
        // gives up the mutex, so the main thread can see the flag. Once released is set, later
        // sleeps pass straight through.
        SleepRecordingVfs vfs([&] {
            std::unique_lock<std::mutex> lock(mutex);
            waiting = true;
            changed.notify_all();
            changed.wait(lock, [&] { return released; });
        });
        CommunityDataGateway second;
        std::thread program([&] {
            try {
                second.open(folder.path());
                second.storeSession(session(2));
            } catch (const std::exception& e) {
                // The exception is caught here because one that left the thread function would end
                // the process. The text is read by the main thread, finally after join().
                failure = e.what();
            }
            std::lock_guard<std::mutex> lock(mutex);
            ended = true;
            changed.notify_all();
        });
        {
            std::unique_lock<std::mutex> lock(mutex);
            // Also wakes on ended: if the second program fails or finishes without sleeping,
            // waiting alone would block this test forever.
            changed.wait(lock, [&] { return waiting || ended; });
            // An EXPECT and not an ASSERT, since returning here would destroy a thread that has
            // not been joined and terminate the process.
            EXPECT_TRUE(waiting) << "the second program did not wait: " << failure;
        }
        // Commits before released is set, so the lock is already free when the second program
        // leaves its sleep and tries again.
        exec(first.connection(), "COMMIT");
        {
            std::lock_guard<std::mutex> lock(mutex);
            released = true;
            changed.notify_all();
        }
        program.join();
        EXPECT_EQ(failure, "");
    }
    EXPECT_EQ(first.getSessions().size(), 2u);
}

// The lock is held for the whole attempt, so the second gateway must run out of patience. With no
// callback the sleeps return at once, and the recorded sum shows how long a real program would
// have waited.
TEST(CommunityDataGateway, AProgramGivesUpAfterAFewSecondsOfAnotherOnesLock)
{
    TempFolder folder;
    CommunityDataGateway first;
    first.open(folder.path());
    exec(first.connection(), "BEGIN IMMEDIATE");

    SleepRecordingVfs vfs(nullptr);  // the waits take no time here
    CommunityDataGateway second;
    try {
        second.open(folder.path());
        ADD_FAILURE() << "opened beside a lock";
    } catch (const DatabaseException& e) {
        EXPECT_EQ(e.code(), SQLITE_BUSY);
    }
    // The unit is microseconds, so the requested waits must add up to between 2 and 10 seconds.
    EXPECT_GE(vfs.sleptMicroseconds(), 2000000);
    EXPECT_LE(vfs.sleptMicroseconds(), 10000000);
    exec(first.connection(), "ROLLBACK");
}

TEST(CommunityDataGateway, PlainDatabaseIsConvertedWithItsRows)
{
    enum Leftover { kNone, kStaleExport, kStaleExportWithJournal };
    for (Leftover leftover : {kNone, kStaleExport, kStaleExportWithJournal}) {
        SCOPED_TRACE(leftover);
        TempFolder folder("calcuvia it's a db");  // quote and blanks in the ATTACH literal
        writePlainDatabase(folder.path());
        ASSERT_TRUE(CommunityDataGateway::isPlainDatabase(folder.file("results.sqlite")));
        if (leftover != kNone) {
            // What an interrupted earlier conversion leaves: an encrypted file with the tables.
            TempFolder other;
            CommunityDataGateway earlier;
            earlier.open(other.path());
            // The stale export has the tables but none of the rows, so a gateway that took it in
            // place of the plain file would fail the row checks below.
            std::filesystem::copy_file(other.file("results.sqlite"), folder.file("encrypted.sqlite"));
            if (leftover == kStaleExportWithJournal)
                std::ofstream(folder.file("encrypted.sqlite-journal")) << "garbage";
        }

        CommunityDataGateway gateway;
        gateway.open(folder.path());
        EXPECT_FALSE(CommunityDataGateway::isPlainDatabase(folder.file("results.sqlite")));
        EXPECT_FALSE(fileExists(folder.file("encrypted.sqlite")));
        // A journal left beside the export must go as well, since SQLite could take it for the
        // journal of a later file of the same name.
        EXPECT_FALSE(fileExists(folder.file("encrypted.sqlite-journal")));
        expectPlainDatabaseRows(gateway);
    }
}

TEST(CommunityDataGateway, ExportLeftWithoutItsDatabaseIsTakenBack)
{
    TempFolder folder;
    {
        CommunityDataGateway earlier;
        earlier.open(folder.path());
        earlier.storeSession(session(7, "GPU 1", true));
    }
    // Recreates the state between removing the plain database and giving the export its final
    // name. The earlier gateway's scope has ended, so the file is no longer in use when it is
    // renamed.
    std::filesystem::rename(folder.file("results.sqlite"), folder.file("encrypted.sqlite"));

    CommunityDataGateway gateway;
    gateway.open(folder.path());
    EXPECT_FALSE(fileExists(folder.file("encrypted.sqlite")));
    ASSERT_EQ(gateway.getSessions().size(), 1u);
    EXPECT_EQ(gateway.getSessions()[0].id, 7);
}

// Builds a plain database by hand for each schema from 0 to 3 and opens it with the gateway, so
// conversion and upgrade run together. Whatever the starting point, the result must be the five
// tables at version 4 with the raw text in group form.
TEST(CommunityDataGateway, OlderSchemasAreUpgradedKeepingTheirResults)
{
    const tfw::Result result = makeGroup("cl_swell", {{"cl_swell", 42.0}}).results()[0];
    const std::string singleResult = result.toJsonString(false);
    tfw::ResultGroup converted;  // what an old row becomes: a group of its one result
    converted.addResult(result);
    const std::string groupText = converted.toJsonString(false);

    for (int version = 0; version <= 3; ++version) {
        SCOPED_TRACE(version);
        TempFolder folder;
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(folder.file("results.sqlite").c_str(), &db), SQLITE_OK);
        exec(db, "CREATE TABLE Sessions(session_id INTEGER PRIMARY KEY NOT NULL, is_finished BOOLEAN NOT NULL,"
                 " configuration_name TEXT NOT NULL)");
        exec(db, "CREATE TABLE Results(result_id TEXT NOT NULL, session_id INTEGER NOT NULL,"
                 " score DOUBLE NOT NULL, raw TEXT NOT NULL, PRIMARY KEY(result_id, session_id))");
        // Schema 0 has no Metadata table, so the gateway has to recognise it by the absence of a
        // version.
        if (version >= 1) {
            exec(db, "CREATE TABLE Metadata(key TEXT PRIMARY KEY NOT NULL, number INTEGER, text TEXT)");
            exec(db, "INSERT INTO Metadata VALUES('version', " + std::to_string(version) + ", NULL)");
        }
        if (version >= 2) exec(db, "CREATE TABLE TestSelections(test_id TEXT PRIMARY KEY NOT NULL, is_selected INTEGER)");
        exec(db, "INSERT INTO Sessions VALUES(5, 1, 'GPU')");
        sqlite3_stmt* insert = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO Results VALUES('cl_swell', 5, 42.0, ?)", -1, &insert, nullptr),
                  SQLITE_OK);
        // Up to schema 2 a row holds a single result, which the upgrade must wrap into a group.
        // Schema 3 already stores a group, and that text must come through unchanged rather than
        // be wrapped again.
        const std::string& raw = version <= 2 ? singleResult : groupText;
        sqlite3_bind_text(insert, 1, raw.c_str(), -1, SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
        sqlite3_finalize(insert);
        sqlite3_close(db);

        CommunityDataGateway gateway;
        gateway.open(folder.path());
        EXPECT_EQ(tables(gateway.connection()), kTables);
        EXPECT_EQ(gateway.getMetadataNumber("version", 0), 4);
        EXPECT_EQ(column(gateway.connection(), "SELECT raw FROM Results"), std::vector<std::string>{groupText});
        EXPECT_EQ(column(gateway.connection(), "SELECT result_id || ' ' || session_id || ' ' || score FROM Results"),
                  std::vector<std::string>{"cl_swell 5 42.0"});
    }
}

TEST(CommunityDataGateway, WrongKeyFailsAndLeavesTheDatabaseIntact)
{
    TempFolder folder;
    {
        CommunityDataGateway first;
        first.open(folder.path());
        first.storeSession(session(3));
    }
    CommunityDataGateway wrong;
    wrong.setDatabaseKey("wrongkeys");
    EXPECT_THROW(wrong.open(folder.path()), DatabaseException);

    // Opening with the right key afterwards shows that the failed attempt neither replaced nor
    // emptied the file.
    CommunityDataGateway right;
    right.open(folder.path());
    EXPECT_EQ(right.getSessions().size(), 1u);
}

TEST(CommunityDataGateway, KeyIsASetting)
{
    TempFolder folder;
    {
        CommunityDataGateway custom;
        // The quote in the key checks that it is escaped wherever it becomes part of an SQL
        // statement.
        custom.setDatabaseKey("o'ther key");
        custom.open(folder.path());
        custom.storeSession(session(3));
    }
    CommunityDataGateway byDefault;
    EXPECT_EQ(byDefault.databaseKey(), "tornemilo");
    EXPECT_THROW(byDefault.open(folder.path()), DatabaseException);
    CommunityDataGateway custom;
    custom.setDatabaseKey("o'ther key");
    custom.open(folder.path());
    EXPECT_EQ(custom.getSessions().size(), 1u);
}

TEST_F(DataGatewayTest, SessionsComeNewestFirstAndAreReplacedById)
{
    gateway.storeSession(session(100, "A"));
    gateway.storeSession(session(300, "B"));
    gateway.storeSession(session(200, ""));  // an empty name is kept, not refused
    // Storing id 100 again replaces its row, so there are three sessions and not four. The ids
    // went in as 100, 300, 200, so the expected 300, 200, 100 cannot come from insertion order.
    gateway.storeSession(session(100, "A", true));

    std::vector<Session> sessions = gateway.getSessions();
    ASSERT_EQ(sessions.size(), 3u);
    EXPECT_EQ(sessions[0].id, 300);
    EXPECT_EQ(sessions[1].id, 200);
    EXPECT_EQ(sessions[1].configurationName, "");
    EXPECT_EQ(sessions[2].id, 100);
    EXPECT_TRUE(sessions[2].isFinished);
    EXPECT_FALSE(sessions[0].isFinished);
}

TEST_F(DataGatewayTest, GroupIsStoredOnceForEachOfItsResults)
{
    gateway.storeSession(session(1));
    tfw::ResultGroup group = makeGroup("cu_swarm", {{"a", 1.0}, {"b", 2.0}, {"c", 3.0}});
    gateway.storeResult(session(1), group);
    gateway.storeResult(session(1), group);  // replaces
    gateway.storeResult(session(1), tfw::ResultGroup());  // stores nothing

    // "1 3" means one distinct text over three rows: each result has its own row, and each row
    // carries the whole group. Storing twice did not make it six.
    EXPECT_EQ(column(gateway.connection(), "SELECT count(DISTINCT raw) || ' ' || count(*) FROM Results"),
              std::vector<std::string>{"1 3"});
    std::vector<tfw::ResultGroup> groups = gateway.getResultsForSession(1);
    ASSERT_EQ(groups.size(), 3u);
    for (const tfw::ResultGroup& stored : groups) {
        EXPECT_EQ(stored.toJsonString(false), group.toJsonString(false));
        ASSERT_TRUE(stored.rowId().has_value());
        // The row id attached to a group read from a session must lead back to the same group when
        // looked up by itself.
        tfw::ResultGroup byRow = gateway.getResult(*stored.rowId());
        EXPECT_EQ(byRow.rowId(), stored.rowId());
        EXPECT_EQ(byRow.toJsonString(false), group.toJsonString(false));
    }
    EXPECT_TRUE(gateway.getResultsForSession(2).empty());
    // An unknown row gives a group without a row id, which is how a caller can tell it from a
    // stored one.
    EXPECT_FALSE(gateway.getResult(12345).rowId().has_value());
}

TEST_F(DataGatewayTest, ResultNeedsItsSession)
{
    // Session 9 was not stored, so the result has no row to refer to and must be refused.
    EXPECT_THROW(gateway.storeResult(session(9), makeGroup("x", {{"x", 1.0}})), DatabaseException);
    EXPECT_TRUE(gateway.getResultsForSession(9).empty());
}

TEST_F(DataGatewayTest, AGroupThatFailsMidwayLeavesNoRow)
{
    gateway.storeSession(session(1));
    // Makes the insert of "b" fail while "a" and "c" are acceptable, so an empty table afterwards
    // means the rows that did go in were taken back. A TEMP trigger belongs to this connection and
    // is not written to the database file.
    exec(gateway.connection(),
         "CREATE TEMP TRIGGER refuse_b BEFORE INSERT ON Results WHEN NEW.result_id = 'b' "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_THROW(gateway.storeResult(session(1), makeGroup("cu_swarm", {{"a", 1.0}, {"b", 2.0}, {"c", 3.0}})),
                 DatabaseException);
    EXPECT_TRUE(gateway.getResultsForSession(1).empty());
    // the connection is usable afterwards, outside any transaction
    gateway.storeResult(session(1), makeGroup("cu_swarm", {{"a", 1.0}}));
    EXPECT_EQ(gateway.getResultsForSession(1).size(), 1u);
    // Nonzero means autocommit is on, so no transaction or savepoint was left open by the failure.
    EXPECT_NE(sqlite3_get_autocommit(gateway.connection()), 0);
}

TEST_F(DataGatewayTest, BestResultIsTheHighestScoreOfEachResultId)
{
    gateway.storeSession(session(1));
    gateway.storeSession(session(2));
    gateway.storeSession(session(3));
    gateway.storeResult(session(1), makeGroup("t", {{"t", 10.0}}));
    // The best score for "t" is stored between 10 and 15, so picking the first or the last row
    // would give the wrong answer.
    gateway.storeResult(session(2), makeGroup("t", {{"t", 20.0}}));
    gateway.storeResult(session(3), makeGroup("t", {{"t", 15.0}}));
    gateway.storeResult(session(1), makeGroup("u", {{"u", 5.0}}));

    std::vector<tfw::ResultGroup> best = gateway.getBestResults();
    ASSERT_EQ(best.size(), 2u);
    for (const tfw::ResultGroup& group : best) {
        ASSERT_EQ(group.results().size(), 1u);
        const tfw::Result& result = group.results()[0];
        EXPECT_EQ(result.score(), result.resultId() == "t" ? 20.0 : 5.0) << result.resultId();
    }
}

TEST_F(DataGatewayTest, SelectionsMessagesAndMetadataSurviveClearResults)
{
    // Would end a quoted literal and drop a table if pasted into SQL; it must be kept as an
    // ordinary test id.
    const std::string hostile = "x'); DROP TABLE Sessions; --";
    gateway.storeTestSelection(hostile, true);
    gateway.storeTestSelection("cl_flow", true);
    gateway.storeTestSelection("cl_flow", false);
    // False for a new key and true for one already present, whose text is then replaced: the query
    // below finds "second" alone.
    EXPECT_FALSE(gateway.storeServerMessage("t1", "first"));
    EXPECT_TRUE(gateway.storeServerMessage("t1", "second"));
    gateway.setMetadataNumber("hideDesktop", 1);
    gateway.storeSession(session(1));
    gateway.storeResult(session(1), makeGroup("t", {{"t", 1.0}}));

    gateway.clearResults();

    EXPECT_TRUE(gateway.getSessions().empty());
    EXPECT_TRUE(gateway.getBestResults().empty());
    std::vector<TestSelection> selections = gateway.getTestSelections();
    ASSERT_EQ(selections.size(), 2u);
    for (const TestSelection& s : selections) EXPECT_EQ(s.selected, s.testId == hostile) << s.testId;
    EXPECT_EQ(column(gateway.connection(), "SELECT message FROM ServerMessages"), std::vector<std::string>{"second"});
    EXPECT_EQ(gateway.getMetadataNumber("hideDesktop", 0), 1);
    // A key that is not stored gives the caller's fallback, here 7.
    EXPECT_EQ(gateway.getMetadataNumber("missing", 7), 7);
}

TEST_F(DataGatewayTest, SavepointsNestRollBackAndNeverThrowFromTheDestructor)
{
    sqlite3* db = gateway.connection();
    {
        Savepoint outer(db);
        gateway.storeTestSelection("kept", true);
        {
            // Both savepoints carry the same name, and SQLite resolves it to the innermost one.
            // The inner guard leaves its scope unreleased and so undoes "dropped", while "kept"
            // belongs to the outer one.
            Savepoint inner(db);
            gateway.storeTestSelection("dropped", true);
        }
        outer.release();
    }
    EXPECT_EQ(column(db, "SELECT test_id FROM TestSelections"), std::vector<std::string>{"kept"});

    // Outside a transaction the savepoint starts one itself, which the ROLLBACK then ends. The
    // destructor finds no savepoint to return to and must log the error, because throwing from a
    // destructor would terminate the program.
    EXPECT_NO_THROW({
        Savepoint orphan(db);
        exec(db, "ROLLBACK");  // ends the transaction: the guard's rollback now fails
    });
    // Shows that the connection still accepts writes after the failed rollback: "kept" and "after"
    // make two.
    gateway.storeTestSelection("after", true);
    EXPECT_EQ(gateway.getTestSelections().size(), 2u);
}

TEST_F(DataGatewayTest, BuiltInResourcesAndDescriptors)
{
    const std::string list = gateway.loadResource("benchmark_tests.json");
    EXPECT_EQ(list.size(), 20479u);
    // The same resource can be reached with or without the config/ prefix.
    EXPECT_EQ(gateway.loadResource("config/benchmark_tests.json"), list);
    try {
        gateway.loadResource("config/none.json");
        ADD_FAILURE() << "no exception";
    } catch (const DatabaseException& e) {
        EXPECT_STREQ(e.what(), "Cannot load resource: config/none.json");
        // Code 0 marks an error that does not come from SQLite.
        EXPECT_EQ(e.code(), 0);
    }

    tfw::Descriptor swell = gateway.loadDescriptor("cl_swell");
    EXPECT_EQ(swell.testId(), "cl_swell");
    EXPECT_EQ(swell.factoryMethod(), "cl_swell");
    EXPECT_EQ(swell.environment().compute().type(), tfw::Compute::CL);
    EXPECT_EQ(gateway.loadDescriptor("cl_swarm_1024k").rawConfigNumber("bodyMultiplier", 0.0), 1024.0);

    // Its compute type "CUDA" is not readable: what came before it stays.
    tfw::Descriptor lumen = gateway.loadDescriptor("cu_lumen");
    EXPECT_EQ(lumen.testId(), "cu_lumen");
    EXPECT_EQ(lumen.environment().graphics().versions().size(), 2u);
    // Parsing stops at the unreadable type, so the field keeps its unset state while the graphics
    // versions read earlier remain.
    EXPECT_EQ(lumen.environment().compute().type(), tfw::Compute::UNSET);

    try {
        gateway.loadDescriptor("cl_none");
        ADD_FAILURE() << "no exception";
    } catch (const DatabaseException& e) {
        EXPECT_STREQ(e.what(), "Cannot load resource: cl_none");
    }
}

TEST(DataGateway, OperationsBeforeOpenFail)
{
    DataGateway gateway;
    EXPECT_THROW(gateway.getSessions(), DatabaseException);
}

// Reads the list of files mapped into this process, which Linux offers under /proc. Two SQLite
// libraries would define the same function names, and calls could then reach the one without
// encryption.
TEST(DataGateway, TheOnlySqliteInTheProcessIsSqlcipher)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    bool cipher = false;
    while (std::getline(maps, line)) {
        EXPECT_EQ(line.find("libsqlite3"), std::string::npos) << line;
        if (line.find("libsqlcipher") != std::string::npos) cipher = true;
    }
    EXPECT_TRUE(cipher);
}
