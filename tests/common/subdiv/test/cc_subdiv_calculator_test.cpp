/*
 * Checks the calculator's own logic without a compute device: work size candidates, tuning, batch
 * calibration, the shared work set and displacement values. A derived class replaces the device
 * calls with scripted ones, so the results depend on the numbers a test supplies, apart from the
 * calibration tests, which run on real time. Candidates are built in init() from the largest
 * group, so a test sets that size first, then gives one row of times per candidate before tuning.
 * Tuning calls back into the script, which counts the steps it was asked for.
 */
#include <gtest/gtest.h>

#include <functional>

#include "qb/timer.h"
#include "subdiv/cc_subdiv_calculator.h"

namespace {

// A calculator whose device is a script: the largest group, the microseconds each candidate's
// kernel groups take per step, and what a step does.
class ScriptedCalculator : public QB_CCSubdivCalculator {
public:
    // Microseconds for a single step; measureKernels() adds them to the caller's running sums.
    struct Times {
        std::uint32_t copy, others, subdiv, table;
    };

    int largest = 512;
    std::vector<Times> times;
    std::vector<int> measured;  // steps per candidate
    std::function<void()> step = [] {};
    int syncs = 0;

    void subdivide() override { step(); }
    void init() override { buildWorkSizeCandidates(); }
    void measureKernels(int c, std::uint32_t& copyUs, std::uint32_t& othersUs, std::uint32_t& subdivUs,
                        std::uint32_t& tableUs) override
    {
        // The candidates exist only after init(), so the counters get their size here. Resizing to
        // the same size keeps earlier counts. The times list must have a row for index c.
        measured.resize(candidates.size());
        ++measured[c];
        copyUs += times[c].copy;
        othersUs += times[c].others;
        subdivUs += times[c].subdiv;
        tableUs += times[c].table;
    }
    int maxWorkGroupSize() override { return largest; }
    void uploadBoneMatrices(const float*, int) override {}
    void reserved(void*) override {}
    void readResults(qb::math::Vector4*, qb::math::Vector4*, qb::math::Vector4*, PXL::Vector2D*, std::int32_t*) override {}
    void synchronize() override { ++syncs; }
    void mapResources() override {}
    void unmapResources() override {}
    void createResourceBuffers() override {}
    void createComputeBuffers() override { computeBufferSizes(); }
    void releaseResourceBuffers() override {}
    void releaseComputeBuffers() override {}
};

}  // namespace

TEST(CCSubdivCalculator, WorkSizeCandidates)
{
    struct Case {
        const char* name;
        int largest;
        std::vector<std::uint64_t> sizes;
    };
    // Sizes are powers of two from 16, staying below the largest group rounded down to a power of
    // two: 600 rounds to 512, so the list ends at 256. For 16 or less that leaves nothing, and the
    // largest group itself is used, but at least 1.
    const Case cases[] = {{"512", 512, {16, 32, 64, 128, 256}},
                          {"1024", 1024, {16, 32, 64, 128, 256, 512}},
                          {"600", 600, {16, 32, 64, 128, 256}},
                          {"32", 32, {16}},
                          {"16: the largest alone", 16, {16}},
                          {"8: the largest alone", 8, {8}},
                          {"0: one thread", 0, {1}}};
    for (const Case& c : cases) {
        ScriptedCalculator calc;
        calc.largest = c.largest;
        calc.init();
        std::vector<std::uint64_t> got;
        for (const qb::WorkSize& w : calc.workSizeCandidates()) {
            got.push_back(w.x());
            EXPECT_EQ(w.dims(), 1) << c.name;
            EXPECT_EQ(w.y(), 1u) << c.name;
            EXPECT_EQ(w.z(), 1u) << c.name;
        }
        EXPECT_EQ(got, c.sizes) << c.name;
    }
    EXPECT_EQ(floorLog2(1), 0);
    EXPECT_EQ(floorLog2(511), 8);
    EXPECT_EQ(floorLog2(512), 9);
}

TEST(CCSubdivCalculator, TuningPicksTheFastestCandidatePerGroup)
{
    ScriptedCalculator calc;
    calc.init();  // five candidates: budget 200000 us each
    //                copy others subdiv table
    calc.times = {{50, 40, 30000, 20000},
                  {40, 40, 50000, 9000},
                  {60, 30, 30000, 10000},
                  {60, 90, 40000, 5000},
                  {90, 35, 70000, 70000}};
    // Candidates are compared by time per step, not by their sums: for the others group, candidate
    // 4 sums 3 * 35 = 105 us and candidate 2 sums 7 * 30 = 210 us, yet 2 wins. Reaching the budget
    // exactly is not enough to stop: candidate 1 has 4 * 50000 = 200000 us after four steps and
    // runs a fifth.
    calc.tuneWorkSizes();
    EXPECT_EQ(calc.copyChoice(), 1);
    EXPECT_EQ(calc.othersChoice(), 2);
    EXPECT_EQ(calc.subdivChoice(), 0) << "a tie keeps the smaller work size";
    EXPECT_EQ(calc.tableChoice(), 3);
    // each candidate until its subdivision or table time passes 200000 us
    EXPECT_EQ(calc.measured, (std::vector<int>{7, 5, 7, 6, 3}));
}

TEST(CCSubdivCalculator, TuningWithOneCandidateEnds)
{
    ScriptedCalculator calc;
    calc.largest = 8;
    calc.init();
    // Two steps make 800000 us and three make 1200000, so a lone candidate's budget lies between
    // these, well above the 200000 us that each of five gets.
    calc.times = {{1, 1, 400000, 0}};
    calc.tuneWorkSizes();
    EXPECT_EQ(calc.measured, (std::vector<int>{3}));
    EXPECT_EQ(calc.subdivChoice(), 0);
}

TEST(CCSubdivCalculator, SlowStepsGiveABatchOfOne)
{
    ScriptedCalculator calc;
    calc.step = [] { qb::sleepMs(40); };  // longer than a 33333 us batch
    EXPECT_EQ(calc.calibrateBatchCount(), 1u);
    EXPECT_GE(calc.syncs, 2) << "one synchronisation before the steps and one after each";
}

TEST(CCSubdivCalculator, InstantStepsGiveAFiniteBatch)
{
    ScriptedCalculator calc;
    // The default step does nothing, so the time per step is close to zero. The upper limit equals
    // one step per microsecond of a 33333 us batch.
    const unsigned batch = calc.calibrateBatchCount();
    EXPECT_GE(batch, 1u);
    EXPECT_LE(batch, 33333u);
}

TEST(CCSubdivCalculator, BufferSizesAndTheSharedWorkSet)
{
    struct Case {
        const char* name;
        bool interop;
        int snakeLevel;
        bool a, b;
    };
    const Case cases[] = {{"no interop", false, 4, false, false},
                          {"level 4 ends in set A", true, 4, true, false},
                          {"level 3 ends in set B", true, 3, false, true}};
    for (const Case& c : cases) {
        // Declared before the calculator, which is given a pointer to it, so the list outlives its
        // user. Only the first mesh's level changes between the cases.
        std::vector<CCSubdivParams> infos(2);
        infos[0].levelFaceCount = 100;
        infos[0].levelEdgeCount = 30;
        infos[0].levelVertexCount = 70;
        infos[0].level = c.snakeLevel;
        infos[1].levelFaceCount = 50;
        infos[1].levelEdgeCount = 300;
        infos[1].levelVertexCount = 7;
        ScriptedCalculator calc;
        calc.setMeshInfos(&infos);
        // The interop flag has to be set before createComputeBuffers(), whose size computation
        // comes before the sharing answers are read.
        calc.setGraphicsBuffers(c.interop, nullptr, nullptr, nullptr, nullptr, nullptr);
        calc.createComputeBuffers();
        EXPECT_EQ(calc.sharesSetA(), c.a) << c.name;
        EXPECT_EQ(calc.sharesSetB(), c.b) << c.name;
    }
}

TEST(CCSubdivCalculator, DisplacementValuesAreBytesOver255)
{
    qb::Image gray(3, 2, qb::Image::GREY8);
    const std::uint8_t bytes[6] = {0, 255, 51, 102, 1, 254};
    // Copies both rows of three as one run, so the values match in order only if the image stores
    // its rows without padding. For example, 51 becomes 0.2 and 102 becomes 0.4.
    std::copy(bytes, bytes + 6, gray.data());
    ScriptedCalculator calc;
    calc.setDisplacementMap(&gray);
    ASSERT_EQ(calc.displacementValues().size(), 6u);
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(calc.displacementValues()[i], float(bytes[i]) / 255.0f) << i;
}
