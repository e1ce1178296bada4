// Every optical-flow kernel that writes a buffer, in both modes, launched as the calculator
// launches it (a level of odd size, the padded global size) on outputs between guard zones:
// no byte around them may change. Each output is exactly the level's data, so a write past
// the level shows too.
//
// Kernels that write only images (bounds-checked by the runtime): color_code, oggDecodeImg,
// and in image mode gauss5x5, binom5x5DownSample, grad_init_p, warping and update_p.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qb/cl/testing/guard_zone.h"
#include "cl_flow_step_fixture.h"

namespace {

namespace ref = tvl1::reference;
using flow_test::kH;
using flow_test::kW;
using qb::WorkSize;
using qb::cl::Buffer;
using qb::cl::testing::GuardZones;

// The coarser level below kW x kH, as the calculator halves.
constexpr int kCoarseW = kW / 2;
constexpr int kCoarseH = kH / 2;
// The decoder runs over the work size, a multiple of the 8 x 8 groups.
constexpr int kFrameW = 40;
constexpr int kFrameH = 24;

std::uint64_t flowBytes(int w, int h) { return std::uint64_t(8) * w * h; }

// Public for the case table.
class FlowGuardZones : public flow_test::StepTest {
public:
    using StepTest::lambdaTheta;
    using StepTest::settings;
    using StepTest::steps;
    using StepTest::tauTheta;

    // A pipeline object the kernel writes: guarded in buffer mode, an image in image mode.
    Buffer* pixelsOut(GuardZones& z, const char* name, int w, int h)
    {
        if (steps->buffers()) return z.guarded(name, std::uint64_t(4) * w * h);
        return keep(steps->image(w, h));
    }
    // A pipeline object the kernel reads (black).
    Buffer* pixelsIn(int w, int h) { return keep(steps->pixels(ref::Pixels(w, h))); }
    // A flow of zeros, or a residual, the kernel reads.
    Buffer* floatsIn(GuardZones& z, int w, int h) { return z.plain(ref::Flow(w, h).values); }
    // A flow the kernel reads and writes.
    Buffer* floatsInOut(GuardZones& z, const char* name, int w, int h)
    {
        return z.guarded(name, flowBytes(w, h), ref::Flow(w, h).values.data());
    }

private:
    Buffer* keep(std::unique_ptr<Buffer> object)
    {
        objects_.push_back(std::move(object));
        return objects_.back().get();
    }

    std::vector<std::unique_ptr<Buffer>> objects_;
};

using GuardCase = qb::cl::testing::GuardCase<FlowGuardZones>;

// The launches of cl_flow_calculator.cpp at one level, one case per kernel.
const std::vector<GuardCase>& guardCases()
{
    using T = FlowGuardZones;
    static const std::vector<GuardCase> cases = {
        {"oggDecodeBfr",
         [](T& t, GuardZones& z) {
             const std::vector<std::uint8_t> y(kFrameW * kFrameH, 100), c(kFrameW * kFrameH / 4, 128);
             t.steps->run(t.steps->ogg(), "oggDecodeBfr", WorkSize(kFrameW, kFrameH), WorkSize(8, 8),
                          z.guarded("frame", std::uint64_t(4) * kFrameW * kFrameH),
                          t.steps->image(kFrameW, kFrameH).get(), z.plain(y), z.plain(c), z.plain(c), kFrameW,
                          kFrameW / 2, kFrameW / 2, 1, 1);
         }},
        {"gauss5x5",
         [](T& t, GuardZones& z) {
             t.steps->run("gauss5x5", kW, kH, t.pixelsIn(kW, kH), t.pixelsOut(z, "level0", kW, kH), kW, kH);
         }},
        {"binom5x5DownSample",
         [](T& t, GuardZones& z) {
             t.steps->run("binom5x5DownSample", kCoarseW, kCoarseH, t.pixelsIn(kW, kH),
                          t.pixelsOut(z, "dst", kCoarseW, kCoarseH), kW, kH);
         }},
        {"init_u", [](T& t, GuardZones& z) { t.steps->run("init_u", kW, kH, t.floatsInOut(z, "u", kW, kH), kW, kH); }},
        {"grad_init_p",
         [](T& t, GuardZones& z) {
             t.steps->run("grad_init_p", kW, kH, t.pixelsIn(kW, kH), t.pixelsOut(z, "grad", kW, kH),
                          t.pixelsOut(z, "p", kW, kH), kW, kH);
         }},
        {"warping",
         [](T& t, GuardZones& z) {
             t.steps->run("warping", kW, kH, t.pixelsIn(kW, kH), t.floatsIn(z, kW, kH), t.pixelsOut(z, "warp", kW, kH),
                          kW, kH);
         }},
        {"grad_rho_c",
         [](T& t, GuardZones& z) {
             t.steps->run("grad_rho_c", kW, kH, t.pixelsIn(kW, kH), t.pixelsIn(kW, kH), t.floatsIn(z, kW, kH),
                          z.guarded("rho", flowBytes(kW, kH)), kW, kH);
         }},
        {"update_u",
         [](T& t, GuardZones& z) {
             t.steps->run("update_u", kW, kH, t.pixelsIn(kW, kH), t.floatsIn(z, kW, kH), t.pixelsIn(kW, kH),
                          t.floatsInOut(z, "u", kW, kH), t.settings.theta, t.lambdaTheta, t.tauTheta, kW, kH);
         }},
        {"update_p",
         [](T& t, GuardZones& z) {
             t.steps->run("update_p", kW, kH, t.floatsIn(z, kW, kH), t.pixelsIn(kW, kH), t.pixelsOut(z, "pOut", kW, kH),
                          t.settings.theta, t.lambdaTheta, t.tauTheta, kW, kH);
         }},
        {"update_u_p",
         [](T& t, GuardZones& z) {
             const WorkSize global(QB_TVL1Calculator::padded(2 * kW), QB_TVL1Calculator::padded(2 * kH));
             t.steps->run(t.steps->program(), "update_u_p", global, WorkSize(16, 16), t.pixelsIn(kW, kH),
                          t.floatsIn(z, kW, kH), t.pixelsIn(kW, kH), t.floatsIn(z, kW, kH),
                          t.pixelsOut(z, "pOut", kW, kH), z.guarded("uOut", flowBytes(kW, kH)), t.settings.theta,
                          t.lambdaTheta, t.tauTheta, kW, kH);
         }},
        {"update_u_p_rows",
         [](T& t, GuardZones& z) {
             t.steps->run(t.steps->program(), "update_u_p_rows", CL_FLOWCalculator::fusedGlobal(kW, kH),
                          WorkSize(CL_FLOWCalculator::kFusedRows, 1), t.pixelsIn(kW, kH), t.floatsIn(z, kW, kH),
                          t.pixelsIn(kW, kH), t.floatsIn(z, kW, kH), t.pixelsOut(z, "pOut", kW, kH),
                          z.guarded("uOut", flowBytes(kW, kH)), t.settings.theta, t.lambdaTheta, t.tauTheta, kW, kH);
         }},
        {"median3x3",
         [](T& t, GuardZones& z) {
             t.steps->run("median3x3", kW, kH, t.floatsIn(z, kW, kH), z.guarded("uOut", flowBytes(kW, kH)), kW, kH);
         }},
        {"binom5x5UpSample",
         [](T& t, GuardZones& z) {
             t.steps->run("binom5x5UpSample", kW, kH, t.floatsIn(z, kCoarseW, kCoarseH),
                          z.guarded("dst", flowBytes(kW, kH)), kCoarseW, kCoarseH, kW, kH);
         }},
    };
    return cases;
}

TEST_P(FlowGuardZones, NoKernelWritesOutsideItsBuffers)
{
    qb::cl::testing::expectEveryCaseIntact(*this, context.get(), queue, guardCases());
}

TEST_P(FlowGuardZones, EveryKernelThatWritesABufferHasACase)
{
    qb::cl::testing::expectEveryBufferWriterCovered({steps->program(), steps->ogg()}, guardCases());
}

INSTANTIATE_TEST_SUITE_P(Modes, FlowGuardZones, flow_test::kModes, flow_test::modeName);

}  // namespace
