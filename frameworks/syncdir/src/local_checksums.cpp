/*
 * Hashes the regular files below a folder on a background task and later answers, by path, with a
 * checksum as long as the file's state is unchanged. The constructor starts the task, which lists
 * the files, hashes them through forEachWithMd5 and then fills entries_. Lookups wait for the task
 * before they touch entries_, which is why the map needs no lock. The destructor must also wait,
 * because the task uses this object.
 */
#include "syncdir/local_checksums.h"

#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "item_path.h"
#include "syncdir_manifest/md5.h"

namespace syncdir {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kReadBytes = 65536;

// Purely textual: "a/./b" and "a/b" share one key, but links are not resolved.
std::string key(const fs::path& path) { return path.lexically_normal().string(); }

// The checksum of the regular file at `path` and its state while read; an empty checksum when it
// cannot be read or changed meanwhile.
std::pair<FileStamp, std::string> readFile(const fs::path& path, Md5& md5, const std::atomic<bool>& stopped)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return {};
    struct ::stat before {}, after {};
    std::string digest;
    if (::fstat(fd, &before) == 0 && S_ISREG(before.st_mode)) {
        md5.reset();
        std::vector<char> buffer(kReadBytes);
        ssize_t n = 0;
        while (!stopped && (n = ::read(fd, buffer.data(), buffer.size())) > 0)
            md5.update(buffer.data(), static_cast<std::size_t>(n));
        // The second fstat catches a file written to during the read: its size or one of its times
        // differs, and the digest stays empty.
        if (n == 0 && ::fstat(fd, &after) == 0 && FileStamp::of(before) == FileStamp::of(after))
            digest = md5.hexDigest();
    }
    ::close(fd);
    return {FileStamp::of(before), digest};
}

}  // namespace

FileStamp FileStamp::of(const struct ::stat& status)
{
    FileStamp stamp;
    stamp.device = static_cast<std::uint64_t>(status.st_dev);
    stamp.inode = static_cast<std::uint64_t>(status.st_ino);
    stamp.size = static_cast<std::int64_t>(status.st_size);
    // Seconds and nanoseconds merge into one number: 2 s and 5 ns give 2000000005.
    stamp.modifiedNs = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    stamp.changedNs = static_cast<std::int64_t>(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
    return stamp;
}

bool FileStamp::operator==(const FileStamp& other) const
{
    return device == other.device && inode == other.inode && size == other.size &&
           modifiedNs == other.modifiedNs && changedNs == other.changedNs;
}

LocalChecksums::LocalChecksums(const fs::path& folder)
    : read_(std::async(std::launch::async, [this, folder] { read(folder); }).share())
{
}

LocalChecksums::~LocalChecksums()
{
    // Set before the wait, which would otherwise last until the whole folder was hashed.
    stopped_ = true;
    read_.wait();
}

void LocalChecksums::read(const fs::path& folder)
{
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end && !stopped_;
         it.increment(error)) {
        // A download's temporary file is no item's file: plan never asks for it.
        if (it->symlink_status(error).type() == fs::file_type::regular &&
            !detail::isTemporaryName(it->path().filename().string()))
            files.push_back(it->path());
    }
    // One slot per file: each call writes only the slot of its own index, so parallel calls need
    // no lock.
    std::vector<std::pair<FileStamp, std::string>> digests(files.size());
    forEachWithMd5(files.size(), kMd5Threads, [&](std::size_t i, Md5& md5) {
        if (!stopped_) digests[i] = readFile(files[i], md5, stopped_);
    });
    for (std::size_t i = 0; i < files.size(); ++i) {
        auto& [stamp, digest] = digests[i];
        if (!digest.empty()) entries_.insert({key(files[i]), Entry{stamp, std::move(digest)}});
    }
}

std::string LocalChecksums::checksumOf(const fs::path& path, const FileStamp& stamp) const
{
    read_.wait();
    const auto found = entries_.find(key(path));
    // An empty result means "not known", either because the path was not read or because its stamp
    // has changed since.
    return found != entries_.end() && found->second.stamp == stamp ? found->second.md5 : std::string();
}

}  // namespace syncdir
