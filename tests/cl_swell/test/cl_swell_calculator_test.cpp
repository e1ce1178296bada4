// The OpenCL ocean kernels on the machine's OpenCL device against the CPU references.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cl_swell_testing/kernels_fixture.h"
#include "qb/cl/context.h"
#include "qb/cl/program.h"
#include "qb/cl/testing/guard_zone.h"
#include "qb/cl/testing/run_kernel.h"

namespace {

using ocean_test::Field;
using ocean_test::kN;
using ocean_test::OceanKernels;

// The direct DFT is computed once and serves as the reference for all seven cases, so a failure in
// a single case points at its row path or its transpose pair and not at the input.
TEST_F(OceanKernels, EveryFFTPathWithEveryTransposeMatchesTheDirectDFT)
{
    const Field input = ocean_reference::randomField(kN, 2024);
    const Field expected = ocean_reference::inverseDft2D(input, kN);
    // Rounding error grows with the size of the values, so the difference is judged against the
    // largest expected magnitude: with a scale of 1500 the bound of 2e-6 allows an error of 0.003.
    const double scale = ocean_reference::maxMagnitude(expected);
    using T = CL_FFTCalculator::Transpose;
    using P = CL_FFTCalculator::FFTPath;
    // The last case has no transposes in its path, so its kPlain only fills the column.
    const struct {
        const char* name;
        P path;
        T transpose;
    } cases[] = {
        {"radix-8 passes, plain transposes", P::kRadix8Passes, T::kPlain},
        {"radix-8 passes, 16x16 tiles", P::kRadix8Passes, T::kTiled16},
        {"radix-8 passes, 8x8 tiles", P::kRadix8Passes, T::kTiled8},
        {"local-memory rows, plain transposes", P::kLocalRows, T::kPlain},
        {"local-memory rows, 16x16 tiles", P::kLocalRows, T::kTiled16},
        {"local-memory rows, 8x8 tiles", P::kLocalRows, T::kTiled8},
        {"local-memory rows and columns", P::kLocalRowsAndColumns, T::kPlain},
    };
    for (const auto& c : cases) {
        // Both setters replace what init chose for the device, which lets a single machine run
        // combinations it would not pick itself.
        calculator.setFFTPath(c.path);
        calculator.setTransposeVariant(c.transpose);
        // fft2D works in place, so the field holds the previous case's output by now and the input
        // has to be uploaded again for each case.
        upload(calculator.field(0), input);
        calculator.fft2D(calculator.field(0));
        ASSERT_EQ(calculator.queue()->finish(), CL_SUCCESS);
        // Single precision over 512 x 512 points: outputs reach ~1500, the largest error
        // is ~4e-7 of that (6e-4) on PoCL; the bound is 2e-6 of the largest output.
        const double error = ocean_reference::maxDifference(download(calculator.field(0)), expected);
        EXPECT_LT(error / scale, 2e-6) << c.name << ": max error " << error << " of " << scale;
    }
}

// The three fields in two launches give, each, what the same path gives the field alone (and
// that matches the direct DFT above): from three different fields, so that none takes
// another's input or output.
TEST_F(OceanKernels, TheThreeFieldsAtOnceEqualEachFieldAlone)
{
    // The path must be set here: on the other two, fft2DFields handles one field after another,
    // and the test would compare that code with itself.
    calculator.setFFTPath(CL_FFTCalculator::FFTPath::kLocalRowsAndColumns);
    std::vector<Field> inputs, alone;
    // Field 0 serves as the work buffer for all three single transforms. Each result is downloaded
    // before the next upload overwrites it, and the seeds 100, 101 and 102 keep the inputs
    // different.
    for (int f = 0; f < 3; ++f) {
        inputs.push_back(ocean_reference::randomField(kN, 100 + f));
        upload(calculator.field(0), inputs[f]);
        calculator.fft2D(calculator.field(0));
        alone.push_back(download(calculator.field(0)));
    }
    // All inputs are uploaded again, because field 0 still holds the last single transform and
    // fields 1 and 2 have not been filled by this test.
    for (int f = 0; f < 3; ++f) upload(calculator.field(f), inputs[f]);
    calculator.fft2DFields();
    for (int f = 0; f < 3; ++f) {
        // Two all-zero results would also be equal, so the single result must first show a
        // magnitude above 1.
        EXPECT_GT(ocean_reference::maxMagnitude(alone[f]), 1.0) << "field " << f << ": a transform, not zeros";
        // The bound is exactly zero, not a tolerance: both launches are expected to do the same
        // arithmetic on a field, whatever its position among the three.
        EXPECT_EQ(ocean_reference::maxDifference(download(calculator.field(f)), alone[f]), 0.0) << "field " << f;
    }
}

// Every transpose over sizes other than the calculator's and local sizes the runtime or the
// caller picks, between guard zones: out(x, y) = in(y, x), times (-1)^(x + y) in the Scale forms.
TEST_F(OceanKernels, TransposesMatchTheHostTransposeForAnySizeAndLocalSize)
{
    // An explicit local size has to divide n in both directions: 100 = 4 x 25 and 25 x 4, 48 = 3 x
    // 16, 24 = 3 x 8. As 37 is prime, 1 x 1 is the small choice left there. An empty WorkSize
    // leaves the choice to the runtime.
    const struct {
        const char* kernel;
        bool sign;
        int n;
        qb::WorkSize local;
    } cases[] = {
        {"transpose", false, kN, qb::WorkSize()},
        {"transposeScale", true, kN, qb::WorkSize()},
        {"transposeScale", true, kN, qb::WorkSize(64, 4, 1)},
        {"transpose", false, 100, qb::WorkSize()},
        {"transposeScale", true, 100, qb::WorkSize(4, 25, 1)},
        {"transposeScale", true, 37, qb::WorkSize(1, 1, 1)},
        {"transposeScale", true, 37, qb::WorkSize()},
        {"transpose16x16Local", false, 48, qb::WorkSize(16, 16, 1)},
        {"transposeScale16x16Local", true, 48, qb::WorkSize(16, 16, 1)},
        {"transposeScale8x8Local", true, 24, qb::WorkSize(8, 8, 1)},
    };
    for (const auto& c : cases) {
        const std::size_t n = static_cast<std::size_t>(c.n);
        std::vector<float> in(2 * n * n);
        // Each point gets its own value, so a misplaced element shows. The values are exact in
        // single precision (the largest real part is 262143.25 for n = 512), which is why the
        // results can be compared without a tolerance.
        for (std::size_t i = 0; i < n * n; ++i) {
            in[2 * i] = static_cast<float>(i) + 0.25f;
            in[2 * i + 1] = -0.5f * static_cast<float>(i);
        }
        qb::cl::testing::GuardZones zones(context.get(), calculator.queue());
        qb::cl::Buffer* out = zones.guarded("out", in.size() * 4);
        qb::cl::testing::runKernel(calculator.queue(), context->program("transpose")->kernel(c.kernel),
                                   qb::WorkSize(n, n, 1), c.local, zones.plain(in), out);
        std::vector<float> got(in.size());
        ASSERT_EQ(calculator.queue()->enqueueReadBuffer(out, true, 0, got.size() * 4, got.data()), CL_SUCCESS);
        int wrong = 0;
        for (std::size_t y = 0; y < n; ++y)
            for (std::size_t x = 0; x < n; ++x) {
                // The condition groups as (c.sign && (x + y) odd), so the plain forms get a factor
                // of 1 everywhere.
                const float s = c.sign && (x + y) % 2 ? -1.0f : 1.0f;
                // For n = 100, x = 3, y = 2: to = 203 and from = 302, and the sum 5 is odd. A
                // Scale kernel must therefore turn the input (302.25, -151) into (-302.25, 151) at
                // point 203.
                const std::size_t to = x + y * n, from = y + x * n;
                wrong += got[2 * to] != s * in[2 * from] || got[2 * to + 1] != s * in[2 * from + 1];
            }
        EXPECT_EQ(wrong, 0) << c.kernel << ", n = " << n << ", local "
                            << (c.local.dims() ? std::to_string(c.local.x()) + " x " + std::to_string(c.local.y())
                                               : std::string("the runtime's"));
        EXPECT_TRUE(zones.intact()) << c.kernel << ", n = " << n;
    }
}

TEST_F(OceanKernels, OneStepGivesTheReferenceSurfaceAndNormals)
{
    // 1.5 is exact in both float and double, so the kernels and the double-precision reference
    // work at the same time.
    const double time = 1.5;
    calculator.compute(static_cast<float>(time));
    // The reference starts from the calculator's own h0 and omega, so the test covers the work of
    // a step and not how the initial spectrum is made.
    const ocean_reference::Spectra s =
        ocean_reference::spectraAt(calculator.h0(), calculator.omega(), kN, time);
    const std::vector<ocean_reference::Texel> expected = ocean_reference::displacementMap(
        ocean_reference::inverseDft2D(s.height, kN), ocean_reference::inverseDft2D(s.dx, kN),
        ocean_reference::inverseDft2D(s.dz, kN), 0.75);
    // The normals are derived from the reference displacement, not from the image read back, so an
    // error in the computed displacement cannot carry over into the expected normals. The last
    // argument is 2000 / 512 = 3.90625.
    const std::vector<ocean_reference::Texel> expectedNormals =
        ocean_reference::normalMap(expected, kN, 2000.0 / kN);

    const std::vector<float> disp = readImage(calculator.displacementImage());
    const std::vector<float> norm = readImage(calculator.normalImage());
    double largest = 0.0, error = 0.0, normalError = 0.0, jacobianError = 0.0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        for (int c = 0; c < 4; ++c) {
            largest = std::max(largest, std::abs(expected[i].v[c]));
            error = std::max(error, std::abs(disp[4 * i + c] - expected[i].v[c]));
        }
        // The first three components are the normal and the fourth is the Jacobian. They are
        // tracked apart and bounded absolutely, while the displacement error is taken relative to
        // its largest value.
        for (int c = 0; c < 3; ++c)
            normalError = std::max(normalError, std::abs(norm[4 * i + c] - expectedNormals[i].v[c]));
        jacobianError = std::max(jacobianError, std::abs(norm[4 * i + 3] - expectedNormals[i].v[3]));
    }
    // Waves of tens of units: a real surface, not a flat or empty one.
    EXPECT_GT(largest, 10.0);
    // Measured on PoCL: 4e-7 of the largest value, 2e-6 on normals and Jacobians.
    EXPECT_LT(error / largest, 2e-6) << "max error " << error << " of " << largest;
    EXPECT_LT(normalError, 2e-5);
    EXPECT_LT(jacobianError, 2e-5);
}

TEST_F(OceanKernels, SurfaceMovesWithTime)
{
    calculator.compute(0.0f);
    const std::vector<float> before = readImage(calculator.displacementImage());
    calculator.compute(0.05f);
    const std::vector<float> after = readImage(calculator.displacementImage());
    double change = 0.0;
    // Only the second component of each texel is compared. The explicit double is needed because
    // the difference is a float and std::max could not deduce one type from the two arguments.
    for (std::size_t i = 0; i < before.size(); i += 4) change = std::max<double>(change, std::abs(after[i + 1] - before[i + 1]));
    EXPECT_GT(change, 0.01);
}

TEST_F(OceanKernels, ACPUDeviceTakesThePlainTransposesAndTheLocalRowsAndColumns)
{
    // The expectations below hold for a CPU device only, so on another kind of device the test
    // stops here instead of reporting wrong choices.
    ASSERT_TRUE(calculator.isCPUDevice()) << "this machine's OpenCL device is PoCL's CPU device";
    EXPECT_EQ(calculator.transposeVariant(), CL_FFTCalculator::Transpose::kPlain);
    // Zero dimensions mean that no local size is passed for the plain transposes.
    EXPECT_EQ(calculator.transposeLocalSize().dims(), 0);
    EXPECT_EQ(calculator.fftPath(), CL_FFTCalculator::FFTPath::kLocalRowsAndColumns);
}

}  // namespace
