#include "datahost/http_server.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <Poco/Exception.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "lx/log.h"

namespace datahost {

namespace {

using Clock = std::chrono::steady_clock;
using Poco::Net::HTTPMessage;
using Poco::Net::HTTPResponse;

// One client connection; closed with the object.
struct Connection {
    enum class Phase { kIdle, kHead, kBody, kClosing };

    Connection(int socket, std::atomic<int>& count) : fd(socket), open(count) { ++open; }
    ~Connection()
    {
        ::close(fd);
        --open;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const int fd;
    std::atomic<int>& open;
    Phase phase = Phase::kHead;
    Clock::time_point deadline;
    std::string buffer;                    // bytes read and not used yet
    std::unique_ptr<HttpRequest> request;  // from the end of its head
    std::size_t bodyLength = 0;
    bool peerClosed = false;  // the client sends no more
    bool fresh = true;        // to look at even without a new byte
};
using ConnectionPtr = std::unique_ptr<Connection>;

std::string headText(const HTTPResponse& head)
{
    std::ostringstream out;
    head.write(out);
    return out.str();
}

// A short answer, sent if the socket takes it at once; then the connection only ends: what
// the client still sends is read and dropped for a while, so that closing with unread bytes
// does not reset the connection before the client has read the answer.
void refuse(Connection& connection, HTTPResponse::HTTPStatus status, Clock::time_point now)
{
    HTTPResponse head(HTTPMessage::HTTP_1_1, status);
    const std::string body = head.getReason() + "\n";
    head.setContentType("text/plain");
    head.setContentLength(static_cast<std::streamsize>(body.size()));
    head.setKeepAlive(false);
    const std::string text = headText(head) + body;
    ::send(connection.fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(connection.fd, SHUT_WR);
    connection.phase = Connection::Phase::kClosing;
    connection.deadline = now + std::chrono::seconds(2);
    connection.buffer.clear();
    connection.request.reset();
}

int millisecondsUntil(Clock::time_point deadline, Clock::time_point now)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60000));
}

}  // namespace

struct HttpServer::Impl {
    Impl(HttpLimits l, BodyLimit b, Handler h) : limits(l), bodyLimit(std::move(b)), handler(std::move(h)) {}

    enum class Step { kWaiting, kComplete, kDrop };

    void readLoop();
    void workLoop();
    void acceptAll(std::vector<ConnectionPtr>& reading, Clock::time_point now);
    void receive(Connection& connection) const;
    Step advance(Connection& connection, Clock::time_point now) const;  // kWaiting also after a refusal
    // Sends the handler's answer; true when the connection may carry another request.
    bool answer(Connection& connection) const;
    bool sendAll(int fd, const char* data, std::size_t size) const;
    bool sendFile(int fd, const HttpResponse& response) const;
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
    std::vector<ConnectionPtr> returned;  // kept-alive connections back from the workers
    std::set<int> answering;              // sockets the workers are answering
};

void HttpServer::Impl::wakeReader() const
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake, &one, sizeof one);
}

void HttpServer::Impl::acceptAll(std::vector<ConnectionPtr>& reading, Clock::time_point now)
{
    while (open < limits.maxConnections) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EMFILE || errno == ENFILE) {
                lx::log::logf(lx::log::kWarning, "HTTP server: out of file descriptors, new connections wait");
                acceptPausedUntil = now + std::chrono::milliseconds(100);
            }
            return;
        }
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        auto connection = std::make_unique<Connection>(fd, open);
        connection->deadline = now + limits.headTimeout;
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
    if (c.phase == Phase::kClosing) return c.peerClosed ? Step::kDrop : Step::kWaiting;
    if (c.phase == Phase::kIdle) {
        if (c.buffer.empty()) return c.peerClosed ? Step::kDrop : Step::kWaiting;
        c.phase = Phase::kHead;
        c.deadline = now + limits.headTimeout;
    }
    if (c.phase == Phase::kHead) {
        const std::size_t end = c.buffer.find("\r\n\r\n");
        if (end == std::string::npos || end + 4 > limits.maxHeadBytes) {
            if (c.buffer.size() <= limits.maxHeadBytes) return c.peerClosed ? Step::kDrop : Step::kWaiting;
            refuse(c, HTTPResponse::HTTP_REQUEST_HEADER_FIELDS_TOO_LARGE, now);
            return Step::kWaiting;
        }
        auto request = std::make_unique<HttpRequest>();
        std::int64_t length = 0;
        try {
            std::istringstream in(c.buffer.substr(0, end + 4));
            request->head.read(in);
            length = request->head.getContentLength64();
        } catch (const Poco::Exception&) {
            refuse(c, HTTPResponse::HTTP_BAD_REQUEST, now);
            return Step::kWaiting;
        }
        c.buffer.erase(0, end + 4);
        if (request->head.getChunkedTransferEncoding()) {
            refuse(c, HTTPResponse::HTTP_LENGTH_REQUIRED, now);
            return Step::kWaiting;
        }
        if (length < 0 && request->head.has(HTTPMessage::CONTENT_LENGTH)) {
            refuse(c, HTTPResponse::HTTP_BAD_REQUEST, now);
            return Step::kWaiting;
        }
        length = std::max<std::int64_t>(length, 0);
        if (length > bodyLimit(request->head)) {
            refuse(c, HTTPResponse::HTTP_REQUEST_ENTITY_TOO_LARGE, now);
            return Step::kWaiting;
        }
        c.request = std::move(request);
        c.bodyLength = static_cast<std::size_t>(length);
        c.phase = Phase::kBody;
        c.deadline = now + limits.bodyTimeout;
    }
    if (c.buffer.size() < c.bodyLength) return c.peerClosed ? Step::kDrop : Step::kWaiting;
    c.request->body = c.buffer.substr(0, c.bodyLength);
    c.buffer.erase(0, c.bodyLength);
    return Step::kComplete;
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
                connection->phase = Connection::Phase::kIdle;
                connection->deadline = now + limits.idleTimeout;
                connection->fresh = true;  // a request may wait behind the last one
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
            // an idle kept-alive connection just ends; a request that is late is told so
            const Connection::Phase phase = connection->phase;
            if (phase == Connection::Phase::kHead || phase == Connection::Phase::kBody)
                refuse(*connection, HTTPResponse::HTTP_REQUEST_TIMEOUT, now);
            else
                connection.reset();
        }
        reading.erase(std::remove(reading.begin(), reading.end(), nullptr), reading.end());

        polled.assign({{wake, POLLIN, 0}});
        const bool accepting = open < limits.maxConnections && now >= acceptPausedUntil;
        if (accepting) polled.push_back({listener, POLLIN, 0});
        Clock::time_point next = now + std::chrono::seconds(60);
        if (!accepting && open < limits.maxConnections) next = std::min(next, acceptPausedUntil);
        for (const ConnectionPtr& connection : reading) {
            polled.push_back({connection->fd, POLLIN, 0});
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
            receive(*reading[i]);
            reading[i]->fresh = true;
        }
        if (accepting && polled[1].revents) acceptAll(reading, now);
    }
}

bool HttpServer::Impl::sendAll(int fd, const char* data, std::size_t size) const
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd writable{fd, POLLOUT, 0};
            int ready;
            do {
                ready = ::poll(&writable, 1, static_cast<int>(limits.sendTimeout.count()));
            } while (ready < 0 && errno == EINTR);
            if (ready == 1) continue;
        }
        return false;  // broken, or no byte taken for sendTimeout
    }
    return true;
}

bool HttpServer::Impl::sendFile(int fd, const HttpResponse& response) const
{
    std::ifstream in(response.file, std::ios::binary);
    in.seekg(response.fileOffset);
    char chunk[65536];
    std::int64_t left = response.fileLength;
    while (left > 0) {
        in.read(chunk, static_cast<std::streamsize>(std::min<std::int64_t>(left, sizeof chunk)));
        if (in.gcount() <= 0) return false;  // the file shrank: the answer is cut short
        if (!sendAll(fd, chunk, static_cast<std::size_t>(in.gcount()))) return false;
        left -= in.gcount();
    }
    return true;
}

bool HttpServer::Impl::answer(Connection& connection) const
{
    const HttpRequest& request = *connection.request;
    HttpResponse response;
    std::string failure;
    try {
        handler(request, response);
    } catch (const Poco::Exception& e) {
        failure = e.displayText();
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (!failure.empty()) {
        lx::log::logf(lx::log::kError, "HTTP server: %s %s failed: %s", request.head.getMethod(),
                      request.head.getURI(), failure);
        response = HttpResponse();
        response.head.setStatusAndReason(HTTPResponse::HTTP_INTERNAL_SERVER_ERROR);
    }
    const bool keepAlive = request.head.getKeepAlive() && !connection.peerClosed;
    response.head.setVersion(HTTPMessage::HTTP_1_1);
    response.head.setKeepAlive(keepAlive);
    response.head.setContentLength64(response.file.empty() ? static_cast<std::int64_t>(response.body.size())
                                                            : response.fileLength);
    const std::string text = headText(response.head) + response.body;
    if (!sendAll(connection.fd, text.data(), text.size())) return false;
    if (!response.file.empty() && !sendFile(connection.fd, response)) return false;
    return keepAlive;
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
            answering.insert(connection->fd);
        }
        const bool keep = answer(*connection);
        connection->request.reset();
        {
            std::lock_guard<std::mutex> lock(mutex);
            answering.erase(connection->fd);
            if (keep && !stopping) returned.push_back(std::move(connection));
        }
        connection.reset();
        wakeReader();  // for the connection back, or for room to accept another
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
}

void HttpServer::stop()
{
    if (!impl_->reader.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->stopping = true;
        for (int fd : impl_->answering) ::shutdown(fd, SHUT_RDWR);
    }
    impl_->wakeReader();
    impl_->workReady.notify_all();
    impl_->reader.join();
    for (std::thread& worker : impl_->workers) worker.join();
    impl_->workers.clear();
    impl_->work.clear();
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
