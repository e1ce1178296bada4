#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "http_client/session.h"
#include "syncdir/progress_tracker.h"
#include "syncdir/sync_dir.h"

namespace syncdir {

class BackgroundMd5;
class LocalChecksums;
class Md5;

// One file of the manifest.
struct SyncItem {
    std::string remoteUri;
    std::string path;  // the manifest's "path": "/"-separated, below the target
    std::filesystem::path localPath;
    std::string md5;
    std::int64_t size = -1;
    std::int64_t zsize = -1;
    bool pending = true;
    bool compressed = false;
    std::string properties;

    std::int64_t transferSize() const { return compressed ? zsize : size; }
};

// How slow a request may be before it ends as stalled: after `floor`, it must keep up an average
// of `minBytesPerSecond` since its start (a request of n bytes gets floor + n / rate in all).
// The defaults let a modem-class link through and end a trickle or an endless header in a minute.
struct TransferLimits {
    std::chrono::milliseconds floor{60000};
    std::int64_t minBytesPerSecond = 4096;
};

class SyncDirHttp;

namespace detail {

class LocalFolder;

class ChecksumError : public std::exception {
public:
    ChecksumError(const std::string& path, const std::string& computed, const std::string& expected)
        : message_("checksum error: " + path + " md5: " + computed + " expected: " + expected)
    {
    }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// One ranged request of the stream file: the bytes [start, end) carry `items`.
struct Range {
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::vector<SyncItem> items;
    SyncDirHttp* owner = nullptr;

    // Writes the range's items from `body`, which begins at `start`.
    void receive(std::istream& body, BackgroundMd5& md5, ProgressTracker& progress) const;
};

}  // namespace detail

class SyncDirHttp : public SyncDir {
public:
    SyncDirHttp();
    ~SyncDirHttp() override;

    bool init(const std::string& source, const std::string& target);

    SyncInfo connect() override;
    SyncInfo plan() override;
    SyncResult sync() override;
    void cancel() override { cancelled = true; }
    bool isCancelled() override { return cancelled; }
    SyncProgress getProgress() override { return progress.get(); }
    void addFlag(const std::string& flag) override { flags.insert(flag); }
    void addExcludedPath(const std::string& path) override { excludedPaths.insert(path); }
    // Checksums read ahead that plan takes for files still in the state they were read in.
    void useChecksumsAhead(std::shared_ptr<const LocalChecksums> checksums) { checksumsAhead = std::move(checksums); }
    // Applies to the requests of later operations.
    void setTransferLimits(const TransferLimits& limits) { transferLimits = limits; }
    // The certificates an https host is checked against (a PEM file); empty, the default: the
    // system's store. Applies to the requests of later operations.
    void setCaFile(const std::string& path) { tls.caFile = path; }

    // Whether an item is meant for this machine; `forced` keeps excluded items.
    bool isSelected(const std::string& properties, const std::filesystem::path& localPath, bool forced) const;
    std::vector<detail::Range> computeRanges();

    const std::vector<SyncItem>& getItems() const { return items; }
    const std::string& getStreamPath() const { return streamPath; }
    const std::filesystem::path& getTargetDir() const { return targetDir; }

    // The largest manifest accepted, in decoded bytes. The data host writes 180 to 280 bytes an
    // item (indented; path, md5, size, zsize), so 4 MiB holds 15,000 items or more: several
    // times the few thousand files of a full data folder, while a hostile manifest stays small.
    static constexpr std::int64_t kMaxManifestBytes = 4ll << 20;
    // The largest "size" or "zsize" accepted: 2^53, past which JSON numbers written as doubles
    // are no exact integers. No real file comes near; the sums of such sizes are still checked.
    static constexpr std::int64_t kMaxItemBytes = 1ll << 53;

private:
    friend struct detail::Range;

    SyncResult syncPerFile();
    void downloadFile(http_client::Session& session, const detail::LocalFolder& folder, const SyncItem& item);
    // Receives the answer to one request of downloadFile that resumes at `offset` (md5Engine holds
    // the partial file's bytes), its body read from `body`; false when the partial file was
    // dropped and a new request from the start may follow.
    bool receiveFile(http_client::Session& session, std::istream& body, const detail::LocalFolder& folder,
                     const SyncItem& item, std::int64_t offset, bool mayRetry);
    SyncResult syncFromStream();
    void fetchRange(const detail::Range& range, http_client::Session& session);
    // A request to the source host for `target` (a percent-encoded path, with its query).
    http_client::Request requestFor(const std::string& target) const;
    void removeStaleFiles();
    // Whether the item's local file has its size and checksum (`md5` serves the caller's thread).
    bool isUpToDate(const SyncItem& item, Md5& md5) const;
    // Clears `pending` of the items whose local files are up to date, hashing a few files at a
    // time on threads of their own; stops early when cancelled. Rethrows a thread's error.
    void markUpToDate(const std::vector<SyncItem*>& selected);

    struct Copied {
        std::int64_t bytes = 0;
        bool overLimit = false;  // the input held more than the limit
    };
    // Hands `in` in chunks to `sink`, adding each to the progress, until the input ends, the sync
    // is cancelled, or more than `limit` bytes arrive; the chunk that passes the limit is dropped.
    Copied copyStream(std::istream& in, std::int64_t limit, const std::function<void(const char*, std::size_t)>& sink);
    // copyStream over a response body, decoded first when `gzipped`.
    Copied copyBody(std::istream& body, bool gzipped, std::int64_t limit,
                    const std::function<void(const char*, std::size_t)>& sink);

    std::string contentFolder;
    std::vector<SyncItem> items;
    std::filesystem::path targetDir;
    detail::ProgressTracker progress;
    SyncInfo info;
    http_client::Url sourceUrl;
    http_client::Tls tls;
    std::atomic<bool> cancelled{false};
    std::unique_ptr<BackgroundMd5> md5Engine;  // downloads: hashed while the next bytes arrive
    std::string streamPath;
    std::set<std::string> flags;
    std::shared_ptr<const LocalChecksums> checksumsAhead;
    std::set<std::string> excludedPaths;
    bool connected = false;  // the last connect succeeded
    TransferLimits transferLimits;
};

}  // namespace syncdir
