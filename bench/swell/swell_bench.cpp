// The ocean's three 512 x 512 inverse complex FFTs per step on the OpenCL device against FFTW 3
// doing the same transforms in place, in single precision, on the same cores, planned PATIENT
// at its best thread count; then one whole simulation step. Run by hand:
//   CALCUVIA_ALLOW_CPU_DEVICES=1 build/benchbin/swell_bench [runs]
// The calculator is made (its kernels built) before anything is timed; FFTW's wisdom is kept
// beside the binary, so only the first run plans for long. A last line times the same
// launches of a kernel that does nothing: what the runtime takes for the launches alone.
// On a CPU device the bench then reruns itself with the runtime's worker threads limited
// (POCL_MAX_PTHREAD_COUNT) to 1, 2, 4, 8 ... hardware threads, timing the transforms against
// the same FFTW plan: both sides at their best thread count on the same cores.
#include <fftw3.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/harness.h"
#include "cl_swell_calculator.h"
#include "os/child_process.h"
#include "qb/cl/base.h"
#include "qb/cl/command_queue.h"
#include "qb/cl/context.h"
#include "qb/cl/kernel.h"
#include "qb/cl/program.h"
#include "qb/device_objects.h"
#include "qb/resources.h"

namespace {

constexpr int kN = 512;
constexpr int kFields = 3;  // height, x and z displacement: three transforms per step
constexpr int kWarmups = 5;
// FFTW's planning time per thread count on a busy machine, at the most (wisdom makes reruns instant)
constexpr double kPlanSeconds = 60.0;

// The work of the three transforms: `passes` passes that each read and write every field,
// and 5 n log2 n flops per n-point transform.
bench::Work transformsWork(int passes)
{
    const double points = static_cast<double>(kN) * kN;
    return bench::Work{kFields * passes * 2.0 * points * 8.0, kFields * 5.0 * points * std::log2(points)};
}

// Three fields of random complex values, FFTW-aligned, and one plan that transforms each in place.
class Fftw {
public:
    Fftw()
    {
        fftwf_init_threads();
        fftwf_import_wisdom_from_filename(SWELL_BENCH_WISDOM);
        for (fftwf_complex*& f : fields_) f = fftwf_alloc_complex(kN * kN);
        fill();
    }
    ~Fftw()
    {
        if (plan_) fftwf_destroy_plan(plan_);
        for (fftwf_complex* f : fields_) fftwf_free(f);
        fftwf_export_wisdom_to_filename(SWELL_BENCH_WISDOM);
        fftwf_cleanup_threads();
    }
    Fftw(const Fftw&) = delete;
    Fftw& operator=(const Fftw&) = delete;

    // Planning overwrites the first field: all are refilled afterwards.
    void plan(int threads)
    {
        if (plan_) fftwf_destroy_plan(plan_);
        fftwf_plan_with_nthreads(threads);
        fftwf_set_timelimit(kPlanSeconds);
        plan_ = fftwf_plan_dft_2d(kN, kN, fields_[0], fields_[0], FFTW_BACKWARD, FFTW_PATIENT);
        fftwf_export_wisdom_to_filename(SWELL_BENCH_WISDOM);
        threads_ = threads;
        fill();
    }
    int threads() const { return threads_; }

    void transforms()
    {
        for (fftwf_complex* f : fields_) fftwf_execute_dft(plan_, f, f);
    }

private:
    void fill()
    {
        std::mt19937 engine(7);
        std::uniform_real_distribution<float> value(-1.0f, 1.0f);
        for (fftwf_complex* f : fields_)
            for (int i = 0; i < kN * kN; ++i) {
                f[i][0] = value(engine);
                f[i][1] = value(engine);
            }
    }

    fftwf_complex* fields_[kFields] = {};
    fftwf_plan plan_ = nullptr;
    int threads_ = 0;
};

// Plans at 1 ... hardware threads and keeps the count whose median is lowest.
void planAtBestThreadCount(Fftw& fftw, int runs)
{
    int best = 1;
    double bestMedian = 1e30;
    for (int threads = 1; threads <= static_cast<int>(bench::hostThreads()); ++threads) {
        fftw.plan(threads);
        const double median = bench::measure(kWarmups, runs, [&] { fftw.transforms(); }).median();
        std::printf("  FFTW PATIENT, %2d threads: %.3f ms\n", threads, median * 1e3);
        if (median < bestMedian) {
            bestMedian = median;
            best = threads;
        }
    }
    fftw.plan(best);
    std::printf("FFTW's best: %d threads\n", best);
}

// The runtime's variable for its number of worker threads, read once when it starts.
constexpr const char* kRuntimeThreads = "POCL_MAX_PTHREAD_COUNT";
// Marks the rerun's figures for the process that started it.
constexpr const char* kRerunFigures = "rerun medians (ms):";
constexpr const char* kRerunOption = "--transforms-only";

// What a rerun measured: medians of ours and FFTW in turn, of each alone (its data still in
// the caches from its last run), and of the empty launches.
struct RerunFigures {
    double oursMs = 0.0;
    double baselineMs = 0.0;
    double oursAloneMs = 0.0;
    double baselineAloneMs = 0.0;
    double launchesMs = 0.0;
};

// The rerun's figures from its output; false if it printed none.
bool readRerunFigures(const std::string& output, RerunFigures& figures)
{
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(kRerunFigures, 0) != 0) continue;
        std::istringstream values(line.substr(std::strlen(kRerunFigures)));
        if (values >> figures.oursMs >> figures.baselineMs >> figures.oursAloneMs >> figures.baselineAloneMs >>
            figures.launchesMs)
            return true;
    }
    return false;
}

// Reruns this bench for the transforms alone with the runtime at 1, 2, 4, 8 ... hardware
// threads and FFTW at `fftwThreads`, and prints each ratio and the best.
void sweepRuntimeThreads(int runs, int fftwThreads)
{
    const std::string self = os::thisProgramPath();
    if (self.empty()) {
        std::printf("the runtime's thread counts: not measured (this program's path is unknown)\n");
        return;
    }
    std::vector<int> counts;
    for (int t = 1; t < static_cast<int>(bench::hostThreads()); t *= 2) counts.push_back(t);
    counts.push_back(static_cast<int>(bench::hostThreads()));
    int bestCount = 0;
    RerunFigures best;
    for (int t : counts) {
        setenv(kRuntimeThreads, std::to_string(t).c_str(), 1);
        os::ChildProcess rerun({self, std::to_string(runs), kRerunOption, std::to_string(fftwThreads)});
        const os::ChildOutput out = rerun.finish(1 << 20, std::chrono::minutes(10));
        RerunFigures figures;
        if (!out.succeeded() || !readRerunFigures(out.output, figures)) {
            std::printf("  the runtime at %2d threads: no figures (%s)\n", t, out.describe().c_str());
            continue;
        }
        std::printf("  the runtime at %2d threads: in turn ours %.3f ms, FFTW %dt %.3f ms, ours / FFTW %.2f; "
                    "alone %.3f / %.3f ms = %.2f; 12 empty launches %.3f ms\n",
                    t, figures.oursMs, fftwThreads, figures.baselineMs, figures.oursMs / figures.baselineMs,
                    figures.oursAloneMs, figures.baselineAloneMs, figures.oursAloneMs / figures.baselineAloneMs,
                    figures.launchesMs);
        if (bestCount == 0 || figures.oursMs < best.oursMs) {
            bestCount = t;
            best = figures;
        }
    }
    unsetenv(kRuntimeThreads);
    if (bestCount > 0)
        std::printf("the runtime's best: %d threads, ours / FFTW %.2f in turn (%.3f / %.3f ms), %.2f alone\n",
                    bestCount, best.oursMs / best.baselineMs, best.oursMs, best.baselineMs,
                    best.oursAloneMs / best.baselineAloneMs);
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 40;
    // a rerun for the sweep: the transforms alone, against FFTW at the given thread count
    const bool rerun = argc > 3 && std::strcmp(argv[2], kRerunOption) == 0;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    cl_platform_id platform = nullptr;
    cl_device_id device = nullptr;
    if (!bench::findDevice(platform, device)) return 1;
    const std::unique_ptr<qb::cl::Context> context = bench::createContext(platform, device);
    qb::Resources::instance().setReadPath(SWELL_BENCH_DATA);
    qb::BaseTexture2D displacement{qb::ImageFormat::RGBA32F, kN, kN};
    qb::BaseTexture2D normal{qb::ImageFormat::RGBA32F, kN, kN};
    CL_FFTCalculator calculator;
    calculator.setTextures(&displacement, &normal);
    calculator.initSpectrum(kN);
    calculator.init(*context, false);
    calculator.compute(0.0f);  // fields with a spectrum's values, every kernel run once
    std::printf("the calculator's choice: %s rows, %s transposes\n",
                calculator.usesLocalFFT() ? "local-memory" : "radix-8 pass",
                calculator.transposeVariant() == CL_FFTCalculator::Transpose::kPlain ? "plain" : "tiled");

    Fftw fftw;
    if (rerun)
        fftw.plan(std::atoi(argv[3]));
    else
        planAtBestThreadCount(fftw, runs / 2);

    const auto transforms = [&](bool local) {
        for (int f = 0; f < kFields; ++f) {
            if (local)
                calculator.fft2DLocal(calculator.field(f));
            else
                calculator.fft2D(calculator.field(f));
        }
        calculator.queue()->finish();
    };
    const std::string against = " vs FFTW " + std::to_string(fftw.threads()) + "t";
    // The local path's twelve launches, their shapes as the calculator gives them, of a kernel
    // with nothing to do.
    qb::cl::Program idleProgram(context.get(), {"kernel void idle(global float2* data) {}\n"}, "");
    qb::cl::Kernel* idle = idleProgram.kernel("idle");
    QB_CL_CHECK(qb::cl::KernelArgs(idle).arg(calculator.field(0)).status());
    const auto idleLaunches = [&] {
        const qb::WorkSize rows(kN * kN / 8), rowGroup(64), field(kN, kN, 1);
        for (int f = 0; f < kFields * 2; ++f) {
            QB_CL_CHECK(calculator.queue()->enqueueNDRange(idle, rows, rowGroup));
            QB_CL_CHECK(calculator.queue()->enqueueNDRange(idle, field, qb::WorkSize()));
        }
        calculator.queue()->finish();
    };
    if (rerun) {
        const bench::Pair pair = bench::measurePair(kWarmups, runs, [&] { transforms(true); }, [&] { fftw.transforms(); });
        const double oursAlone = bench::measure(kWarmups, runs, [&] { transforms(true); }).median();
        const double baselineAlone = bench::measure(kWarmups, runs, [&] { fftw.transforms(); }).median();
        const double launches = bench::measure(kWarmups, runs, idleLaunches).median();
        std::printf("%s %.4f %.4f %.4f %.4f %.4f\n", kRerunFigures, pair.ours.median() * 1e3,
                    pair.baseline.median() * 1e3, oursAlone * 1e3, baselineAlone * 1e3, launches * 1e3);
        return 0;
    }
    bench::machineLimits();
    // The local path: two row kernels and two transposes; the pass path: 2 x 3 radix-8 passes,
    // two transposes, two swaps and a scale.
    using Transpose = CL_FFTCalculator::Transpose;
    const Transpose chosen = calculator.transposeVariant();
    const struct {
        const char* name;
        Transpose variant;
    } transposes[] = {{"plain", Transpose::kPlain}, {"16x16 tiles", Transpose::kTiled16}, {"8x8 tiles", Transpose::kTiled8}};
    for (const auto& t : transposes) {
        calculator.setTransposeVariant(t.variant);
        bench::report(std::string("3 FFTs, local rows, ") + t.name + against,
                      bench::measurePair(kWarmups, runs, [&] { transforms(true); }, [&] { fftw.transforms(); }),
                      transformsWork(4));
    }
    calculator.setTransposeVariant(chosen);
    bench::report("the same 12 launches, nothing to do" + against,
                  bench::measurePair(kWarmups, runs, idleLaunches, [&] { fftw.transforms(); }));
    bench::report("3 FFTs, radix-8 passes" + against,
                  bench::measurePair(kWarmups, runs, [&] { transforms(false); }, [&] { fftw.transforms(); }),
                  transformsWork(11));

    // One step: spectrum, three transforms, height and normal maps, and the host copy of both images.
    float time = 0.0f;
    bench::report("one step (with image copies)", bench::measure(kWarmups, runs, [&] {
                      calculator.compute(time);
                      calculator.syncImages();
                      time += 0.05f;
                  }));
    if (qb::cl::isCPUDevice(device) && !std::getenv(kRuntimeThreads)) sweepRuntimeThreads(runs, fftw.threads());
    return 0;
}
