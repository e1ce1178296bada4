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

// Enough for what the HTTP client hands over at a time.
constexpr std::size_t kChunkBytes = 64 * 1024;

}  // namespace

TransferDeadline::ArrivalCount::ArrivalCount() : chunk_(kChunkBytes) {}

void TransferDeadline::ArrivalCount::attach(std::streambuf* source)
{
    source_ = source;
    setg(nullptr, nullptr, nullptr);
}

TransferDeadline::ArrivalCount::int_type TransferDeadline::ArrivalCount::underflow()
{
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    // Waits for one byte only, then takes what came with it.
    if (!source_ || traits_type::eq_int_type(source_->sgetc(), traits_type::eof())) return traits_type::eof();
    const std::streamsize ready = std::max<std::streamsize>(1, source_->in_avail());
    const std::streamsize n =
        source_->sgetn(chunk_.data(), std::min<std::streamsize>(ready, static_cast<std::streamsize>(chunk_.size())));
    if (n <= 0) return traits_type::eof();
    received_ += n;
    setg(chunk_.data(), chunk_.data(), chunk_.data() + n);
    return traits_type::to_int_type(*gptr());
}

TransferDeadline::TransferDeadline(const TransferLimits& limits)
    : limits_(limits), start_(std::chrono::steady_clock::now())
{
    body_.exceptions(std::ios::badbit);  // as the session's body: a failed transfer throws its reason
}

http_client::Limits TransferDeadline::exchangeLimits()
{
    http_client::Limits limits;
    limits.keepGoing = [this] { return keepGoing(); };
    return limits;
}

std::istream& TransferDeadline::body(http_client::Session& session)
{
    arrived_.attach(session.body().rdbuf());
    body_.clear();
    return body_;
}

bool TransferDeadline::keepGoing()
{
    if (expired_) return false;
    const std::int64_t rate = std::max<std::int64_t>(1, limits_.minBytesPerSecond);
    // The time the bytes so far allow; more bytes move it later.
    const auto allowed = start_ + limits_.floor +
                         std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(
                             static_cast<double>(arrived_.received()) / static_cast<double>(rate)));
    const auto now = std::chrono::steady_clock::now();
    if (now < allowed) return true;
    expired_ = true;
    expiredAfter_ = now - start_;
    return false;
}

void TransferDeadline::finish(const std::function<std::string()>& what)
{
    if (!expired_) return;
    // Bytes taken after the end had arrived before it: the count stands as it is now.
    throw std::runtime_error("network error: transfer stalled: " + what() + " (" +
                             std::to_string(arrived_.received()) + " bytes received in " + seconds(expiredAfter_) +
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
