#pragma once

// What the hand-run benchmarks share: wall-clock timing, a split of work over one thread per
// core, and the OpenCL compute device with a context on it.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "qb/cl/base.h"
#include "qb/cl/context.h"
#include "qb/cl/testing/device_context.h"
#include "qb/timer.h"

namespace bench {

// One run of the body, in seconds.
inline double seconds(const std::function<void()>& body)
{
    qb::Timer timer;
    timer.start();
    body();
    timer.stop();
    return static_cast<double>(timer.elapsedUs()) * 1e-6;
}

// Best of `repeats` runs of the body, in seconds.
inline double bestSeconds(int repeats, const std::function<void()>& body)
{
    double best = 1e30;
    for (int r = 0; r < repeats; ++r) best = std::min(best, seconds(body));
    return best;
}

// Hardware threads, at least 1.
inline unsigned hostThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

// Splits [0, n) into one contiguous range per hardware thread, body(begin, end) on each.
inline void parallelFor(std::size_t n, const std::function<void(std::size_t, std::size_t)>& body)
{
    const std::size_t threads = hostThreads();
    std::vector<std::thread> pool;
    const std::size_t chunk = (n + threads - 1) / threads;
    for (std::size_t t = 0; t < threads; ++t) {
        const std::size_t begin = t * chunk, end = std::min(n, begin + chunk);
        if (begin < end) pool.emplace_back(body, begin, end);
    }
    for (std::thread& th : pool) th.join();
}

// The compute device as the tests find it; false, with the reason on stderr, without one.
inline bool findDevice(cl_platform_id& platform, cl_device_id& device)
{
    if (qbcl_test::findDevice(platform, device)) return true;
    std::fprintf(stderr, "no OpenCL compute device (set CALCUVIA_ALLOW_CPU_DEVICES=1 for a CPU device)\n");
    return false;
}

// The device as a report names it: "<name>, <n> compute units".
inline std::string describeDevice(cl_device_id device)
{
    return qb::cl::getDeviceInfoString(device, CL_DEVICE_NAME) + ", " +
           std::to_string(qb::cl::getDeviceInfoUInt(device, CL_DEVICE_MAX_COMPUTE_UNITS)) + " compute units";
}

// A created context on the device.
inline std::unique_ptr<qb::cl::Context> createContext(cl_platform_id platform, cl_device_id device)
{
    auto context = std::make_unique<qb::cl::Context>(
        platform, std::vector<cl_device_id>{device},
        std::vector<cl_context_properties>{CL_CONTEXT_PLATFORM, reinterpret_cast<cl_context_properties>(platform), 0});
    context->create();
    return context;
}

}  // namespace bench
