// The ocean's three 512 x 512 inverse complex FFTs per step on the OpenCL device against FFTW 3
// doing the same transforms in place, in single precision, on the same cores, at its best thread
// count; then one whole step. Run by hand:
//   CALCUVIA_ALLOW_CPU_DEVICES=1 build/benchbin/swell_bench [runs]
// FFTW plans PATIENT, without a time limit: a plan cut short by a limit is not the one its wisdom
// re-creates (at 8 threads such a plan ran in 1.8 ms, its re-creation in 6.1 ms). Each thread
// count's plan is timed as FFTW made it, and its wisdom is kept beside the binary with the plan's
// text; a later run takes the plan from that wisdom only when it is the same plan, else it plans
// again and replaces both. So the first run plans for minutes, later ones not at all.
// Before each kind of transform is timed, one field goes through both sides and the results are
// compared. A last line times the same launches of a kernel that does nothing: what the runtime
// takes for the launches alone.
// On a CPU device the bench then reruns itself with the runtime's worker threads limited
// (POCL_MAX_PTHREAD_COUNT) to 1, 2, 4, 8 ... hardware threads, timing the transforms against
// the same FFTW plan: both sides at their best thread count on the same cores.
#include <fftw3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/harness.h"
#include "bench/kernel_code.h"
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

namespace fs = std::filesystem;

constexpr int kN = 512;
constexpr int kFields = 3;  // height, x and z displacement: three transforms per step
constexpr int kWarmups = 5;
// Both sides in single precision over 512 x 512 points: each is within ~4e-7 of the largest
// output of the exact transform; a wrong pass or twiddle is off by the order of the output.
constexpr double kRelativeRounding = 1e-5;
// A plan re-created from wisdom this much slower than it ran when planned is noted.
constexpr double kSlowerThanPlanned = 1.5;

using Field = std::vector<std::complex<float>>;

// The work of the three transforms: `passes` passes that each read and write every field,
// and 5 n log2 n flops per n-point transform.
bench::Work transformsWork(int passes)
{
    const double points = static_cast<double>(kN) * kN;
    return bench::Work{kFields * passes * 2.0 * points * 8.0, kFields * 5.0 * points * std::log2(points)};
}

Field randomField(unsigned seed)
{
    std::mt19937 engine(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    Field field(static_cast<std::size_t>(kN) * kN);
    for (std::complex<float>& c : field) c = {value(engine), value(engine)};
    return field;
}

// The text FFTW gives a plan (its whole tree: solvers, codelets, thread splits).
std::string planText(fftwf_plan plan)
{
    char* text = fftwf_sprint_plan(plan);
    std::string copy = text ? text : "";
    std::free(text);
    return copy;
}

// What a kept plan belongs to: the library, the processor and the problem; kept plans of
// anything else are planned again.
std::string planKey()
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line, model = "unknown processor";
    while (std::getline(cpuinfo, line))
        if (line.rfind("model name", 0) == 0) {
            model = line.substr(line.find(':') + 2);
            break;
        }
    return std::string(fftwf_version) + "; " + model + "; " + std::to_string(kN) + "x" + std::to_string(kN) +
           " complex, in place, backward, PATIENT";
}

// Each thread count's wisdom ("<t>threads.wisdom") and the plan it made ("<t>threads.plan": the
// key, the median in ms of the three fields' transforms when it was planned, the plan's text), in
// one folder. Files are written under temporary names and renamed, so a file is whole or absent.
class PlanStore {
public:
    struct Kept {
        std::string text;
        double plannedMs = 0.0;
    };

    explicit PlanStore(fs::path folder) : folder_(std::move(folder)), key_(planKey()) {}
    const fs::path& folder() const { return folder_; }

    // The kept plan of `threads` with its wisdom imported into FFTW; false without one for this key.
    bool load(int threads, Kept& kept) const
    {
        std::ifstream in(planFile(threads));
        std::string key;
        if (!std::getline(in, key) || key != key_ || !(in >> kept.plannedMs) || in.get() != '\n') return false;
        std::ostringstream text;
        text << in.rdbuf();
        kept.text = text.str();
        return fftwf_import_wisdom_from_filename(wisdomFile(threads).c_str()) != 0;
    }

    // FFTW's wisdom now (that of this plan alone) and the plan.
    void save(int threads, const Kept& kept) const
    {
        std::error_code error;
        fs::create_directories(folder_, error);
        const fs::path wisdom = temporary(wisdomFile(threads)), plan = temporary(planFile(threads));
        bool written = fftwf_export_wisdom_to_filename(wisdom.c_str()) != 0;
        {
            std::ofstream out(plan);
            out << key_ << '\n' << kept.plannedMs << '\n' << kept.text;
            written = written && out.good();
        }
        if (written) fs::rename(wisdom, wisdomFile(threads), error);
        if (written && !error) fs::rename(plan, planFile(threads), error);
        if (!written || error) {
            std::printf("  (the plan of %d threads is not kept: cannot write into %s)\n", threads, folder_.c_str());
            fs::remove(wisdom, error);
            fs::remove(plan, error);
        }
    }

private:
    fs::path wisdomFile(int threads) const { return folder_ / (std::to_string(threads) + "threads.wisdom"); }
    fs::path planFile(int threads) const { return folder_ / (std::to_string(threads) + "threads.plan"); }
    static fs::path temporary(const fs::path& file)
    {
        return file.string() + "." + std::to_string(getpid()) + ".tmp";
    }

    fs::path folder_;
    std::string key_;
};

// Three fields of random complex values, FFTW-aligned, and FFTW's plans of the transform in
// place, one per thread count; the transforms run with the chosen one.
class Fftw {
public:
    explicit Fftw(const fs::path& planFolder) : store_(planFolder)
    {
        fftwf_init_threads();
        fftwf_set_timelimit(FFTW_NO_TIMELIMIT);
        for (fftwf_complex*& f : fields_) f = fftwf_alloc_complex(kN * kN);
        fill();
    }
    ~Fftw()
    {
        for (auto& entry : plans_) fftwf_destroy_plan(entry.second);
        for (fftwf_complex* f : fields_) fftwf_free(f);
        fftwf_cleanup_threads();
    }
    Fftw(const Fftw&) = delete;
    Fftw& operator=(const Fftw&) = delete;

    const PlanStore& store() const { return store_; }

    // The plan at `threads`, kept or planned now, made the one in use; prints where it came
    // from and its median over `runs` transforms of the three fields.
    double plan(int threads, int runs)
    {
        fftwf_forget_wisdom();  // so that the wisdom kept is this plan's alone
        fftwf_plan_with_nthreads(threads);
        PlanStore::Kept kept;
        fftwf_plan plan = nullptr;
        if (store_.load(threads, kept)) {
            plan = fftwf_plan_dft_2d(kN, kN, fields_[0], fields_[0], FFTW_BACKWARD, FFTW_PATIENT | FFTW_WISDOM_ONLY);
            if (plan && planText(plan) != kept.text) {
                std::printf("  %2d threads: the kept wisdom makes another plan than it was kept for: planning again\n",
                            threads);
                fftwf_destroy_plan(plan);
                plan = nullptr;
            }
        }
        if (!plan) fftwf_forget_wisdom();
        const bool planned = plan == nullptr;
        double planSeconds = 0.0;
        if (planned)
            planSeconds = bench::seconds([&] {
                plan = fftwf_plan_dft_2d(kN, kN, fields_[0], fields_[0], FFTW_BACKWARD, FFTW_PATIENT);
            });
        fill();  // planning overwrites the first field
        use(threads, plan);
        const double ms = bench::measure(kWarmups, runs, [&] { transforms(); }).median() * 1e3;
        if (planned) {
            store_.save(threads, {planText(plan), ms});
            std::printf("  FFTW PATIENT, %2d threads: %.3f ms, as planned now (%.0f s of planning)\n", threads, ms,
                        planSeconds);
        } else {
            std::printf("  FFTW PATIENT, %2d threads: %.3f ms, the kept plan re-created from its wisdom "
                        "(%.3f ms when planned)%s\n",
                        threads, ms, kept.plannedMs,
                        ms > kSlowerThanPlanned * kept.plannedMs ? ": slower now, the machine may be busier" : "");
        }
        return ms;
    }

    // Makes the plan of `threads`, planned before, the one in use.
    void use(int threads, fftwf_plan plan = nullptr)
    {
        if (plan) {
            if (plans_.count(threads)) fftwf_destroy_plan(plans_[threads]);
            plans_[threads] = plan;
        }
        threads_ = threads;
    }
    int threads() const { return threads_; }
    std::string planInUse() const { return planText(plans_.at(threads_)); }

    void transforms()
    {
        for (fftwf_complex* f : fields_) fftwf_execute_dft(plans_.at(threads_), f, f);
    }

    // The plan in use on a copy of `in`.
    Field transform(const Field& in)
    {
        fftwf_complex* data = fftwf_alloc_complex(in.size());
        std::copy(in.begin(), in.end(), values(data));
        fftwf_execute_dft(plans_.at(threads_), data, data);
        const Field out(values(data), values(data) + in.size());
        fftwf_free(data);
        return out;
    }

private:
    // FFTW's complex is laid out as std::complex (its manual says so).
    static std::complex<float>* values(fftwf_complex* data) { return reinterpret_cast<std::complex<float>*>(data); }
    void fill()
    {
        const Field random = randomField(7);
        for (fftwf_complex* f : fields_) std::copy(random.begin(), random.end(), values(f));
    }

    PlanStore store_;
    fftwf_complex* fields_[kFields] = {};
    std::map<int, fftwf_plan> plans_;
    int threads_ = 0;
};

// The thread counts FFTW is planned at: 1, 2, 4, then every second count from 6, and all
// hardware threads (every plan takes a minute and more at high counts).
std::vector<int> fftwThreadCounts()
{
    const int all = static_cast<int>(bench::hostThreads());
    std::vector<int> counts;
    for (int t = 1; t < all; t = t < 4 ? 2 * t : t + 2) counts.push_back(t);
    counts.push_back(all);
    return counts;
}

// Plans at each thread count and keeps in use the count whose median is lowest.
void planAtBestThreadCount(Fftw& fftw, int runs)
{
    std::printf("FFTW %s (plans kept in %s; delete it to plan afresh):\n", fftwf_version,
                fftw.store().folder().c_str());
    int best = 1;
    double bestMs = 1e30;
    for (int threads : fftwThreadCounts()) {
        const double ms = fftw.plan(threads, runs);
        if (ms < bestMs) {
            bestMs = ms;
            best = threads;
        }
    }
    fftw.use(best);
    std::printf("FFTW's best: %d threads, the plan timed above:\n%s\n", best, fftw.planInUse().c_str());
}

// A random field in each of ours, through its transforms as timed (the path in use) and through
// FFTW; ours puts the spectrum's origin at the centre, so each equals FFTW's transform times
// (-1)^(x + y).
void checkAgainstFftw(const std::string& what, CL_FFTCalculator& calculator, Fftw& fftw)
{
    std::vector<Field> inputs;
    for (int f = 0; f < kFields; ++f) {
        inputs.push_back(randomField(2024 + f));
        QB_CL_CHECK(calculator.queue()->enqueueWriteBuffer(calculator.field(f), true, 0,
                                                           inputs[f].size() * sizeof inputs[f][0], inputs[f].data()));
    }
    calculator.fft2DFields();
    double largest = 0.0, difference = 0.0;
    for (int f = 0; f < kFields; ++f) {
        Field ours(inputs[f].size());
        QB_CL_CHECK(calculator.queue()->enqueueReadBuffer(calculator.field(f), true, 0, ours.size() * sizeof ours[0],
                                                          ours.data()));
        const Field theirs = fftw.transform(inputs[f]);
        for (int y = 0; y < kN; ++y)
            for (int x = 0; x < kN; ++x) {
                const std::size_t i = static_cast<std::size_t>(x + y * kN);
                const float sign = (x + y) % 2 ? -1.0f : 1.0f;
                largest = std::max(largest, static_cast<double>(std::abs(theirs[i])));
                difference = std::max(difference, static_cast<double>(std::abs(ours[i] - sign * theirs[i])));
            }
    }
    bench::agreeWithin("    " + what + ": three fields on both sides", difference, kRelativeRounding * largest);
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
                    "alone %.3f / %.3f ms = %.2f; the empty launches %.3f ms\n",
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
    if (!rerun) bench::captureKernelBinaries();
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
    const char* runtimeThreads = std::getenv(kRuntimeThreads);
    using Path = CL_FFTCalculator::FFTPath;
    const Path chosenPath = calculator.fftPath();
    const char* pathName = chosenPath == Path::kLocalRowsAndColumns ? "local-memory rows and columns"
                           : chosenPath == Path::kLocalRows         ? "local-memory rows and transposes"
                                                                    : "radix-8 passes and transposes";
    std::printf("ours: the calculator's kernels on %s (%s=%s); its choice: %s, %s transposes\n",
                bench::describeDevice(device).c_str(), kRuntimeThreads, runtimeThreads ? runtimeThreads : "unset",
                pathName, calculator.transposeVariant() == CL_FFTCalculator::Transpose::kPlain ? "plain" : "tiled");

    Fftw fftw(SWELL_BENCH_PLANS);
    if (rerun)
        fftw.plan(std::atoi(argv[3]), runs / 2);
    else
        planAtBestThreadCount(fftw, runs / 2);

    // the three fields by the path in use, as a step transforms them
    const auto transforms = [&] {
        calculator.fft2DFields();
        calculator.queue()->finish();
    };
    const std::string against = " vs FFTW " + std::to_string(fftw.threads()) + "t";
    // The launches of the calculator's choice of the local paths, in their shapes, of a kernel
    // with nothing to do: a row launch and a column launch of all three fields, or per field
    // two row launches and two transposes.
    const bool columns = chosenPath == Path::kLocalRowsAndColumns;
    const int idleCount = columns ? 2 : 4 * kFields;
    qb::cl::Program idleProgram(context.get(), {"kernel void idle(global float2* data) {}\n"}, "");
    qb::cl::Kernel* idle = idleProgram.kernel("idle");
    QB_CL_CHECK(qb::cl::KernelArgs(idle).arg(calculator.field(0)).status());
    const auto idleLaunches = [&] {
        const qb::WorkSize rows = columns ? qb::WorkSize(8, 8 * kN, kFields) : qb::WorkSize(kN * kN / 8);
        const qb::WorkSize rowGroup = columns ? qb::WorkSize(8, 8, 1) : qb::WorkSize(64);
        const qb::WorkSize other = columns ? qb::WorkSize(kN, 64, kFields) : qb::WorkSize(kN, kN, 1);
        const qb::WorkSize otherGroup = columns ? qb::WorkSize(8, 64, 1) : qb::WorkSize();
        for (int f = 0; f < idleCount / 2; ++f) {
            QB_CL_CHECK(calculator.queue()->enqueueNDRange(idle, rows, rowGroup));
            QB_CL_CHECK(calculator.queue()->enqueueNDRange(idle, other, otherGroup));
        }
        calculator.queue()->finish();
    };
    if (rerun) {
        const bench::Pair pair = bench::measurePair(kWarmups, runs, transforms, [&] { fftw.transforms(); });
        const double oursAlone = bench::measure(kWarmups, runs, transforms).median();
        const double baselineAlone = bench::measure(kWarmups, runs, [&] { fftw.transforms(); }).median();
        const double launches = bench::measure(kWarmups, runs, idleLaunches).median();
        std::printf("%s %.4f %.4f %.4f %.4f %.4f\n", kRerunFigures, pair.ours.median() * 1e3,
                    pair.baseline.median() * 1e3, oursAlone * 1e3, baselineAlone * 1e3, launches * 1e3);
        return 0;
    }
    bench::machineLimits();
    // Passes over the fields: the row and column kernels, two; the local rows, two row kernels
    // and two transposes; the radix-8 passes, 2 x 3 passes, two transposes, two swaps and a scale.
    const auto timePath = [&](const std::string& name, Path path, int passes) {
        calculator.setFFTPath(path);
        bench::report("3 FFTs, " + name + against,
                      bench::measurePair(kWarmups, runs, transforms, [&] { fftw.transforms(); }),
                      transformsWork(passes));
        checkAgainstFftw(name, calculator, fftw);
    };
    if (calculator.fftPath() == Path::kLocalRowsAndColumns) timePath("local rows and columns", chosenPath, 2);
    using Transpose = CL_FFTCalculator::Transpose;
    const Transpose chosen = calculator.transposeVariant();
    const struct {
        const char* name;
        Transpose variant;
    } transposes[] = {{"plain", Transpose::kPlain}, {"16x16 tiles", Transpose::kTiled16}, {"8x8 tiles", Transpose::kTiled8}};
    for (const auto& t : transposes) {
        calculator.setTransposeVariant(t.variant);
        timePath(std::string("local rows, ") + t.name, Path::kLocalRows, 4);
    }
    calculator.setTransposeVariant(chosen);
    calculator.setFFTPath(chosenPath);
    bench::report("the same " + std::to_string(idleCount) + " launches, nothing to do" + against,
                  bench::measurePair(kWarmups, runs, idleLaunches, [&] { fftw.transforms(); }));
    timePath("radix-8 passes", Path::kRadix8Passes, 11);
    calculator.setFFTPath(chosenPath);

    // One step: spectrum, three transforms, height and normal maps, and the host copy of both images.
    float time = 0.0f;
    bench::report("one step (with image copies)", bench::measure(kWarmups, runs, [&] {
                      calculator.compute(time);
                      calculator.syncImages();
                      time += 0.05f;
                  }));
    bench::reportPackedCode({"fftRadix8LDS512Fields", "fftColumns8LDS512Fields", "generateSpectrum"});
    if (qb::cl::isCPUDevice(device) && !runtimeThreads) sweepRuntimeThreads(runs, fftw.threads());
    return bench::exitStatus();
}
