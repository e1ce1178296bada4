/*
 * Keeps a manifest of the regular files below a root folder, with path, size and MD5, and resolves
 * requested paths against that listing. A refresh walks the folder, compares each file's stamp
 * with the remembered one and hashes only new or changed files. The checksums are also kept in a
 * file, so a restart need not hash everything again. One mutex guards the listing, the manifest
 * text and the rebuild, so requests wait while files are hashed.
 */
#include "datahost/published_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "lx/log.h"
#include "syncdir_manifest/manifest_writer.h"
#include "syncdir_manifest/md5.h"

namespace fs = std::filesystem;

namespace datahost {

namespace {


std::int64_t nanoseconds(const timespec& time)
{
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// The path with every byte outside printable ASCII as "\xNN", for a log line.
std::string escaped(const std::string& path)
{
    std::string text;
    char code[8];
    for (unsigned char c : path) {
        if (c >= 0x20 && c < 0x7f) {
            text += static_cast<char>(c);
        } else {
            std::snprintf(code, sizeof code, "\\x%02x", c);
            text += code;
        }
    }
    return text;
}

bool isMd5Text(const std::string& text)
{
    return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

// Strict check: besides the byte pattern it refuses overlong forms, surrogates and values above
// 0x10ffff. Empty text passes.
bool isUtf8(const std::string& text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char lead = *p;
        int extra = 0;
        std::uint32_t point = 0;
        if (lead < 0x80) {
            ++p;
            continue;
        } else if ((lead & 0xe0) == 0xc0) {
            extra = 1;
            point = lead & 0x1f;
        } else if ((lead & 0xf0) == 0xe0) {
            extra = 2;
            point = lead & 0x0f;
        } else if ((lead & 0xf8) == 0xf0) {
            extra = 3;
            point = lead & 0x07;
        } else {
            return false;
        }
        // The lead byte and its extra bytes must all lie before the end, so the loop below never
        // reads past the text.
        if (end - p <= extra) return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xc0) != 0x80) return false;
            // Each following byte adds six bits: for c3 a9 the lead gives 3, and (3 << 6) | 0x29
            // is 233, or U+00E9.
            point = (point << 6) | (p[i] & 0x3f);
        }
        static const std::uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        // The smallest value for each length catches overlong forms: c0 80 decodes to 0, below the
        // 0x80 that two bytes must reach.
        if (point < smallest[extra] || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff)) return false;
        p += extra + 1;
    }
    return true;
}

PublishedFolder::PublishedFolder(std::string root, std::string checksumFile)
    : root_(std::move(root)), checksumFile_(std::move(checksumFile))
{
    loadChecksums();
}

// One line per file: md5, size, modified, changed, inode and the path, tab-separated.
void PublishedFolder::loadChecksums()
{
    if (checksumFile_.empty()) return;
    std::ifstream in(checksumFile_);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        File file;
        std::string path;
        // Extraction stops at the tab before the path, so get() has to consume it. The rest of the
        // line is the path, which may contain spaces and tabs.
        if (!(fields >> file.md5 >> file.stamp.size >> file.stamp.modified >> file.stamp.changed >> file.stamp.inode) ||
            fields.get() != '\t' || !std::getline(fields, path) || path.empty() || !isMd5Text(file.md5))
            continue;  // a damaged line: that file is hashed again
        files_[path] = file;
    }
}

void PublishedFolder::saveChecksums() const
{
    if (checksumFile_.empty()) return;
    std::string text;
    for (const auto& [path, file] : files_) {
        // A line break would split the record in two. Such a file is still published, but is
        // hashed again after a restart.
        if (path.find('\n') != std::string::npos) continue;
        text += file.md5 + '\t' + std::to_string(file.stamp.size) + '\t' + std::to_string(file.stamp.modified) + '\t' +
                std::to_string(file.stamp.changed) + '\t' + std::to_string(file.stamp.inode) + '\t' + path + '\n';
    }
    std::error_code error;
    fs::create_directories(fs::path(checksumFile_).parent_path(), error);
    // a name of this writer's own: two hosts on one state folder never write into one file
    std::string temporary = checksumFile_ + ".XXXXXX";
    // mkstemp replaces the six X with a unique suffix and creates the file in the target's folder,
    // so the rename stays within one file system.
    const int fd = ::mkstemp(temporary.data());
    bool written = fd >= 0;
    for (std::size_t done = 0; written && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        written = n > 0;
        if (written) done += static_cast<std::size_t>(n);
    }
    if (fd >= 0 && ::close(fd) != 0) written = false;
    // The rename swaps the whole file at once, so a reader finds either the old checksums or the
    // new ones, not half of them.
    if (written) fs::rename(temporary, checksumFile_, error);
    if (!written || error) {
        if (fd >= 0) fs::remove(temporary, error);
        // Failure is only logged: the checksums in memory still serve this run.
        lx::log::logf(lx::log::kWarning, "Data host: cannot keep the checksums in %s", checksumFile_);
    }
}

bool PublishedFolder::exists() const
{
    std::error_code error;
    return fs::is_directory(root_, error);
}

// The caller must hold mutex_. The members are replaced only after listing and hashing are done,
// so an exception on the way leaves the previous listing and manifest in place.
void PublishedFolder::refreshLocked()
{
    const fs::path base(root_);
    std::map<std::string, Stamp> found;
    std::set<std::string> leftOut;
    for (fs::recursive_directory_iterator it(base), end; it != end; ++it) {
        // symlink_status does not follow links, so symbolic links are left out along with folders.
        if (it->symlink_status().type() != fs::file_type::regular) continue;
        const std::string path = it->path().lexically_relative(base).generic_string();
        if (!isUtf8(path)) {
            leftOut.insert(path);
            continue;
        }
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0) continue;  // gone since the listing
        // The change time is part of the stamp because a program can set the modification time
        // back after a write, while the system updates the change time itself.
        found[path] = Stamp{static_cast<std::int64_t>(info.st_size), nanoseconds(info.st_mtim),
                            nanoseconds(info.st_ctim), static_cast<std::uint64_t>(info.st_ino)};
    }
    // Both maps are sorted by path, so they can be compared pair by pair once the sizes agree.
    // built_ is needed because files_ may match straight from the checksum file while no manifest
    // exists yet.
    const bool unchanged = built_ && leftOut == leftOut_ && found.size() == files_.size() &&
                           std::equal(found.begin(), found.end(), files_.begin(), [](const auto& a, const auto& b) {
                               return a.first == b.first && a.second == b.second.stamp;
                           });
    if (unchanged) return;

    for (const std::string& path : leftOut)
        if (!leftOut_.count(path))
            lx::log::logf(lx::log::kWarning, "Data host: left out of the manifest, the name is not UTF-8: %s",
                          escaped(path));
    std::map<std::string, File> files;
    // The pointers refer to entries of the map files; they stay valid while more are added, since
    // std::map does not move its nodes.
    std::vector<std::pair<const std::string*, File*>> unknown;  // new or changed since the last build
    for (const auto& [path, stamp] : found) {
        auto& [name, file] = *files.emplace(path, File{stamp, std::string()}).first;
        const auto known = files_.find(path);
        if (known != files_.end() && known->second.stamp == stamp)
            file.md5 = known->second.md5;
        else
            unknown.emplace_back(&name, &file);
    }
    // Each index writes to a File of its own, so the calls share no target.
    syncdir::forEachWithMd5(unknown.size(), syncdir::kMd5Threads, [&](std::size_t i, syncdir::Md5& md5) {
        const fs::path file = base / *unknown[i].first;
        std::ifstream in(file, std::ios::binary);
        if (!in) throw std::runtime_error("cannot read " + file.string());
        unknown[i].second->md5 = syncdir::md5Hex(in, md5);
    });
    std::vector<syncdir::ManifestEntry> entries;
    for (const auto& [path, file] : files) {
        syncdir::ManifestEntry entry;
        entry.path = path;
        entry.md5 = file.md5;
        entry.size = file.stamp.size;
        entries.push_back(entry);
    }
    manifest_ = syncdir::manifestJson(entries, syncdir::ManifestOptions()).toString(true);
    // The size test catches deletions: with ten files known and one removed, nothing is unknown,
    // but 9 differs from 10.
    const bool checksumsChanged = !unknown.empty() || files.size() != files_.size();
    files_ = std::move(files);
    leftOut_ = std::move(leftOut);
    built_ = true;
    // Must follow the move above, because saveChecksums writes files_.
    if (checksumsChanged) saveChecksums();
}

// Walks the folder on each call, so the text reflects changes since the last one.
std::string PublishedFolder::manifestText()
{
    std::lock_guard<std::mutex> lock(mutex_);
    refreshLocked();
    return manifest_;
}

// Answers only for paths in the last listing and returns an empty string for others, so a path
// with ".." finds nothing. A file added since then is found after the next manifestText.
std::string PublishedFolder::fileFor(const std::string& relativePath)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Until the first build, files_ holds what the checksum file said, which may name files that
    // are gone.
    if (!built_) refreshLocked();
    if (files_.count(relativePath) == 0) return std::string();
    return (fs::path(root_) / fs::path(relativePath)).string();
}

}  // namespace datahost
