// The data host under slow, stalled, oversized and bursting clients on loopback.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

#include "datahost/data_host.h"
#include "datahost/notice_log.h"
#include "test_support.h"
#include "webgate/host_client.h"

using namespace std::chrono_literals;
using datahost::DataHost;
using datahost::DataHostOptions;
using datahost::testing::TempDir;

namespace {

// A plain TCP connection to the host, for requests no well-behaved client sends.
class RawConnection {
public:
    explicit RawConnection(unsigned short port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            ADD_FAILURE() << "no connection to port " << port;
    }
    ~RawConnection() { ::close(fd_); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    // False once the host no longer takes bytes.
    bool send(const std::string& bytes) { return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size()); }

    // What the host sends until it closes the connection, within `bound`; `closed` tells
    // whether it did.
    std::string readToClose(std::chrono::milliseconds bound, bool& closed)
    {
        std::string text;
        closed = false;
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd ready{fd_, POLLIN, 0};
            if (::poll(&ready, 1, 50) != 1) continue;
            char buffer[4096];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) {
                closed = true;
                break;
            }
            text.append(buffer, static_cast<std::size_t>(n));
        }
        return text;
    }

    // Sends the request and reads the answer up to the close, within 10 s.
    std::string exchange(const std::string& request)
    {
        send(request);
        bool closed = false;
        return readToClose(10s, closed);
    }

private:
    int fd_;
};

// Sends `bytes` one by one, each after `pause`, from a thread of its own, until they are all
// sent, the host closes, or the object ends.
class Trickle {
public:
    Trickle(RawConnection& connection, std::string bytes, std::chrono::milliseconds pause)
        : thread_([this, &connection, bytes, pause] {
              for (char c : bytes) {
                  for (auto waited = 0ms; waited < pause && !stop_; waited += 10ms) std::this_thread::sleep_for(10ms);
                  if (stop_ || !connection.send(std::string(1, c))) return;
              }
          })
    {
    }
    ~Trickle()
    {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

std::string statusLine(const std::string& answer)
{
    return answer.substr(0, answer.find("\r\n"));
}

class HostileClients : public ::testing::Test {
protected:
    HostileClients() { datahost::testing::writeSampleData(dataRoot_.path()); }

    DataHostOptions options() const
    {
        DataHostOptions o;
        o.dataRoot = dataRoot_.str();
        o.stateDir = state_.str();
        return o;
    }
    DataHost& start(const DataHostOptions& o)
    {
        host_ = std::make_unique<DataHost>(o);
        host_->start();
        return *host_;
    }

    // A protocol call through the network client; true when the host answered it within 5 s.
    bool answers(const char* call = "api/device", const lx::JsonValue& body = lx::JsonValue::object())
    {
        webgate::HostClient::Limits limits;
        limits.deadline = 5s;
        const webgate::HostClient client(host_->url(), webgate::Proxy(), limits);
        lx::JsonValue answer;
        return client.post(call, body, answer).good();
    }

    TempDir dataRoot_, state_;
    std::unique_ptr<DataHost> host_;
};

const std::string kHead = "GET /data/manifest.json HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: slow\r\n\r\n";

}  // namespace

TEST_F(HostileClients, SlowClientsHoldNoWorker)
{
    DataHostOptions o = options();
    o.limits.workers = 2;
    o.limits.headTimeout = 60s;
    o.limits.bodyTimeout = 60s;
    start(o);
    // More slow clients than workers: half dribble a head, half a body.
    std::vector<std::unique_ptr<RawConnection>> connections;
    std::vector<std::unique_ptr<Trickle>> trickles;
    const std::string post = "POST /api/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 200\r\n\r\n";
    for (int i = 0; i < 8; ++i) {
        connections.push_back(std::make_unique<RawConnection>(host_->port()));
        if (i % 2) connections.back()->send(post);
        trickles.push_back(std::make_unique<Trickle>(*connections.back(), i % 2 ? std::string(200, ' ') : kHead, 100ms));
    }
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(answers()) << i;
}

TEST_F(HostileClients, UnfinishedRequestsEndAtTheirDeadline)
{
    DataHostOptions o = options();
    o.limits.headTimeout = 300ms;
    o.limits.bodyTimeout = 300ms;
    o.limits.idleTimeout = 300ms;
    start(o);
    struct Case {
        const char* name;
        std::string sent;     // at once
        std::string trickle;  // then a byte every 50 ms, for longer than the deadline
        const char* answer;   // the status line before the close; "" for none
    };
    const Case cases[] = {
        {"silent", "", "", "HTTP/1.1 408 Request Time-out"},
        {"a head byte at a time", "GET /data/manifest.json HTTP/1.1\r\nHo", std::string(400, 'x'),
         "HTTP/1.1 408 Request Time-out"},
        {"a body byte at a time", "POST /api/login HTTP/1.1\r\nHost: h\r\nContent-Length: 300\r\n\r\n{",
         std::string(299, ' '), "HTTP/1.1 408 Request Time-out"},
        {"idle after an answer", kHead, "", "HTTP/1.1 200 OK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawConnection connection(host_->port());
        connection.send(c.sent);
        Trickle trickle(connection, c.trickle, 50ms);
        bool closed = false;
        const std::string answer = connection.readToClose(10s, closed);
        EXPECT_TRUE(closed);
        EXPECT_EQ(statusLine(answer), c.answer) << answer;
    }
}

TEST_F(HostileClients, BodiesAreLimitedToWhatEachCallNeeds)
{
    start(options());
    const auto result = [](std::size_t size) {
        return "{\"user\": \"ann\", \"result\": \"" + std::string(size, 'r') + "\"}";
    };
    const std::string login = "{\"user\": \"ann\", \"password\": \"" + std::string(268, 'p') + "\"}";
    // Sends `body` with a Content-Length of its size.
    const auto post = [](const std::string& call, const std::string& body) {
        return "POST " + call + " HTTP/1.1\r\nHost: h\r\nConnection: close\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body;
    };
    struct Case {
        const char* name;
        std::string request;
        const char* answer;
    };
    const Case cases[] = {
        {"login above 4 KiB", "POST /api/login HTTP/1.1\r\nHost: h\r\nContent-Length: 5000\r\n\r\n",
         "HTTP/1.1 413 Request Entity Too Large"},
        {"login of a few hundred bytes", post("/api/login", login), "HTTP/1.1 200 OK"},
        {"handshake of 8 MiB", "POST /api/handshake HTTP/1.1\r\nHost: h\r\nContent-Length: 8388608\r\n\r\n",
         "HTTP/1.1 413 Request Entity Too Large"},
        {"test result of 60 KiB", post("/api/test/end", result(60 * 1024)), "HTTP/1.1 200 OK"},
        {"test result of 100 KiB", post("/api/test/end", result(100 * 1024)), "HTTP/1.1 413 Request Entity Too Large"},
        {"a body for a download", "GET /data/manifest.json HTTP/1.1\r\nHost: h\r\nContent-Length: 10\r\n\r\n",
         "HTTP/1.1 413 Request Entity Too Large"},
        {"a body in chunks", "POST /api/login HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n",
         "HTTP/1.1 411 Length Required"},
        {"a head above 16 KiB", "GET /data/manifest.json HTTP/1.1\r\nX: " + std::string(20000, 'x') + "\r\n\r\n",
         "HTTP/1.1 431 Request Header Fields Too Large"},
        {"not HTTP", std::string("\x16\x03\x01\x02\x00\x01\xfc\x03\x03\r\n\r\n", 13), "HTTP/1.1 400 Bad Request"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawConnection connection(host_->port());
        EXPECT_EQ(statusLine(connection.exchange(c.request)), c.answer);
    }
}

TEST_F(HostileClients, MalformedEscapesAreBadRequests)
{
    start(options());
    for (const char* path : {"/data/content/%zz", "/data/content/%", "/api/%g0", "/data/content/kernel%2"}) {
        RawConnection connection(host_->port());
        const std::string answer =
            connection.exchange(std::string("GET ") + path + " HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(statusLine(answer), "HTTP/1.1 400 Bad Request") << path;
    }
    // a good escape still finds its file
    RawConnection connection(host_->port());
    const std::string answer = connection.exchange(
        "GET /data/content/src_cl/deep/kernel%20one.cl HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(statusLine(answer), "HTTP/1.1 200 OK");
    EXPECT_EQ(answer.substr(answer.find("\r\n\r\n") + 4), "__kernel void k() {}\n");
}

TEST_F(HostileClients, RequestsOnOneConnectionAreAnsweredInTurn)
{
    start(options());
    RawConnection connection(host_->port());
    const std::string get = "GET /data/content/config/settings.json HTTP/1.1\r\nHost: h\r\n\r\n";
    const std::string answer =
        connection.exchange(get + get + "GET /data/content/config/settings.json HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
    std::size_t answers = 0;
    for (std::size_t at = answer.find("HTTP/1.1 200 OK"); at != std::string::npos; at = answer.find("HTTP/1.1 200 OK", at + 1))
        ++answers;
    EXPECT_EQ(answers, 3u) << answer;
}

TEST_F(HostileClients, ABurstOfConnectionsRightAfterTheStartIsServed)
{
    start(options());
    constexpr int kClients = 200;
    std::vector<int> sockets;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(host_->port());
    for (int i = 0; i < kClients; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const int connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        EXPECT_TRUE(connected == 0 || errno == EINPROGRESS) << i << ": " << std::strerror(errno);
        sockets.push_back(fd);
    }
    const std::string request = "GET /data/content/config/settings.json HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n";
    std::vector<bool> sent(kClients, false);
    std::vector<std::string> answers(kClients);
    std::vector<bool> done(kClients, false);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    int finished = 0;
    while (finished < kClients && std::chrono::steady_clock::now() < deadline) {
        std::vector<pollfd> waiting;
        for (int i = 0; i < kClients; ++i)
            waiting.push_back({done[i] ? -1 : sockets[i], static_cast<short>(sent[i] ? POLLIN : POLLOUT), 0});
        if (::poll(waiting.data(), waiting.size(), 100) <= 0) continue;
        for (int i = 0; i < kClients; ++i) {
            if (!waiting[i].revents) continue;
            if (!sent[i]) {
                sent[i] = ::send(sockets[i], request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size());
                if (!sent[i]) done[i] = true, ++finished;  // refused: counted as not served
                continue;
            }
            char buffer[4096];
            const ssize_t n = ::recv(sockets[i], buffer, sizeof buffer, 0);
            if (n > 0) {
                answers[i].append(buffer, static_cast<std::size_t>(n));
            } else {
                done[i] = true;
                ++finished;
            }
        }
    }
    int served = 0;
    for (int i = 0; i < kClients; ++i) {
        if (statusLine(answers[i]) == "HTTP/1.1 200 OK") ++served;
        ::close(sockets[i]);
    }
    EXPECT_EQ(served, kClients);
}

TEST_F(HostileClients, TwoHostsNeverShareAPort)
{
    DataHost& first = start(options());
    DataHostOptions o = options();
    o.port = first.port();
    DataHost second(o);
    try {
        second.start();
        ADD_FAILURE() << "a second host listens on port " << o.port;
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("Address already in use"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(answers());
}

TEST_F(HostileClients, StopEndsSlowConnections)
{
    DataHostOptions o = options();
    o.limits.headTimeout = 60s;
    start(o);
    RawConnection connection(host_->port());
    Trickle trickle(connection, kHead, 100ms);
    host_->stop();
    bool closed = false;
    connection.readToClose(10s, closed);
    EXPECT_TRUE(closed);
}

TEST_F(HostileClients, TheNoticeLogStaysBounded)
{
    start(options());
    constexpr int kNotices = 200;
    const std::string filler(60 * 1024, 'r');  // near the largest notice taken
    for (int i = 0; i < kNotices; ++i) {
        lx::JsonValue notice = lx::JsonValue::object();
        notice["user"] = "ann";
        notice["result"] = "notice " + std::to_string(i) + " " + filler;
        ASSERT_TRUE(answers("api/test/end", notice)) << i;
    }
    std::uintmax_t used = 0;
    for (const auto& entry : std::filesystem::directory_iterator(state_.path()))
        if (entry.path().filename().string().rfind("test_notices.jsonl", 0) == 0) used += entry.file_size();
    EXPECT_LE(used, 2 * datahost::NoticeLog::kMaxBytes + 64 * 1024);
    // the newest notices are kept, the oldest dropped
    EXPECT_NE(datahost::testing::readFile(state_.path() / "test_notices.jsonl")
                  .find("notice " + std::to_string(kNotices - 1) + " "),
              std::string::npos);
    EXPECT_FALSE(datahost::testing::anyFileContains(state_.path(), "notice 0 "));
}
