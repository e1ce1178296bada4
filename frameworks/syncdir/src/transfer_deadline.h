#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>

#include "syncdir/syncdir_http.h"

namespace Poco {
namespace Net {
class HTTPClientSession;
}
}  // namespace Poco

namespace syncdir {
namespace detail {

// Ends a request that transfers too slowly for its time: once `limits.floor` has passed since the
// start, the request must have moved at least `limits.minBytesPerSecond` for every further second,
// so it lasts at most floor + bytes / rate. A watch thread shuts the session's socket down when
// the request falls behind; the blocked read in the calling thread then returns. The per-read
// timeout of the session stays as it is.
//
// Made on the thread that runs the request, right after the request was sent; `transferred`
// (called from the watch thread) answers the bytes received so far.
class TransferDeadline {
public:
    TransferDeadline(Poco::Net::HTTPClientSession& session, const TransferLimits& limits,
                     std::function<std::int64_t()> transferred);
    ~TransferDeadline();
    TransferDeadline(const TransferDeadline&) = delete;
    TransferDeadline& operator=(const TransferDeadline&) = delete;

    // Runs the request's receiving part and stops the watch. When the watch had ended the request,
    // throws std::runtime_error naming `what()` (the file) instead of whatever the broken
    // connection gave; otherwise returns `receive`'s result or lets its exception pass.
    template <typename Receive>
    auto run(const std::function<std::string()>& what, Receive receive) -> decltype(receive())
    {
        if constexpr (std::is_void_v<decltype(receive())>) {
            guarded(what, receive);
            finish(what);
        } else {
            auto result = guarded(what, receive);
            finish(what);
            return result;
        }
    }

private:
    template <typename Receive>
    auto guarded(const std::function<std::string()>& what, Receive& receive) -> decltype(receive())
    {
        try {
            return receive();
        } catch (...) {
            finish(what);
            throw;
        }
    }
    void watch();
    void stop();
    // Stops the watch; throws the stall error when it had fired.
    void finish(const std::function<std::string()>& what);



    Poco::Net::HTTPClientSession& session_;
    const TransferLimits limits_;
    const std::function<std::int64_t()> transferred_;
    const std::chrono::steady_clock::time_point start_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopped_ = false;
    bool expired_ = false;
    std::int64_t bytesAtExpiry_ = 0;
    std::chrono::steady_clock::duration expiredAfter_{};
    std::thread thread_;
};

}  // namespace detail
}  // namespace syncdir
