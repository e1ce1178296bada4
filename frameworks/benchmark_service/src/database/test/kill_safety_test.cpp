/*
 * Kills a process while it stores result groups and checks that the database it leaves holds whole
 * groups only. The parent prepares a session, forks a writer and follows it through a pipe, on
 * which the writer puts a group's index once storeResult has returned. After SIGKILL the parent
 * opens the same folder again and counts the rows of each group. To hit the middle of a group
 * reliably, an SQLite update hook can halt the writer between two rows.
 */
#include <csignal>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

#include "database/community_data_gateway.h"
#include "database_fixture.h"

using namespace bsvc;
using namespace database_test;

namespace {

constexpr std::int64_t kSession = 77;
constexpr int kGroupSize = 5;
constexpr int kGroupsBeforeKill = 40;
// Reported instead of a group index: the writer waits inside a group to be killed.
constexpr int kStoppedInGroup = -1;

// storedRowsByGroup takes the group index back out of this text, so the two must change together.
std::string resultId(int group, int row) { return "g" + std::to_string(group) + "r" + std::to_string(row); }

tfw::ResultGroup numberedGroup(int group)
{
    std::vector<std::pair<std::string, double>> results;
    for (int row = 0; row < kGroupSize; ++row) results.emplace_back(resultId(group, row), group);
    return makeGroup("t", results);
}

void report(int fd, int value)
{
    // _exit ends the forked child at once, without running the exit handlers and test framework
    // code it inherited from the parent.
    if (write(fd, &value, sizeof value) != static_cast<ssize_t>(sizeof value)) _exit(2);
}

// Where the writer stops: after the second row of group `group` has been written.
struct StopPoint {
    int fd;
    int group;
    // The storing loop sets this before each group, and the hook compares it with the group to
    // stop in.
    int current = 0;
    int rowsOfCurrent = 0;
};

// SQLite calls this on the writer's own thread from inside the running statement, so not returning
// from it freezes the store with the group unfinished.
void onRowWritten(void* data, int, const char*, const char* table, sqlite3_int64)
{
    auto* stop = static_cast<StopPoint*>(data);
    // The hook fires for rows of other tables too; only Results rows of the chosen group count.
    if (std::strcmp(table, "Results") != 0 || stop->current != stop->group) return;
    // The first row raises the count to 1 and returns; the second raises it to 2 and goes on to
    // the report. With five rows to a group, three are still to come.
    if (++stop->rowsOfCurrent < 2) return;
    report(stop->fd, kStoppedInGroup);
    for (;;) pause();
}

// Child process: stores one group after another and reports each stored group's index on
// the pipe; with stopInGroup >= 0 it waits to be killed in the middle of that group.
[[noreturn]] void storeUntilKilled(const std::string& folder, int reportFd, int stopInGroup)
{
    try {
        CommunityDataGateway gateway;
        gateway.open(folder);
        StopPoint stop{reportFd, stopInGroup};
        if (stopInGroup >= 0) sqlite3_update_hook(gateway.connection(), onRowWritten, &stop);
        Session session;
        session.id = kSession;
        for (int group = 0; group < 1000000; ++group) {
            stop.current = group;
            gateway.storeResult(session, numberedGroup(group));
            // The index is sent only after the store has returned, so the parent may demand every
            // group it has read.
            report(reportFd, group);
        }
    } catch (...) {
        _exit(3);
    }
    _exit(0);
}

// The number of stored rows of each group.
std::map<int, int> storedRowsByGroup(sqlite3* db)
{
    std::map<int, int> rows;
    sqlite3_stmt* query = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT result_id FROM Results WHERE session_id = ?", -1, &query, nullptr),
              SQLITE_OK);
    sqlite3_bind_int64(query, 1, kSession);
    while (sqlite3_step(query) == SQLITE_ROW) {
        const std::string id = reinterpret_cast<const char*>(sqlite3_column_text(query, 0));
        // For "g12r3" the r is at index 3, so substr(1, 2) gives "12" and the row counts for group
        // 12.
        ++rows[std::stoi(id.substr(1, id.find('r') - 1))];
    }
    sqlite3_finalize(query);
    return rows;
}

}  // namespace

// Runs the kill twice: once at whatever point the writer has reached, once halted inside group 40.
// Each case has its own folder, so no rows carry over.
TEST(DatabaseKillSafety, AKilledWriterLeavesEveryGroupWholeOrAbsent)
{
    struct Case {
        const char* name;
        int stopInGroup;  // -1: killed wherever it is after kGroupsBeforeKill groups
    };
    const Case cases[] = {{"anywhere", -1}, {"inside a group", kGroupsBeforeKill}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        {
            // The block closes this gateway before the fork, because an SQLite connection must not
            // be carried into a child process.
            CommunityDataGateway setup;
            setup.open(folder.path());
            Session session;
            session.id = kSession;
            session.configurationName = "GPU";
            setup.storeSession(session);
        }

        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            storeUntilKilled(folder.path(), fds[1], c.stopInGroup);
        }
        // While the parent held its own copy of the write end, read would not see the end of the
        // pipe if the writer died early, and the loop would wait forever.
        close(fds[1]);

        int last = -1;
        bool stopped = false;
        int value = 0;
        while (read(fds[0], &value, sizeof value) == static_cast<ssize_t>(sizeof value)) {
            if (value == kStoppedInGroup) {
                stopped = true;
                break;
            }
            last = value;
            if (c.stopInGroup < 0 && last >= kGroupsBeforeKill) break;
        }
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        close(fds[0]);
        // A writer that left through _exit, with code 2 or 3 after an error, was not killed at
        // work, and the checks below would prove nothing.
        ASSERT_TRUE(WIFSIGNALED(status)) << "writer ended on its own, status " << status;
        if (c.stopInGroup >= 0) {
            ASSERT_TRUE(stopped);
            // Halted in group 40, the writer has reported 0 to 39, so the last index read is 39.
            ASSERT_EQ(last, c.stopInGroup - 1);
        } else {
            ASSERT_GE(last, kGroupsBeforeKill);
        }

        CommunityDataGateway gateway;
        gateway.open(folder.path());
        const std::map<int, int> stored = storedRowsByGroup(gateway.connection());
        for (int group = 0; group <= last; ++group) {
            EXPECT_EQ(stored.count(group), 1u) << "group " << group << " lost";
        }
        // The writer may have stored more groups than the parent had read when the kill came.
        // Those may be present too, but they must be whole.
        for (const auto& [group, rows] : stored) {
            EXPECT_EQ(rows, kGroupSize) << "group " << group << " is partial";
        }
        if (c.stopInGroup >= 0) {
            // Two rows of this group had been written when the writer halted; neither may survive,
            // since the store never finished.
            EXPECT_EQ(stored.count(c.stopInGroup), 0u);
        }

        sqlite3_stmt* check = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(gateway.connection(), "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
        // An intact database answers integrity_check with a single row, "ok"; otherwise the rows
        // describe the problems.
        ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
        sqlite3_finalize(check);
    }
}
