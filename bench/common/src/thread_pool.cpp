/*
 * Splits [0, n) into ranges run by the calling thread and persistent workers. parallelFor
 * publishes the job under mutex_ and raises generation_ to wake the workers; the threads then draw
 * ranges from next_ in takeRanges, and the caller returns once busy_ is zero.
 */
#include "bench/thread_pool.h"

#include <algorithm>

#include "bench/bench_support.h"

namespace bench {

ThreadPool::ThreadPool(unsigned threads)
{
    for (unsigned t = 1; t < std::max(1u, threads); ++t) workers_.emplace_back([this] { workerLoop(); });
}

ThreadPool::~ThreadPool()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

void ThreadPool::parallelFor(std::size_t n, const Body& body, std::size_t grain)
{
    if (n == 0) return;
    std::lock_guard<std::mutex> call(callMutex_);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        body_ = &body;
        n_ = n;
        // Rounded up: 1001 items on 4 threads give ranges of 251, 251, 251 and 248.
        chunk_ = grain ? grain : (n + threads() - 1) / threads();
        next_ = 0;
        error_ = nullptr;
        busy_ = workers_.size();
        ++generation_;
    }
    wake_.notify_all();
    takeRanges();
    std::unique_lock<std::mutex> lock(mutex_);
    // Workers that got no range are awaited too, since body_ points to the caller's object and the
    // next call overwrites these fields.
    done_.wait(lock, [this] { return busy_ == 0; });
    body_ = nullptr;
    if (error_) std::rethrow_exception(error_);
}

void ThreadPool::takeRanges()
{
    for (;;) {
        std::size_t begin;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            begin = next_;
            if (begin >= n_) return;
            next_ = begin + std::min(chunk_, n_ - begin);
        }
        try {
            (*body_)(begin, std::min(n_, begin + chunk_));
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex_);
            // The first exception is kept for the caller; the remaining ranges still run.
            if (!error_) error_ = std::current_exception();
        }
    }
}

void ThreadPool::workerLoop()
{
    std::uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
        if (stop_) return;
        seen = generation_;
        // takeRanges locks mutex_ itself, so it must be free here.
        lock.unlock();
        takeRanges();
        lock.lock();
        if (--busy_ == 0) done_.notify_all();
    }
}

ThreadPool& hostPool()
{
    static ThreadPool pool(hostThreads());
    return pool;
}

}  // namespace bench
