/*
 * Opens IPv4 loopback sockets for tests: connected ones, a port that refuses, and a listener that
 * serves each client on its own thread. All of them come from loopbackSocket, which returns a
 * ready descriptor or -1. LoopbackListener runs one accepting thread that adds relay threads, and
 * its destructor ends them in the reverse order of their dependence.
 */
#include "http_client/testing/loopback_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace http_client {
namespace testing {

namespace {

enum class Use { kListen, kConnect, kHold };

// Binds `fd` to the local address `from`; true at once when it is empty.
bool bindFrom(int fd, const std::string& from)
{
    if (from.empty()) return true;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    return ::inet_pton(AF_INET, from.c_str(), &local.sin_addr) == 1 &&
           ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
}

// Port 0 lets the system choose a free port when binding; portOf then finds out which.
int loopbackSocket(unsigned short port, Use use, const ConnectOptions& options = ConnectOptions())
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The size is set before connecting because TCP settles its window scaling during the
    // connection handshake.
    if (options.receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &options.receiveBuffer, sizeof options.receiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const auto* where = reinterpret_cast<const sockaddr*>(&address);
    // A connecting socket takes its local address first, since connect would otherwise choose one.
    // kHold stops after bind: the port is taken, but without listen a connection to it is refused.
    const bool ok = use == Use::kConnect ? bindFrom(fd, options.from) && ::connect(fd, where, sizeof address) == 0
                                         : ::bind(fd, where, sizeof address) == 0 &&
                                               (use == Use::kHold || ::listen(fd, 16) == 0);
    if (!ok) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The local port of a bound socket.
unsigned short portOf(int fd)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

}  // namespace

int connectToLoopback(unsigned short port, const ConnectOptions& options)
{
    return loopbackSocket(port, Use::kConnect, options);
}

RefusingPort::RefusingPort() : fd_(loopbackSocket(0, Use::kHold))
{
    if (fd_ < 0) throw std::runtime_error("no loopback port to refuse");
    port_ = portOf(fd_);
}

RefusingPort::~RefusingPort()
{
    ::close(fd_);
}

bool sendAll(int fd, const char* data, std::size_t size)
{
    // send may take only part of the data, so the loop continues from what was accepted.
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE.
    for (std::size_t sent = 0; sent < size;) {
        const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

LoopbackListener::LoopbackListener(Relay relay) : relay_(std::move(relay))
{
    listener_ = loopbackSocket(0, Use::kListen);
    if (listener_ < 0) throw std::runtime_error("no port for the endpoint");
    port_ = portOf(listener_);
    // The thread starts last because it reads listener_ at once.
    acceptor_ = std::thread([this] { accept(); });
}

LoopbackListener::~LoopbackListener()
{
    // The acceptor is joined before the relays: after that nothing adds to relays_, so the loop
    // can walk it without the mutex. The socket is closed once no thread polls it.
    stopping_.stop();
    acceptor_.join();
    for (std::thread& relay : relays_) relay.join();
    ::close(listener_);
}

void LoopbackListener::accept()
{
    while (!stopping_) {
        pollfd entry{listener_, POLLIN, 0};
        // stop() does not wake poll, so the 50 ms limit bounds how long the loop takes to notice
        // it.
        if (::poll(&entry, 1, 50) <= 0) continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        std::lock_guard<std::mutex> lock(mutex_);
        // The relay receives the descriptor and has to close it, as the listener keeps no record
        // of it. Finished threads stay in relays_ until the destructor joins them.
        relays_.emplace_back([this, client] { relay_(client, stopping_); });
    }
}

}  // namespace testing
}  // namespace http_client
