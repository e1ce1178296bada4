// The level-set update on the machine's OpenCL device (PoCL: the same cores) against a C++
// baseline of the same update, vectorised (the build fails if the compiler leaves it scalar) and
// run on one persistent thread per core. Both sides time one compute call's span: 64 updates of
// the same seeded level set, ended when the device is done; both start each measurement from
// the seeded level set and their level sets are compared after it. Also timed, for what the
// shipped choices cost: the kernel at fixed local sizes, and the same update over plain buffers
// (a bench-only kernel) in place of 3-D images.
// Usage: contour_bench [half|full] [runs] [plugin]  ("half": the 96 x 112 x 96 grid; "plugin": only
// the kernel as the plug-in runs it). CONTOUR_BENCH_DATA names another data folder (kernel texts).
// Exits with a failure when the two sides' level sets differ by more than rounding explains.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/thread_pool.h"
#include "bench/harness.h"
#include "bench/kernel_code.h"
#include "cl_contour_calculator.h"
#include "contour_baseline.h"
#include "phantom.h"
#include "qb/cl/base.h"
#include "qb/resources.h"
#include "qb_lsseg/lsseg_volume.h"
#include "qb_lsseg_reference/lsseg_reference.h"

namespace {

constexpr int kIterations = 64;
constexpr int kWarmups = 1;
// Bytes one voxel's update moves at the least: the level set and the smoothed volume read,
// the new level set written (and its cache line read for ownership).
constexpr double kBytesPerVoxel = 16.0;
// How far two level sets of the same updates may differ: an update differs from the reference's
// by a few 1e-7 (the order of the sums, fused multiply-adds), and the updates do not pile the
// differences up (1.6e-6 after 256); a wrong update (a wrong neighbour, a lost clamp) moves
// voxels by 1e-2 and more.
constexpr float kRounding = 1e-4f;

using Grid = std::vector<float>;

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

float maxDifference(const Grid& a, const Grid& b)
{
    float worst = 0.0f;
    for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::fabs(a[i] - b[i]));
    return worst;
}

std::string describe(const qb::WorkSize& local)
{
    if (local.dims() == 0) return "runtime's local size";
    return "local " + std::to_string(local.x()) + "x" + std::to_string(local.y()) + "x" + std::to_string(local.z());
}

// The update over three buffers, on its own queue.
class BufferUpdate {
public:
    BufferUpdate(qb::cl::Context& context, const std::string& data, const lsseg_reference::Size& size,
                 const Grid& smoothed)
        : size_(size), bytes_(smoothed.size() * sizeof(float))
    {
        queue_ = context.createCommandQueue(qb::cl::CommandQueue::kInOrder, 0, 0);
        kernel_ = context
                      .createProgramFromSource("lsseg_buf",
                                               {readText(data + qb::cl::kKernelDialect),
                                                readText(data + CL_CONTOURCalculator::kKernelSource),
                                                readText(CONTOUR_BENCH_DIR "/lsseg_update_buf.cl")},
                                               qb::cl::BuildOptions())
                      ->kernel("update_ls_buf");
        current_ = buffer(context);
        other_ = buffer(context);
        S_ = buffer(context);
        QB_CL_CHECK(queue_->enqueueWriteBuffer(S_.get(), true, 0, bytes_, smoothed.data()));
    }

    void load(const Grid& levelSet)
    {
        QB_CL_CHECK(queue_->enqueueWriteBuffer(current_.get(), true, 0, bytes_, levelSet.data()));
    }
    Grid read()
    {
        Grid out(bytes_ / sizeof(float));
        QB_CL_CHECK(queue_->enqueueReadBuffer(current_.get(), true, 0, bytes_, out.data()));
        return out;
    }
    void run(int iterations, const qb::WorkSize& local)
    {
        const qb::WorkSize global(size_[0], size_[1], size_[2]);
        for (int i = 0; i < iterations; ++i) {
            QB_CL_CHECK(qb::cl::KernelArgs(kernel_)
                            .arg(current_.get())
                            .arg(other_.get())
                            .arg(S_.get())
                            .arg(size_[0])
                            .arg(size_[1])
                            .arg(size_[2])
                            .status());
            QB_CL_CHECK(queue_->enqueueNDRange(kernel_, global, local));
            std::swap(current_, other_);
        }
        QB_CL_CHECK(queue_->finish());
    }

private:
    std::unique_ptr<qb::cl::Buffer> buffer(qb::cl::Context& context)
    {
        return std::make_unique<qb::cl::Buffer>(&context, CL_MEM_READ_WRITE, bytes_, nullptr, 0u, nullptr, false,
                                                true);
    }

    lsseg_reference::Size size_;
    std::size_t bytes_;
    qb::cl::CommandQueue* queue_ = nullptr;
    qb::cl::Kernel* kernel_ = nullptr;
    std::unique_ptr<qb::cl::Buffer> current_, other_, S_;
};

}  // namespace

int main(int argc, char** argv)
{
    const bool half = argc > 1 && std::strcmp(argv[1], "half") == 0;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const bool pluginOnly = argc > 3 && std::strcmp(argv[3], "plugin") == 0;
    const char* dataOverride = std::getenv("CONTOUR_BENCH_DATA");
    const std::string data = dataOverride ? std::string(dataOverride) + "/" : std::string(CONTOUR_DATA_DIR);
    LSSegVolume volume;
    volume.fromBytes(lsseg_phantom::makeVolume(), "brain.rawb");
    if (half) volume.halve();
    const lsseg_reference::Size size = volume.paddedSize;
    const std::size_t voxels = LSSegVolume::voxelCount(size);
    const std::size_t rows = static_cast<std::size_t>(size[1]) * size[2];
    const int scale = half ? 2 : 1;

    bench::captureKernelBinaries();
    cl_platform_id platform = nullptr;
    cl_device_id device = nullptr;
    if (!bench::findDevice(platform, device)) return 1;
    const std::unique_ptr<qb::cl::Context> context = bench::createContext(platform, device);
    qb::Resources::instance().setReadPath(data);

    // The seeded level set both sides start from, and the reference's first update of it.
    Grid smoothed(voxels), seeded(voxels), scratch(voxels), referenceStep(voxels);
    lsseg_reference::gauss3x3x3(volume.paddedFloats.data(), smoothed.data(), size);
    lsseg_reference::initLevelSet(seeded.data(), size);
    for (const LSSegSeed& s : kLSSegSeeds) {
        lsseg_reference::addSeed(seeded.data(), scratch.data(), s.scaled(scale), size);
        std::swap(seeded, scratch);
    }
    lsseg_reference::update(seeded.data(), referenceStep.data(), smoothed.data(), size, 0, size[2]);

    bench::ThreadPool& pool = bench::hostPool();
    Grid current = seeded, other(voxels);
    const auto baselineUpdates = [&](int iterations) {
        for (int i = 0; i < iterations; ++i) {
            pool.parallelFor(rows, [&](std::size_t begin, std::size_t end) {
                contour_bench::updateRows(current.data(), other.data(), smoothed.data(), size, begin, end);
            });
            std::swap(current, other);
        }
    };
    const auto baseline = [&] { baselineUpdates(kIterations); };

    Grid readBack(voxels);
    // The calculator as the plug-in builds it; `candidates` given: those local sizes instead.
    const auto makeCalculator = [&](const std::vector<qb::WorkSize>& candidates) {
        auto calc = std::make_unique<CL_CONTOURCalculator>();
        calc->volumeData = volume.paddedFloats.data();
        calc->readBack = readBack.data();
        calc->volumeSize = size;
        calc->gridSize = size;
        calc->scale = scale;
        calc->iterations = kIterations;
        calc->candidates = candidates;
        calc->init(*context, false);
        return calc;
    };
    // The device's first update of the seeded level set against the reference's.
    const auto calculatorStepError = [&](CL_CONTOURCalculator& calc) {
        calc.initLevelSet();
        calc.iterations = 1;
        calc.compute();
        calc.iterations = kIterations;
        calc.syncImages();
        return maxDifference(readBack, referenceStep);
    };

    std::printf("grid %d x %d x %d (%.2f Mvoxel), %d updates per timed run, %d runs after %d warm-up\n", size[0],
                size[1], size[2], voxels * 1e-6, kIterations, runs, kWarmups);
    std::printf("ours: the update kernels on %s\n", bench::describeDevice(device).c_str());
    std::printf("baseline: C++ built %s (the build checked its packed square roots), %u threads (pool)\n",
                CONTOUR_BASELINE_FLAGS, pool.threads());
    baselineUpdates(1);
    bench::agreeWithin("baseline: first update against the reference's", maxDifference(current, referenceStep),
                       kRounding);
    const bench::Work work{kBytesPerVoxel * static_cast<double>(voxels) * kIterations, 0.0};
    const double limitRate = bench::machineLimits().bandwidthBytesPerSecond / kBytesPerVoxel;
    std::printf("%.0f bytes per voxel update, %.1f MB per update: the bandwidth allows %.0f Mvoxel/s\n",
                kBytesPerVoxel, kBytesPerVoxel * voxels * 1e-6, limitRate * 1e-6);

    // Both sides from the seeded level set (`restartOurs` for ours), measured and reported, then
    // their level sets compared.
    const auto measureFromSeeds = [&](const std::string& name, const std::function<void()>& restartOurs,
                                      const std::function<void()>& ours, const std::function<Grid()>& oursLevelSet) {
        restartOurs();
        current = seeded;
        const bench::Pair pair = bench::measurePair(kWarmups, runs, ours, baseline);
        bench::report(name, pair, work);
        const double updates = static_cast<double>(voxels) * kIterations;
        const double oursRate = updates / pair.ours.median(), baseRate = updates / pair.baseline.median();
        std::printf("    %.0f Mvoxel/s against the baseline's %.0f: ratio %.2f, %.0f%% of the bandwidth limit\n",
                    oursRate * 1e-6, baseRate * 1e-6, oursRate / baseRate, 100.0 * oursRate / limitRate);
        bench::agreeWithin("    level sets of both sides after " + std::to_string((kWarmups + runs) * kIterations) +
                               " updates",
                           maxDifference(oursLevelSet(), current), kRounding);
    };
    const auto calculatorLevelSet = [&](CL_CONTOURCalculator& calc) {
        calc.syncImages();
        return readBack;
    };

    {
        auto calc = makeCalculator({});
        calc->tuneWorkGroupSize();
        const qb::WorkSize local = calc->candidates.at(calc->selected);
        std::printf("update_ls (images), as the plug-in runs it: %zu candidate(s), tuned: %s\n",
                    calc->candidates.size(), describe(local).c_str());
        bench::agreeWithin("update_ls images: first update against the reference's", calculatorStepError(*calc),
                           kRounding);
        measureFromSeeds("update_ls images, " + describe(local), [&] { calc->initLevelSet(); },
                         [&] { calc->compute(); }, [&] { return calculatorLevelSet(*calc); });
    }
    if (pluginOnly) {
        bench::reportPackedCode({"update_ls"});
        return bench::exitStatus();
    }
    for (const qb::WorkSize& local : {qb::WorkSize(8, 8, 4), qb::WorkSize(16, 16, 1)}) {
        auto calc = makeCalculator({local});
        measureFromSeeds("update_ls images, " + describe(local), [&] { calc->initLevelSet(); },
                         [&] { calc->compute(); }, [&] { return calculatorLevelSet(*calc); });
    }

    BufferUpdate buffers(*context, data, size, smoothed);
    buffers.load(seeded);
    buffers.run(1, qb::WorkSize());
    bench::agreeWithin("update over buffers (bench only): first update against the reference's",
                       maxDifference(buffers.read(), referenceStep), kRounding);
    for (const qb::WorkSize& local : {qb::WorkSize(), qb::WorkSize(16, 16, 1)}) {
        measureFromSeeds("update over buffers, " + describe(local), [&] { buffers.load(seeded); },
                         [&] { buffers.run(kIterations, local); }, [&] { return buffers.read(); });
    }
    bench::reportPackedCode({"update_ls", "update_ls_buf"});
    return bench::exitStatus();
}
