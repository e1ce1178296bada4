#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <istream>
#include <streambuf>
#include <string>
#include <type_traits>
#include <vector>

#include "http_client/session.h"
#include "syncdir/syncdir_http.h"

namespace syncdir {
namespace detail {

// Ends a request that transfers too slowly for its time: once `limits.floor` has passed since the
// start, the request must have moved at least `limits.minBytesPerSecond` for every further second,
// so it lasts at most floor + bytes / rate. The bytes are those of the answer's body, counted as
// they arrive when it is read through body(). The HTTP client asks keepGoing() all along the
// exchange, idle or not, and ends the exchange once it says no.
//
// Made right before the request, for one exchange, on the thread that runs it.
class TransferDeadline {
public:
    explicit TransferDeadline(const TransferLimits& limits);
    TransferDeadline(const TransferDeadline&) = delete;
    TransferDeadline& operator=(const TransferDeadline&) = delete;

    // The exchange's limits, keepGoing bound to this deadline.
    http_client::Limits exchangeLimits();

    // The body of `session`'s answer, read in place of session.body(), whose failures it passes
    // on: a byte counts once it has arrived, not once a read of many bytes is through.
    std::istream& body(http_client::Session& session);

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

    // Reads what has arrived of `source` as soon as one byte is there, and counts it.
    class ArrivalCount : public std::streambuf {
    public:
        ArrivalCount();
        void attach(std::streambuf* source);
        std::int64_t received() const { return received_; }

    protected:
        int_type underflow() override;

    private:
        std::streambuf* source_ = nullptr;
        std::vector<char> chunk_;
        std::int64_t received_ = 0;
    };

    const TransferLimits limits_;
    const std::chrono::steady_clock::time_point start_;
    bool expired_ = false;
    std::chrono::steady_clock::duration expiredAfter_{};
    ArrivalCount arrived_;
    std::istream body_{&arrived_};
};

// The message of an exchange that failed before or while its body arrived.
std::string exchangeError(const http_client::Session& session, const std::string& url);

}  // namespace detail
}  // namespace syncdir
