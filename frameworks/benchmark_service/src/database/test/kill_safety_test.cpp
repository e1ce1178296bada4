#include <csignal>
#include <set>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

#include "database/community_data_gateway.h"
#include "database_fixture.h"

namespace {

constexpr std::int64_t kSession = 77;

// Child process: stores one result after another and reports each stored index on the pipe.
[[noreturn]] void storeUntilKilled(const std::string& folder, int reportFd)
{
    try {
        CommunityDataGateway gateway;
        gateway.open(folder);
        Session session;
        session.id = kSession;
        for (int i = 0; i < 1000000; ++i) {
            std::string id = "r" + std::to_string(i);
            gateway.storeResult(session, makeGroup("t", {{id.c_str(), static_cast<double>(i)}}));
            if (write(reportFd, &i, sizeof i) != static_cast<ssize_t>(sizeof i)) _exit(2);
        }
    } catch (...) {
        _exit(3);
    }
    _exit(0);
}

}  // namespace

TEST(DatabaseKillSafety, EveryCommittedRowSurvivesAKilledWriter)
{
    TempFolder folder;
    {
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
        storeUntilKilled(folder.path(), fds[1]);
    }
    close(fds[1]);

    int last = -1;
    int index = 0;
    while (last < 40 && read(fds[0], &index, sizeof index) == static_cast<ssize_t>(sizeof index)) last = index;
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "writer ended on its own, status " << status;
    ASSERT_GE(last, 40);

    CommunityDataGateway gateway;
    gateway.open(folder.path());
    std::set<std::string> stored;
    for (const tfw::ResultGroup& group : gateway.getResultsForSession(kSession))
        for (const tfw::Result& result : group.results()) stored.insert(result.resultId());
    for (int i = 0; i <= last; ++i) EXPECT_TRUE(stored.count("r" + std::to_string(i))) << "row " << i << " lost";

    sqlite3_stmt* check = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(gateway.connection(), "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
    sqlite3_finalize(check);
}
