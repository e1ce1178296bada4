#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace datahost {

// A data folder as the sync client reads it: a per-file manifest of its regular files (links
// and other entries are left out, never followed) and the files it lists. Each manifest
// request looks at the folder again: a file added, removed or changed (size, time stamps,
// inode) since the last one rebuilds the manifest; checksums of unchanged files are kept.
// A file whose path is not valid UTF-8 is left out, with a log line.
// With a checksum file, the checksums outlive the process: a later one reads them back and
// hashes only the files whose state has changed since.
class PublishedFolder {
public:
    explicit PublishedFolder(std::string root, std::string checksumFile = std::string());

    bool exists() const;
    // The manifest text of the folder as it is now; throws when the folder cannot be read.
    std::string manifestText();
    // The file behind a path of the last manifest (built first when there is none yet), or
    // empty when that manifest does not list it.
    std::string fileFor(const std::string& relativePath);

    const std::string& root() const { return root_; }

private:
    // What tells a changed file from an unchanged one.
    struct Stamp {
        std::int64_t size = 0;
        std::int64_t modified = 0;  // nanoseconds
        std::int64_t changed = 0;   // nanoseconds
        std::uint64_t inode = 0;
        bool operator==(const Stamp& o) const
        {
            return size == o.size && modified == o.modified && changed == o.changed && inode == o.inode;
        }
    };
    struct File {
        Stamp stamp;
        std::string md5;
    };

    void refreshLocked();
    void loadChecksums();
    void saveChecksums() const;

    std::string root_;
    std::string checksumFile_;
    std::mutex mutex_;
    bool built_ = false;
    std::map<std::string, File> files_;  // bytewise path order, as the manifest lists them
    std::set<std::string> leftOut_;      // paths that are not UTF-8
    std::string manifest_;
};

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or code points above U+10FFFF).
bool isUtf8(const std::string& text);

}  // namespace datahost
