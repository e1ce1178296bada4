// The data host with every connection place taken: who gives way to a new connection.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "datahost/data_host.h"
#include "http_client/session.h"
#include "raw_connection.h"
#include "test_support.h"

using namespace std::chrono_literals;
using datahost::DataHost;
using datahost::DataHostOptions;
using datahost::testing::RawConnection;
using datahost::testing::statusLine;
using datahost::testing::TempDir;

namespace {

const std::string kKeptAlive = "GET /data/manifest.json HTTP/1.1\r\nHost: h\r\n\r\n";
const std::string kLast = "GET /data/manifest.json HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n";

class CrowdedHost : public ::testing::Test {
protected:
    CrowdedHost() { datahost::testing::writeSampleData(dataRoot_.path()); }

    // A host with `places` connection places; nothing ends by a time limit during a test.
    DataHost& start(int places)
    {
        DataHostOptions o;
        o.dataRoot = dataRoot_.str();
        o.stateDir = state_.str();
        o.limits.maxConnections = places;
        o.limits.idleTimeout = 600s;
        o.limits.headTimeout = 600s;
        host_ = std::make_unique<DataHost>(o);
        host_->start();
        return *host_;
    }
    // A connection that has had one answer and waits, kept alive, for its next request.
    std::unique_ptr<RawConnection> idleConnection()
    {
        auto connection = std::make_unique<RawConnection>(host_->port());
        connection->send(kKeptAlive);
        EXPECT_EQ(statusLine(connection->readAnswer(10s)), "HTTP/1.1 200 OK");
        return connection;
    }

    TempDir dataRoot_, state_;
    std::unique_ptr<DataHost> host_;
};

// Whether the host ended the connection, within 10 s, and how.
enum class End { kOpen, kClosed, kReset };
End endOf(RawConnection& connection)
{
    bool closed = false, reset = false;
    connection.readToClose(10s, closed, &reset);
    return reset ? End::kReset : closed ? End::kClosed : End::kOpen;
}

// Lowers the limit of open files of this process, for the object's life, so that `free`
// descriptor numbers are left (new descriptors take the lowest free number below the limit).
class FileLimit {
public:
    explicit FileLimit(int free)
    {
        std::set<rlim_t> open;
        DIR* const listing = ::opendir("/proc/self/fd");
        while (const dirent* entry = ::readdir(listing))
            if (entry->d_name[0] != '.') open.insert(std::stoul(entry->d_name));
        open.erase(::dirfd(listing));
        ::closedir(listing);
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = 0;
        for (int left = free; left > 0 || open.count(lowered.rlim_cur); ++lowered.rlim_cur)
            if (!open.count(lowered.rlim_cur)) --left;
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~FileLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    FileLimit(const FileLimit&) = delete;
    FileLimit& operator=(const FileLimit&) = delete;

private:
    rlimit saved_{};
};

}  // namespace

TEST_F(CrowdedHost, TheLongestIdleKeptAliveConnectionsGiveWayToNewOnes)
{
    constexpr int kPlaces = 6, kNew = 3;
    start(kPlaces);
    // The oldest idle connection is our own client's, which keeps connections for reuse.
    http_client::Session session;
    http_client::Request request;
    std::string error;
    ASSERT_TRUE(http_client::parseUrl(host_->url() + "data/manifest.json", request.url, error)) << error;
    std::string body;
    ASSERT_TRUE(session.open(request, http_client::Limits()) && session.readBody(body)) << session.error();
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 1; i < kPlaces; ++i) idle.push_back(idleConnection());

    // New connections that have sent nothing yet, as a client between its connect and its request.
    std::vector<std::unique_ptr<RawConnection>> fresh;
    for (int i = 0; i < kNew; ++i) fresh.push_back(std::make_unique<RawConnection>(host_->port()));
    // The connections idle longest end, the session's first, each with a FIN; the others stay.
    for (int i = 0; i + 1 < kNew; ++i) EXPECT_EQ(endOf(*idle[i]), End::kClosed) << "idle connection " << i + 1;
    for (auto& connection : fresh) EXPECT_EQ(statusLine(connection->exchange(kLast)), "HTTP/1.1 200 OK");
    for (std::size_t i = kNew - 1; i < idle.size(); ++i) {
        idle[i]->send(kKeptAlive);
        EXPECT_EQ(statusLine(idle[i]->readAnswer(10s)), "HTTP/1.1 200 OK") << "idle connection " << i + 1;
    }
    // The session finds its connection closed and asks again on a new one.
    EXPECT_TRUE(session.open(request, http_client::Limits()) && session.readBody(body)) << session.error();
    EXPECT_EQ(session.status(), 200);
}

TEST_F(CrowdedHost, AKeptAliveConnectionWhoseNextRequestBeganKeepsItsPlace)
{
    start(3);
    // Three idle connections in every place; the first to go idle sends half its next request.
    std::unique_ptr<RawConnection> begun = idleConnection(), second = idleConnection(), third = idleConnection();
    const std::size_t half = kKeptAlive.size() / 2;
    begun->send(kKeptAlive.substr(0, half));
    RawConnection fresh(host_->port());
    EXPECT_EQ(statusLine(fresh.exchange(kLast)), "HTTP/1.1 200 OK");
    // The one idle longest after it gave way.
    EXPECT_EQ(endOf(*second), End::kClosed);
    begun->send(kKeptAlive.substr(half));
    EXPECT_EQ(statusLine(begun->readAnswer(10s)), "HTTP/1.1 200 OK");
}

TEST_F(CrowdedHost, OutOfFileDescriptorsAnIdleConnectionGivesWay)
{
    start(64);
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 4; ++i) idle.push_back(idleConnection());
    // Room for the new connection's own socket and nothing more: the host's accept fails. The
    // call asked needs no file.
    const FileLimit limit(1);
    RawConnection fresh(host_->port());
    const std::string device = "POST /api/device HTTP/1.1\r\nHost: h\r\nConnection: close\r\nContent-Length: 2\r\n\r\n{}";
    EXPECT_EQ(statusLine(fresh.exchange(device)), "HTTP/1.1 200 OK");
    EXPECT_EQ(endOf(*idle[0]), End::kClosed);
}
