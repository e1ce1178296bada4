#pragma once

#include <string>

#include "webgate/host_client.h"

// HTTP/1.1 over POSIX sockets, as much as the network services need: addresses, one request
// per connection, and the answer read within a deadline and a size cap.
namespace webgate {
namespace http {

struct Url {
    std::string host;  // an IPv6 address without its brackets
    unsigned short port = 80;
    std::string path = "/";

    // "host" or "host:port" (brackets around an IPv6 address), for the Host field.
    std::string authority() const;
};

// Parses "http://host[:port][/path][?query][#fragment]" (scheme without case; query and
// fragment are dropped). False, with the reason in `error`, for anything else.
bool parseUrl(const std::string& text, Url& url, std::string& error);

// The same host (without case) and port.
bool sameOrigin(const Url& a, const Url& b);

// "localhost" or a loopback address.
bool isLoopbackHost(const std::string& host);

struct Answer {
    enum Outcome {
        kComplete,
        kUnreachable,  // no connection, or it broke
        kTimedOut,     // no whole answer before the deadline
        kTooLarge,     // the body is longer than the cap
        kMalformed,    // not an HTTP answer
    };
    Outcome outcome = kComplete;
    std::string error;  // why, unless complete
    int status = 0;
    std::string reason;
    std::string body;
};

// Connects to host:port, sends `request` (a whole request text) and reads the answer, all
// within limits.deadline; bodies above limits.maxAnswerBytes are refused (kTooLarge).
Answer exchange(const std::string& host, unsigned short port, const std::string& request,
                const HostClient::Limits& limits);

}  // namespace http
}  // namespace webgate
