// Every ocean kernel that writes a buffer, launched as the calculator launches it on outputs
// between guard zones: no byte around them may change.
//
// Kernels that write only images (bounds-checked by the runtime): updateHeightMap,
// updateNormalMap.
#include <gtest/gtest.h>

#include <vector>

#include "cl_swell_testing/kernels_fixture.h"
#include "qb/cl/context.h"
#include "qb/cl/program.h"
#include "qb/cl/testing/guard_zone.h"
#include "qb/cl/testing/run_kernel.h"

namespace {

using ocean_test::kN;
using qb::WorkSize;
using qb::cl::testing::GuardZones;
using Transpose = CL_FFTCalculator::Transpose;

// A complex value is two floats, 8 bytes, so a field takes 512 x 512 x 8 = 2097152 bytes. The
// guarded outputs get exactly this size, so a write one element too far lands in a guard zone.
constexpr std::uint64_t kFieldBytes = std::uint64_t(kN) * kN * 8;
// One work item per eight points: 262144 / 8 = 32768.
constexpr std::uint64_t kRowItems = std::uint64_t(kN) * kN / 8;

// The calculator's programs, by the names it builds them under.
const char* const kPrograms[] = {"ocean", "fftradix", "transpose"};

// Public for the case table.
class OceanGuardZones : public ocean_test::OceanKernels {
public:
    using OceanKernels::calculator;

    // The arguments after the local size are handed on in the order given, so they must follow the
    // kernel's parameter list in number, order and type.
    template <typename... Args>
    void run(const char* program, const char* kernel, const WorkSize& global, const WorkSize& local, Args... args)
    {
        qb::cl::testing::runKernel(calculator.queue(), context->program(program)->kernel(kernel), global, local,
                                   args...);
    }

    // A field of complex values, in and out of the kernels.
    std::vector<float> field() const
    {
        std::vector<float> values(2 * std::size_t(kN) * kN);
        // The values run from -5.0 to about 5.2 and repeat every 1021 floats. A row holds 1024
        // floats, so neighbouring rows start at different points of the cycle and are not copies
        // of each other.
        for (std::size_t i = 0; i < values.size(); ++i) values[i] = float(i % 1021) * 0.01f - 5.0f;
        return values;
    }

    // A transpose pair as the calculator selects it: the kernel and its local size.
    void transpose(GuardZones& z, Transpose variant, bool scale)
    {
        // The variant is set first because transposeLocalSize, read for the launch below, depends
        // on it. A tiled kernel launched with another variant's local size would not be the launch
        // the calculator makes.
        calculator.setTransposeVariant(variant);
        const char* name = nullptr;
        switch (variant) {
        case Transpose::kPlain: name = scale ? "transposeScale" : "transpose"; break;
        case Transpose::kTiled16: name = scale ? "transposeScale16x16Local" : "transpose16x16Local"; break;
        case Transpose::kTiled8: name = scale ? "transposeScale8x8Local" : "transpose8x8Local"; break;
        }
        run("transpose", name, WorkSize(kN, kN, 1), calculator.transposeLocalSize(), z.plain(field()),
            z.guarded("out", kFieldBytes));
    }
};

using GuardCase = qb::cl::testing::GuardCase<OceanGuardZones>;

// The launches of cl_swell_calculator.cpp, one case per kernel.
const std::vector<GuardCase>& guardCases()
{
    using T = OceanGuardZones;
    // Built on the first call and then shared by both tests. The lambdas capture nothing: the
    // fixture and the zones come in as parameters, so no case holds on to a fixture that is gone.
    static const std::vector<GuardCase> cases = {
        {"generateSpectrum",
         [](T& t, GuardZones& z) {
             // The scalars are given their exact types, a 32-bit integer (513) and a float,
             // because OpenCL checks an argument's size against the kernel's parameter.
             t.run("ocean", "generateSpectrum", WorkSize(kN, kN), WorkSize(16, 16), z.plain(t.calculator.h0()),
                   z.plain(t.calculator.omega()), z.guarded("F0", kFieldBytes), z.guarded("F1", kFieldBytes),
                   z.guarded("F2", kFieldBytes), std::int32_t(kN + 1), 1.5f);
         }},
        {"fftRadix8",
         [](T& t, GuardZones& z) {
             qb::cl::Buffer* in = z.plain(t.field());
             qb::cl::Buffer* out = z.guarded("out", kFieldBytes);
             // 8 x 8 x 8 = 512, so three passes make up a row transform. Each reads the same input
             // here instead of the previous pass's output: the case is about where a pass writes,
             // not about its values.
             for (std::int32_t pass = 0; pass < 3; ++pass)
                 t.run("fftradix", "fftRadix8", WorkSize(kRowItems), WorkSize(128), in, out, pass);
         }},
        {"fftRadix8LDS512",
         [](T& t, GuardZones& z) {
             // 32768 items in groups of 64 make 512 groups, one per row: 64 items with eight
             // points each cover its 512 points.
             t.run("fftradix", "fftRadix8LDS512", WorkSize(kRowItems), WorkSize(64), z.plain(t.field()),
                   z.guarded("out", kFieldBytes));
         }},
        {"fftRadix8LDS512Fields",
         [](T& t, GuardZones& z) {
             // The third dimension counts the fields. In each, 8 x 4096 items in groups of 8 x 8
             // give 512 groups, again one per row.
             t.run("fftradix", "fftRadix8LDS512Fields", WorkSize(8, 8 * kN, 3), WorkSize(8, 8, 1), z.plain(t.field()),
                   z.plain(t.field()), z.plain(t.field()), z.guarded("out0", kFieldBytes),
                   z.guarded("out1", kFieldBytes), z.guarded("out2", kFieldBytes));
         }},
        {"fftColumns8LDS512Fields",
         [](T& t, GuardZones& z) {
             // For each field, 512 x 64 items in groups of 8 x 64 give 64 groups, so a group
             // answers for eight of the 512 columns.
             t.run("fftradix", "fftColumns8LDS512Fields", WorkSize(kN, 64, 3), WorkSize(8, 64, 1),
                   z.plain(t.field()), z.plain(t.field()), z.plain(t.field()), z.guarded("out0", kFieldBytes),
                   z.guarded("out1", kFieldBytes), z.guarded("out2", kFieldBytes));
         }},
        {"fftScale",
         [](T& t, GuardZones& z) {
             // This kernel works in place, so its single buffer is both guarded and filled with
             // the field. The same goes for fftSwapReIm below.
             t.run("fftradix", "fftScale", WorkSize(kN, kN, 1), WorkSize(16, 16, 1),
                   z.guarded("data", kFieldBytes, t.field().data()));
         }},
        {"fftSwapReIm",
         [](T& t, GuardZones& z) {
             t.run("fftradix", "fftSwapReIm", WorkSize(std::uint64_t(kN) * kN, 1, 1), WorkSize(128, 1, 1),
                   z.guarded("data", kFieldBytes, t.field().data()));
         }},
        {"transpose", [](T& t, GuardZones& z) { t.transpose(z, Transpose::kPlain, false); }},
        {"transposeScale", [](T& t, GuardZones& z) { t.transpose(z, Transpose::kPlain, true); }},
        {"transpose16x16Local", [](T& t, GuardZones& z) { t.transpose(z, Transpose::kTiled16, false); }},
        {"transposeScale16x16Local", [](T& t, GuardZones& z) { t.transpose(z, Transpose::kTiled16, true); }},
        {"transpose8x8Local", [](T& t, GuardZones& z) { t.transpose(z, Transpose::kTiled8, false); }},
        {"transposeScale8x8Local", [](T& t, GuardZones& z) { t.transpose(z, Transpose::kTiled8, true); }},
    };
    return cases;
}

TEST_F(OceanGuardZones, NoKernelWritesOutsideItsBuffers)
{
    qb::cl::testing::expectEveryCaseIntact(*this, context.get(), calculator.queue(), guardCases());
}

TEST_F(OceanGuardZones, EveryKernelThatWritesABufferHasACase)
{
    // Coverage is checked against the kernels of the built programs, not against a second list, so
    // a case has to carry its kernel's exact name and a new program has to be added to kPrograms.
    std::vector<const qb::cl::Program*> programs;
    for (const char* name : kPrograms) programs.push_back(context->program(name));
    qb::cl::testing::expectEveryBufferWriterCovered(programs, guardCases());
}

}  // namespace
