#pragma once

// For the scattering plug-ins' end-to-end tests: runs of a built-in test through the
// program's TestRunner with every drawn frame read back. A full run is checked as a good run
// (OK, a finite positive score in "Msample/sec", one iteration per drawn frame), a run cancelled
// after its first frame as ended there by the cancel; in both the last drawn frame is checked
// not to be blank and saved as "<test id>_last_frame.png".

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "qb/testing/pictures.h"
#include "qb/testing/plugin_harness.h"
#include "tfw/result.h"

namespace sss_testing {

struct Run {
    bool ended = false;  // the runner gave a result
    tfw::Result result;
    std::vector<std::vector<std::uint8_t>> frames;
};

namespace detail {

// One run without interop, the harness's cancel setting applied; the result and the frames.
inline Run runReadingFrames(qb::testing::PluginHarness& harness, const char* testId)
{
    using qb::testing::PluginHarness;
    Run r;
    harness.setFrameObserver([&](int) { r.frames.push_back(PluginHarness::readDrawnFrame()); });
    const tfw::ResultGroup group = harness.run(testId, {{"interop", lx::JsonValue(false)}});
    harness.setFrameObserver({});
    EXPECT_FALSE(group.results().empty()) << testId;
    r.ended = !group.results().empty();
    if (r.ended) r.result = group.results().front();
    return r;
}

// The last frame is not blank; saved.
inline void expectTheLastFrameDrawn(qb::testing::PluginHarness& harness, const char* testId, const Run& r)
{
    using qb::testing::PluginHarness;
    EXPECT_GE(r.frames.size(), 1u) << testId;
    if (r.frames.empty()) return;
    std::set<std::uint32_t> colours;
    const std::vector<std::uint8_t>& last = r.frames.back();
    for (std::size_t i = 0; i < last.size(); i += 4) colours.insert(last[i] | last[i + 1] << 8 | last[i + 2] << 16);
    EXPECT_GT(colours.size(), 100u) << testId << ": a blank frame";
    qb::testing::savePicture(last, PluginHarness::kWidth, PluginHarness::kHeight, harness.writePath(),
                             std::string(testId) + "_last_frame.png", true);
}

}  // namespace detail

// A run to the end of the test's compute time.
inline Run run(qb::testing::PluginHarness& harness, const char* testId)
{
    Run r = detail::runReadingFrames(harness, testId);
    if (!r.ended) return r;
    EXPECT_EQ(r.result.status(), tfw::Result::OK) << testId << ": " << r.result.errorString();
    EXPECT_GT(r.result.score(), 0.0) << testId;
    EXPECT_TRUE(std::isfinite(r.result.score())) << testId;
    EXPECT_EQ(r.result.unit(), "Msample/sec");
    EXPECT_EQ(r.result.computeResult().iterationCount(), static_cast<std::int32_t>(r.frames.size())) << testId;
    std::printf("%s: %g %s over %zu frames\n", testId, r.result.score(), r.result.unit().c_str(), r.frames.size());
    detail::expectTheLastFrameDrawn(harness, testId, r);
    return r;
}

// A run through the set-up to its first frame, cancelled as that frame is presented: for what
// the set-up does, without the fixed compute time.
inline Run runToTheFirstFrame(qb::testing::PluginHarness& harness, const char* testId)
{
    harness.setCancelAfterFrame(1);
    Run r = detail::runReadingFrames(harness, testId);
    harness.setCancelAfterFrame(0);
    if (!r.ended) return r;
    EXPECT_EQ(r.result.status(), tfw::Result::CANCELLED) << testId << ": " << r.result.errorString();
    EXPECT_EQ(r.result.errorString(), "Test cancelled") << testId;
    EXPECT_EQ(r.frames.size(), 1u) << testId;
    EXPECT_EQ(harness.frames(), 1) << testId;
    detail::expectTheLastFrameDrawn(harness, testId, r);
    return r;
}

}  // namespace sss_testing
