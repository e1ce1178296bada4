#pragma once

// A persistent pool of worker threads for the benchmarks' C++ baselines: the threads start once
// and wait between calls, so a timed run pays no thread start-up (parallelFor in bench_support
// starts threads per call).
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace bench {

class ThreadPool {
public:
    using Body = std::function<void(std::size_t begin, std::size_t end)>;

    // `threads` in all, the calling thread included (at least 1).
    explicit ThreadPool(unsigned threads);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    unsigned threads() const { return static_cast<unsigned>(workers_.size()) + 1; }

    // body(begin, end) over ranges covering [0, n) once, run by the workers and the calling
    // thread; returns when all are done. With `grain` 0 there is one contiguous range per thread,
    // else ranges of `grain` items are taken as threads come free (for uneven work). The first
    // exception a body throws is rethrown here once every range has ended. Not to be called from
    // inside a body.
    void parallelFor(std::size_t n, const Body& body, std::size_t grain = 0);

private:
    void workerLoop();
    void takeRanges();

    std::vector<std::thread> workers_;
    std::mutex callMutex_;  // one call at a time
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::uint64_t generation_ = 0;
    std::size_t busy_ = 0;
    bool stop_ = false;
    const Body* body_ = nullptr;
    std::size_t n_ = 0;
    std::size_t chunk_ = 1;
    std::size_t next_ = 0;  // guarded by mutex_
    std::exception_ptr error_;
};

// The process's pool, one thread per hardware thread, started on first use.
ThreadPool& hostPool();

}  // namespace bench
