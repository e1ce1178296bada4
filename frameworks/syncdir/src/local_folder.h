#pragma once

#include <ext/stdio_filebuf.h>

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "syncdir/local_checksums.h"

namespace syncdir {
namespace detail {

// A file opened by LocalFolder; owns its descriptor, which the destructor closes.
class LocalFile {
public:
    LocalFile(int fd, std::ios::openmode mode, std::filesystem::path path);
    LocalFile(const LocalFile&) = delete;
    LocalFile& operator=(const LocalFile&) = delete;

    // Reads the file.
    std::iostream& stream() { return stream_; }
    // Writes all `n` bytes straight to the file; a failure raises std::runtime_error naming the
    // file and the system's reason ("No space left on device").
    void write(const char* data, std::size_t n);
    // Closes a written file; a failure raises std::runtime_error naming the file and the reason.
    void close();

private:
    __gnu_cxx::stdio_filebuf<char> buffer_;
    std::iostream stream_;
    std::filesystem::path path_;
};

// A folder below the sync target, reached without following a symbolic link, and the file
// operations of a download inside it. Names are single path segments, so no operation leaves
// the folder. Move-only; closes its descriptor. Failures raise std::runtime_error naming the path.
class LocalFolder {
public:
    LocalFolder() = default;
    LocalFolder(LocalFolder&& other) noexcept;
    LocalFolder& operator=(LocalFolder&& other) noexcept;
    LocalFolder(const LocalFolder&) = delete;
    LocalFolder& operator=(const LocalFolder&) = delete;
    ~LocalFolder();

    // The folder that holds `relative` (a confined "/"-separated path) below `root`. The root
    // itself may be reached through links (the user chose it); a folder below it that is a
    // symbolic link or not a folder throws. With `create`, missing folders are made; without,
    // a missing folder gives a folder that is not open.
    static LocalFolder holding(const std::filesystem::path& root, const std::string& relative, bool create);

    bool isOpen() const { return fd_ >= 0; }
    std::filesystem::path pathOf(const std::string& name) const { return path_ / name; }

    // The entry's own type (a link is a symlink); not_found when absent.
    std::filesystem::file_type type(const std::string& name) const;
    std::int64_t fileSize(const std::string& name) const;
    // The entry's own state (a link's, not its target's).
    FileStamp stamp(const std::string& name) const;
    // A regular file; anything else throws.
    std::unique_ptr<LocalFile> openForReading(const std::string& name) const;
    // Appends to a regular file, or replaces whatever `name` is with a new empty file.
    std::unique_ptr<LocalFile> openForWriting(const std::string& name, bool append) const;
    // Removes a file or link; true when nothing is left under `name`.
    bool remove(const std::string& name) const noexcept;
    // Replaces `to` with `from`.
    void rename(const std::string& from, const std::string& to) const;

private:
    LocalFolder(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
    LocalFolder child(const std::string& name, bool create) const;
    std::unique_ptr<LocalFile> openRegular(const std::string& name, int flags, std::ios::openmode mode) const;

    int fd_ = -1;
    std::filesystem::path path_;
};

// The bytes an unprivileged user may still write on the file system of `dir`, or of its nearest
// existing parent; the int64 maximum when the system cannot tell.
std::int64_t availableBytes(const std::filesystem::path& dir);

}  // namespace detail
}  // namespace syncdir
