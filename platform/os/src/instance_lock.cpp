/*
 * Lets one holder at a time own a lock file, using a non-blocking exclusive flock. The descriptor
 * fd_ stands for the lock: it is -1 when nothing is held, and moves hand it over. acquire() stores
 * it only once flock succeeds, and release() leaves the file itself on disk.
 */
#include "os/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace os {

InstanceLock::~InstanceLock() { release(); }

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), heldByAnother_(other.heldByAnother_), error_(std::move(other.error_))
{
}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept
{
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
        heldByAnother_ = other.heldByAnother_;
        error_ = std::move(other.error_);
    }
    return *this;
}

bool InstanceLock::acquire(const std::string& path)
{
    // A lock still held here would refuse the new flock on the same path, since each open() counts
    // separately.
    release();
    heldByAnother_ = false;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error_ = path + ": " + std::strerror(errno);
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        heldByAnother_ = errno == EWOULDBLOCK;
        // Composed before close(), which may change errno.
        error_ = path + ": " + (heldByAnother_ ? "held by another instance" : std::strerror(errno));
        ::close(fd);
        return false;
    }
    error_.clear();
    fd_ = fd;
    return true;
}

void InstanceLock::release()
{
    if (fd_ < 0) return;
    // closing the last descriptor of the open file drops the lock
    ::close(fd_);
    fd_ = -1;
}

}  // namespace os
