#include "transfer_deadline.h"

#include <Poco/Net/HTTPClientSession.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace syncdir {
namespace detail {

namespace {

std::string seconds(std::chrono::steady_clock::duration d)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", std::chrono::duration<double>(d).count());
    return text;
}

}  // namespace

TransferDeadline::TransferDeadline(Poco::Net::HTTPClientSession& session, const TransferLimits& limits,
                                   std::function<std::int64_t()> transferred)
    : session_(session), limits_(limits), transferred_(std::move(transferred)),
      start_(std::chrono::steady_clock::now())
{
    thread_ = std::thread([this] { watch(); });
}

TransferDeadline::~TransferDeadline()
{
    stop();
}

void TransferDeadline::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void TransferDeadline::watch()
{
    const std::int64_t rate = std::max<std::int64_t>(1, limits_.minBytesPerSecond);
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopped_) {
        // The time the bytes so far allow; more bytes move it later.
        const std::int64_t bytes = transferred_();
        const auto allowed = start_ + limits_.floor +
                             std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                 std::chrono::duration<double>(static_cast<double>(bytes) / static_cast<double>(rate)));
        const auto now = std::chrono::steady_clock::now();
        if (now >= allowed) {
            expired_ = true;
            expiredAfter_ = now - start_;
            bytesAtExpiry_ = bytes;
            try {
                session_.socket().shutdown();
            } catch (const std::exception&) {
                // already closed: the blocked read has returned
            }
            return;
        }
        wake_.wait_until(lock, allowed);
    }
}

void TransferDeadline::finish(const std::function<std::string()>& what)
{
    stop();
    if (!expired_) return;
    throw std::runtime_error("network error: transfer stalled: " + what() + " (" + std::to_string(bytesAtExpiry_) +
                             " bytes in " + seconds(expiredAfter_) +
                             " s; at least " + std::to_string(limits_.minBytesPerSecond) +
                             " bytes/s are needed after the first " + seconds(limits_.floor) + " s)");
}

}  // namespace detail
}  // namespace syncdir
