#pragma once

#include <Poco/URI.h>

#include <string>

#include "lx/json.h"
#include "webgate/credentials.h"
#include "webgate/status.h"

namespace webgate {

// Posts protocol calls to one data host and reads their answers.
class HostClient {
public:
    // base: "http://host:port/" with an optional path; throws std::invalid_argument otherwise.
    HostClient(const std::string& base, const Proxy& proxy);

    // The answer's "status" and "message" as a Status; the whole answer object in `answer`.
    Status post(const std::string& call, const lx::JsonValue& request, lx::JsonValue& answer) const;

    // The host is this machine (a loopback address or "localhost").
    bool isLoopback() const;
    // url has the host's scheme, host and port.
    bool sameOrigin(const std::string& url) const;
    std::string baseUrl() const { return base_.toString(); }

private:
    Poco::URI base_;
    Proxy proxy_;
};

}  // namespace webgate
