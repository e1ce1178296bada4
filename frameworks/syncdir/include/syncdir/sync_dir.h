#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace syncdir {

// Outcome of a sync operation: 0 success, -1 error, 1 cancelled.
struct SyncResult {
    std::int32_t status = 0;
    std::string message;
};

// Result of connect (manifest totals) and plan (what the selected items need).
struct SyncInfo : SyncResult {
    std::string source;
    std::string target;
    std::string lastUpdate;
    std::uint32_t files = 0;
    std::int64_t transferBytes = 0;
    std::int64_t bytes = 0;
    std::uint32_t upToDateFiles = 0;
    std::int64_t upToDateTransferBytes = 0;
    std::int64_t upToDateBytes = 0;
};

struct SyncProgress {
    std::int64_t totalBytes = 0;
    std::int64_t doneBytes = 0;
    std::int64_t totalTransferBytes = 0;
    std::int64_t doneTransferBytes = 0;
    std::int64_t fileBytes = 0;
    std::int64_t fileDoneBytes = 0;
    std::int32_t fileCount = 0;
    std::int32_t fileIndex = 0;
    float fraction = 0.0f;
    float fileFraction = 0.0f;
    std::string filePath;
};

// Keeps a local directory equal to the files a server's manifest lists.
// Call order: addFlag..., connect, plan, sync. cancel and getProgress may come from other threads.
class SyncDir {
public:
    virtual ~SyncDir();
    virtual SyncInfo connect() = 0;
    virtual SyncInfo plan() = 0;
    virtual SyncResult sync() = 0;
    virtual void cancel() = 0;
    virtual bool isCancelled() = 0;
    virtual SyncProgress getProgress() = 0;
    virtual void addFlag(const std::string& flag) = 0;
    virtual void addExcludedPath(const std::string& path) = 0;
};

class LocalChecksums;

// A synchroniser for the manifest URI `source` (scheme "http" or "https") into the directory named by the
// "file" URI `target`; null for another scheme or a refused target. A malformed URI throws
// Poco::SyntaxException. Its plan takes what `checksumsAhead` (of the target) read of files
// that have not changed since. An https source is checked against the certificates in
// `caFile` (a PEM file; empty: the system's store).
std::unique_ptr<SyncDir> createSyncDir(const std::string& source, const std::string& target,
                                       std::shared_ptr<const LocalChecksums> checksumsAhead = nullptr,
                                       const std::string& caFile = std::string());

// The "file" URI of a local directory, percent-encoded, with a trailing "/"
// ("/tmp/a b#1" gives "file:///tmp/a%20b%231/").
std::string fileUriFromPath(const std::string& directory);

}  // namespace syncdir
