// The harness's cancel after the n-th frame, on the fixture plug-in, whose loop polls the
// cancel before each frame and otherwise ends after its iterations.
#include <gtest/gtest.h>

#include <vector>

#include "qb/testing/plugin_harness.h"

using qb::testing::PluginHarness;

namespace {

// A built-in descriptor turned to the fixture plug-in.
tfw::Descriptor fixtureDescriptor()
{
    tfw::Descriptor d = PluginHarness::builtinDescriptor("cl_swell");
    d.setTestId("qb_fixture");
    d.setFactoryMethod("qb_fixture");
    d.setPreloadLibs({"qb_fixture"});
    return d;
}

class CancelAfterFrame : public ::testing::Test {
protected:
    static constexpr int kIterations = 1000;

    // A run of the fixture's loop far longer than the cancels wait for; the frames the
    // observer saw.
    tfw::Result runLong(std::vector<int>& seen)
    {
        harness.setFrameObserver([&seen](int frame) { seen.push_back(frame); });
        const tfw::ResultGroup group = harness.run(fixtureDescriptor(), {{"fixture_iterations", kIterations}});
        harness.setFrameObserver({});
        EXPECT_FALSE(group.results().empty());
        return group.results().empty() ? tfw::Result() : group.results().front();
    }

    PluginHarness harness{FIXTURE_PLUGIN_DIR};
};

}  // namespace

TEST_F(CancelAfterFrame, EndsTheRunAfterThatFrameInEveryRunUntilReset)
{
    harness.setCancelAfterFrame(3);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::vector<int> seen;
        const tfw::Result r = runLong(seen);
        EXPECT_EQ(r.status(), tfw::Result::CANCELLED);
        EXPECT_EQ(r.errorString(), "Test cancelled");
        EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(harness.frames(), 3);
    }

    harness.setCancelAfterFrame(0);
    std::vector<int> seen;
    EXPECT_EQ(runLong(seen).status(), tfw::Result::OK);
    EXPECT_EQ(seen.size(), std::size_t(kIterations));
    EXPECT_EQ(harness.frames(), kIterations);
}

TEST_F(CancelAfterFrame, OnTheFirstFrameTheRunDrawsOnlyIt)
{
    harness.setCancelAfterFrame(1);
    std::vector<int> seen;
    const tfw::Result r = runLong(seen);
    EXPECT_EQ(r.status(), tfw::Result::CANCELLED);
    EXPECT_EQ(seen, std::vector<int>{1});
    EXPECT_EQ(harness.frames(), 1);
}
