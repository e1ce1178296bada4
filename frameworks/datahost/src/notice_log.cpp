/*
 * Appends each notice as one line of JSON to a log file, moving the file aside first when the new
 * line would push it past the size limit. A mutex orders the threads that share one object, and a
 * lock file covers the size check, the rename and the write.
 */
#include "datahost/notice_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "file_lock.h"

namespace fs = std::filesystem;

namespace datahost {

NoticeLog::NoticeLog(std::string file, std::int64_t maxBytes) : file_(std::move(file)), maxBytes_(maxBytes) {}

void NoticeLog::append(const lx::JsonValue& notice)
{
    const std::string line = notice.toString(false) + '\n';
    std::lock_guard<std::mutex> lock(mutex_);
    const fs::path path(file_);
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    // The lock has a name of its own because the log itself may be renamed while it is held.
    const FileLock appending(file_ + ".lock");
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    // With a limit of 1000, a file of 900 bytes and a line of 150, the file is moved first. An
    // empty or missing file is not moved, so a single line longer than the limit is still written.
    if (!error && size > 0 && static_cast<std::int64_t>(size + line.size()) > maxBytes_)
        fs::rename(path, previousFile());

    const int fd = ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot write " + file_ + ": " + std::strerror(errno));
    std::size_t written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(fd, line.data() + written, line.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // The reason is read before close, which may change errno.
            const std::string reason = std::strerror(errno);
            ::close(fd);
            throw std::runtime_error("cannot write " + file_ + ": " + reason);
        }
        written += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

}  // namespace datahost
