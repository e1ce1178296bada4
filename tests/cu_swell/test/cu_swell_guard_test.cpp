// Every ocean kernel that writes device memory, launched as the CUDA back end launches it
// (the kernels it does not use as the OpenCL twin does) on fields of exactly N x N complex
// values: a write past them reaches the test driver's guard zone and fails the launch.
//
// Kernels that write only surfaces (bounds-checked by the driver): updateHeightMap,
// updateNormalMap.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cu_swell_calculator.h"
#include "qb/cu/base.h"
#include "qb/cu/context.h"
#include "qb/cu/program.h"
#include "qb/cu/testing/exec_fixture.h"
#include "qb/cu/testing/guard_cases.h"
#include "qb/device_objects.h"
#include "qb/resources.h"

namespace {

using qb::WorkSize;
using qb::cu::Buffer;

constexpr int kN = 512;  // the only size the back end serves
constexpr std::uint64_t kN64 = kN;
// The back end's tile (transposes, spectrum) and its row kernel's block.
const WorkSize kTile(16, 16, 1);
const WorkSize kRowBlock(64, 1, 1);

// Public for the case table.
class OceanGuardCases : public exec_fixture::ExecDriverTest {
public:
    OceanGuardCases() : ExecDriverTest(OCEAN_DATA_DIR) {}
    using ExecDriverTest::upload;

    void SetUp() override
    {
        ExecDriverTest::SetUp();
        if (HasFatalFailure()) return;
        ocean.setTextures(&displacement, &normal);
        ocean.initSpectrum(kN);
        ocean.init(*context, false);
    }

    // The kernel of one of the back end's programs over the arguments (buffers, or values
    // read at the launch).
    template <typename... Args>
    void run(const char* program, const char* kernel, const WorkSize& global, const WorkSize& local,
             const Args&... args)
    {
        qb::cu::Kernel* k = context->findProgram(program)->getKernel(kernel);
        qb::cu::KernelArgs bound(k);
        (bind(bound, args), ...);
        EXPECT_EQ(stream->launch(k, global, local), CUDA_SUCCESS) << kernel;
    }

    // A field of complex values, in and out of the kernels.
    Buffer* field() { return upload(values()); }
    // An input field with a tile's rows of zeros after it: a kernel that copies past its end
    // writes zeros past its output's, not the driver's guard bytes.
    Buffer* inputField()
    {
        std::vector<float> v = values();
        v.resize(v.size() + 2 * kTile.y() * kN64);
        return upload(v);
    }
    Buffer* emptyField() { return upload(std::vector<float>(2 * kN64 * kN64)); }

    void transpose(const char* kernel, const WorkSize& local)
    {
        run("transpose", kernel, WorkSize(kN64, kN64, 1), local, inputField(), emptyField());
    }

    // The staged files of the back end's modules, as the driver reads them.
    std::vector<std::string> modules() const
    {
        std::vector<std::string> files;
        for (const char* file :
             {CU_FFTCalculator::kOceanModule, CU_FFTCalculator::kFFTModule, CU_FFTCalculator::kTransposeModule})
            files.push_back(qb::cu::ptxFilePath(file, qb::Resources::instance().readPath(), context->capability));
        return files;
    }

    qb::CmwcRandom random;
    qb::BaseTexture2D displacement{qb::ImageFormat::RGBA32F, kN, kN};
    qb::BaseTexture2D normal{qb::ImageFormat::RGBA32F, kN, kN};
    CU_FFTCalculator ocean{random};

private:
    static std::vector<float> values()
    {
        std::vector<float> v(2 * kN64 * kN64);
        for (std::size_t i = 0; i < v.size(); ++i) v[i] = float(i % 1021) * 0.01f - 5.0f;
        return v;
    }
    static void bind(qb::cu::KernelArgs& a, Buffer* buffer) { a.arg(buffer); }
    template <typename T>
    static void bind(qb::cu::KernelArgs& a, const T& value)
    {
        a.arg(&value);
    }
};

using GuardCase = qb_cu_testing::CuGuardCase<OceanGuardCases>;

// The launches of cu_swell_calculator.cpp, and of cl_swell_calculator.cpp for the kernels the
// CUDA back end does not use (the plain transposes, whose OpenCL local size the runtime
// picks, in the back end's tile).
const std::vector<GuardCase>& guardCases()
{
    using T = OceanGuardCases;
    static const std::vector<GuardCase> cases = {
        {"generateSpectrum",
         [](T& t) {
             t.run("ocean", "generateSpectrum", WorkSize(kN64, kN64), kTile,
                   t.upload(t.ocean.h0()), t.upload(t.ocean.omega()), t.emptyField(), t.emptyField(), t.emptyField(),
                   std::int32_t(kN + 1), 1.5f);
         }},
        {"fftRadix8LDS512",
         [](T& t) {
             t.run("fftradix", "fftRadix8LDS512", WorkSize(kN64 * kN64 / 8, 1, 1), kRowBlock, t.inputField(),
                   t.emptyField());
         }},
        {"fftRadix8LDS512Fields",
         [](T& t) {
             t.run("fftradix", "fftRadix8LDS512Fields", WorkSize(8, 8 * kN64, 3), WorkSize(8, 8, 1), t.inputField(),
                   t.inputField(), t.inputField(), t.emptyField(), t.emptyField(), t.emptyField());
         }},
        {"fftColumns8LDS512Fields",
         [](T& t) {
             t.run("fftradix", "fftColumns8LDS512Fields", WorkSize(kN64, 64, 3), WorkSize(8, 64, 1), t.inputField(),
                   t.inputField(), t.inputField(), t.emptyField(), t.emptyField(), t.emptyField());
         }},
        {"fftRadix8",
         [](T& t) {
             Buffer* in = t.inputField();
             Buffer* out = t.emptyField();
             for (std::int32_t pass = 0; pass < 3; ++pass)
                 t.run("fftradix", "fftRadix8", WorkSize(kN64 * kN64 / 8), WorkSize(128), in, out, pass);
         }},
        {"fftScale", [](T& t) { t.run("fftradix", "fftScale", WorkSize(kN64, kN64, 1), kTile, t.field()); }},
        {"fftSwapReIm",
         [](T& t) { t.run("fftradix", "fftSwapReIm", WorkSize(kN64 * kN64, 1, 1), WorkSize(128, 1, 1), t.field()); }},
        {"transpose", [](T& t) { t.transpose("transpose", kTile); }},
        {"transposeScale", [](T& t) { t.transpose("transposeScale", kTile); }},
        {"transpose16x16Local", [](T& t) { t.transpose("transpose16x16Local", kTile); }},
        {"transposeScale16x16Local", [](T& t) { t.transpose("transposeScale16x16Local", kTile); }},
        {"transpose8x8Local", [](T& t) { t.transpose("transpose8x8Local", WorkSize(8, 8, 1)); }},
        {"transposeScale8x8Local", [](T& t) { t.transpose("transposeScale8x8Local", WorkSize(8, 8, 1)); }},
    };
    return cases;
}

TEST_F(OceanGuardCases, NoKernelWritesOutsideItsMemory)
{
    qb_cu_testing::expectEveryCaseWithinBounds(*this, guardCases());
}

TEST_F(OceanGuardCases, EveryKernelThatWritesMemoryHasACase)
{
    qb_cu_testing::expectEveryMemoryWriterCovered(modules(), guardCases());
}

}  // namespace
