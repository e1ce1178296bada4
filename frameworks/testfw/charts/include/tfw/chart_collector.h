#pragma once

#include <cstdint>
#include <memory>

#include "tfw/result.h"

namespace tfw {

class RuntimeInfo;

// Records the run-time readings while a test runs, on a timer thread of the default thread
// pool: per sample the time since the start (ms) and the processor clocks, the graphics
// clock, the battery level and the temperature, as three charts ("frequency", "temperature",
// "level"). The first sample is taken as soon as the timer thread runs after a start.
// start and stop come from one thread (the test's); the readings must outlive the sampling.
class ChartCollector {
public:
    ChartCollector();
    // Stops the sampling.
    ~ChartCollector();
    ChartCollector(const ChartCollector&) = delete;
    ChartCollector& operator=(const ChartCollector&) = delete;

    // Drops earlier samples and starts sampling every intervalMs; nothing while running. A
    // negative interval throws (a Poco assertion, derived from std::exception).
    void start(RuntimeInfo* info, std::int32_t intervalMs);
    // Waits for a sample in progress, stops, and returns copies of the charts in the order
    // frequency, temperature, level (no results). May be called again; before any start the
    // charts are empty and unnamed.
    ResultGroup stop();

    struct Private;

private:
    std::unique_ptr<Private> d;
};

}  // namespace tfw
