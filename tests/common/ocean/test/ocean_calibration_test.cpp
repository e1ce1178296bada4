// Batch calibration on a fake back end: doubling until one call takes a second, then as
// many steps as fit 40 ms.
#include <gtest/gtest.h>

#include "ocean_fake_back_end.h"

namespace {

// Runs the calibration on a clock that only compute calls advance, so the expected batches and
// call counts are exact on every machine.
TEST(CalibrateBatch, StepsPerCallForTheMeasuredStepTime)
{
    const struct {
        const char* name;
        std::int64_t stepUs;
        int batch;         // after calibration
        std::size_t calls;  // compute calls made
    } cases[] = {
        {"10 us: doubles to 2^17 (1.31 s), 4000 steps", 10, 4000, 18},
        {"40 us: doubles to 2^15 (1.31 s), 1000 steps", 40, 1000, 16},
        {"under 40 us calibrates above 1000 steps", 39, 1025, 16},
        {"1 s: the first call ends it, 40000 / 1e6 raised to 1", 1000000, 1, 1},
        {"2 s: the same", 2000000, 1, 1},
        {"30 ms: seven calls (up to 64 steps, 1.92 s), one step", 30000, 1, 7},
    };
    for (const auto& c : cases) {
        // A new back end per case starts the clock at 0 with empty records.
        ocean_test::FakeBackEnd backEnd;
        backEnd.stepUs = c.stepUs;
        // 25000 / 40 = 625 whatever the step time, since the batch is sized to fill 40 ms.
        EXPECT_EQ(backEnd.calibrateBatch(25000), 625) << c.name;
        EXPECT_EQ(backEnd.batchCount(), c.batch) << c.name;
        // Must stop on a mismatch: the loop below indexes batches, and times, which grows with it,
        // up to c.calls.
        ASSERT_EQ(backEnd.batches.size(), c.calls) << c.name;
        for (std::size_t i = 0; i < c.calls; ++i) {
            EXPECT_EQ(backEnd.batches[i], 1 << i) << c.name << ", call " << i;
            EXPECT_EQ(backEnd.times[i], 0.0f) << c.name << ", call " << i;
        }
    }
}

TEST(CalibrateBatch, ABackEndWhoseCallsTakeNoTimeStillEnds)
{
    ocean_test::FakeBackEnd backEnd;
    // The clock never advances, so the one-second condition cannot end the doubling; only the
    // batch cap can.
    backEnd.stepUs = 0;
    backEnd.calibrateBatch(1000);
    EXPECT_EQ(backEnd.batchCount(), QB_FFTCalculator::kMaxCalibrationBatch);
}

}  // namespace
