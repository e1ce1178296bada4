#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "http_client/url.h"

namespace http_client {

// Which certificates an https peer is checked against; verification is always on.
struct Tls {
    std::string caFile;  // a PEM file of trusted certificates; empty: the system's store
};

// An HTTP proxy; an empty host leaves the choice to the environment's proxy variables
// (http_proxy, https_proxy, all_proxy, no_proxy).
struct Proxy {
    std::string host;
    unsigned short port = 0;
};

struct Request {
    std::string method = "GET";  // "GET" or "POST"
    Url url;
    std::vector<std::string> headers;  // "Name: value"
    std::string body;                  // sent with "POST"
};

// What one exchange may cost.
struct Limits {
    std::chrono::milliseconds deadline{0};  // the whole exchange, connecting included; 0: none
    std::chrono::milliseconds connectTimeout{30000};
    std::int64_t maxBodyBytes = -1;         // a longer body ends the exchange (kTooLarge); -1: none
    // Asked often while the exchange runs, idle or not; false ends it (kStopped).
    std::function<bool()> keepGoing;
};

enum class Outcome {
    kComplete,
    kUnreachable,  // no connection, or it broke
    kTimedOut,     // not done before the deadline
    kTooLarge,     // the body is longer than the cap
    kMalformed,    // not an HTTP answer
    kUntrusted,    // the peer's certificate did not verify
    kStopped,      // keepGoing said no
};

// A sequence of exchanges with one or more hosts; a connection is kept and reused while the
// host allows it. Not thread-safe: one exchange at a time.
class Session {
public:
    explicit Session(Tls tls = Tls(), Proxy proxy = Proxy());
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Sends the request and waits for the answer's head (interim 1xx answers passed over).
    // Returns false when the exchange failed before a head arrived (see outcome()); a failure
    // after the head shows in the body's reads.
    bool open(const Request& request, const Limits& limits);

    // The head of the answer to the last open().
    int status() const;
    const std::string& reason() const;
    // A header field's value (its name without case; the last one); `fallback` if absent.
    std::string header(const std::string& name, const std::string& fallback = std::string()) const;

    // The body as it arrives. It ends at the body's end, or early when the connection closed
    // early (outcome() says kUnreachable then); other failures throw std::runtime_error
    // carrying error().
    std::istream& body();
    // Reads the whole body into `text`; false when the exchange failed (see outcome()).
    bool readBody(std::string& text);

    // The exchange's state so far: kComplete while it runs or once it ended well.
    Outcome outcome() const;
    // Why it failed, unless complete.
    std::string error() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace http_client
