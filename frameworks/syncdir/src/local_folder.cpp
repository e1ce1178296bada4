/*
 * Wraps the system calls that a download needs, working relative to an open folder descriptor
 * instead of repeating full paths. LocalFolder::holding walks from the root down to an item's
 * folder one segment at a time, and the resulting object then examines, opens, removes and renames
 * entries by plain name. Files come out of openRegular as LocalFile objects, which own their
 * descriptors. Because the descriptor pins the folder, swapping a parent for a link after the walk
 * does not redirect later operations. Most failures are turned into exceptions by systemError,
 * which needs errno saved before another call can change it.
 */
#include "local_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "item_path.h"

namespace fs = std::filesystem;

namespace syncdir {
namespace detail {

namespace {

std::runtime_error systemError(const std::string& what, const fs::path& path, int error)
{
    return std::runtime_error(what + " " + path.string() + ": " + std::strerror(error));
}

fs::file_type typeOf(mode_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFREG: return fs::file_type::regular;
    case S_IFDIR: return fs::file_type::directory;
    case S_IFLNK: return fs::file_type::symlink;
    case S_IFIFO: return fs::file_type::fifo;
    case S_IFSOCK: return fs::file_type::socket;
    case S_IFBLK: return fs::file_type::block;
    case S_IFCHR: return fs::file_type::character;
    default: return fs::file_type::unknown;
    }
}

}  // namespace

LocalFile::LocalFile(int fd, std::ios::openmode mode, fs::path path)
    : buffer_(fd, mode), stream_(&buffer_), path_(std::move(path))
{
}

void LocalFile::write(const char* data, std::size_t n)
{
    // The system may take only part of the data: if 5000 of 8192 bytes are written, the next round
    // offers the remaining 3192.
    while (n > 0) {
        const ssize_t written = ::write(buffer_.fd(), data, n);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // A write that returns 0 sets no errno, so EIO stands in for the reason.
            const int error = written < 0 ? errno : EIO;
            throw systemError("cannot write", path_, error);
        }
        data += written;
        n -= static_cast<std::size_t>(written);
    }
}

void LocalFile::close()
{
    // Writes bypass the stream buffer, so closing only closes the descriptor.
    errno = 0;
    if (!buffer_.close()) {
        // A zero errno means that the failed close gave no reason; clearing it beforehand keeps an
        // older call's error out of the message.
        const int error = errno ? errno : EIO;
        throw systemError("cannot close", path_, error);
    }
}

LocalFolder::LocalFolder(LocalFolder&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_))
{
    // The moved-from object must forget the descriptor, or its destructor would close it under the
    // new owner.
    other.fd_ = -1;
}

LocalFolder& LocalFolder::operator=(LocalFolder&& other) noexcept
{
    if (this != &other) {
        // The walk in holding assigns each child over its parent, so this close keeps the number
        // of open folders from growing with the depth.
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

LocalFolder::~LocalFolder()
{
    if (fd_ >= 0) ::close(fd_);
}

LocalFolder LocalFolder::holding(const fs::path& root, const std::string& relative, bool create)
{
    if (create) fs::create_directories(root);
    const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT && !create) return LocalFolder();
        throw systemError("cannot open folder", root, error);
    }
    LocalFolder folder(fd, root);
    // Only segments followed by a slash are entered: for "a/b/c.txt" the walk opens "a", then "b",
    // and leaves "c.txt" to the caller. A path without a slash gives the root itself.
    for (std::size_t begin = 0, slash; (slash = relative.find('/', begin)) != std::string::npos; begin = slash + 1) {
        // The child is opened relative to the current folder before the assignment closes that
        // folder's descriptor.
        folder = folder.child(relative.substr(begin, slash - begin), create);
        if (!folder.isOpen()) break;
    }
    return folder;
}

LocalFolder LocalFolder::child(const std::string& name, bool create) const
{
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(fd_, name.c_str(), flags);
    if (fd < 0 && errno == ENOENT && create) {
        // EEXIST is no failure: someone else may have made the entry since the first open. The
        // second open decides whether it is a real folder.
        if (::mkdirat(fd_, name.c_str(), 0777) != 0 && errno != EEXIST) {
            const int error = errno;
            throw systemError("cannot create folder", pathOf(name), error);
        }
        fd = ::openat(fd_, name.c_str(), flags);
    }
    if (fd >= 0) return LocalFolder(fd, pathOf(name));
    const int error = errno;
    if (error == ENOENT && !create) return LocalFolder();
    // The open has already failed; the type only selects a clearer message, since errno alone may
    // not tell a link from a plain file.
    const fs::file_type found = type(name);
    if (found == fs::file_type::symlink)
        throw std::runtime_error("a symbolic link where a folder belongs: " + pathOf(name).string());
    if (found != fs::file_type::directory && found != fs::file_type::not_found)
        throw std::runtime_error("not a folder: " + pathOf(name).string());
    throw systemError("cannot open folder", pathOf(name), error);
}

fs::file_type LocalFolder::type(const std::string& name) const
{
    struct stat st;
    // Without AT_SYMLINK_NOFOLLOW a link would be reported as whatever it points to, and the
    // callers' checks for links would miss it.
    if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return typeOf(st.st_mode);
    const int error = errno;
    if (error == ENOENT) return fs::file_type::not_found;
    throw systemError("cannot examine", pathOf(name), error);
}

std::int64_t LocalFolder::fileSize(const std::string& name) const { return stamp(name).size; }

FileStamp LocalFolder::stamp(const std::string& name) const
{
    struct stat st;
    if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        const int error = errno;
        throw systemError("cannot examine", pathOf(name), error);
    }
    return FileStamp::of(st);
}

std::unique_ptr<LocalFile> LocalFolder::openRegular(const std::string& name, int flags, std::ios::openmode mode) const
{
    // Never through a link; non-blocking, so that a FIFO in the file's place cannot stall the open.
    const int fd = ::openat(fd_, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        throw systemError("cannot open", pathOf(name), error);
    }
    struct stat st;
    // Checks the descriptor rather than the name, so the answer concerns the file that was opened
    // even if the name has been replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw std::runtime_error("not a regular file: " + pathOf(name).string());
    }
    return std::make_unique<LocalFile>(fd, mode | std::ios::binary, pathOf(name));
}

std::unique_ptr<LocalFile> LocalFolder::openForReading(const std::string& name) const
{
    return openRegular(name, O_RDONLY, std::ios::in);
}

std::unique_ptr<LocalFile> LocalFolder::openForWriting(const std::string& name, bool append) const
{
    // There is no O_CREAT here: appending to a missing file throws instead of starting one that
    // lacks its beginning.
    if (append) return openRegular(name, O_WRONLY | O_APPEND, std::ios::out);
    // A fresh file: whatever lies under the name (a link included) goes first.
    const fs::file_type found = type(name);
    if (found == fs::file_type::directory)
        throw std::runtime_error("a folder where a file belongs: " + pathOf(name).string());
    if (found != fs::file_type::not_found && ::unlinkat(fd_, name.c_str(), 0) != 0) {
        const int error = errno;
        throw systemError("cannot remove", pathOf(name), error);
    }
    // O_EXCL makes the open fail if something has appeared under the name since the removal, so
    // the file is certain to be new.
    return openRegular(name, O_WRONLY | O_CREAT | O_EXCL, std::ios::out);
}

bool LocalFolder::remove(const std::string& name) const noexcept
{
    // An absent entry counts as success, which lets cleanup code call this without checking first.
    // Other errors only show in the result.
    return ::unlinkat(fd_, name.c_str(), 0) == 0 || errno == ENOENT;
}

void LocalFolder::rename(const std::string& from, const std::string& to) const
{
    // Both names lie in the same folder and thus on one file system, where the rename swaps the
    // entry in one step: a reader finds the old file or the new one, not a mixture.
    if (::renameat(fd_, from.c_str(), fd_, to.c_str()) != 0) {
        const int error = errno;
        throw systemError("cannot rename", pathOf(from), error);
    }
}

std::int64_t availableBytes(const fs::path& dir)
{
    std::error_code ec;
    const fs::space_info space = fs::space(nearestExistingFolder(dir), ec);
    // Also covers file systems whose figure exceeds int64. The maximum makes a caller that
    // compares its need with this value see no shortage.
    if (ec || space.available > static_cast<std::uintmax_t>(std::numeric_limits<std::int64_t>::max()))
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(space.available);
}

}  // namespace detail
}  // namespace syncdir
