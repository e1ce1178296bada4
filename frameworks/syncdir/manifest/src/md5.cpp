#include "syncdir_manifest/md5.h"

#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>

namespace syncdir {

struct Md5::Context {
    Context() : digest(EVP_MD_CTX_new())
    {
        if (!digest) throw std::bad_alloc();
    }
    ~Context() { EVP_MD_CTX_free(digest); }
    EVP_MD_CTX* digest;
};

namespace {

void begin(EVP_MD_CTX* digest)
{
    if (EVP_DigestInit_ex(digest, EVP_md5(), nullptr) != 1) throw std::runtime_error("MD5 is not available");
}

}  // namespace

Md5::Md5() : context_(std::make_unique<Context>()) { begin(context_->digest); }

Md5::~Md5() = default;
Md5::Md5(Md5&&) noexcept = default;
Md5& Md5::operator=(Md5&&) noexcept = default;

void Md5::reset() { begin(context_->digest); }

void Md5::update(const void* data, std::size_t size)
{
    if (size > 0 && EVP_DigestUpdate(context_->digest, data, size) != 1) throw std::runtime_error("MD5 update failed");
}

std::string Md5::hexDigest()
{
    unsigned char bytes[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_->digest, bytes, &length) != 1) throw std::runtime_error("MD5 digest failed");
    static const char kHex[] = "0123456789abcdef";
    std::string text(2 * length, '0');
    for (unsigned int i = 0; i < length; ++i) {
        text[2 * i] = kHex[bytes[i] >> 4];
        text[2 * i + 1] = kHex[bytes[i] & 15];
    }
    begin(context_->digest);
    return text;
}

void forEachWithMd5(std::size_t count, unsigned threads, const std::function<void(std::size_t, Md5&)>& work)
{
    std::atomic<std::size_t> next{0};
    std::mutex failureMutex;
    std::exception_ptr failure;
    const auto runSome = [&] {
        Md5 md5;
        for (std::size_t i = next++; i < count; i = next++) {
            try {
                work(i, md5);
            } catch (...) {
                std::lock_guard<std::mutex> lock(failureMutex);
                if (!failure) failure = std::current_exception();
                next = count;
            }
        }
    };
    const std::size_t helpers = std::min<std::size_t>(std::max(1u, threads), count) - (count > 0 ? 1 : 0);
    std::vector<std::thread> running;
    for (std::size_t t = 0; t < helpers; ++t) running.emplace_back(runSome);
    runSome();
    for (std::thread& helper : running) helper.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace syncdir

namespace syncdir {

namespace {

// Pieces queued at most before update waits: enough to ride out a slow digest call.
constexpr std::size_t kMaxQueuedPieces = 8;

}  // namespace

BackgroundMd5::BackgroundMd5() : thread_([this] { run(); }) {}

BackgroundMd5::~BackgroundMd5()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void BackgroundMd5::run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !queued_.empty(); });
        if (stopping_) return;
        std::vector<char> piece = std::move(queued_.front());
        queued_.pop_front();
        hashing_ = true;
        lock.unlock();
        try {
            md5_.update(piece.data(), piece.size());
        } catch (...) {
            lock.lock();
            failure_ = std::current_exception();
            lock.unlock();
        }
        lock.lock();
        hashing_ = false;
        spare_.push_back(std::move(piece));
        changed_.notify_all();
    }
}

void BackgroundMd5::waitUntilHashed(std::unique_lock<std::mutex>& lock)
{
    changed_.wait(lock, [this] { return queued_.empty() && !hashing_; });
}

void BackgroundMd5::reset()
{
    std::unique_lock<std::mutex> lock(mutex_);
    waitUntilHashed(lock);
    md5_.reset();
    failure_ = nullptr;
}

void BackgroundMd5::update(const void* data, std::size_t size)
{
    if (size == 0) return;
    std::vector<char> piece;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return queued_.size() < kMaxQueuedPieces; });
        if (!spare_.empty()) {
            piece = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    // copied outside the lock: the thread goes on hashing meanwhile
    piece.assign(static_cast<const char*>(data), static_cast<const char*>(data) + size);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queued_.push_back(std::move(piece));
    }
    changed_.notify_all();
}

std::string BackgroundMd5::hexDigest()
{
    std::unique_lock<std::mutex> lock(mutex_);
    waitUntilHashed(lock);
    if (failure_) {
        const std::exception_ptr failure = failure_;
        md5_.reset();
        failure_ = nullptr;
        std::rethrow_exception(failure);
    }
    return md5_.hexDigest();
}

}  // namespace syncdir
