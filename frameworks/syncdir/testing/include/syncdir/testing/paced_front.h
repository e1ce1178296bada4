#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "http_client/testing/stop_signal.h"

namespace http_client {
namespace testing {
class LoopbackListener;
}
}  // namespace http_client

namespace syncdir {
namespace testing {

using http_client::testing::LoopbackListener;
using http_client::testing::StopSignal;

// How the endpoint delays the answers to one request path.
struct PacedFault {
    int continueAnswers = 0;             // "100 Continue" interim answers sent first, `pause` apart
    std::chrono::milliseconds pause{0};  // when set, the answer goes one byte at a time, `pause` apart
    std::int64_t stallAfterBytes = -1;   // when 0 or more, no body byte past these goes (the connection stays)
};

// An endpoint on 127.0.0.1 in front of a server on loopback that passes the bytes on both
// ways, one connection to the server for each, and delays the answers to the paths it is told.
class PacedFront {
public:
    explicit PacedFront(unsigned short serverPort);
    ~PacedFront();
    PacedFront(const PacedFront&) = delete;
    PacedFront& operator=(const PacedFront&) = delete;

    unsigned short port() const;
    // "http://127.0.0.1:<port>" followed by `path`.
    std::string url(const std::string& path) const;

    void setFault(const std::string& urlPath, PacedFault fault);
    void clearFaults();

private:
    void relay(int client, const StopSignal& stopping);
    PacedFault faultFor(const std::string& requestHead) const;

    unsigned short serverPort_;
    mutable std::mutex mutex_;
    std::map<std::string, PacedFault> faults_;
    std::unique_ptr<LoopbackListener> listener_;  // last: its relays end first
};

}  // namespace testing
}  // namespace syncdir
