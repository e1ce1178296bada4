// The frame split of each workload's plug-in: compute (the calculator's step), transfer (uploads
// and copies for display) and draw (the renderer's frame and the swap), the medians over the
// frames of one run, taken over several runs. Run by hand under an X server:
//   build/benchbin/frames_bench [--runs N] [--frames N] [--size WxH] [test id ...]
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/harness.h"
#include "lx/testing/log_capture.h"
#include "qb/measured_frames.h"
#include "qb/testing/plugin_harness.h"
#include "tfw/result.h"

namespace {

struct Options {
    int runs = 3;
    int frames = 20;
    int width = 1280;
    int height = 720;
    std::vector<std::string> testIds;
};

const char* const kDefaultTests[] = {"cl_swell", "cl_contour_128", "cl_flow", "cl_dermis_1cam"};

Options parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--runs" && hasValue)
            options.runs = std::atoi(argv[++i]);
        else if (arg == "--frames" && hasValue)
            options.frames = std::atoi(argv[++i]);
        else if (arg == "--size" && hasValue && std::sscanf(argv[++i], "%dx%d", &options.width, &options.height) == 2)
            continue;
        else
            options.testIds.push_back(arg);
    }
    if (options.testIds.empty()) options.testIds.assign(std::begin(kDefaultTests), std::end(kDefaultTests));
    return options;
}

// One run's medians, in seconds.
struct Split {
    double compute = 0.0;
    double transfer = 0.0;
    double draw = 0.0;
};

Split splitOf(const lx::testing::LogCapture& log)
{
    const std::string prefix = qb::kFrameSplitLine;
    for (const lx::testing::LogCapture::Entry& entry : log.messages()) {
        if (entry.second.compare(0, prefix.size(), prefix) != 0) continue;
        double compute = 0.0, transfer = 0.0, draw = 0.0;
        const std::string format = prefix + " compute %lf ms, transfer %lf ms, render %lf ms";
        if (std::sscanf(entry.second.c_str(), format.c_str(), &compute, &transfer, &draw) == 3)
            return {compute / 1000.0, transfer / 1000.0, draw / 1000.0};
    }
    throw std::runtime_error("the run logged no frame split");
}

Split runOnce(qb::testing::PluginHarness& harness, const std::string& testId, int frames)
{
    lx::testing::LogCapture log;
    const tfw::ResultGroup group = harness.run(testId, {{"iterCount", lx::JsonValue(frames)}});
    if (group.results().empty() || group.results().front().status() != tfw::Result::OK)
        throw std::runtime_error(group.results().empty() ? "no result" : group.results().front().errorString());
    return splitOf(log);
}

}  // namespace

int main(int argc, char** argv)
{
    const Options options = parse(argc, argv);
    bench::machineLimits();
    std::printf("frames_bench: %d runs of %d frames at %dx%d; medians of per-frame medians\n", options.runs,
                options.frames, options.width, options.height);
    qb::testing::PluginHarness harness;
    harness.setWindowSize(options.width, options.height);
    int failures = 0;
    for (const std::string& testId : options.testIds) {
        bench::Sample compute, transfer, draw;
        try {
            runOnce(harness, testId, options.frames);  // untimed: caches, first-use compiles
            for (int run = 0; run < options.runs; ++run) {
                const Split split = runOnce(harness, testId, options.frames);
                compute.seconds.push_back(split.compute);
                transfer.seconds.push_back(split.transfer);
                draw.seconds.push_back(split.draw);
            }
        } catch (const std::exception& e) {
            std::printf("%s: %s\n", testId.c_str(), e.what());
            ++failures;
            continue;
        }
        bench::report(testId + " compute", compute);
        bench::report(testId + " transfer", transfer);
        bench::report(testId + " draw", draw);
    }
    return failures == 0 ? 0 : 1;
}
