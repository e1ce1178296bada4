// Tuned OpenCL kernels of qb_cl against the same operations in plain C++ with one thread per
// core, on the machine's OpenCL device (PoCL: the same cores). Prints the times and ratios.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "qb/cl/buffer.h"
#include "qb/cl/command_queue.h"
#include "qb/cl/context.h"
#include "qb/cl/kernel.h"
#include "qb/cl/program.h"
#include "qb/resources.h"

using namespace qb::cl;
using bench::bestSeconds;
using bench::parallelFor;

namespace {

void check(cl_int status)
{
    QB_CL_CHECK(status);
}

// Tunes the kernel once, then times launch + finish.
double timeKernel(CommandQueue* queue, Kernel* kernel, const qb::WorkSize& global, int repeats)
{
    check(queue->enqueueKernel(kernel, global, true));
    return bestSeconds(repeats, [&] {
        check(queue->enqueueKernel(kernel, global, false));
        check(queue->finish());
    });
}

float maxDifference(const float* a, const float* b, std::size_t n)
{
    float worst = 0;
    for (std::size_t i = 0; i < n; ++i) worst = std::max(worst, std::fabs(a[i] - b[i]));
    return worst;
}

void report(const char* name, double clSeconds, double cppSeconds, double work, const char* unit, float difference)
{
    std::printf("%-12s OpenCL %9.3f ms (%8.2f %s)   C++ threads %9.3f ms (%8.2f %s)   C++/OpenCL time ratio %.2f   max |diff| %g\n",
                name, clSeconds * 1e3, work / clSeconds, unit, cppSeconds * 1e3, work / cppSeconds, unit,
                cppSeconds / clSeconds, difference);
}

void vectorAdd(Context& context, CommandQueue* queue, std::size_t n)
{
    MemoryObjectList list;
    Buffer* a = createBuffer(list, &context, n * 4, CL_MEM_READ_ONLY);
    Buffer* b = createBuffer(list, &context, n * 4, CL_MEM_READ_ONLY);
    Buffer* c = createBuffer(list, &context, n * 4, CL_MEM_WRITE_ONLY);
    auto* ha = static_cast<float*>(a->hostPtr);
    auto* hb = static_cast<float*>(b->hostPtr);
    for (std::size_t i = 0; i < n; ++i) {
        ha[i] = static_cast<float>(i % 1000) * 0.5f;
        hb[i] = static_cast<float>(i % 333);
    }
    check(queue->enqueueWriteBuffer(a, false));
    check(queue->enqueueWriteBuffer(b, false));

    Program* program = context.createProgram("vector_add", "vector_add.cl", BuildOptions());
    Kernel* kernel = program->kernel("vectorAdd");
    check(KernelArgs(kernel).arg(a).arg(b).arg(c).status());
    const double clSeconds = timeKernel(queue, kernel, qb::WorkSize(n), 10);
    check(queue->enqueueReadBuffer(c, false));

    std::vector<float> expected(n);
    const double cppSeconds = bestSeconds(10, [&] {
        parallelFor(n, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) expected[i] = ha[i] + hb[i];
        });
    });
    report("vector add", clSeconds, cppSeconds, 3.0 * 4.0 * n * 1e-9, "GB/s",
           maxDifference(static_cast<float*>(c->hostPtr), expected.data(), n));
}

void sgemm(Context& context, CommandQueue* queue, std::size_t n)
{
    MemoryObjectList list;
    Buffer* a = createBuffer(list, &context, n * n * 4, CL_MEM_READ_ONLY);
    Buffer* b = createBuffer(list, &context, n * n * 4, CL_MEM_READ_ONLY);
    Buffer* c = createBuffer(list, &context, n * n * 4, CL_MEM_WRITE_ONLY);
    auto* ha = static_cast<float*>(a->hostPtr);
    auto* hb = static_cast<float*>(b->hostPtr);
    for (std::size_t i = 0; i < n * n; ++i) {
        ha[i] = static_cast<float>((i * 7) % 17) / 17.0f - 0.5f;
        hb[i] = static_cast<float>((i * 5) % 13) / 13.0f - 0.5f;
    }
    check(queue->enqueueWriteBuffer(a, false));
    check(queue->enqueueWriteBuffer(b, false));

    BuildOptions options;
    options.define("N", static_cast<std::int32_t>(n));
    Program* program = context.createProgram("sgemm", "sgemm.cl", options);
    Kernel* kernel = program->kernel("sgemm");
    check(KernelArgs(kernel).arg(a).arg(b).arg(c).status());
    const double clSeconds = timeKernel(queue, kernel, qb::WorkSize(n / 16, n), 3);
    check(queue->enqueueReadBuffer(c, false));

    // Row-major i-k-j loops: the inner loop runs along rows of B and C.
    std::vector<float> expected(n * n);
    const double cppSeconds = bestSeconds(3, [&] {
        parallelFor(n, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                float* row = &expected[i * n];
                std::fill(row, row + n, 0.0f);
                for (std::size_t k = 0; k < n; ++k) {
                    const float aik = ha[i * n + k];
                    const float* bk = &hb[k * n];
                    for (std::size_t j = 0; j < n; ++j) row[j] += aik * bk[j];
                }
            }
        });
    });
    report("sgemm", clSeconds, cppSeconds, 2.0 * n * n * n * 1e-9, "GFLOP/s",
           maxDifference(static_cast<float*>(c->hostPtr), expected.data(), n * n));
}

}  // namespace

int main(int argc, char** argv)
{
    const std::size_t vectorSize = argc > 1 ? std::stoul(argv[1]) : (std::size_t(1) << 25);
    const std::size_t matrixSize = argc > 2 ? std::stoul(argv[2]) : 1024;
    cl_platform_id platform = nullptr;
    cl_device_id device = nullptr;
    if (!bench::findDevice(platform, device)) return 1;
    try {
        qb::Resources::instance().setReadPath(QBCL_BENCH_KERNELS);
        const std::unique_ptr<Context> context = bench::createContext(platform, device);
        CommandQueue* queue = context->defaultQueue();
        std::printf("device: %s, %u compute units; C++: %u threads\n",
                    getDeviceInfoString(device, CL_DEVICE_NAME).c_str(),
                    getDeviceInfoUInt(device, CL_DEVICE_MAX_COMPUTE_UNITS), std::thread::hardware_concurrency());
        vectorAdd(*context, queue, vectorSize);
        sgemm(*context, queue, matrixSize);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
