// The cl_flow plug-in's own score (mpixel/sec over its compute time) as the program runs it,
// through the program's TestRunner with a real OpenGL context (under Xvfb): its built-in
// descriptor with the warm-up, a few frames per run. Reported as seconds per frame.
//
// flow_program_score [runs] [frames] [mode]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/harness.h"
#include "qb/testing/plugin_harness.h"
#include "tfw/result.h"

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
    const int frames = argc > 2 ? std::atoi(argv[2]) : 8;
    const int mode = argc > 3 ? std::atoi(argv[3]) : 2;
    constexpr double kMegapixelsPerFrame = 1280.0 * 720.0 / 1e6;
    qb::testing::PluginHarness harness;
    bench::Sample perFrame;
    for (int r = 0; r < runs; ++r) {
        const tfw::ResultGroup group = harness.run(
            "cl_flow", {{"iterCount", lx::JsonValue(frames)}, {"mode", lx::JsonValue(mode)}});
        if (group.results().empty() || group.results().front().status() != tfw::Result::OK) {
            std::fprintf(stderr, "cl_flow did not run: %s\n",
                         group.results().empty() ? "no result" : group.results().front().errorString().c_str());
            return 1;
        }
        const double score = group.results().front().score();
        std::printf("run %d: %.4f %s\n", r + 1, score, group.results().front().unit().c_str());
        perFrame.seconds.push_back(kMegapixelsPerFrame / score);
    }
    std::printf("median score %.4f mpixel/sec\n", kMegapixelsPerFrame / perFrame.median());
    bench::report("cl_flow program, seconds per frame (mode " + std::to_string(mode) + ")", perFrame);
    return 0;
}
