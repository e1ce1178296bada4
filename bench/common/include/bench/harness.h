#pragma once

// The one way the hand-run benchmarks time and compare: untimed warm-up runs, then timed runs of
// ours and the baseline taken in turn (so load on the machine falls on both alike), their
// medians, the ratio, and what the machine allows (memory bandwidth, FMA peak) for the work done.
#include <functional>
#include <string>
#include <vector>

namespace bench {

// The times of the timed runs of one body, in seconds.
struct Sample {
    std::vector<double> seconds;
    double median() const;
    double best() const;
    double worst() const;
};

// Ours and the baseline, measured in turn.
struct Pair {
    Sample ours;
    Sample baseline;
    // Baseline median over ours: above 1, ours is faster.
    double speedup() const;
};

// `warmups` untimed runs of each body, then `runs` timed runs of each, in turn (ours first).
Pair measurePair(int warmups, int runs, const std::function<void()>& ours, const std::function<void()>& baseline);
// The same with `prepare` run, untimed, before every run of either body (an empty folder, say).
Pair measurePair(int warmups, int runs, const std::function<void()>& ours, const std::function<void()>& baseline,
                 const std::function<void()>& prepare);

// measurePair for bodies that time themselves: each run returns the seconds of the span it
// measured (a part of what it does, e.g. a process's start without its exit).
Pair measureTimedPair(int warmups, int runs, const std::function<double()>& ours,
                      const std::function<double()>& baseline);

// `warmups` untimed runs, then `runs` timed runs of one body.
Sample measure(int warmups, int runs, const std::function<void()>& body);

// This machine's limits for the benchmarks' work, measured once per process on all hardware
// threads: streaming bandwidth (a triad over arrays far larger than the caches) and the peak
// rate of single-precision fused multiply-adds at the widest vectors the CPU has.
struct MachineLimits {
    double bandwidthBytesPerSecond = 0.0;
    double flopsPerSecond = 0.0;  // an FMA counts as 2
    int vectorBits = 0;
};
const MachineLimits& machineLimits();

// The work one timed run does, for the limit it implies; 0 where a figure does not apply.
struct Work {
    double bytes = 0.0;  // bytes that must cross memory at the least
    double flops = 0.0;
};

// Prints one line for a pair: both medians with their ranges, the speedup, and for ours (when
// `work` has figures) the share of the machine's bandwidth and FMA peak its median reaches.
void report(const std::string& name, const Pair& pair, const Work& work = {});

// Prints one line for a single measurement of one side ("ours", or the baseline's name) and
// its share of the machine's limits.
void report(const std::string& name, const Sample& sample, const Work& work = {}, const std::string& side = "ours");

// Whether both sides computed the same result. Each check prints one line, "<what>: agree
// (<detail>)" or "<what>: DIFFER (<detail>)"; after a failed one exitStatus() is EXIT_FAILURE.
bool agree(const std::string& what, bool same, const std::string& detail);
// The same for a measured difference against the most that rounding explains.
bool agreeWithin(const std::string& what, double difference, double tolerance);
// EXIT_FAILURE once any check failed, else EXIT_SUCCESS: a benchmark's exit status.
int exitStatus();

}  // namespace bench
