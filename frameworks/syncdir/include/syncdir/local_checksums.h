#pragma once

// The MD5 checksums of the files below a sync target, read ahead on threads of their own, so
// that a later plan (a no-change check is mostly hashing) finds them ready.

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <future>
#include <map>
#include <string>

namespace syncdir {

// One state of a file: a checksum read from it holds while all of these are unchanged (the
// change time moves with every write and every time stamp the user sets).
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = -1;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;

    static FileStamp of(const struct ::stat& status);
    bool operator==(const FileStamp& other) const;
};

// Reads every regular file below `folder` (links are not followed, neither to files nor to
// folders) from construction on. Thread-safe; the destructor stops the reading and waits for it.
class LocalChecksums {
public:
    explicit LocalChecksums(const std::filesystem::path& folder);
    ~LocalChecksums();
    LocalChecksums(const LocalChecksums&) = delete;
    LocalChecksums& operator=(const LocalChecksums&) = delete;

    // The checksum (32 lower-case hexadecimal digits) read from the file at `path` (below the
    // folder) while it had `stamp`; empty when it was not read or had another state. Waits for
    // the reading to end.
    std::string checksumOf(const std::filesystem::path& path, const FileStamp& stamp) const;

private:
    struct Entry {
        FileStamp stamp;
        std::string md5;
    };
    void read(const std::filesystem::path& folder);

    std::atomic<bool> stopped_{false};
    std::map<std::string, Entry> entries_;  // by lexically normal path; written before read_ is ready
    std::shared_future<void> read_;
};

}  // namespace syncdir
