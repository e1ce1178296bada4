#include "transfer_deadline.h"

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

TransferDeadline::TransferDeadline(const TransferLimits& limits, std::function<std::int64_t()> transferred)
    : limits_(limits), transferred_(std::move(transferred)), start_(std::chrono::steady_clock::now())
{
}

http_client::Limits TransferDeadline::exchangeLimits()
{
    http_client::Limits limits;
    limits.keepGoing = [this] { return keepGoing(); };
    return limits;
}

bool TransferDeadline::keepGoing()
{
    if (expired_) return false;
    const std::int64_t rate = std::max<std::int64_t>(1, limits_.minBytesPerSecond);
    // The time the bytes so far allow; more bytes move it later.
    const std::int64_t bytes = transferred_();
    const auto allowed = start_ + limits_.floor +
                         std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                             std::chrono::duration<double>(static_cast<double>(bytes) / static_cast<double>(rate)));
    const auto now = std::chrono::steady_clock::now();
    if (now < allowed) return true;
    expired_ = true;
    expiredAfter_ = now - start_;
    bytesAtExpiry_ = bytes;
    return false;
}

void TransferDeadline::finish(const std::function<std::string()>& what)
{
    if (!expired_) return;
    throw std::runtime_error("network error: transfer stalled: " + what() + " (" + std::to_string(bytesAtExpiry_) +
                             " bytes in " + seconds(expiredAfter_) +
                             " s; at least " + std::to_string(limits_.minBytesPerSecond) +
                             " bytes/s are needed after the first " + seconds(limits_.floor) + " s)");
}

std::string exchangeError(const http_client::Session& session, const std::string& url)
{
    if (session.outcome() == http_client::Outcome::kUntrusted)
        return "network error: the certificate of " + url + " is not trusted (" + session.error() + ")";
    return "network error: " + session.error() + ": " + url;
}

}  // namespace detail
}  // namespace syncdir
