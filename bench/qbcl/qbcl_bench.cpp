// Bench kernels run through qb_cl (work-group size tuned once) on the machine's OpenCL device
// (PoCL: the same cores) against the same operations in C++: vector add against a vectorised
// loop on the thread pool, SGEMM (one row per work item, and blocks of 8 rows) against OpenBLAS
// at its best thread count. Both sides time the
// operation alone on data already in place. Run by hand:
//   CALCUVIA_ALLOW_CPU_DEVICES=1 build/benchbin/qbcl_bench [floats, default 2^25] [matrix edge, default 1024]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#ifdef QBCL_BENCH_OPENBLAS
#include <cblas.h>
#endif

#include "bench/bench_support.h"
#include "bench/harness.h"
#include "bench/kernel_code.h"
#include "bench/thread_pool.h"
#include "qb/cl/buffer.h"
#include "qb/cl/command_queue.h"
#include "qb/cl/context.h"
#include "qb/cl/kernel.h"
#include "qb/cl/program.h"
#include "qb/resources.h"

using namespace qb::cl;

namespace {

constexpr int kWarmups = 3;

void check(cl_int status)
{
    QB_CL_CHECK(status);
}

// Tunes the kernel's work-group size once; the returned body launches it and waits.
std::function<void()> tunedKernel(CommandQueue* queue, Kernel* kernel, const qb::WorkSize& global)
{
    check(queue->enqueueKernel(kernel, global, true));
    check(queue->finish());
    return [=] {
        check(queue->enqueueKernel(kernel, global, false));
        check(queue->finish());
    };
}

float maxDifference(const float* a, const float* b, std::size_t n)
{
    float worst = 0;
    for (std::size_t i = 0; i < n; ++i) worst = std::max(worst, std::fabs(a[i] - b[i]));
    return worst;
}

void vectorAdd(Context& context, CommandQueue* queue, std::size_t n, int runs)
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
    const std::function<void()> ours = tunedKernel(queue, kernel, qb::WorkSize(n));

    std::unique_ptr<float[]> expected(new float[n]);
    bench::ThreadPool& pool = bench::hostPool();
    const bench::Pair pair = bench::measurePair(kWarmups, runs, ours, [&] {
        pool.parallelFor(n, [&](std::size_t begin, std::size_t end) {
            const float* __restrict pa = ha;
            const float* __restrict pb = hb;
            float* __restrict pc = expected.get();
            for (std::size_t i = begin; i < end; ++i) pc[i] = pa[i] + pb[i];
        });
    });
    check(queue->enqueueReadBuffer(c, false));  // blocking
    bench::report("vector add " + std::to_string(n) + " (C++ pool)", pair, bench::Work{3.0 * 4.0 * double(n), 0.0});
    bench::agreeWithin("vector add of both sides", maxDifference(static_cast<float*>(c->hostPtr), expected.get(), n),
                       0.0);
}

#ifdef QBCL_BENCH_OPENBLAS
// The thread count at which OpenBLAS runs the body fastest (median of a few runs), set on return.
int bestOpenBlasThreads(const std::function<void()>& body)
{
    std::vector<int> counts = {1, 2, 4, 8, int(bench::hostThreads()) / 2, int(bench::hostThreads())};
    std::sort(counts.begin(), counts.end());
    counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
    int best = 1;
    double bestSeconds = 1e30;
    std::printf("  OpenBLAS threads:");
    for (int threads : counts) {
        if (threads < 1) continue;
        openblas_set_num_threads(threads);
        const double median = bench::measure(2, 7, body).median();
        std::printf(" %d: %.2f ms", threads, median * 1e3);
        if (median < bestSeconds) {
            bestSeconds = median;
            best = threads;
        }
    }
    std::printf("; best %d\n", best);
    openblas_set_num_threads(best);
    return best;
}

// The kernel for each block height in `rows` (1: one row per work item) against OpenBLAS.
void sgemm(Context& context, CommandQueue* queue, std::size_t n, const std::vector<int>& rows, int runs)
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

    std::unique_ptr<float[]> expected(new float[n * n]);
    const int en = static_cast<int>(n);
    const std::function<void()> baseline = [&] {
        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, en, en, en, 1.0f, ha, en, hb, en, 0.0f,
                    expected.get(), en);
    };
    const int threads = bestOpenBlasThreads(baseline);
    const bench::Work work{3.0 * 4.0 * double(n) * double(n), 2.0 * double(n) * double(n) * double(n)};
    for (int height : rows) {
        BuildOptions options;
        options.define("N", static_cast<std::int32_t>(n));
        options.define("ROWS", static_cast<std::int32_t>(height));
        // one program per block height: the context keeps programs by name
        Program* program = context.createProgram("sgemm_rows" + std::to_string(height), "sgemm.cl", options);
        Kernel* kernel = program->kernel("sgemm");
        check(KernelArgs(kernel).arg(a).arg(b).arg(c).status());
        const std::function<void()> ours = tunedKernel(queue, kernel, qb::WorkSize(n / 16, n / std::size_t(height)));
        const bench::Pair pair = bench::measurePair(kWarmups, runs, ours, baseline);
        check(queue->enqueueReadBuffer(c, false));  // blocking
        bench::report("sgemm " + std::to_string(n) + " rows " + std::to_string(height) + " (OpenBLAS " +
                          std::to_string(threads) + " thr)",
                      pair, work);
        // sums of n products of values within +-0.5, in another order on each side
        bench::agreeWithin("sgemm of both sides",
                           maxDifference(static_cast<float*>(c->hostPtr), expected.get(), n * n),
                           1e-6 * static_cast<double>(n));
    }
}
#endif

}  // namespace

int main(int argc, char** argv)
{
    const std::size_t vectorSize = argc > 1 ? std::stoul(argv[1]) : (std::size_t(1) << 25);
    const std::size_t matrixSize = argc > 2 ? std::stoul(argv[2]) : 1024;
    bench::captureKernelBinaries();
    cl_platform_id platform = nullptr;
    cl_device_id device = nullptr;
    if (!bench::findDevice(platform, device)) return 1;
    try {
        qb::Resources::instance().setReadPath(QBCL_BENCH_KERNELS);
        const std::unique_ptr<Context> context = bench::createContext(platform, device);
        CommandQueue* queue = context->defaultQueue();
        std::printf("device: %s; C++: %u threads\n", bench::describeDevice(device).c_str(), bench::hostThreads());
        bench::machineLimits();
        vectorAdd(*context, queue, vectorSize, 21);
#ifdef QBCL_BENCH_OPENBLAS
        sgemm(*context, queue, matrixSize, {1, 8}, 11);
#else
        std::printf("sgemm: not built (no OpenBLAS)\n");
#endif
        bench::reportPackedCode({"vectorAdd", "sgemm"});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return bench::exitStatus();
}
