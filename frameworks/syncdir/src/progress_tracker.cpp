/*
 * Keeps one progress record that a transfer updates while other threads may read it. Every method
 * takes the same mutex, and get returns a copy, so a reader sees the fields of one moment
 * together. The totals have to be set before bytes are added, since the overall fraction is
 * derived from them.
 */
#include "syncdir/progress_tracker.h"

namespace syncdir {
namespace detail {

void ProgressTracker::reset()
{
    std::lock_guard<std::mutex> lock(mutex_);
    progress_ = SyncProgress();
}

void ProgressTracker::setTotals(std::int32_t fileCount, std::int64_t totalBytes,
                                std::int64_t totalTransferBytes, std::int64_t doneBytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    progress_.fileCount = fileCount;
    progress_.totalBytes = totalBytes;
    progress_.totalTransferBytes = totalTransferBytes;
    // May start above zero for bytes that count as done; the fraction follows only with the next
    // addBytes.
    progress_.doneBytes = doneBytes;
}

void ProgressTracker::startFile(std::int32_t index, const std::string& filePath, std::int64_t fileBytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    progress_.filePath = filePath;
    progress_.fileBytes = fileBytes;
    progress_.fileDoneBytes = 0;
    progress_.fileIndex = index;
    progress_.fileFraction = 0.0f;
}

void ProgressTracker::addBytes(std::int64_t n)
{
    std::lock_guard<std::mutex> lock(mutex_);
    SyncProgress& p = progress_;
    p.doneBytes += n;
    p.fileDoneBytes += n;
    // An empty file keeps the fraction 0 instead of dividing by zero.
    p.fileFraction = p.fileBytes > 0 ? static_cast<float>(p.fileDoneBytes) / static_cast<float>(p.fileBytes)
                                     : 0.0f;
    if (p.totalBytes > 0) {
        p.fraction = static_cast<float>(p.doneBytes) / static_cast<float>(p.totalBytes);
        // An estimate scaled from the overall fraction: 250 of 1000 bytes done with 400 to
        // transfer gives 100.
        p.doneTransferBytes = p.totalTransferBytes > 0
                                  ? static_cast<std::int64_t>(p.fraction * static_cast<float>(p.totalTransferBytes))
                                  : 0;
    } else {
        p.fraction = 0.0f;
    }
}

SyncProgress ProgressTracker::get() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return progress_;
}

}  // namespace detail
}  // namespace syncdir
