// The CUDA back end of the ocean on the executing test driver against its OpenCL twin on the
// same OpenCL device: from the same random spectrum, the same fields and images after a few
// steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "cl_swell_testing/kernels_fixture.h"
#include "cu_swell_calculator.h"
#include "qb/cu/base.h"
#include "qb/cu/context.h"
#include "qb/cu/environment.h"
#include "qb/cu/image.h"
#include "qb/cu/kernel.h"
#include "qb/cu/memory.h"
#include "qb/cu/program.h"
#include "qb/cu/stream.h"

namespace {

using ocean_test::kN;

// Holds raw magnitudes instead of a ratio, so a test can bound the error relative to the largest
// value or in absolute terms.
struct Difference {
    double largest = 0.0;  // the largest magnitude of the OpenCL values
    double error = 0.0;    // the largest difference
};

// Walks both vectors in groups of stride floats and looks at the first channels floats of each
// group. Unequal sizes are recorded as a failure that does not stop the test, so the loop runs to
// the shorter vector and stays inside both.
Difference compare(const std::vector<float>& cuda, const std::vector<float>& opencl, int stride, int channels)
{
    Difference d;
    EXPECT_EQ(cuda.size(), opencl.size());
    for (std::size_t i = 0; i + stride <= std::min(cuda.size(), opencl.size()); i += stride)
        for (int c = 0; c < channels; ++c) {
            d.largest = std::max<double>(d.largest, std::abs(opencl[i + c]));
            d.error = std::max<double>(d.error, std::abs(cuda[i + c] - opencl[i + c]));
        }
    return d;
}

// Adds the CUDA calculator to the OpenCL fixture, whose own calculator is the twin. Both live in
// one test, so they can be stepped through the same times and read back side by side.
class CuSwellOnTheTestDriver : public ocean_test::OceanKernels {
protected:
    void SetUp() override
    {
        ocean_test::OceanKernels::SetUp();
        qb::cu::Environment* environment = qb::cu::Environment::instance();
        environment->createContexts();
        // A fatal failure here leaves SetUp before the calculator is set up. GoogleTest then skips
        // the test body but still calls TearDown.
        ASSERT_EQ(environment->contextCount(), 1u) << "the test driver is not on the library path";
        environment->setCurrentDevice(0);
        cuda.setTextures(&cudaDisplacement, &cudaNormal);
        cuda.initSpectrum(kN);
        // The current context is dereferenced here, so the device has to be chosen first.
        cuda.init(*environment->currentContext(), false);
    }
    void TearDown() override
    {
        // Since TearDown also follows a SetUp that stopped early, it asks whether there is an
        // environment before calling instance(). The contexts go before the environment that holds
        // them.
        if (qb::cu::Environment::exists()) {
            qb::cu::Environment::instance()->releaseContexts();
            qb::cu::Environment::release();
        }
    }

    // Copies one complex field straight from device memory: two floats of four bytes for each of
    // the kN * kN values.
    std::vector<float> field(int index)
    {
        std::vector<float> host(2 * kN * kN);
        EXPECT_EQ(cudaw::cuMemcpyDtoH(host.data(), cuda.field(index)->devicePointer, host.size() * 4), CUDA_SUCCESS);
        return host;
    }

    // The read fills the image's host copy, and the four floats of each texel are then copied out
    // of it, so the returned vector does not change with later reads.
    std::vector<float> image(qb::cu::Image2D* image)
    {
        EXPECT_EQ(cuda.stream()->readImage(image, false), CUDA_SUCCESS);
        const auto* texels = static_cast<const float*>(image->hostData);
        return std::vector<float>(texels, texels + 4 * kN * kN);
    }

    // Lays complex values out as the device buffers hold them, real part first: 1+2i, 3+4i becomes
    // 1, 2, 3, 4.
    static std::vector<float> interleaved(const ocean_reference::Field& field)
    {
        std::vector<float> host;
        for (const ocean_reference::Complex& v : field) {
            host.push_back(static_cast<float>(v.real()));
            host.push_back(static_cast<float>(v.imag()));
        }
        return host;
    }

    // A generator of its own, so drawing the CUDA spectrum does not advance the twin's. It and the
    // textures are declared before the calculator, and so are built before it and destroyed after
    // it.
    qb::CmwcRandom cudaRandom;
    qb::BaseTexture2D cudaDisplacement{qb::ImageFormat::RGBA32F, kN, kN};
    qb::BaseTexture2D cudaNormal{qb::ImageFormat::RGBA32F, kN, kN};
    CU_FFTCalculator cuda{cudaRandom};
};

// Exact equality, with no tolerance: the comparisons after some steps mean something only if both
// sides start from identical values.
TEST_F(CuSwellOnTheTestDriver, BothStartFromTheSameSpectrum)
{
    EXPECT_EQ(cuda.h0(), calculator.h0());
    EXPECT_EQ(cuda.omega(), calculator.omega());
}

TEST_F(CuSwellOnTheTestDriver, AfterSomeStepsTheFieldsAndImagesAreTheOpenCLOnes)
{
    // The steps are uneven, and only the state after the last one, 1.5, is compared.
    for (float time : {0.0f, 0.4f, 1.5f}) {
        cuda.compute(time);
        calculator.compute(time);
    }
    ASSERT_EQ(calculator.queue()->finish(), CL_SUCCESS);
    // The twin's own bounds against its CPU reference: 2e-6 of the largest value on the
    // fields and the displacements, 2e-5 on normals and Jacobians.
    const char* names[] = {"height", "x displacement", "z displacement"};
    for (int f = 0; f < 3; ++f) {
        // Stride and channels are both 2, so real and imaginary parts are compared as separate
        // numbers.
        const Difference d = compare(field(f), interleaved(download(calculator.field(f))), 2, 2);
        EXPECT_GT(d.largest, 1.0) << names[f] << ": a real field, not an empty one";
        // Relative bound: with a largest value of 50, a difference of 1e-4 is the limit. An
        // all-zero field would give 0/0, which fails this comparison too.
        EXPECT_LT(d.error / d.largest, 2e-6) << names[f] << ": max error " << d.error << " of " << d.largest;
    }
    const Difference surface = compare(image(cuda.displacementImage()), readImage(calculator.displacementImage()), 4, 4);
    EXPECT_GT(surface.largest, 10.0);
    EXPECT_LT(surface.error / surface.largest, 2e-6) << "max error " << surface.error << " of " << surface.largest;
    const Difference normals = compare(image(cuda.normalImage()), readImage(calculator.normalImage()), 4, 4);
    EXPECT_GT(normals.largest, 0.5);
    // An absolute bound, unlike the relative ones above, so it does not scale with the largest
    // value found.
    EXPECT_LT(normals.error, 2e-5);
}

// The rows and columns kernels the CUDA back end does not use, as the OpenCL twin launches
// them on its CPU device: from the same three fields, the same transforms.
TEST_F(CuSwellOnTheTestDriver, TheFieldKernelsGiveTheOpenCLTransformsOfThreeFields)
{
    qb::cu::MemoryObjectList* memory = qb::cu::Environment::instance()->memoryObjects();
    qb::cu::Program* fft = qb::cu::Environment::instance()->currentContext()->findProgram("fftradix");
    ASSERT_NE(fft, nullptr);
    qb::cu::Buffer* fields[3] = {};
    qb::cu::Buffer* scratch[3] = {};
    for (int f = 0; f < 3; ++f) {
        // The seed depends on the field, so mixing up two fields shows as a difference. The same
        // seed is used again below to give the twin the same input.
        const std::vector<float> input = interleaved(ocean_reference::randomField(kN, 300 + f));
        fields[f] = qb::cu::createDeviceOnlyBuffer(memory, input.size() * 4);
        scratch[f] = qb::cu::createDeviceOnlyBuffer(memory, input.size() * 4);
        ASSERT_EQ(cuda.stream()->writeBuffer(fields[f], input.data(), false), CUDA_SUCCESS);
        upload(calculator.field(f), ocean_reference::randomField(kN, 300 + f));
    }
    // Binds the three inputs and then the three outputs. The ASSERT inside returns from the lambda
    // only, so the test goes on to its next statement after a missing kernel.
    const auto launch = [&](const char* name, qb::cu::Buffer** in, qb::cu::Buffer** out, const qb::WorkSize& global,
                            const qb::WorkSize& local) {
        qb::cu::Kernel* kernel = fft->getKernel(name);
        ASSERT_NE(kernel, nullptr) << name;
        qb::cu::KernelArgs(kernel).arg(in[0]).arg(in[1]).arg(in[2]).arg(out[0]).arg(out[1]).arg(out[2]);
        EXPECT_EQ(cuda.stream()->launch(kernel, global, local), CUDA_SUCCESS) << name;
    };
    // The third dimension counts the three fields. With kN = 512 each field gets 1 x 512 groups of
    // 64 work items here, and 64 x 1 groups of 512 in the columns launch.
    launch("fftRadix8LDS512Fields", fields, scratch, qb::WorkSize(8, 8 * kN, 3), qb::WorkSize(8, 8, 1));
    // Reads what the rows launch wrote to scratch and puts the result back into fields, which is
    // what is read below. Both launches go through the same stream, which keeps them in order.
    launch("fftColumns8LDS512Fields", scratch, fields, qb::WorkSize(kN, 64, 3), qb::WorkSize(8, 64, 1));
    ASSERT_EQ(cuda.stream()->synchronize(), CUDA_SUCCESS);
    // The comparison is with the twin's own rows and columns kernels, so the test stops if the
    // twin has chosen another path.
    ASSERT_EQ(calculator.fftPath(), CL_FFTCalculator::FFTPath::kLocalRowsAndColumns);
    calculator.fft2DFields();
    for (int f = 0; f < 3; ++f) {
        std::vector<float> host(2 * kN * kN);
        ASSERT_EQ(cuda.stream()->readBuffer(fields[f], host.data(), false), CUDA_SUCCESS);
        const Difference d = compare(host, interleaved(download(calculator.field(f))), 2, 2);
        EXPECT_GT(d.largest, 1.0) << "field " << f << ": a transform, not zeros";
        // the twin's bound against its CPU reference
        EXPECT_LT(d.error / d.largest, 2e-6) << "field " << f << ": max error " << d.error << " of " << d.largest;
    }
}

}  // namespace
