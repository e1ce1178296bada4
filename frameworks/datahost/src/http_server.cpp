#include "datahost/http_server.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <Poco/Exception.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "lx/log.h"
#include "request_head.h"

namespace datahost {

namespace {

using Clock = std::chrono::steady_clock;
using Poco::Net::HTTPMessage;
using Poco::Net::HTTPResponse;

// One client connection; closed with the object.
struct Connection {
    enum class Phase { kIdle, kHead, kBody, kSending, kClosing };

    Connection(int socket, std::atomic<int>& count) : fd(socket), open(count) { ++open; }
    ~Connection()
    {
        if (file >= 0) ::close(file);
        ::close(fd);
        --open;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Enters a phase that ends by `deadline`.
    void enter(Phase next, Clock::time_point now, Clock::duration limit)
    {
        phase = next;
        since = now;
        deadline = now + limit;
    }

    const int fd;
    std::atomic<int>& open;
    std::string peer;
    std::string address;  // peer without the port
    Phase phase = Phase::kHead;
    Clock::time_point since;  // when the phase began
    Clock::time_point deadline;
    std::string buffer;                    // bytes read and not used yet
    std::unique_ptr<HttpRequest> request;  // from the end of its head
    std::size_t bodyLength = 0;
    bool peerClosed = false;  // the client sends no more
    bool fresh = true;        // to look at even without a new byte
    // The answer: `out` from `sent` on, then `fileLeft` bytes of `file` from `fileOffset`.
    std::string out;
    std::size_t sent = 0;
    int file = -1;
    off_t fileOffset = 0;
    std::int64_t fileLeft = 0;
    bool keepAlive = false;  // after the answer
};
using ConnectionPtr = std::unique_ptr<Connection>;

std::string headText(const HTTPResponse& head)
{
    std::ostringstream out;
    head.write(out);
    return out.str();
}

// Ends a connection without cutting off what it was sent: the writing side is shut, and
// what the client still sends is read and dropped for a while, so that closing with unread
// bytes does not reset the connection before the client has read its answer.
void finish(Connection& connection, Clock::time_point now)
{
    ::shutdown(connection.fd, SHUT_WR);
    connection.enter(Connection::Phase::kClosing, now, std::chrono::seconds(2));
    connection.buffer.clear();
    connection.request.reset();
}

// A short answer, sent if the socket takes it at once; then the connection ends.
void refuse(Connection& connection, HTTPResponse::HTTPStatus status, Clock::time_point now)
{
    HTTPResponse head(HTTPMessage::HTTP_1_1, status);
    const std::string body = head.getReason() + "\n";
    head.setContentType("text/plain");
    head.setContentLength(static_cast<std::streamsize>(body.size()));
    head.setKeepAlive(false);
    const std::string text = headText(head) + body;
    ::send(connection.fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    finish(connection, now);
}

// True when nothing the client sent waits to be read: closing it then ends the connection
// with a FIN, never a reset that could cut off what the client has not read yet.
bool nothingUnread(const Connection& connection)
{
    int unread = 0;
    return connection.buffer.empty() && ::ioctl(connection.fd, FIONREAD, &unread) == 0 && unread == 0;
}

// The connection to close for room when every place is taken: one that is ending, then the
// kept-alive one idle longest (only while its next request has not begun: a request on its
// way keeps its place), then the head that has waited longest; null when each is busy with a
// body, a handler or an answer. A new connection waits for its head like a slow one, so it
// gives way only after every older head.
ConnectionPtr* oldestWaiting(std::vector<ConnectionPtr>& reading)
{
    using Phase = Connection::Phase;
    const auto rank = [](Phase phase) { return phase == Phase::kClosing ? 0 : phase == Phase::kIdle ? 1 : 2; };
    ConnectionPtr* oldest = nullptr;
    for (ConnectionPtr& connection : reading) {
        if (!connection) continue;
        const Phase phase = connection->phase;
        if (phase != Phase::kClosing && phase != Phase::kHead && phase != Phase::kIdle) continue;
        if (phase == Phase::kIdle && !nothingUnread(*connection)) continue;
        if (!oldest || rank(phase) < rank((*oldest)->phase) ||
            (rank(phase) == rank((*oldest)->phase) && connection->since < (*oldest)->since))
            oldest = &connection;
    }
    return oldest;
}

// Bytes one connection is sent per turn of the loop, so that fast readers take turns.
constexpr std::size_t kSendTurn = 256 * 1024;

int millisecondsUntil(Clock::time_point deadline, Clock::time_point now)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60000));
}

}  // namespace

struct HttpServer::Impl {
    Impl(HttpLimits l, BodyLimit b, Handler h) : limits(l), bodyLimit(std::move(b)), handler(std::move(h)) {}

    enum class Step { kWaiting, kComplete, kDrop };
    enum class Sent { kAll, kMore, kBroken };

    void readLoop();
    void workLoop();
    void acceptAll(std::vector<ConnectionPtr>& reading, Clock::time_point now);
    void receive(Connection& connection) const;
    Step advance(Connection& connection, Clock::time_point now) const;  // kWaiting also after a refusal
    Step readRequest(Connection& connection, Clock::time_point now) const;
    using AnswerPart = std::function<void(HttpResponse&)>;
    // Runs the handler, or the part of an answer it left for later; what it throws becomes 500.
    void run(const HttpRequest& request, HttpResponse& response, const AnswerPart& part) const;
    void fail(const HttpRequest& request, HttpResponse& response, const std::string& failure) const;
    // Makes the bytes to send and hands the connection back to the reader (on a worker).
    void answer(ConnectionPtr connection, HttpResponse& response);
    // Queues the part of an answer the handler left for a slow worker; false when none has room.
    bool leaveForLater(ConnectionPtr& connection, AnswerPart& part);
    void slowLoop();
    // Sends what the socket takes without waiting, at most kSendTurn bytes; the deadline
    // moves with every byte taken.
    Sent transmit(Connection& connection, Clock::time_point now) const;
    void wakeReader() const;

    const HttpLimits limits;
    const BodyLimit bodyLimit;
    const Handler handler;
    int listener = -1;
    int wake = -1;
    unsigned short port = 0;
    std::thread reader;
    std::vector<std::thread> workers;
    std::atomic<int> open{0};
    Clock::time_point acceptPausedUntil;  // after running out of file descriptors

    std::mutex mutex;
    std::condition_variable workReady;
    bool stopping = false;
    std::deque<ConnectionPtr> work;       // whole requests, for the workers
    std::vector<ConnectionPtr> returned;  // connections with an answer to send, from the workers

    struct SlowPart {
        ConnectionPtr connection;
        AnswerPart make;
    };
    std::vector<std::thread> slowWorkers;
    std::condition_variable slowReady;
    std::deque<SlowPart> slow;  // for the slow workers
    std::size_t slowBusy = 0;   // slow workers running a part
};

void HttpServer::Impl::wakeReader() const
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake, &one, sizeof one);
}

void HttpServer::Impl::acceptAll(std::vector<ConnectionPtr>& reading, Clock::time_point now)
{
    bool gaveWay = false;  // for the connection being accepted, when out of file descriptors
    for (;;) {
        ConnectionPtr* room = open < limits.maxConnections ? nullptr : oldestWaiting(reading);
        if (open >= limits.maxConnections && !room) return;
        sockaddr_storage address{};
        socklen_t addressLength = sizeof address;
        const int fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&address), &addressLength,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno != EMFILE && errno != ENFILE) return;
            // Out of file descriptors, a waiting connection gives way as it does at the limit.
            ConnectionPtr* waiting = room ? room : oldestWaiting(reading);
            if (waiting && !gaveWay) {
                waiting->reset();
                gaveWay = true;
                continue;
            }
            lx::log::logf(lx::log::kWarning, "HTTP server: out of file descriptors, new connections wait");
            acceptPausedUntil = now + std::chrono::milliseconds(100);
            return;
        }
        gaveWay = false;
        if (room) room->reset();
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        auto connection = std::make_unique<Connection>(fd, open);
        char host[NI_MAXHOST] = "", service[NI_MAXSERV] = "";
        if (::getnameinfo(reinterpret_cast<sockaddr*>(&address), addressLength, host, sizeof host, service,
                          sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
            connection->address = host;
            connection->peer = std::string(host) + ":" + service;
        }
        connection->enter(Connection::Phase::kHead, now, limits.headTimeout);
        reading.push_back(std::move(connection));
    }
}

void HttpServer::Impl::receive(Connection& connection) const
{
    char chunk[16384];
    const bool closing = connection.phase == Connection::Phase::kClosing;
    std::size_t dropped = 0;
    for (;;) {
        // room for the body and the head of a request sent behind it
        const std::size_t cap =
            (connection.phase == Connection::Phase::kBody ? connection.bodyLength : 0) + limits.maxHeadBytes + 1;
        if (connection.buffer.size() >= cap || dropped > cap) return;
        const ssize_t n = ::recv(connection.fd, chunk, std::min(sizeof chunk, cap - connection.buffer.size()), 0);
        if (n > 0 && closing) {
            dropped += static_cast<std::size_t>(n);
        } else if (n > 0) {
            connection.buffer.append(chunk, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
        } else {
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) connection.peerClosed = true;
            return;
        }
    }
}

HttpServer::Impl::Step HttpServer::Impl::advance(Connection& c, Clock::time_point now) const
{
    using Phase = Connection::Phase;
    if (c.phase == Phase::kSending) {
        const Sent sent = transmit(c, now);
        if (sent == Sent::kBroken) return Step::kDrop;
        if (sent == Sent::kMore) return Step::kWaiting;
        if (!c.keepAlive) {
            finish(c, now);
            return Step::kWaiting;
        }
        c.enter(Phase::kIdle, now, limits.idleTimeout);  // a request may wait behind the last one
    }
    if (c.phase == Phase::kClosing) return c.peerClosed ? Step::kDrop : Step::kWaiting;
    if (c.phase == Phase::kIdle) {
        if (c.buffer.empty()) return c.peerClosed ? Step::kDrop : Step::kWaiting;
        c.enter(Phase::kHead, now, limits.headTimeout);
    }
    return readRequest(c, now);
}

HttpServer::Impl::Step HttpServer::Impl::readRequest(Connection& c, Clock::time_point now) const
{
    using Phase = Connection::Phase;
    if (c.phase == Phase::kHead) {
        // empty lines before a request line are ignored
        std::size_t blank = 0;
        while (c.buffer.compare(blank, 2, "\r\n") == 0) blank += 2;
        c.buffer.erase(0, blank);
        bool malformed = false;
        const std::size_t end = findHeadEnd(c.buffer, malformed);
        if (malformed) {
            refuse(c, HTTPResponse::HTTP_BAD_REQUEST, now);
            return Step::kWaiting;
        }
        if (end == std::string::npos || end > limits.maxHeadBytes) {
            if (c.buffer.size() <= limits.maxHeadBytes) return c.peerClosed ? Step::kDrop : Step::kWaiting;
            refuse(c, HTTPResponse::HTTP_REQUEST_HEADER_FIELDS_TOO_LARGE, now);
            return Step::kWaiting;
        }
        const HeadCheck check = checkRequestHead(c.buffer.substr(0, end));
        if (check.status != HTTPResponse::HTTP_OK) {
            refuse(c, check.status, now);
            return Step::kWaiting;
        }
        auto request = std::make_unique<HttpRequest>();
        request->peer = c.peer;
        request->address = c.address;
        try {
            std::istringstream in(c.buffer.substr(0, end));
            request->head.read(in);
        } catch (const Poco::Exception&) {
            refuse(c, HTTPResponse::HTTP_BAD_REQUEST, now);
            return Step::kWaiting;
        }
        c.buffer.erase(0, end);
        if (check.bodyLength > bodyLimit(request->head)) {
            refuse(c, HTTPResponse::HTTP_REQUEST_ENTITY_TOO_LARGE, now);
            return Step::kWaiting;
        }
        c.request = std::move(request);
        c.bodyLength = static_cast<std::size_t>(check.bodyLength);
        c.enter(Phase::kBody, now, limits.bodyTimeout);
    }
    if (c.buffer.size() < c.bodyLength) return c.peerClosed ? Step::kDrop : Step::kWaiting;
    c.request->body = c.buffer.substr(0, c.bodyLength);
    c.buffer.erase(0, c.bodyLength);
    return Step::kComplete;
}

HttpServer::Impl::Sent HttpServer::Impl::transmit(Connection& c, Clock::time_point now) const
{
    std::size_t turn = kSendTurn;
    const auto took = [&](ssize_t n) {
        turn -= static_cast<std::size_t>(n);
        c.deadline = now + limits.sendTimeout;
    };
    while (c.sent < c.out.size() && turn > 0) {
        const ssize_t n = ::send(c.fd, c.out.data() + c.sent, std::min(c.out.size() - c.sent, turn),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            c.sent += static_cast<std::size_t>(n);
            took(n);
        } else if (n < 0 && errno == EINTR) {
        } else {
            return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? Sent::kMore : Sent::kBroken;
        }
    }
    while (c.sent == c.out.size() && c.fileLeft > 0 && turn > 0) {
        const ssize_t n = ::sendfile(c.fd, c.file, &c.fileOffset, std::min<std::int64_t>(c.fileLeft, turn));
        if (n > 0) {
            c.fileLeft -= n;
            took(n);
        } else if (n < 0 && errno == EINTR) {
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return Sent::kMore;
        } else {
            return Sent::kBroken;  // the file shrank (the answer is cut short) or the socket broke
        }
    }
    if (c.sent < c.out.size() || c.fileLeft > 0) return Sent::kMore;
    std::string().swap(c.out);
    if (c.file >= 0) ::close(c.file);
    c.file = -1;
    return Sent::kAll;
}

void HttpServer::Impl::readLoop()
{
    std::vector<ConnectionPtr> reading;
    std::vector<pollfd> polled;
    for (;;) {
        Clock::time_point now = Clock::now();
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping) break;
            for (ConnectionPtr& connection : returned) {
                connection->enter(Connection::Phase::kSending, now, limits.sendTimeout);
                connection->fresh = true;
                reading.push_back(std::move(connection));
            }
            returned.clear();
        }

        // Connections whose bytes may already make a request, then the ones past their time.
        for (ConnectionPtr& connection : reading) {
            if (!std::exchange(connection->fresh, false)) continue;
            const Step step = advance(*connection, now);
            if (step == Step::kComplete) {
                std::lock_guard<std::mutex> lock(mutex);
                work.push_back(std::move(connection));
                workReady.notify_one();
            } else if (step == Step::kDrop) {
                connection.reset();
            }
        }
        for (ConnectionPtr& connection : reading) {
            if (!connection || connection->deadline > now) continue;
            // an idle kept-alive connection or a stalled answer just ends; a request that is late is told so
            const Connection::Phase phase = connection->phase;
            if (phase == Connection::Phase::kHead || phase == Connection::Phase::kBody)
                refuse(*connection, HTTPResponse::HTTP_REQUEST_TIMEOUT, now);
            else
                connection.reset();
        }
        reading.erase(std::remove(reading.begin(), reading.end(), nullptr), reading.end());

        polled.assign({{wake, POLLIN, 0}});
        const bool accepting =
            now >= acceptPausedUntil && (open < limits.maxConnections || oldestWaiting(reading) != nullptr);
        if (accepting) polled.push_back({listener, POLLIN, 0});
        Clock::time_point next = now + std::chrono::seconds(60);
        if (now < acceptPausedUntil) next = std::min(next, acceptPausedUntil);
        for (const ConnectionPtr& connection : reading) {
            const bool sending = connection->phase == Connection::Phase::kSending;
            polled.push_back({connection->fd, static_cast<short>(sending ? POLLOUT : POLLIN), 0});
            next = std::min(next, connection->deadline);
        }
        const int ready = ::poll(polled.data(), polled.size(), millisecondsUntil(next, now));
        if (ready < 0 && errno != EINTR) {
            lx::log::logf(lx::log::kError, "HTTP server: poll failed: %s", std::strerror(errno));
            break;
        }
        now = Clock::now();
        if (polled[0].revents) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t n = ::read(wake, &count, sizeof count);
        }
        const std::size_t first = accepting ? 2 : 1;
        for (std::size_t i = 0; i < reading.size(); ++i) {
            if (!polled[first + i].revents) continue;
            if (reading[i]->phase != Connection::Phase::kSending) receive(*reading[i]);
            reading[i]->fresh = true;
        }
        if (accepting && polled[1].revents) {
            acceptAll(reading, now);
            reading.erase(std::remove(reading.begin(), reading.end(), nullptr), reading.end());
        }
    }
}

void HttpServer::Impl::run(const HttpRequest& request, HttpResponse& response, const AnswerPart& part) const
{
    std::string failure;
    try {
        part(response);
    } catch (const Poco::Exception& e) {
        failure = e.displayText();
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (!failure.empty()) fail(request, response, failure);
}

void HttpServer::Impl::fail(const HttpRequest& request, HttpResponse& response, const std::string& failure) const
{
    lx::log::logf(lx::log::kError, "HTTP server: %s %s failed: %s", request.head.getMethod(), request.head.getURI(),
                  failure);
    response = HttpResponse();
    response.head.setStatusAndReason(HTTPResponse::HTTP_INTERNAL_SERVER_ERROR);
}

void HttpServer::Impl::answer(ConnectionPtr connection, HttpResponse& response)
{
    Connection& c = *connection;
    const HttpRequest& request = *c.request;
    if (!response.file.empty()) {
        c.file = ::open(response.file.c_str(), O_RDONLY | O_CLOEXEC);
        if (c.file < 0) fail(request, response, "cannot open " + response.file + ": " + std::strerror(errno));
    }
    c.keepAlive = request.head.getKeepAlive() && !c.peerClosed;
    response.head.setVersion(HTTPMessage::HTTP_1_1);
    response.head.setKeepAlive(c.keepAlive);
    const bool file = c.file >= 0;
    response.head.setContentLength64(file ? response.fileLength : static_cast<std::int64_t>(response.body.size()));
    c.out = headText(response.head) + response.body;
    c.sent = 0;
    c.fileOffset = file ? static_cast<off_t>(response.fileOffset) : 0;
    c.fileLeft = file ? response.fileLength : 0;
    c.request.reset();
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!stopping) returned.push_back(std::move(connection));
    }
    connection.reset();
    wakeReader();  // for the answer to send
}

bool HttpServer::Impl::leaveForLater(ConnectionPtr& connection, AnswerPart& part)
{
    std::lock_guard<std::mutex> lock(mutex);
    const std::size_t places = static_cast<std::size_t>(limits.slowWorkers + limits.slowQueue);
    if (stopping || slowBusy + slow.size() >= places) return false;
    slow.push_back({std::move(connection), std::move(part)});
    slowReady.notify_one();
    return true;
}

void HttpServer::Impl::workLoop()
{
    for (;;) {
        ConnectionPtr connection;
        {
            std::unique_lock<std::mutex> lock(mutex);
            workReady.wait(lock, [this] { return stopping || !work.empty(); });
            if (stopping) return;
            connection = std::move(work.front());
            work.pop_front();
        }
        const HttpRequest& request = *connection->request;
        HttpResponse response;
        run(request, response, [&](HttpResponse& r) { handler(request, r); });
        if (response.later && leaveForLater(connection, response.later)) continue;
        answer(std::move(connection), response);
    }
}

void HttpServer::Impl::slowLoop()
{
    for (;;) {
        SlowPart part;
        {
            std::unique_lock<std::mutex> lock(mutex);
            slowReady.wait(lock, [this] { return stopping || !slow.empty(); });
            if (stopping) return;
            part = std::move(slow.front());
            slow.pop_front();
            ++slowBusy;
        }
        HttpResponse response;
        run(*part.connection->request, response, part.make);
        {
            std::lock_guard<std::mutex> lock(mutex);
            --slowBusy;
        }
        answer(std::move(part.connection), response);
    }
}

HttpServer::HttpServer(HttpLimits limits, BodyLimit bodyLimit, Handler handler)
    : impl_(std::make_unique<Impl>(limits, std::move(bodyLimit), std::move(handler)))
{
}

HttpServer::~HttpServer()
{
    stop();
}

void HttpServer::start(const std::string& address, unsigned short port)
{
    if (impl_->reader.joinable()) return;
    const std::string where = address + ":" + std::to_string(port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int resolved = ::getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (resolved != 0) throw std::runtime_error("cannot listen on " + where + ": " + ::gai_strerror(resolved));
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, ::freeaddrinfo);

    const int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int on = 1;
    // SO_REUSEADDR lets a restart take a port with connections in TIME_WAIT; without
    // SO_REUSEPORT a port another socket listens on stays an error.
    if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::bind(fd, found->ai_addr, found->ai_addrlen) != 0 || ::listen(fd, impl_->limits.backlog) != 0) {
        const std::string reason = std::strerror(errno);
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("cannot listen on " + where + ": " + reason);
    }
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
    impl_->port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                                    : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    impl_->listener = fd;
    impl_->wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    impl_->stopping = false;
    impl_->reader = std::thread([this] { impl_->readLoop(); });
    for (int i = 0; i < impl_->limits.workers; ++i) impl_->workers.emplace_back([this] { impl_->workLoop(); });
    for (int i = 0; i < impl_->limits.slowWorkers; ++i) impl_->slowWorkers.emplace_back([this] { impl_->slowLoop(); });
}

void HttpServer::stop()
{
    if (!impl_->reader.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->wakeReader();
    impl_->workReady.notify_all();
    impl_->slowReady.notify_all();
    impl_->reader.join();
    for (std::thread& worker : impl_->workers) worker.join();
    for (std::thread& worker : impl_->slowWorkers) worker.join();
    impl_->workers.clear();
    impl_->slowWorkers.clear();
    impl_->work.clear();
    impl_->slow.clear();
    impl_->returned.clear();
    ::close(impl_->listener);
    ::close(impl_->wake);
    impl_->listener = impl_->wake = -1;
}

unsigned short HttpServer::port() const
{
    return impl_->port;
}

}  // namespace datahost
