// The data host under slow, stalled, oversized and bursting clients on loopback.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "datahost/data_host.h"
#include "datahost/notice_log.h"
#include "raw_connection.h"
#include "test_support.h"
#include "webgate/host_client.h"
#include "webgate/protocol.h"

using namespace std::chrono_literals;
using datahost::DataHost;
using datahost::DataHostOptions;
using datahost::testing::RawConnection;
using datahost::testing::statusLine;
using datahost::testing::TempDir;

namespace {

// Sends `bytes` one by one, each after `pause`, from a thread of its own, until they are all
// sent, the host closes, or the object ends.
class Trickle {
public:
    // The thread uses the caller's connection by reference, so the connection must outlive this
    // object; `bytes` is copied. An empty string sends nothing and the thread ends at once.
    Trickle(RawConnection& connection, std::string bytes, std::chrono::milliseconds pause)
        : thread_([this, &connection, bytes, pause] {
              for (char c : bytes) {
                  {
                      std::unique_lock<std::mutex> lock(mutex_);
                      // The wait is the pause itself, so the first byte too goes out one pause
                      // after the start. It ends early, with true, once stop_ is set.
                      if (stopped_.wait_for(lock, pause, [this] { return stop_; })) return;
                  }
                  if (!connection.send(std::string(1, c))) return;
              }
          })
    {
    }
    // Ends the current pause at once instead of letting the string run out. stop_ is set under the
    // mutex, so the thread can't test it and then fall asleep past the notification.
    ~Trickle()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        stopped_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stop_ = false;
    // Declared last: the thread starts in the initializer list, and members are initialized in
    // order of declaration, so the mutex, the condition and the flag exist before the thread
    // touches them.
    std::thread thread_;
};

// Gives each test its own data, state directory and host. A test takes options(), changes the
// limits it is about and calls start(); answers() and manifestStatus() use host_ and need that
// call first.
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
    // The status line of the answer to a request for the manifest, read within 5 s.
    std::string manifestStatus()
    {
        RawConnection connection(host_->port());
        connection.send("GET /data/manifest.json HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        bool closed = false;
        return statusLine(connection.readToClose(5s, closed));
    }

    TempDir dataRoot_, state_;
    std::unique_ptr<DataHost> host_;
};

// 71 bytes, so at a byte every 100 ms it takes about 7 s, longer than the 5 s answers() waits.
// Without "Connection: close" the HTTP/1.1 connection stays open after the answer.
const std::string kHead = "GET /data/manifest.json HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: slow\r\n\r\n";

// Clients that each ask for one file and then take its bytes slowly, from one thread: every
// 20 ms, `bytesPerTurn` bytes, or none after the status line when it is 0. Their receive
// buffers are small, so that the host's sending soon waits for them.
class SlowReaders {
public:
    SlowReaders(unsigned short port, const std::string& path, int count, std::size_t bytesPerTurn)
    {
        const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        for (int i = 0; i < count; ++i) {
            readers_.push_back({std::make_unique<RawConnection>(port, 4096), std::string()});
            readers_.back().connection->send(request);
        }
        thread_ = std::thread([this, bytesPerTurn] {
            // Held for a whole turn and given up in the wait at its end, so allAnswered() sees a
            // count and texts that belong together.
            std::unique_lock<std::mutex> lock(mutex_);
            while (!stop_) {
                int answered = 0;
                for (Reader& reader : readers_) {
                    // Until the line end has arrived a reader asks for one byte a turn, so a
                    // stalled one stops right behind the status line: "HTTP/1.1 200 OK" and its
                    // line end are 17 bytes, about 340 ms.
                    const bool started = reader.received.find("\r\n") != std::string::npos;
                    if (!started || bytesPerTurn > 0) {
                        const std::string bytes = reader.connection->take(started ? bytesPerTurn : 1);
                        // Keeps the start of the answer and drops the rest. The size is tested
                        // before the append: after 17 bytes a full turn of 1024 still goes in,
                        // giving 1041, and later ones do not.
                        if (reader.received.size() < 64) reader.received += bytes;
                    }
                    answered += reader.received.find("\r\n") != std::string::npos;
                }
                answered_ = answered;
                changed_.notify_all();
                // One condition serves both directions: the thread reports a new count to
                // allAnswered(), and the destructor tells the thread to stop. Hence the predicates
                // and notify_all.
                changed_.wait_for(lock, 20ms, [this] { return stop_; });
            }
        });
    }
    ~SlowReaders()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    // True once each one has its status line, "HTTP/1.1 200 OK", within `bound`.
    bool allAnswered(std::chrono::milliseconds bound)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // A connection that ended without a full status line stays uncounted, so it shows as false
        // when `bound` runs out. The texts are then read under the same lock.
        if (!changed_.wait_for(lock, bound, [this] { return answered_ == static_cast<int>(readers_.size()); }))
            return false;
        for (const Reader& reader : readers_)
            if (statusLine(reader.received) != "HTTP/1.1 200 OK") return false;
        return true;
    }

private:
    struct Reader {
        std::unique_ptr<RawConnection> connection;
        std::string received;  // the first bytes of the answer
    };
    std::vector<Reader> readers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int answered_ = 0;
    bool stop_ = false;
    std::thread thread_;
};

// Clients that send the first byte of a head at once, then one byte each every 100 ms from
// one thread, until the host closes them or the object ends.
class SlowHeads {
public:
    // The first bytes go out here and not in the thread, so the caller goes on with `count` heads
    // already begun.
    SlowHeads(unsigned short port, int count)
    {
        for (int i = 0; i < count; ++i) {
            connections_.push_back(std::make_unique<RawConnection>(port));
            connections_.back()->send(kHead.substr(0, 1));
        }
        thread_ = std::thread([this] {
            std::unique_lock<std::mutex> lock(mutex_);
            // 70 bytes are left at 100 ms each, so the heads are complete after about 7 s. The
            // connections then stay open, with nothing more sent, until the object ends.
            for (std::size_t at = 1; at < kHead.size() && !stop_; ++at) {
                if (stopped_.wait_for(lock, 100ms, [this] { return stop_; })) return;
                for (auto& connection : connections_)
                    if (connection && !connection->send(kHead.substr(at, 1))) connection.reset();
            }
        });
    }
    ~SlowHeads()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        stopped_.notify_all();
        thread_.join();
    }

private:
    std::vector<std::unique_ptr<RawConnection>> connections_;
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace

// A worker must be taken up by a complete request and not by a connection: with 2 workers and 8
// unfinished requests, five calls still have to be answered.
TEST_F(HostileClients, SlowClientsHoldNoWorker)
{
    DataHostOptions o = options();
    o.limits.workers = 2;
    // Far above what the test takes, so a slow client isn't ended by its time limit, which could
    // free a worker and hide the fault looked for.
    o.limits.headTimeout = 60s;
    o.limits.bodyTimeout = 60s;
    start(o);
    // More slow clients than workers: half dribble a head, half a body.
    std::vector<std::unique_ptr<RawConnection>> connections;
    // Declared after the connections, so destroyed first: the threads are joined before the
    // connections they write to go away.
    std::vector<std::unique_ptr<Trickle>> trickles;
    const std::string post = "POST /api/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 200\r\n\r\n";
    // Even numbers dribble the 71 bytes of kHead, about 7 s; odd ones send a whole head, then its
    // 200 body bytes, about 20 s. Both outlast a call's 5 s, so held workers would show.
    for (int i = 0; i < 8; ++i) {
        connections.push_back(std::make_unique<RawConnection>(host_->port()));
        if (i % 2) connections.back()->send(post);
        trickles.push_back(std::make_unique<Trickle>(*connections.back(), i % 2 ? std::string(200, ' ') : kHead, 100ms));
    }
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(answers()) << i;
}

// The deadline must not be renewed by each byte: one every 50 ms arrives well within 300 ms, so a
// limit on the gap between bytes would not end these requests.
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
    // The trickles last 400 x 50 ms = 20 s and 299 x 50 ms = 15 s, both past the 10 s allowed for
    // the close. The last case has had its answer, so its first status line is the 200 and the
    // idle limit brings the close.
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

// The limit depends on the call and is applied to the announced length: the cases refused for
// their body's size send a Content-Length and no body, and must still get their answer.
TEST_F(HostileClients, BodiesAreLimitedToWhatEachCallNeeds)
{
    start(options());
    const auto result = [](std::size_t size) {
        return "{\"user\": \"ann\", \"result\": \"" + std::string(size, 'r') + "\"}";
    };
    // 299 bytes in all with the 268 letters. Nobody has signed up here, but a login with wrong
    // credentials is still an HTTP 200; its outcome is in the JSON.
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
    // The 900 KiB result is sent in full, so that call's larger limit is shown to work. The
    // explicit length 13 in the last case is needed because the bytes contain a zero, where a C
    // string would end.
    const Case cases[] = {
        {"login above 4 KiB", "POST /api/login HTTP/1.1\r\nHost: h\r\nContent-Length: 5000\r\n\r\n",
         "HTTP/1.1 413 Request Entity Too Large"},
        {"login of a few hundred bytes", post("/api/login", login), "HTTP/1.1 200 OK"},
        {"handshake of 8 MiB", "POST /api/handshake HTTP/1.1\r\nHost: h\r\nContent-Length: 8388608\r\n\r\n",
         "HTTP/1.1 413 Request Entity Too Large"},
        {"test result of 900 KiB", post("/api/test/end", result(900 * 1024)), "HTTP/1.1 200 OK"},
        {"test result above a notice's size",
         "POST /api/test/end HTTP/1.1\r\nHost: h\r\nContent-Length: " +
             std::to_string(webgate::protocol::kMaxNoticeBytes + 1) + "\r\n\r\n",
         "HTTP/1.1 413 Request Entity Too Large"},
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

// An escape can go wrong in two ways: a character that is no hex digit, as in %zz, or a path that
// ends too early, as in kernel%2.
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
    // %20 must become a blank before the file is looked up. The body is compared too, from just
    // behind the empty line that ends the head.
    const std::string answer = connection.exchange(
        "GET /data/content/src_cl/deep/kernel%20one.cl HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(statusLine(answer), "HTTP/1.1 200 OK");
    EXPECT_EQ(answer.substr(answer.find("\r\n\r\n") + 4), "__kernel void k() {}\n");
}

// The three requests are passed to one exchange, so the host can receive the next ones while it
// answers the first and must keep those bytes. Only the last asks for a close.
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
        // Rebuilt for each round with one entry per client, so index i means the same client in
        // all the vectors. poll skips a negative descriptor, which takes finished clients out
        // without shifting the others.
        std::vector<pollfd> waiting;
        for (int i = 0; i < kClients; ++i)
            waiting.push_back({done[i] ? -1 : sockets[i], static_cast<short>(sent[i] ? POLLIN : POLLOUT), 0});
        if (::poll(waiting.data(), waiting.size(), 100) <= 0) continue;
        for (int i = 0; i < kClients; ++i) {
            // poll also reports errors and hang-ups that were not asked for, so a refused
            // connection gets past this test and fails at the send.
            if (!waiting[i].revents) continue;
            if (!sent[i]) {
                // The request is short, so a partial send is counted as a failure and not
                // continued. MSG_NOSIGNAL keeps a closed connection from ending the test program
                // with SIGPIPE.
                sent[i] = ::send(sockets[i], request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size());
                if (!sent[i]) done[i] = true, ++finished;  // refused: counted as not served
                continue;
            }
            char buffer[4096];
            // 0 is the close that the request asked for, a negative value an error; both finish
            // the client, whose answer is judged by what has arrived.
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

// The second host is built here and not by start(), which would replace the first. Its port is the
// one the first got, so it is read after that start.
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
        // The system's text for EADDRINUSE is expected inside the message, so a start that fails
        // for another reason doesn't pass.
        EXPECT_NE(std::string(e.what()).find("Address already in use"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(answers());
}

// The head limit is 60 s and the read lasts at most 10 s, so the close seen here can't come from
// that limit; stop() has to bring it while the head is on its way.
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

TEST_F(HostileClients, SlowReadersHoldNoWorker)
{
    // A file that no socket buffer holds; sparse, so it costs no disk.
    const std::filesystem::path large = dataRoot_.path() / "media" / "large.bin";
    std::ofstream(large, std::ios::binary).close();
    // 64 << 20 is 64 MiB: at 1024 bytes every 20 ms a download would take over 20 minutes, so none
    // is finished during the test.
    std::filesystem::resize_file(large, 64 << 20);
    DataHostOptions o = options();
    // 32 + 32 downloads and 100 heads make 164 clients for 128 places.
    o.limits.maxConnections = 128;  // fewer places than clients: the slow heads make room
    start(o);
    // Four times as many downloads as workers, half of them never read past the status line.
    SlowReaders slow(host_->port(), "/data/content/media/large.bin", 32, 1024);
    SlowReaders stalled(host_->port(), "/data/content/media/large.bin", 32, 0);
    // Both groups must have their status lines before the heads start, so the downloads are under
    // way when the places run out.
    EXPECT_TRUE(slow.allAnswered(10s));
    EXPECT_TRUE(stalled.allAnswered(10s));
    SlowHeads heads(host_->port(), 100);

    lx::JsonValue handshake = lx::JsonValue::object();
    handshake["version"] = "1.0.0";
    EXPECT_TRUE(answers("api/handshake", handshake));
    EXPECT_EQ(manifestStatus(), "HTTP/1.1 200 OK");
}

// Where `hidden` follows a request, a host that found the wrong end of the head or body would go
// on to answer it. Hence one answer and a close are asked for, not just the right status.
TEST_F(HostileClients, StrictFramingRefusesWhatAParserCouldReadTwoWays)
{
    start(options());
    // Served only if a body were read as a request of its own.
    const std::string hidden = "GET /data/content/config/settings.json HTTP/1.1\r\nHost: h\r\n\r\n";
    const std::string login = "POST /api/login HTTP/1.1\r\nHost: h\r\n";
    const std::string get = "GET /data/content/media/volume.bin HTTP/1.1\r\nHost: h\r\nConnection: close\r\n";
    // Joined in as a std::string, since a NUL written inside a literal would end the C string
    // there.
    const std::string nul(1, '\0');
    struct Case {
        const char* name;
        std::string request;
        const char* answer;  // the only status line before the host closes
    };
    // For transfer codings, repeated fields count as one list: 501 is for another coding before a
    // final chunked, 400 for chunked that isn't last, is repeated or stands beside a length, 411
    // for chunked alone. The two lengths show why it matters: with 2, `hidden` begins right behind
    // {}; with 40, its first 38 bytes would be body. A malformed bytes range is refused, while a
    // suffix, a list or another unit yields the whole file.
    const Case cases[] = {
        {"gzip, then chunked", login + "Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n" + hidden,
         "HTTP/1.1 501 Not Implemented"},
        {"chunked, then identity", login + "Transfer-Encoding: chunked, identity\r\n\r\n" + hidden,
         "HTTP/1.1 400 Bad Request"},
        {"xchunked", login + "Transfer-Encoding: xchunked\r\n\r\n" + hidden, "HTTP/1.1 400 Bad Request"},
        {"a second coding field", login + "Transfer-Encoding: identity\r\nTransfer-Encoding: chunked\r\n\r\n" + hidden,
         "HTTP/1.1 501 Not Implemented"},
        {"a folded coding field", login + "Transfer-Encoding: identity\r\n chunked\r\n\r\n" + hidden,
         "HTTP/1.1 400 Bad Request"},
        {"chunked twice", login + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n" + hidden,
         "HTTP/1.1 400 Bad Request"},
        {"a coding beside a length", login + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n{}\r\n\r\n" + hidden,
         "HTTP/1.1 400 Bad Request"},
        {"two lengths", login + "Content-Length: 2\r\nContent-Length: 40\r\n\r\n{}" + hidden,
         "HTTP/1.1 400 Bad Request"},
        {"a blank before the colon", login + "Content-Length : 61\r\n\r\n" + hidden, "HTTP/1.1 400 Bad Request"},
        {"a head ended by bare LFs", "GET /data/manifest.json HTTP/1.1\nHost: h\n\n" + hidden, "HTTP/1.1 400 Bad Request"},
        {"length 0,2", login + "Content-Length: 0,2\r\n\r\n{}" + hidden, "HTTP/1.1 400 Bad Request"},
        {"length +2", login + "Content-Length: +2\r\n\r\n{}" + hidden, "HTTP/1.1 400 Bad Request"},
        {"length ,,2,", login + "Content-Length: ,,2,\r\n\r\n{}" + hidden, "HTTP/1.1 400 Bad Request"},
        {"length -0", login + "Content-Length: -0\r\n\r\n" + hidden, "HTTP/1.1 400 Bad Request"},
        {"HTTP/2.0", "GET /data/manifest.json HTTP/2.0\r\nHost: h\r\n\r\n" + hidden,
         "HTTP/1.1 505 HTTP Version Not Supported"},
        {"FOO/1.1", "GET /data/manifest.json FOO/1.1\r\nHost: h\r\n\r\n" + hidden, "HTTP/1.1 400 Bad Request"},
        {"HTTP/1.1 without Host", "GET /data/manifest.json HTTP/1.1\r\n\r\n" + hidden, "HTTP/1.1 400 Bad Request"},
        {"two Host fields", "GET /data/manifest.json HTTP/1.1\r\nHost: h\r\nHost: i\r\n\r\n" + hidden,
         "HTTP/1.1 400 Bad Request"},
        {"NUL in a field name", "GET /data/manifest.json HTTP/1.1\r\nHost: h\r\nX" + nul + "Y: 1\r\n\r\n" + hidden,
         "HTTP/1.1 400 Bad Request"},
        {"NUL in a field value", "GET /data/manifest.json HTTP/1.1\r\nHost: h\r\nX: a" + nul + "b\r\n\r\n" + hidden,
         "HTTP/1.1 400 Bad Request"},
        {"a bare CR", "GET /data/manifest.json HTTP/1.1\r\nHost: h\r\nX: a\rb\r\n\r\n" + hidden,
         "HTTP/1.1 400 Bad Request"},
        {"a field line without a colon", "GET /data/manifest.json HTTP/1.1\r\nHost: h\r\nXyz\r\n\r\n" + hidden,
         "HTTP/1.1 400 Bad Request"},
        {"range 5--3", get + "Range: bytes=5--3\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"range +5-10", get + "Range: bytes=+5-10\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"range with a leading blank", get + "Range: bytes= 5-10\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"two Range fields", get + "Range: bytes=0-1\r\nRange: bytes=5-10\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        // what the grammar allows is answered
        {"HTTP/1.0 without Host", "GET /data/content/media/volume.bin HTTP/1.0\r\n\r\n", "HTTP/1.1 200 OK"},
        {"an empty line before the request", "\r\n" + get + "\r\n", "HTTP/1.1 200 OK"},
        {"HTTP/1.2 read as 1.1", "GET /data/content/media/volume.bin HTTP/1.2\r\nHost: h\r\nConnection: close\r\n\r\n",
         "HTTP/1.1 200 OK"},
        {"a tab and obs-text in a value", get + "X: a\tb \xe9\r\n\r\n", "HTTP/1.1 200 OK"},
        {"a range", get + "Range: bytes=5-10\r\n\r\n", "HTTP/1.1 206 Partial Content"},
        {"a suffix range: the whole file", get + "Range: bytes=-5\r\n\r\n", "HTTP/1.1 200 OK"},
        {"two ranges: the whole file", get + "Range: bytes=0-1, 5-10\r\n\r\n", "HTTP/1.1 200 OK"},
        {"another unit: the whole file", get + "Range: items=5--3\r\n\r\n", "HTTP/1.1 200 OK"},
        {"chunked alone", login + "Transfer-Encoding: chunked\r\n\r\n", "HTTP/1.1 411 Length Required"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawConnection connection(host_->port());
        connection.send(c.request);
        bool closed = false;
        const std::string answer = connection.readToClose(10s, closed);
        EXPECT_TRUE(closed);
        EXPECT_EQ(statusLine(answer), c.answer);
        // The search starts at 1 to pass over the first status line, which stands at 0.
        EXPECT_EQ(answer.find("HTTP/1.1", 1), std::string::npos) << answer;  // one answer only
    }
}

// 200 notices of a little over 60 KiB are about 12 MB, sent one after another so that their
// numbers give their age.
TEST_F(HostileClients, TheNoticeLogStaysBounded)
{
    start(options());
    constexpr int kNotices = 200;
    const std::string filler(60 * 1024, 'r');
    for (int i = 0; i < kNotices; ++i) {
        lx::JsonValue notice = lx::JsonValue::object();
        notice["user"] = "ann";
        notice["result"] = "notice " + std::to_string(i) + " " + filler;
        ASSERT_TRUE(answers("api/test/end", notice)) << i;
    }
    std::uintmax_t used = 0;
    // Files whose names merely begin with the log's name count too, so older parts kept beside it
    // are within the bound.
    for (const auto& entry : std::filesystem::directory_iterator(state_.path()))
        if (entry.path().filename().string().rfind("test_notices.jsonl", 0) == 0) used += entry.file_size();
    // The 64 KiB on top leave room for one of these notices.
    EXPECT_LE(used, 2 * datahost::NoticeLog::kMaxBytes + 64 * 1024);
    // the newest notices are kept, the oldest dropped
    EXPECT_NE(datahost::testing::readFile(state_.path() / "test_notices.jsonl")
                  .find("notice " + std::to_string(kNotices - 1) + " "),
              std::string::npos);
    EXPECT_FALSE(datahost::testing::anyFileContains(state_.path(), "notice 0 "));
}
