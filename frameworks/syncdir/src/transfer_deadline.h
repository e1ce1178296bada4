#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>

#include "http_client/session.h"
#include "syncdir/syncdir_http.h"

namespace syncdir {
namespace detail {

// Ends a request that transfers too slowly for its time: once `limits.floor` has passed since the
// start, the request must have moved at least `limits.minBytesPerSecond` for every further second,
// so it lasts at most floor + bytes / rate. The HTTP client asks keepGoing() all along the
// exchange, idle or not, and ends the exchange once it says no.
//
// Made right before the request; `transferred` answers the bytes received so far.
class TransferDeadline {
public:
    TransferDeadline(const TransferLimits& limits, std::function<std::int64_t()> transferred);
    TransferDeadline(const TransferDeadline&) = delete;
    TransferDeadline& operator=(const TransferDeadline&) = delete;

    // The exchange's limits, keepGoing bound to this deadline.
    http_client::Limits exchangeLimits();

    // Runs the request. When the deadline had ended it, throws std::runtime_error naming
    // `what()` (the file) instead of whatever the ended exchange gave; otherwise returns
    // `receive`'s result or lets its exception pass.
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
    bool keepGoing();
    // Throws the stall error when the deadline had ended the exchange.
    void finish(const std::function<std::string()>& what);

    const TransferLimits limits_;
    const std::function<std::int64_t()> transferred_;
    const std::chrono::steady_clock::time_point start_;
    bool expired_ = false;
    std::int64_t bytesAtExpiry_ = 0;
    std::chrono::steady_clock::duration expiredAfter_{};
};

// The message of an exchange that failed before or while its body arrived.
std::string exchangeError(const http_client::Session& session, const std::string& url);

}  // namespace detail
}  // namespace syncdir
