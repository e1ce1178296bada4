#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "lx/json.h"
#include "webgate/credentials.h"
#include "webgate/export.h"
#include "webgate/status.h"

namespace webgate {

// Posts protocol calls to one data host over HTTP/1.1 (https with the host's certificate
// verified), one connection per call, and reads their answers. Thread-safe: a call keeps
// nothing between calls.
class WEBGATE_API HostClient {
public:
    // What one call may cost. The deadline covers the whole call (connecting, sending and
    // reading), however the server paces its bytes; an answer body above the cap is refused
    // as soon as it is seen to be too long, so memory stays bounded.
    struct Limits {
        std::size_t maxAnswerBytes = 4 * 1024 * 1024;
        std::chrono::milliseconds deadline{30000};
    };

    // base: "http[s]://host[:port][/path]" (query and fragment are dropped); throws
    // std::invalid_argument for anything else.
    HostClient(const std::string& base, const Proxy& proxy);
    HostClient(const std::string& base, const Proxy& proxy, Limits limits, Tls tls = Tls());

    // The answer's "status" and "message" as a Status; the whole answer object in `answer`
    // (null unless the host answered a JSON object with an integer "status").
    // kTransportError: no connection, an https host whose certificate does not verify, or no
    // whole answer before the deadline.
    // kProtocolError: the answer is malformed, above the cap, or not such an object.
    Status post(const std::string& call, const lx::JsonValue& request, lx::JsonValue& answer) const;

    // The host is this machine (a loopback address or "localhost").
    bool isLoopback() const;
    // The calls travel encrypted (https).
    bool isEncrypted() const;
    // url has the host's scheme, host and port.
    bool sameOrigin(const std::string& url) const;
    // "http[s]://host:port/path/" (the port left out when it is the scheme's own).
    std::string baseUrl() const;

private:
    std::string scheme_;  // "http" or "https"
    std::string host_;
    unsigned short port_ = 80;
    std::string authority_;  // "host:port" as the Host field names it
    std::string path_;       // ends in "/"
    Proxy proxy_;
    Limits limits_;
    Tls tls_;
};

}  // namespace webgate
