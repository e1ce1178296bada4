/*
 * Checks the progress arithmetic with no sync running: a tracker is given totals, then files and
 * byte counts, and the snapshot from get() is compared after each stage.
 */
#include <gtest/gtest.h>

#include "syncdir/progress_tracker.h"

namespace {

using syncdir::detail::ProgressTracker;

TEST(ProgressTracker, StartsAtZeroAndCountsFromTheUpToDateBytes)
{
    ProgressTracker tracker;
    syncdir::SyncProgress p = tracker.get();
    EXPECT_EQ(p.totalBytes, 0);
    EXPECT_EQ(p.doneBytes, 0);
    EXPECT_EQ(p.fraction, 0.0f);
    EXPECT_TRUE(p.filePath.empty());

    tracker.setTotals(3, 1000, 300, 400);
    EXPECT_EQ(tracker.get().fraction, 0.0f);  // unchanged until the first chunk
    tracker.startFile(0, "/t/a", 200);
    tracker.addBytes(50);
    // 400 bytes already up to date plus the 50 just added make 450 of 1000, so 0.45 overall, while
    // the file itself stands at 50 of 200, so 0.25.
    p = tracker.get();
    EXPECT_EQ(p.doneBytes, 450);
    EXPECT_EQ(p.fileDoneBytes, 50);
    EXPECT_FLOAT_EQ(p.fileFraction, 0.25f);
    EXPECT_FLOAT_EQ(p.fraction, 0.45f);
    EXPECT_EQ(p.doneTransferBytes, static_cast<std::int64_t>(0.45f * 300.0f));  // truncated
    EXPECT_EQ(p.filePath, "/t/a");

    // A file of size 0 must report a fraction of 0, not the result of a division by zero.
    tracker.startFile(1, "/t/b", 0);
    tracker.addBytes(0);
    p = tracker.get();
    EXPECT_EQ(p.fileFraction, 0.0f);
    EXPECT_EQ(p.fileIndex, 1);
    EXPECT_EQ(p.fileCount, 3);
}

TEST(ProgressTracker, WithoutTotalsFractionStaysZeroAndTransferBytesUntouched)
{
    ProgressTracker tracker;
    tracker.addBytes(8192);
    tracker.addBytes(100);
    const syncdir::SyncProgress p = tracker.get();
    EXPECT_EQ(p.doneBytes, 8292);
    EXPECT_EQ(p.fraction, 0.0f);
    EXPECT_EQ(p.doneTransferBytes, 0);
    tracker.reset();
    EXPECT_EQ(tracker.get().doneBytes, 0);
}

}  // namespace
