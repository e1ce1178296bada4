/*
 * Checks the calculator's level sizes, plane sizes, launch order and buffer slots without a GPU.
 * RecordingCalculator is both the calculator and its set of kernels, so runFrame calls back into
 * the object, which notes each launch instead of computing. The tests then compare the recorded
 * names and counts, or the slots left after a frame, with values worked out by hand.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tvl1/tvl1_calculator.h"

namespace {

// Records the launches of a frame by name and level, with the flow slot of the level at
// the time of each launch.
class RecordingCalculator : public QB_TVL1Calculator, public TVL1FrameKernels {
public:
    // The upload and GL hooks do nothing, as runFrame launches kernels only.
    void setFrame(const std::uint8_t*, const std::uint8_t*, const std::uint8_t*) override {}
    void acquireGLObjects() override {}
    void releaseGLObjects() override {}
    void uploadFrame() override {}
    void syncImages() override {}
    void compute() { runFrame(*this); }

    std::vector<std::string> calls;
    std::map<std::string, int> count;
    std::map<int, int> perLevel;

    void oggDecode() override { note("oggDecode", -1); }
    void gauss(int l) override { note("gauss", l); }
    void downSample(int l) override { note("downSample", l); }
    void initU(int l) override { note("initU", l); }
    void gradInitP(int l) override { note("gradInitP", l); }
    void warping(int l) override { note("warping", l); }
    void gradRhoC(int l) override { note("gradRhoC", l); }
    void updateUP(int l) override { note("updateUP", l); }
    void updateU(int l) override { note("updateU", l); }
    void updateP(int l) override { note("updateP", l); }
    void median(int l) override { note("median", l); }
    void upSample(int l) override { note("upSample", l); }
    void colorCode() override { note("colorCode", -1); }
    void finish() override { note("finish", -1); }

private:
    // Level -1 marks launches without a level, which are recorded by their bare name. perLevel
    // counts just the kernels of solveLevel, so the pyramid, initU and upSample do not distort the
    // launches per level.
    void note(const std::string& name, int level)
    {
        calls.push_back(name + (level >= 0 ? std::to_string(level) : ""));
        ++count[name];
        static const std::vector<std::string> solve = {"gradInitP", "warping", "gradRhoC", "updateUP",
                                                       "updateU",   "updateP", "median"};
        for (const auto& s : solve)
            if (s == name) ++perLevel[level];
    }
};

TEST(TVL1CalculatorTest, PyramidAndPaddedSizes)
{
    RecordingCalculator calc;
    calc.setup(2, true, true, false, false);
    struct Row {
        int w, h, pw, ph;
    };
    // Levels halve, while padding rounds each one up separately: 360 becomes 368, although half of
    // the padded 720 would be 360.
    const Row expected[] = {{1280, 720, 1280, 720}, {640, 360, 640, 368}, {320, 180, 320, 192},
                            {160, 90, 160, 96},     {80, 45, 80, 48}};
    ASSERT_EQ(calc.levelCount(), 5);
    for (int l = 0; l < 5; ++l) {
        SCOPED_TRACE("level " + std::to_string(l));
        EXPECT_EQ(calc.levelWidth(l), expected[l].w);
        EXPECT_EQ(calc.levelHeight(l), expected[l].h);
        EXPECT_EQ(calc.paddedWidth(l), expected[l].pw);
        EXPECT_EQ(calc.paddedHeight(l), expected[l].ph);
        // the fused update covers 2w x 2h rounded up to 16
        EXPECT_EQ(QB_TVL1Calculator::padded(2 * expected[l].w) % 16, 0);
    }
    EXPECT_EQ(QB_TVL1Calculator::padded(2 * 45), 96);
    EXPECT_EQ(QB_TVL1Calculator::padded(720), 720);
}

TEST(TVL1CalculatorTest, PlaneBufferSizesFollowTheLayout)
{
    RecordingCalculator calc;
    calc.setup(2, true, true, false, false);
    // Each plane gets a different padding, so a size computed from the wrong stride shows up.
    calc.setFrameLayout(1280 + 64, 640 + 32, 640 + 48, 1, 1);
    EXPECT_EQ(calc.planeSizeY(), (1280u + 64) * 720);
    EXPECT_EQ(calc.planeSizeU(), (640u + 32) * 360);
    EXPECT_EQ(calc.planeSizeV(), (640u + 48) * 360);
}

struct SequenceCase {
    const char* name;
    bool median, fused, stopAtLevel1;
    int perLevel;       // launches of one solved level
    // Counted from the coarsest level: 4 means levels 4 to 1.
    int solvedLevels;
    int upSamples;
};

class TVL1SequenceTest : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(TVL1SequenceTest, LaunchCountsAndOrder)
{
    const SequenceCase& c = GetParam();
    RecordingCalculator calc;
    calc.setup(2, c.median, c.fused, c.stopAtLevel1, false);
    calc.compute();
    EXPECT_EQ(calc.calls.front(), "oggDecode");
    EXPECT_EQ(calc.calls[1], "gauss0");
    // Index 6 follows from one decode, one gauss and four downSample launches before it.
    EXPECT_EQ(calc.calls[6], "initU4");
    EXPECT_EQ(calc.calls[calc.calls.size() - 2], "colorCode");
    EXPECT_EQ(calc.calls.back(), "finish");
    EXPECT_EQ(calc.count["downSample"], 4);
    EXPECT_EQ(calc.count["upSample"], c.upSamples);
    for (int l = 4; l >= 0; --l) {
        SCOPED_TRACE("level " + std::to_string(l));
        // With 4 solved levels the bound is 1, so level 0 must show no solver launches at all.
        EXPECT_EQ(calc.perLevel[l], l >= 5 - c.solvedLevels ? c.perLevel : 0);
    }
}

// Each sum is one gradInitP plus five warps of warping, gradRhoC, the updates and the median: 1 +
// 5 * (2 + 5 + 1) = 41 fused, and 216 unfused with 20 updateU and 20 updateP per warp. Stopping at
// level 1 still upsamples four times, since the launch comes before the exit.
INSTANTIATE_TEST_SUITE_P(
    Settings, TVL1SequenceTest,
    ::testing::Values(SequenceCase{"host_settings", true, true, false, 1 + 5 * (2 + 5 + 1), 5, 4},
                      SequenceCase{"unfused", true, false, false, 1 + 5 * (2 + 40 + 1), 5, 4},
                      SequenceCase{"no_median", false, true, false, 1 + 5 * (2 + 5), 5, 4},
                      SequenceCase{"stop_at_level_1", true, true, true, 1 + 5 * (2 + 5 + 1), 4, 4}),
    [](const ::testing::TestParamInfo<SequenceCase>& info) { return std::string(info.param.name); });

TEST(TVL1CalculatorTest, SwapsDecideTheFlowSlotAndPyramidsAlternate)
{
    // fused: 5 updates and one median per warp = 6 swaps, times 5 warps: slot back at 0;
    // without the median 25 swaps leave the result in the partner buffer.
    RecordingCalculator fused;
    fused.setup(2, true, true, false, false);
    fused.compute();
    // Level 0 has seen 30 swaps, an even number.
    EXPECT_EQ(fused.currentSlots().flow[0], 0);
    EXPECT_EQ(fused.currentSlots().pyramid, 1);
    EXPECT_EQ(fused.currentSlots().frame, 1);
    // A second frame flips the pyramid slot back, which shows that the slots persist between
    // frames.
    fused.compute();
    EXPECT_EQ(fused.currentSlots().pyramid, 0);

    RecordingCalculator noMedian;
    noMedian.setup(2, false, true, false, false);
    noMedian.compute();
    // Five updates in each of five warps make 25 swaps, an odd number.
    EXPECT_EQ(noMedian.currentSlots().flow[0], 1);

    // unfused: the median alone swaps u, 5 times per level
    RecordingCalculator unfused;
    unfused.setup(2, true, false, false, false);
    unfused.compute();
    // Five swaps are odd too, so the flow ends in the partner buffer although updateU itself never
    // swaps.
    EXPECT_EQ(unfused.currentSlots().flow[0], 1);
    EXPECT_EQ(unfused.currentSlots().dual, 0);  // 100 dual swaps per level
}

}  // namespace
