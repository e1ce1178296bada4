#include "datahost/attempt_limiter.h"

#include <algorithm>

namespace datahost {

namespace {

// Addresses kept before the rested ones are swept out; it doubles with the addresses kept.
constexpr std::size_t kFirstSweep = 1024;

}  // namespace

AttemptLimiter::AttemptLimiter(AttemptLimit limit, std::function<Clock::time_point()> now)
    : limit_(limit), now_(std::move(now)), nextSweep_(kFirstSweep)
{
}

std::chrono::seconds AttemptLimiter::attempt(const std::string& address)
{
    const Clock::time_point now = now_();
    const Clock::duration refill = limit_.refill;
    // An attempt is allowed while the allowance comes back whole within `burst` refills of it.
    const Clock::duration tolerance = refill * (std::max(limit_.burst, 1) - 1);
    std::lock_guard<std::mutex> lock(mutex_);
    if (rested_.size() >= nextSweep_) forgetRested(now);
    const auto found = rested_.find(address);
    const Clock::time_point rested = found == rested_.end() ? now : std::max(found->second, now);
    if (rested - now > tolerance)
        return std::max(std::chrono::ceil<std::chrono::seconds>(rested - now - tolerance), std::chrono::seconds(1));
    rested_[address] = rested + refill;
    return std::chrono::seconds(0);
}

std::size_t AttemptLimiter::addresses() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return rested_.size();
}

void AttemptLimiter::forgetRested(Clock::time_point now)
{
    for (auto it = rested_.begin(); it != rested_.end();)
        it = it->second <= now ? rested_.erase(it) : std::next(it);
    nextSweep_ = std::max(kFirstSweep, 2 * rested_.size());
}

}  // namespace datahost
