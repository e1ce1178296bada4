#pragma once

#include <string>

namespace os {

// An exclusive advisory lock (flock) on a file, held while the object lives. Every process,
// and every open of the file within one process, competes for it, and the system drops it when
// the holder ends, however it ends. Move-only.
class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&& other) noexcept;

    // Creates the file when missing and takes the lock without waiting. False when another
    // holder has it (heldByAnother()) or the file cannot be opened (error() says which).
    bool acquire(const std::string& path);
    void release();
    bool isHeld() const { return fd_ >= 0; }
    // The last acquire failed because someone else holds the lock.
    bool heldByAnother() const { return heldByAnother_; }

    const std::string& error() const { return error_; }

private:
    int fd_ = -1;
    bool heldByAnother_ = false;
    std::string error_;
};

}  // namespace os
