// The frame split of each workload's plug-in: compute (the calculator's step), transfer (uploads
// and copies for display) and draw (the renderer's frame and the swap), the medians over the
// frames of one run, taken over several runs. Run by hand under an X server:
//   build/benchbin/frames_bench [--runs N] [--frames N] [--size WxH] [--baseline DIR [--pictures DIR]]
//                               [test id ...]
// With --baseline, the plug-ins in DIR (another build's, say) run in turn with the stage's, run
// for run, and each line compares the two. With --pictures DIR as well, each plug-in first draws a
// few frames at the harness's default size from both folders; the last frames are saved in DIR
// ("<test id>_ours.png", "<test id>_baseline.png") and compared pixel for pixel.
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench/harness.h"
#include "lx/testing/log_capture.h"
#include "qb/measured_frames.h"
#include "qb/testing/pictures.h"
#include "qb/testing/plugin_harness.h"
#include "tfw/result.h"

namespace {

struct Options {
    int runs = 3;
    int frames = 20;
    int width = 1280;
    int height = 720;
    std::string baseline;  // a plug-in folder, or empty
    std::string pictures;  // a folder for the compared frames, or empty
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
        else if (arg == "--pictures" && hasValue)
            options.pictures = argv[++i];
        else if (arg == "--baseline" && hasValue)
            options.baseline = argv[++i];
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

// The three parts' samples of one plug-in folder.
struct Parts {
    bench::Sample compute, transfer, draw;
    void add(const Split& split)
    {
        compute.seconds.push_back(split.compute);
        transfer.seconds.push_back(split.transfer);
        draw.seconds.push_back(split.draw);
    }
};

std::unique_ptr<qb::testing::PluginHarness> harnessFor(const std::string& folder, const Options& options)
{
    auto harness = std::make_unique<qb::testing::PluginHarness>(folder);
    harness->setWindowSize(options.width, options.height);
    return harness;
}

// The last of a few measured frames the harness's plug-in draws at the harness's default size
// (what a plug-in shows after its measured frames may follow the clock). The harnesses share
// the process's network services, so the bench keeps its two.
std::vector<std::uint8_t> lastFrame(qb::testing::PluginHarness& harness, const std::string& testId,
                                    const Options& options)
{
    using qb::testing::PluginHarness;
    constexpr int kPictureFrames = 4;
    std::vector<std::uint8_t> last;
    harness.setWindowSize(PluginHarness::kWidth, PluginHarness::kHeight);
    harness.setFrameObserver([&](int frame) {
        if (frame == kPictureFrames) last = PluginHarness::readDrawnFrame();
    });
    runOnce(harness, testId, kPictureFrames);
    harness.setFrameObserver({});
    harness.setWindowSize(options.width, options.height);
    return last;
}

void compareFrames(qb::testing::PluginHarness& ours, qb::testing::PluginHarness& baseline, const std::string& testId,
                   const Options& options)
{
    using qb::testing::PluginHarness;
    const std::vector<std::uint8_t> mine = lastFrame(ours, testId, options);
    const std::vector<std::uint8_t> theirs = lastFrame(baseline, testId, options);
    if (mine.empty() || mine.size() != theirs.size()) throw std::runtime_error("no frame to compare");
    for (const auto& [frame, side] : {std::make_pair(&mine, "ours"), std::make_pair(&theirs, "baseline")})
        qb::testing::savePicture(*frame, PluginHarness::kWidth, PluginHarness::kHeight, options.pictures,
                                 testId + "_" + side + ".png", true);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < mine.size(); i += 4)
        differing += mine[i] != theirs[i] || mine[i + 1] != theirs[i + 1] || mine[i + 2] != theirs[i + 2];
    std::printf("%s: last frames %s (%zu of %zu pixels differ)\n", testId.c_str(), differing == 0 ? "equal" : "differ",
                differing, mine.size() / 4);
}

}  // namespace

int main(int argc, char** argv)
{
    const Options options = parse(argc, argv);
    bench::machineLimits();
    std::printf("frames_bench: %d runs of %d frames at %dx%d; medians of per-frame medians%s%s\n", options.runs,
                options.frames, options.width, options.height, options.baseline.empty() ? "" : "; baseline ",
                options.baseline.c_str());
    const auto ours = harnessFor(std::string(), options);
    const auto baseline = options.baseline.empty() ? nullptr : harnessFor(options.baseline, options);
    int failures = 0;
    for (const std::string& testId : options.testIds) {
        Parts mine, theirs;
        try {
            if (baseline && !options.pictures.empty()) compareFrames(*ours, *baseline, testId, options);
            // untimed: caches, first-use compiles
            runOnce(*ours, testId, options.frames);
            if (baseline) runOnce(*baseline, testId, options.frames);
            for (int run = 0; run < options.runs; ++run) {
                mine.add(runOnce(*ours, testId, options.frames));
                if (baseline) theirs.add(runOnce(*baseline, testId, options.frames));
            }
        } catch (const std::exception& e) {
            std::printf("%s: %s\n", testId.c_str(), e.what());
            ++failures;
            continue;
        }
        const std::pair<const char*, bench::Sample Parts::*> parts[] = {
            {" compute", &Parts::compute}, {" transfer", &Parts::transfer}, {" draw", &Parts::draw}};
        for (const auto& part : parts) {
            if (baseline)
                bench::report(testId + part.first, bench::Pair{mine.*part.second, theirs.*part.second});
            else
                bench::report(testId + part.first, mine.*part.second);
        }
        std::fflush(stdout);
    }
    return failures == 0 ? 0 : 1;
}
