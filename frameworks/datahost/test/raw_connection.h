#pragma once

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "http_client/testing/loopback_listener.h"

namespace datahost {
namespace testing {

// The status line of an HTTP answer.
inline std::string statusLine(const std::string& answer)
{
    return answer.substr(0, answer.find("\r\n"));
}

// A plain TCP connection to a host on 127.0.0.1, for requests no well-behaved client sends;
// with a receive buffer of about `receiveBuffer` bytes when it is not 0, from the local
// address `from` when it is not empty (another loopback address such as "127.0.0.2").
class RawConnection {
public:
    explicit RawConnection(unsigned short port, int receiveBuffer = 0, const std::string& from = std::string())
        : fd_(http_client::testing::connectToLoopback(port, {from, receiveBuffer}))
    {
        if (fd_ < 0) ADD_FAILURE() << "no connection to port " << port << (from.empty() ? "" : " from " + from);
    }
    ~RawConnection()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    // False once the host no longer takes bytes.
    bool send(const std::string& bytes) { return http_client::testing::sendAll(fd_, bytes.data(), bytes.size()); }

    // What the host sends until it closes the connection, within `bound`; `closed` tells
    // whether it did, `reset` (when given) whether it reset the connection.
    std::string readToClose(std::chrono::milliseconds bound, bool& closed, bool* reset = nullptr)
    {
        std::string text;
        closed = false;
        if (reset) *reset = false;
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd ready{fd_, POLLIN, 0};
            if (::poll(&ready, 1, 50) != 1) continue;
            char buffer[4096];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) {
                closed = true;
                if (reset) *reset = n < 0 && errno == ECONNRESET;
                break;
            }
            text.append(buffer, static_cast<std::size_t>(n));
        }
        return text;
    }

    // Reads one answer of a kept-alive connection (its head and a Content-Length body) within
    // `bound`; empty when none came whole.
    std::string readAnswer(std::chrono::milliseconds bound)
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (std::chrono::steady_clock::now() < deadline) {
            const std::size_t headEnd = pending_.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                const std::size_t field = pending_.find("Content-Length: ");
                const std::size_t length =
                    field < headEnd ? std::stoul(pending_.substr(field + 16)) : 0;
                if (pending_.size() >= headEnd + 4 + length) {
                    const std::string answer = pending_.substr(0, headEnd + 4 + length);
                    pending_.erase(0, answer.size());
                    return answer;
                }
            }
            pollfd ready{fd_, POLLIN, 0};
            if (::poll(&ready, 1, 50) != 1) continue;
            char buffer[4096];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            pending_.append(buffer, static_cast<std::size_t>(n));
        }
        return std::string();
    }

    // At most `size` bytes that have arrived, without waiting; empty when none have.
    std::string take(std::size_t size)
    {
        std::string bytes(size, '\0');
        const ssize_t n = ::recv(fd_, bytes.data(), size, MSG_DONTWAIT);
        bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return bytes;
    }

    // Sends the request and reads the answer up to the close, within 10 s.
    std::string exchange(const std::string& request)
    {
        send(request);
        bool closed = false;
        return readToClose(std::chrono::seconds(10), closed);
    }

private:
    int fd_;
    std::string pending_;  // bytes of answers not read yet (readAnswer)
};

}  // namespace testing
}  // namespace datahost
