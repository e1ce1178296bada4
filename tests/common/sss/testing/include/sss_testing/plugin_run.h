#pragma once

// For the scattering plug-ins' end-to-end tests: one run of a built-in test through the
// program's TestRunner, its result checked as a good run (OK, a finite positive score in
// "Msample/sec", one iteration per drawn frame) and its last drawn frame checked not to be
// blank and saved as "<test id>_last_frame.png".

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
    tfw::Result result;
    std::vector<std::vector<std::uint8_t>> frames;
};

inline Run run(qb::testing::PluginHarness& harness, const char* testId)
{
    using qb::testing::PluginHarness;
    Run r;
    harness.setFrameObserver([&](int) { r.frames.push_back(PluginHarness::readDrawnFrame()); });
    const tfw::ResultGroup group = harness.run(testId, {{"interop", lx::JsonValue(false)}});
    EXPECT_FALSE(group.results().empty()) << testId;
    if (group.results().empty()) return r;
    r.result = group.results().front();
    EXPECT_EQ(r.result.status(), tfw::Result::OK) << testId << ": " << r.result.errorString();
    EXPECT_GT(r.result.score(), 0.0) << testId;
    EXPECT_TRUE(std::isfinite(r.result.score())) << testId;
    EXPECT_EQ(r.result.unit(), "Msample/sec");
    EXPECT_GE(r.frames.size(), 1u) << testId;
    EXPECT_EQ(r.result.computeResult().iterationCount(), static_cast<std::int32_t>(r.frames.size())) << testId;
    std::printf("%s: %g %s over %zu frames\n", testId, r.result.score(), r.result.unit().c_str(), r.frames.size());
    if (!r.frames.empty()) {
        std::set<std::uint32_t> colours;
        const std::vector<std::uint8_t>& last = r.frames.back();
        for (std::size_t i = 0; i < last.size(); i += 4) colours.insert(last[i] | last[i + 1] << 8 | last[i + 2] << 16);
        EXPECT_GT(colours.size(), 100u) << testId << ": a blank frame";
        qb::testing::savePicture(last, PluginHarness::kWidth, PluginHarness::kHeight, harness.writePath(),
                                 std::string(testId) + "_last_frame.png", true);
    }
    return r;
}

}  // namespace sss_testing
