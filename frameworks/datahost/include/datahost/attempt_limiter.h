#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace datahost {

// How many login and sign-up attempts one client address may make: `burst` in a row, then
// one each `refill`.
struct AttemptLimit {
    int burst = 10;
    std::chrono::seconds refill{6};
};

// Counts the attempts of each address against an AttemptLimit. Thread-safe. An address is
// forgotten once its whole allowance is back, so memory follows the addresses of the last
// few minutes.
class AttemptLimiter {
public:
    using Clock = std::chrono::steady_clock;

    explicit AttemptLimiter(AttemptLimit limit, std::function<Clock::time_point()> now = Clock::now);

    // Zero, counting the attempt, when `address` may make one now; else how long until it may,
    // in whole seconds rounded up (the attempt is not counted).
    std::chrono::seconds attempt(const std::string& address);
    // The addresses counted now (rested ones are swept out now and then).
    std::size_t addresses() const;

private:
    void forgetRested(Clock::time_point now);

    const AttemptLimit limit_;
    const std::function<Clock::time_point()> now_;
    mutable std::mutex mutex_;
    // Per address, when its whole allowance is back: each attempt moves it one refill on.
    std::map<std::string, Clock::time_point> rested_;
    std::size_t nextSweep_;
};

}  // namespace datahost
