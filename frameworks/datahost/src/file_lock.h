#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace datahost {

// An exclusive lock (flock) on `path`, created with mode 0600 when absent, held from
// construction to destruction, so that the hosts of every process sharing a state folder
// change its files one at a time. Blocks until the lock is free; throws std::runtime_error
// when the lock file cannot be opened. The folder must exist.
class FileLock {
public:
    explicit FileLock(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        if (fd_ < 0) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
        int locked;
        do {
            locked = ::flock(fd_, LOCK_EX);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            const std::string reason = std::strerror(errno);
            ::close(fd_);
            throw std::runtime_error("cannot lock " + path + ": " + reason);
        }
    }
    ~FileLock() { ::close(fd_); }  // releases the lock
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_;
};

}  // namespace datahost
