// The program's score of the OpenCL ocean plug-in (iterations/sec): cl_swell run through the
// program's TestRunner with a real OpenGL context, a few times, and the median score. Run by hand
// under an X display:
//   CALCUVIA_ALLOW_CPU_DEVICES=1 build/benchbin/swell_score [runs] [frames]
#include <cstdio>
#include <cstdlib>

#include "bench/harness.h"
#include "qb/testing/plugin_harness.h"
#include "tfw/result.h"

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
    const int frames = argc > 2 ? std::atoi(argv[2]) : 60;
    // The harness's median over the scores (a Sample holds any values).
    bench::Sample scores;
    for (int r = 0; r < runs; ++r) {
        qb::testing::PluginHarness harness;
        const tfw::ResultGroup group =
            harness.run("cl_swell", {{"iterCount", lx::JsonValue(frames)}, {"interop", lx::JsonValue(false)}});
        if (group.results().empty() || group.results().front().status() != tfw::Result::OK) {
            std::fprintf(stderr, "cl_swell did not run: %s\n",
                         group.results().empty() ? "no result" : group.results().front().errorString().c_str());
            return 1;
        }
        scores.seconds.push_back(group.results().front().score());
        std::printf("run %d: %.2f iterations/sec\n", r + 1, scores.seconds.back());
    }
    std::printf("cl_swell score over %d runs of %d frames: median %.2f [%.2f-%.2f] iterations/sec\n", runs, frames,
                scores.median(), scores.best(), scores.worst());
    return 0;
}
