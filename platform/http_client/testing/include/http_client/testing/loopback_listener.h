#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http_client/testing/stop_signal.h"

namespace http_client {
namespace testing {

// How connectToLoopback's socket is set up before it connects.
struct ConnectOptions {
    std::string from;       // the local address, such as "127.0.0.2"; empty: the system's choice
    int receiveBuffer = 0;  // about this many bytes of receive buffer (SO_RCVBUF); 0: the system's
};

// A socket connected to `port` on 127.0.0.1; -1 on failure.
int connectToLoopback(unsigned short port, const ConnectOptions& options = ConnectOptions());
// False when the peer takes no more bytes.
bool sendAll(int fd, const char* data, std::size_t size);

// A port on 127.0.0.1 that refuses connections while the object lives: bound, never listening.
class RefusingPort {
public:
    RefusingPort();  // throws std::runtime_error without a port
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    unsigned short port() const { return port_; }

private:
    int fd_ = -1;
    unsigned short port_ = 0;
};

// Takes connections on 127.0.0.1 on a thread of its own and hands each to `relay` on one more,
// with a signal that stops when the relays are to end. Stops and joins them with the object.
class LoopbackListener {
public:
    using Relay = std::function<void(int client, const StopSignal& stopping)>;
    explicit LoopbackListener(Relay relay);  // throws std::runtime_error without a port
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    unsigned short port() const { return port_; }

private:
    void accept();

    Relay relay_;
    int listener_ = -1;
    unsigned short port_ = 0;
    StopSignal stopping_;
    std::mutex mutex_;
    std::vector<std::thread> relays_;
    std::thread acceptor_;
};

}  // namespace testing
}  // namespace http_client
