#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace syncdir {

// An MD5 digest taken piece by piece, as data arrives (OpenSSL's implementation). One thread
// at a time; movable, not copyable.
class Md5 {
public:
    Md5();
    ~Md5();
    Md5(Md5&&) noexcept;
    Md5& operator=(Md5&&) noexcept;

    // Forgets what was added.
    void reset();
    void update(const void* data, std::size_t size);
    // The digest of what was added since the last reset, as 32 lower-case hexadecimal digits;
    // starts over afterwards.
    std::string hexDigest();

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

// Files hashed side by side where many are hashed at once.
constexpr unsigned kMd5Threads = 4;

// Runs work(index, md5) once for every index below count, on up to `threads` threads (the
// calling one among them), each with an Md5 of its own; returns when every call has ended.
// After a call throws, no further index is started, and the first exception is rethrown.
void forEachWithMd5(std::size_t count, unsigned threads, const std::function<void(std::size_t, Md5&)>& work);

// An MD5 digest taken on a thread of its own while the caller goes on receiving and writing:
// update hands a copy of the bytes over (waiting only while several pieces are still queued),
// reset and hexDigest wait for the pieces handed over; hexDigest rethrows a digest error.
// One calling thread at a time.
class BackgroundMd5 {
public:
    BackgroundMd5();
    // Stops the hashing thread; pieces still queued are dropped.
    ~BackgroundMd5();
    BackgroundMd5(const BackgroundMd5&) = delete;
    BackgroundMd5& operator=(const BackgroundMd5&) = delete;

    void reset();
    void update(const void* data, std::size_t size);
    std::string hexDigest();

private:
    void run();
    // Until every queued piece is hashed; the lock held.
    void waitUntilHashed(std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<char>> queued_;
    std::vector<std::vector<char>> spare_;  // buffers for reuse
    bool hashing_ = false;                  // the thread holds a piece
    bool stopping_ = false;
    std::exception_ptr failure_;            // a digest call's error, for hexDigest
    Md5 md5_;  // the thread's while pieces are queued or hashed
    std::thread thread_;
};

}  // namespace syncdir
