/*
 * Times benchmark bodies and prints the results beside what the machine could do. Both forms of
 * measurePair end in measureTimedPair, which alternates the two bodies and collects their seconds
 * into samples; the reports reduce these to median, best and worst. The machine's limits are
 * measured on first demand by machineLimits() and kept for the process, so a report with work
 * figures may run that measurement before its row. Result checks share one failure flag, which
 * exitStatus() turns into the program's exit code.
 */
#include "bench/harness.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "bench/bench_support.h"

namespace bench {

namespace {

// Sorts its own copy, so the samples keep their run order. Between two values it interpolates: for
// 1, 2, 4, 8 and q = 0.5 the position is 1.5, halfway from 2 to 4, giving 3. An empty list gives
// 0.
double quantile(std::vector<double> values, double q)
{
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const double position = q * static_cast<double>(values.size() - 1);
    const std::size_t low = static_cast<std::size_t>(position);
    // Clamped for the case where low is already the last element, as with a single value or q = 1.
    const std::size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (position - static_cast<double>(low));
}

// a = b + s * c over `n` floats split across all threads; the bytes moved are 3 n floats.
double triadBandwidth()
{
    const std::size_t n = std::size_t(1) << 25;  // 128 MB per array
    std::unique_ptr<float[]> a(new float[n]), b(new float[n]), c(new float[n]);
    // The arrays come uninitialised from new, so this pass gives b and c defined values and
    // touches the memory before timing starts; otherwise the first triad would also pay for
    // mapping the pages.
    parallelFor(n, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            a[i] = 0.0f;
            b[i] = 1.0f;
            c[i] = 2.0f;
        }
    });
    const float s = 0.5f;
    // Other load can only slow a run down, so the fastest of the five comes nearest to the limit.
    // Each run includes starting and joining the threads.
    const double best = bestSeconds(5, [&] {
        parallelFor(n, [&](std::size_t begin, std::size_t end) {
            // Promises the compiler that the arrays don't overlap, so it can vectorise without
            // checking for it.
            float* __restrict pa = a.get();
            const float* __restrict pb = b.get();
            const float* __restrict pc = c.get();
            for (std::size_t i = begin; i < end; ++i) pa[i] = pb[i] + s * pc[i];
        });
    });
    // Two floats read and one written per element make 12 bytes, about 403 MB per run; a best time
    // of 0.02 s would give about 20 GB/s.
    return 3.0 * sizeof(float) * static_cast<double>(n) / best;
}

constexpr int kChains = 12;          // independent accumulators: enough to hide the FMA latency
constexpr long kFmaRounds = 1 << 22;  // per thread

// Each accumulator depends only on its own previous value, so the chains of one round don't wait
// for each other. The target attributes sit on the callers, and the loop gets their instruction
// set by being inlined there.
template <typename V>
inline void fmaRounds(V* acc, V x, V y, long rounds)
{
    for (long r = 0; r < rounds; ++r)
        for (int k = 0; k < kChains; ++k) acc[k] = acc[k] * x + y;
}

// The sizes are in bytes: 64 hold 16 floats and 32 hold 8, matching the lane count used in
// measureLimits.
typedef float V16 __attribute__((vector_size(64)));
typedef float V8 __attribute__((vector_size(32)));

// The attribute permits AVX-512 code here whatever the build flags, so it may only be called once
// the CPU is known to support it.
__attribute__((target("avx512f"))) float fma512(long rounds)
{
    V16 acc[kChains];
    // Different start values keep the chains from being identical computations that could be
    // merged into one.
    for (int k = 0; k < kChains; ++k) acc[k] = V16{} + static_cast<float>(k);
    // With a factor just below 1 and a tiny addend the values drift towards about 0.1. They
    // neither overflow nor become denormal, which could slow the arithmetic.
    fmaRounds(acc, V16{} + 0.999999f, V16{} + 1e-7f, rounds);
    float sum = 0.0f;
    // Every chain feeds the result, so none can be dropped as unused.
    for (int k = 0; k < kChains; ++k) sum += acc[k][0];
    return sum;
}

// The same loop on 8 lanes; it needs a CPU with AVX2 and FMA.
__attribute__((target("avx2,fma"))) float fma256(long rounds)
{
    V8 acc[kChains];
    for (int k = 0; k < kChains; ++k) acc[k] = V8{} + static_cast<float>(k);
    fmaRounds(acc, V8{} + 0.999999f, V8{} + 1e-7f, rounds);
    float sum = 0.0f;
    for (int k = 0; k < kChains; ++k) sum += acc[k][0];
    return sum;
}

MachineLimits measureLimits()
{
    MachineLimits limits;
    limits.bandwidthBytesPerSecond = triadBandwidth();
    const bool wide = __builtin_cpu_supports("avx512f");
    limits.vectorBits = wide ? 512 : 256;
    const int lanes = limits.vectorBits / 32;
    const unsigned threads = hostThreads();
    volatile float sink = 0.0f;
    const double best = bestSeconds(3, [&] {
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < threads; ++t)
            pool.emplace_back([&] { sink = wide ? fma512(kFmaRounds) : fma256(kFmaRounds); });
        for (std::thread& th : pool) th.join();
    });
    // Must count exactly what the loops do. With 16 lanes, 12 chains, 4194304 rounds and 8
    // threads, that is about 12.9 billion operations per run; at 0.01 s, roughly 1290 GFLOP/s.
    limits.flopsPerSecond = 2.0 * lanes * kChains * static_cast<double>(kFmaRounds) * threads / best;
    return limits;
}

// Set by agree() and never cleared, so one failed check decides the exit status however many pass
// later.
bool anyCheckFailed = false;

// Shared by both reports: a null baseline leaves out the comparison, and the limit shares always
// refer to the first sample.
void printLine(const std::string& name, const std::string& side, const Sample& ours, const Sample* baseline,
               const Work& work)
{
    // Measured (and printed) before the row starts, so its line never splits a row.
    if (work.bytes > 0.0 || work.flops > 0.0) machineLimits();
    std::printf("%-40s %s %9.3f ms [%.3f-%.3f]", name.c_str(), side.c_str(), ours.median() * 1e3, ours.best() * 1e3,
                ours.worst() * 1e3);
    if (baseline)
        std::printf("  baseline %9.3f ms [%.3f-%.3f]  speedup %.2fx", baseline->median() * 1e3,
                    baseline->best() * 1e3, baseline->worst() * 1e3, baseline->median() / ours.median());
    if (work.bytes > 0.0 || work.flops > 0.0) {
        const MachineLimits& limits = machineLimits();
        // A share is the work divided by the median time, then by the limit: 1 GB in 50 ms is 20
        // GB/s, or 50% on a machine that streams 40 GB/s.
        if (work.bytes > 0.0)
            std::printf("  %.1f GB/s = %.0f%% of bandwidth", work.bytes / ours.median() * 1e-9,
                        100.0 * work.bytes / ours.median() / limits.bandwidthBytesPerSecond);
        if (work.flops > 0.0)
            std::printf("  %.1f GFLOP/s = %.1f%% of FMA peak", work.flops / ours.median() * 1e-9,
                        100.0 * work.flops / ours.median() / limits.flopsPerSecond);
    }
    std::printf("\n");
    // Shows a row as soon as it is done even when the output goes to a pipe or file.
    std::fflush(stdout);
}

}  // namespace

double Sample::median() const { return quantile(seconds, 0.5); }
double Sample::best() const { return seconds.empty() ? 0.0 : *std::min_element(seconds.begin(), seconds.end()); }
double Sample::worst() const { return seconds.empty() ? 0.0 : *std::max_element(seconds.begin(), seconds.end()); }

// 30 ms against 10 ms gives 3. At least one timed run is needed, since empty samples would divide
// 0 by 0.
double Pair::speedup() const { return baseline.median() / ours.median(); }

Pair measurePair(int warmups, int runs, const std::function<void()>& ours, const std::function<void()>& baseline)
{
    return measurePair(warmups, runs, ours, baseline, [] {});
}

Pair measurePair(int warmups, int runs, const std::function<void()>& ours, const std::function<void()>& baseline,
                 const std::function<void()>& prepare)
{
    // Wrapping each body puts prepare() outside the span that seconds() measures, and makes it run
    // before warm-ups too.
    return measureTimedPair(
        warmups, runs,
        [&] {
            prepare();
            return seconds(ours);
        },
        [&] {
            prepare();
            return seconds(baseline);
        });
}

Pair measureTimedPair(int warmups, int runs, const std::function<double()>& ours,
                      const std::function<double()>& baseline)
{
    // Warm-ups alternate like the timed runs, and the times they return are dropped.
    for (int i = 0; i < warmups; ++i) {
        ours();
        baseline();
    }
    Pair pair;
    for (int i = 0; i < runs; ++i) {
        pair.ours.seconds.push_back(ours());
        pair.baseline.seconds.push_back(baseline());
    }
    return pair;
}

Sample measure(int warmups, int runs, const std::function<void()>& body)
{
    for (int i = 0; i < warmups; ++i) body();
    Sample sample;
    for (int i = 0; i < runs; ++i) sample.seconds.push_back(seconds(body));
    return sample;
}

const MachineLimits& machineLimits()
{
    // A static initialiser runs once, even with concurrent first calls, so the measurement and its
    // "machine:" line happen a single time per process.
    static const MachineLimits limits = [] {
        MachineLimits measured = measureLimits();
        std::printf("machine: %u threads, %.1f GB/s streaming bandwidth, %.0f GFLOP/s single-precision FMA peak "
                    "(%d-bit vectors)\n",
                    hostThreads(), measured.bandwidthBytesPerSecond * 1e-9, measured.flopsPerSecond * 1e-9,
                    measured.vectorBits);
        return measured;
    }();
    return limits;
}

void report(const std::string& name, const Pair& pair, const Work& work)
{
    printLine(name, "ours", pair.ours, &pair.baseline, work);
}

void report(const std::string& name, const Sample& sample, const Work& work, const std::string& side)
{
    printLine(name, side, sample, nullptr, work);
}

// Hands the verdict back, so a caller can react to a mismatch at once as well as through the exit
// status.
bool agree(const std::string& what, bool same, const std::string& detail)
{
    std::printf("%s: %s (%s)\n", what.c_str(), same ? "agree" : "DIFFER", detail.c_str());
    std::fflush(stdout);
    if (!same) anyCheckFailed = true;
    return same;
}

bool agreeWithin(const std::string& what, double difference, double tolerance)
{
    char detail[96];
    std::snprintf(detail, sizeof detail, "largest difference %.3g, rounding allows %.3g", difference, tolerance);
    // a difference that is not a number fails
    return agree(what, difference <= tolerance, detail);
}

int exitStatus() { return anyCheckFailed ? EXIT_FAILURE : EXIT_SUCCESS; }

}  // namespace bench
