#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "syncdir/sync_dir.h"

namespace syncdir {
namespace detail {

// The progress record and its operations, each under one mutex.
class ProgressTracker {
public:
    void reset();
    void setTotals(std::int32_t fileCount, std::int64_t totalBytes, std::int64_t totalTransferBytes,
                   std::int64_t doneBytes);
    void startFile(std::int32_t index, const std::string& filePath, std::int64_t fileBytes);
    void addBytes(std::int64_t n);
    SyncProgress get() const;

private:
    mutable std::mutex mutex_;
    SyncProgress progress_;
};

}  // namespace detail
}  // namespace syncdir
