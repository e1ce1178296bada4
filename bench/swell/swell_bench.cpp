// The ocean's FFT pass sequence on the OpenCL device against FFTW 3 doing the same 512 x 512
// complex inverse transforms on the same cores, and one whole simulation step. Run by hand:
//   build/benchbin/swell_bench   (CALCUVIA_ALLOW_CPU_DEVICES=1 for PoCL)
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "cl_swell_calculator.h"
#include "qb/cl/command_queue.h"
#include "qb/cl/context.h"
#include "qb/cl/testing/device_context.h"
#include "qb/device_objects.h"
#include "qb/resources.h"

namespace {

constexpr int kN = 512;
constexpr int kFields = 3;  // height, x and z displacement: three transforms per step

// One calculator on the machine's OpenCL device, made once.
class Ocean {
public:
    static Ocean& instance()
    {
        static Ocean ocean;
        return ocean;
    }

    CL_FFTCalculator& calculator() { return calculator_; }
    bool ready() const { return ready_; }

private:
    Ocean()
    {
        cl_platform_id platform = nullptr;
        cl_device_id device = nullptr;
        if (!qbcl_test::findDevice(platform, device)) return;
        const std::vector<cl_context_properties> properties = {
            CL_CONTEXT_PLATFORM, reinterpret_cast<cl_context_properties>(platform), 0};
        context_ = std::make_unique<qb::cl::Context>(platform, std::vector<cl_device_id>{device}, properties);
        context_->create();
        qb::Resources::instance().setReadPath(SWELL_BENCH_DATA);
        calculator_.setTextures(&displacement_, &normal_);
        calculator_.initSpectrum(kN);
        calculator_.init(*context_, false);
        ready_ = true;
    }

    std::unique_ptr<qb::cl::Context> context_;
    qb::BaseTexture2D displacement_{qb::ImageFormat::RGBA32F, kN, kN};
    qb::BaseTexture2D normal_{qb::ImageFormat::RGBA32F, kN, kN};
    CL_FFTCalculator calculator_;
    bool ready_ = false;
};

void oclTransforms(benchmark::State& state, bool local)
{
    Ocean& ocean = Ocean::instance();
    if (!ocean.ready()) {
        state.SkipWithError("no OpenCL compute device");
        return;
    }
    CL_FFTCalculator& c = ocean.calculator();
    for (auto _ : state) {
        for (int f = 0; f < kFields; ++f) {
            if (local)
                c.fft2DLocal(c.field(f));
            else
                c.fft2D(c.field(f));
        }
        c.queue()->finish();
    }
    state.SetItemsProcessed(state.iterations() * kFields);
}

void BM_OpenCLLocalRows(benchmark::State& state) { oclTransforms(state, true); }
void BM_OpenCLRadix8Passes(benchmark::State& state) { oclTransforms(state, false); }

void BM_FFTW(benchmark::State& state)
{
    const int threads = static_cast<int>(std::thread::hardware_concurrency());
    fftwf_init_threads();
    fftwf_plan_with_nthreads(threads);
    std::vector<fftwf_complex*> fields(kFields);
    std::mt19937 engine(7);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (fftwf_complex*& f : fields) {
        f = fftwf_alloc_complex(kN * kN);
        for (int i = 0; i < kN * kN; ++i) {
            f[i][0] = value(engine);
            f[i][1] = value(engine);
        }
    }
    fftwf_plan plan = fftwf_plan_dft_2d(kN, kN, fields[0], fields[0], FFTW_BACKWARD, FFTW_MEASURE);
    for (auto _ : state)
        for (fftwf_complex* f : fields) fftwf_execute_dft(plan, f, f);
    state.SetItemsProcessed(state.iterations() * kFields);
    state.counters["threads"] = threads;
    fftwf_destroy_plan(plan);
    for (fftwf_complex* f : fields) fftwf_free(f);
    fftwf_cleanup_threads();
}

// One simulation step: spectrum, three 2-D transforms, height and normal maps, then the
// copy of both images to the host (the host-copy path's share of a frame).
void BM_OpenCLStep(benchmark::State& state)
{
    Ocean& ocean = Ocean::instance();
    if (!ocean.ready()) {
        state.SkipWithError("no OpenCL compute device");
        return;
    }
    CL_FFTCalculator& c = ocean.calculator();
    float time = 0.0f;
    for (auto _ : state) {
        c.compute(time);
        c.syncImages();
        time += 0.05f;
    }
}

}  // namespace

BENCHMARK(BM_OpenCLLocalRows)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCLRadix8Passes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FFTW)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCLStep)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
