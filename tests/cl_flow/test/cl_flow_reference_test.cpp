// The flow kernels of both modes against the CPU reference: each kernel on small random
// inputs, then the whole calculator on small frame pairs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "cl_flow_calculator.h"
#include "qb/cl/testing/device_context.h"
#include "cl_flow_testing/test_frames.h"
#include "pxl/pxl_io.h"
#include "pxl/pxl_video.h"
#include "qb/resources.h"
#include "tvl1/ogg_decoder.h"
#include "tvl1_reference/tvl1_reference.h"
#include "cl_flow_testing/frame_pairs.h"
#include "cl_flow_step_fixture.h"
#include "cl_flow_steps.h"

namespace {

namespace ref = tvl1::reference;
using flow_test::KernelSteps;
using flow_test::kH;
using flow_test::kModes;
using flow_test::kW;
using flow_test::modeName;
using flow_test::clipPair;
using flow_test::expectCloseFlows;
using flow_test::FramePair;
using flow_test::kFrameH;
using flow_test::kFrameW;
using flow_test::StepTest;
using flow_test::texturePair;
using flow_test::turnAndMove;

std::vector<std::uint8_t> randomBytes(std::size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<std::uint8_t> bytes(count);
    for (auto& b : bytes) b = std::uint8_t(byte(random));
    return bytes;
}

ref::Pixels randomPixels(int w, int h, unsigned seed)
{
    ref::Pixels p(w, h);
    p.values = randomBytes(p.values.size(), seed);
    return p;
}

template <int N>
ref::Grid<float, N> randomGrid(int w, int h, float lo, float hi, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(lo, hi);
    ref::Grid<float, N> g(w, h);
    for (auto& v : g.values) v = value(random);
    return g;
}

// Residuals (rho_c, |grad|^2) of every branch of the data step: a tenth without gradient.
ref::Residual randomResidual(int w, int h, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> rho(-80.0f, 80.0f), g2(0.0f, 3000.0f), flat(0.0f, 1.0f);
    ref::Residual r(w, h);
    for (int i = 0; i < w * h; ++i) {
        r.values[2 * i] = rho(random);
        r.values[2 * i + 1] = flat(random) < 0.1f ? 0.0f : g2(random);
    }
    return r;
}

// Bytes within `maxDifference` everywhere, at least `exactShare` of them equal.
void expectBytes(const ref::Pixels& kernel, const ref::Pixels& reference, int maxDifference, double exactShare)
{
    ASSERT_EQ(kernel.values.size(), reference.values.size());
    std::size_t exact = 0, worstAt = 0;
    int worst = 0;
    for (std::size_t i = 0; i < kernel.values.size(); ++i) {
        const int d = std::abs(int(kernel.values[i]) - int(reference.values[i]));
        exact += d == 0;
        if (d > worst) worst = d, worstAt = i;
    }
    EXPECT_LE(worst, maxDifference) << "pixel " << worstAt / 4 << " channel " << worstAt % 4 << ": kernel "
                                    << int(kernel.values[worstAt]) << ", reference " << int(reference.values[worstAt]);
    EXPECT_GE(double(exact) / kernel.values.size(), exactShare);
}

// Every value within absolute + relative * |reference|.
template <int N>
void expectFloats(const ref::Grid<float, N>& kernel, const ref::Grid<float, N>& reference, float absolute,
                  float relative)
{
    ASSERT_EQ(kernel.values.size(), reference.values.size());
    for (std::size_t i = 0; i < kernel.values.size(); ++i) {
        const float r = reference.values[i];
        ASSERT_NEAR(kernel.values[i], r, absolute + relative * std::abs(r)) << "value " << i % N << " of pixel " << i / N;
    }
}

// Tolerance of the 8-bit outputs: the kernels' float rounding (contractions, division) may
// differ from the reference's, which moves a value that lies on a rounding boundary by one
// byte. Every byte within 1, 99 % equal.
constexpr int kByteStep = 1;
constexpr double kExactBytes = 0.99;

// Decode with padded rows of the planes; the frame and the display image get the same RGBA.
TEST_P(StepTest, DecodeMatchesTheReference)
{
    constexpr int w = 40, h = 24, strideY = w + 8, strideC = w / 2 + 4;
    const std::vector<std::uint8_t> y = randomBytes(strideY * h, 1), u = randomBytes(strideC * h / 2, 2),
                                    v = randomBytes(strideC * h / 2, 25);
    qb::cl::Program* ogg = steps->ogg();
    auto frame = steps->pixels(w, h);
    auto display = steps->image(w, h);
    auto yb = steps->buffer(y), ub = steps->buffer(u), vb = steps->buffer(v);
    steps->run(ogg, steps->buffers() ? "oggDecodeBfr" : "oggDecodeImg", qb::WorkSize(w, h), qb::WorkSize(8, 8),
               frame.get(), display.get(), yb.get(), ub.get(), vb.get(), strideY, strideC, strideC, 1, 1);
    const ref::Pixels expected = ref::decode({y.data(), u.data(), v.data(), strideY, strideC, strideC, 1, 1}, w, h);
    expectBytes(steps->read(frame.get(), w, h), expected, kByteStep, kExactBytes);
    expectBytes(steps->read(display.get(), w, h), expected, kByteStep, kExactBytes);
}

TEST_P(StepTest, GaussMatchesTheReference)
{
    const ref::Pixels frame = randomPixels(kW, kH, 3);
    auto in = steps->pixels(frame);
    auto out = steps->pixels(kW, kH);
    steps->run("gauss5x5", kW, kH, in.get(), out.get(), kW, kH);
    expectBytes(steps->read(out.get(), kW, kH), ref::smooth(frame), kByteStep, kExactBytes);
}

TEST_P(StepTest, DownSampleMatchesTheReference)
{
    const ref::Pixels level = randomPixels(kW, kH, 4);
    auto in = steps->pixels(level);
    auto out = steps->pixels(kW / 2, kH / 2);
    steps->run("binom5x5DownSample", kW / 2, kH / 2, in.get(), out.get(), kW, kH);
    expectBytes(steps->read(out.get(), kW / 2, kH / 2), ref::downSample(level), kByteStep, kExactBytes);
}

TEST_P(StepTest, GradientAndDualStartMatchTheReference)
{
    const ref::Pixels level = randomPixels(kW, kH, 5);
    auto in = steps->pixels(level);
    auto grad = steps->pixels(kW, kH), p = steps->pixels(kW, kH);
    steps->run("grad_init_p", kW, kH, in.get(), grad.get(), p.get(), kW, kH);
    expectBytes(steps->read(grad.get(), kW, kH), ref::gradient(level), kByteStep, kExactBytes);
    expectBytes(steps->read(p.get(), kW, kH), ref::encodeDual(ref::Dual(kW, kH)), 0, 1.0);
}

TEST_P(StepTest, InitUZeroesTheFlow)
{
    auto u = steps->buffer(randomGrid<2>(kW, kH, -5.0f, 5.0f, 6).values);
    steps->run("init_u", kW, kH, u.get(), kW, kH);
    expectFloats(steps->readFloats<2>(u.get(), kW, kH), ref::Flow(kW, kH), 0.0f, 0.0f);
}

// Flows up to 4 px: some positions fall outside the level.
TEST_P(StepTest, WarpingMatchesTheReference)
{
    const ref::Pixels grad = randomPixels(kW, kH, 7);
    const ref::Flow u = randomGrid<2>(kW, kH, -4.0f, 4.0f, 8);
    auto g = steps->pixels(grad);
    auto ub = steps->buffer(u.values);
    auto out = steps->pixels(kW, kH);
    steps->run("warping", kW, kH, g.get(), ub.get(), out.get(), kW, kH);
    expectBytes(steps->read(out.get(), kW, kH), ref::warp(grad, u), kByteStep, kExactBytes);
}

// Tolerance: 1e-3 grey levels + 1e-5 relative (float rounding of the same sums).
TEST_P(StepTest, ResidualMatchesTheReference)
{
    const ref::Pixels previous = randomPixels(kW, kH, 9);
    ref::Pixels warped = randomPixels(kW, kH, 10);
    for (auto it = warped.values.begin() + 3; it < warped.values.end(); it += 4) *it = *it < 26 ? 0 : 255;
    const ref::Flow u = randomGrid<2>(kW, kH, -3.0f, 3.0f, 11);
    auto pb = steps->pixels(previous), wb = steps->pixels(warped);
    auto ub = steps->buffer(u.values), rho = steps->buffer(ref::Residual(kW, kH).values);
    steps->run("grad_rho_c", kW, kH, pb.get(), wb.get(), ub.get(), rho.get(), kW, kH);
    expectFloats(steps->readFloats<2>(rho.get(), kW, kH), ref::residual(previous, warped, u), 1e-3f, 1e-5f);
}

// Random warp gradients, residuals of all three branches of the data step, random duals.
// Tolerance: 1e-4 px + 1e-5 relative.
TEST_P(StepTest, PrimalUpdateMatchesTheReference)
{
    const ref::Pixels warped = randomPixels(kW, kH, 12), dual = randomPixels(kW, kH, 13);
    const ref::Residual rho = randomResidual(kW, kH, 14);
    ref::Flow u = randomGrid<2>(kW, kH, -3.0f, 3.0f, 15);
    auto wb = steps->pixels(warped), pb = steps->pixels(dual);
    auto rb = steps->buffer(rho.values), ub = steps->buffer(u.values);
    steps->run("update_u", kW, kH, wb.get(), rb.get(), pb.get(), ub.get(), settings.theta, lambdaTheta, tauTheta, kW, kH);
    ref::primalStep(warped, rho, ref::decodeDual(dual), u, settings.theta, lambdaTheta);
    expectFloats(steps->readFloats<2>(ub.get(), kW, kH), u, 1e-4f, 1e-5f);
}

TEST_P(StepTest, DualUpdateMatchesTheReference)
{
    const ref::Pixels dual = randomPixels(kW, kH, 16);
    const ref::Flow u = randomGrid<2>(kW, kH, -3.0f, 3.0f, 17);
    auto ub = steps->buffer(u.values);
    auto pb = steps->pixels(dual), out = steps->pixels(kW, kH);
    steps->run("update_p", kW, kH, ub.get(), pb.get(), out.get(), settings.theta, lambdaTheta, tauTheta, kW, kH);
    expectBytes(steps->read(out.get(), kW, kH), ref::encodeDual(ref::dualStep(u, ref::decodeDual(dual), tauTheta)),
                kByteStep, kExactBytes);
}

// The fused kernels and their launches over a level: update_u_p in 16 x 16 groups (the CUDA
// calculator's), update_u_p_rows in the OpenCL calculator's groups of a work-item per row.
struct FusedKernel {
    const char* name;
    qb::WorkSize global, local;
};

std::vector<FusedKernel> fusedKernels(int w, int h)
{
    return {{"update_u_p", qb::WorkSize(QB_TVL1Calculator::padded(2 * w), QB_TVL1Calculator::padded(2 * h)),
             qb::WorkSize(16, 16)},
            {"update_u_p_rows", CL_FLOWCalculator::fusedGlobal(w, h), qb::WorkSize(CL_FLOWCalculator::kFusedRows, 1)}};
}

// One fused launch is four primal-dual iterations with the dual rounded once, at the end;
// the level is larger than one 8 x 8 tile of update_u_p in both directions, so its tile
// borders matter. Tolerance: the flow within 1e-4 px + 1e-5 relative, the dual bytes as above.
TEST_P(StepTest, FusedUpdateIsFourIterationsOfTheReference)
{
    const ref::Pixels warped = randomPixels(kW, kH, 18), dual = randomPixels(kW, kH, 19);
    const ref::Residual rho = randomResidual(kW, kH, 20);
    const ref::Flow u0 = randomGrid<2>(kW, kH, -3.0f, 3.0f, 21);
    ref::Flow u = u0;
    ref::Dual p = ref::decodeDual(dual);
    ref::iterate(warped, rho, p, u, settings, 4, 4);
    auto wb = steps->pixels(warped), pb = steps->pixels(dual);
    auto rb = steps->buffer(rho.values), ub = steps->buffer(u0.values);
    for (const FusedKernel& k : fusedKernels(kW, kH)) {
        SCOPED_TRACE(k.name);
        auto pOut = steps->pixels(kW, kH);
        auto uOut = steps->buffer(ref::Flow(kW, kH).values);
        steps->run(steps->program(), k.name, k.global, k.local, wb.get(), rb.get(), pb.get(), ub.get(), pOut.get(),
                   uOut.get(), settings.theta, lambdaTheta, tauTheta, kW, kH);
        expectFloats(steps->readFloats<2>(uOut.get(), kW, kH), u, 1e-4f, 1e-5f);
        expectBytes(steps->read(pOut.get(), kW, kH), ref::encodeDual(p), kByteStep, kExactBytes);
    }
}

// The row kernel on a level of more than one of its tiles in both directions (2 x 3 tiles, the
// last ones partly outside) against update_u_p, whose arithmetic per pixel it repeats: the
// flow within 1e-4 px + 1e-5 relative (vector and scalar code of the same relaxed-math
// arithmetic round differently, by 2e-5 px at most here), the dual bytes as above.
TEST_P(StepTest, RowFusedUpdateMatchesTheSquareOneOverTiles)
{
    constexpr int w = 2 * (CL_FLOWCalculator::kFusedColumns - 8) - 13, h = 3 * (CL_FLOWCalculator::kFusedRows - 8) - 5;
    const ref::Pixels warped = randomPixels(w, h, 30), dual = randomPixels(w, h, 31);
    const ref::Residual rho = randomResidual(w, h, 32);
    const ref::Flow u = randomGrid<2>(w, h, -3.0f, 3.0f, 33);
    auto wb = steps->pixels(warped), pb = steps->pixels(dual), rb = steps->buffer(rho.values), ub = steps->buffer(u.values);
    std::vector<ref::Pixels> duals;
    std::vector<ref::Flow> flows;
    for (const FusedKernel& k : fusedKernels(w, h)) {
        auto pOut = steps->pixels(w, h);
        auto uOut = steps->buffer(ref::Flow(w, h).values);
        steps->run(steps->program(), k.name, k.global, k.local, wb.get(), rb.get(), pb.get(), ub.get(), pOut.get(),
                   uOut.get(), settings.theta, lambdaTheta, tauTheta, w, h);
        duals.push_back(steps->read(pOut.get(), w, h));
        flows.push_back(steps->readFloats<2>(uOut.get(), w, h));
    }
    expectFloats(flows[1], flows[0], 1e-4f, 1e-5f);
    expectBytes(duals[1], duals[0], kByteStep, kExactBytes);
}

// Separate updates round the dual to 8 bits after every iteration: eight of them, as the
// calculator issues them (p and p' swapped after each update_p). Tolerance: the flow's mean
// difference below 2e-4 px (1e-5 here; 2.4e-3 without the rounding), the dual bytes as above.
TEST_P(StepTest, SeparateIterationsRoundTheDualEveryTime)
{
    constexpr int kIterations = 8;
    const ref::Pixels warped = randomPixels(kW, kH, 26), dual = randomPixels(kW, kH, 27);
    const ref::Residual rho = randomResidual(kW, kH, 28);
    ref::Flow u = randomGrid<2>(kW, kH, -3.0f, 3.0f, 29);
    auto wb = steps->pixels(warped), rb = steps->buffer(rho.values), ub = steps->buffer(u.values);
    std::unique_ptr<qb::cl::Buffer> p = steps->pixels(dual), pNext = steps->pixels(kW, kH);
    for (int k = 0; k < kIterations; ++k) {
        steps->run("update_u", kW, kH, wb.get(), rb.get(), p.get(), ub.get(), settings.theta, lambdaTheta, tauTheta, kW, kH);
        steps->run("update_p", kW, kH, ub.get(), p.get(), pNext.get(), settings.theta, lambdaTheta, tauTheta, kW, kH);
        std::swap(p, pNext);
    }
    ref::Dual rp = ref::decodeDual(dual);
    ref::iterate(warped, rho, rp, u, settings, kIterations, 1);
    const ref::Flow kernel = steps->readFloats<2>(ub.get(), kW, kH);
    double sum = 0.0;
    for (std::size_t i = 0; i < u.values.size(); ++i) sum += std::abs(kernel.values[i] - u.values[i]);
    EXPECT_LT(sum / u.values.size(), 2e-4);
    expectBytes(steps->read(p.get(), kW, kH), ref::encodeDual(rp), kByteStep, kExactBytes);
}

TEST_P(StepTest, MedianMatchesTheReference)
{
    const ref::Flow u = randomGrid<2>(kW, kH, -3.0f, 3.0f, 22);
    auto ub = steps->buffer(u.values), out = steps->buffer(ref::Flow(kW, kH).values);
    steps->run("median3x3", kW, kH, ub.get(), out.get(), kW, kH);
    expectFloats(steps->readFloats<2>(out.get(), kW, kH), ref::median(u), 0.0f, 0.0f);
}

// To a finer level of odd size (the halving dropped its last column and row). Tolerance: 1e-5 px (a few float steps of the 3 px inputs) + 1e-5 relative.
TEST_P(StepTest, UpSampleMatchesTheReference)
{
    constexpr int sw = 20, sh = 11, dw = 41, dh = 23;
    const ref::Flow coarse = randomGrid<2>(sw, sh, -3.0f, 3.0f, 23);
    auto in = steps->buffer(coarse.values), out = steps->buffer(ref::Flow(dw, dh).values);
    steps->run("binom5x5UpSample", dw, dh, in.get(), out.get(), sw, sh, dw, dh);
    expectFloats(steps->readFloats<2>(out.get(), dw, dh), ref::upSample(coarse, dw, dh), 1e-5f, 1e-5f);
}

// Flows up to 12 px: saturations up to 1 at the colour scale 30.
TEST_P(StepTest, ColourCodeMatchesTheReference)
{
    constexpr float kScale = 30.0f;
    const ref::Flow u = randomGrid<2>(kW, kH, -12.0f, 12.0f, 24);
    auto ub = steps->buffer(u.values);
    auto out = steps->image(kW, kH);
    steps->run("color_code", kW, kH, ub.get(), out.get(), kScale, kW, kH);
    expectBytes(steps->read(out.get(), kW, kH), ref::colorCode(u, kScale), kByteStep, kExactBytes);
}

INSTANTIATE_TEST_SUITE_P(Modes, StepTest, kModes, modeName);

enum class Source { kTexture, kClip };

struct FlowCase {
    const char* name;
    Source source;
    int mode;
    bool fused, median, stopAtLevel1;
};

ref::Settings referenceSettings(const FlowCase& c)
{
    ref::Settings s;
    s.medianFilter = c.median;
    s.stopAtLevel1 = c.stopAtLevel1;
    s.iterationsPerRounding = c.fused ? 4 : 1;
    return s;
}

ref::Flow referenceFlow(const FramePair& pair, const ref::Settings& s)
{
    auto levels = [&](const flow_test::Frame& f) {
        const ref::Planes planes{f.y.data(), f.u.data(), f.v.data(), f.width, f.width / 2, f.width / 2, 1, 1};
        return ref::pyramid(ref::decode(planes, f.width, f.height), s.levels);
    };
    return ref::flow(levels(pair.previous), levels(pair.current), s);
}

class WholeFlowTest : public qbcl_test::DeviceTest, public ::testing::WithParamInterface<FlowCase> {
protected:
    void SetUp() override
    {
        qbcl_test::DeviceTest::SetUp();
        qb::Resources::instance().setReadPath(CL_FLOW_DATA);
    }

    // The calculator's level-0 flow after the previous and then the current frame.
    ref::Flow kernelFlow(const FramePair& pair, const FlowCase& c)
    {
        qb::BaseTexture2D left{CL_FLOWCalculator::kImageFormat, kFrameW, kFrameH};
        qb::BaseTexture2D right{CL_FLOWCalculator::kImageFormat, kFrameW, kFrameH};
        CL_FLOWCalculator calc;
        flow_test::runFramePair(calc, *context, left, right, pair, c.mode, c.median, c.fused, c.stopAtLevel1);
        ref::Flow flow(kFrameW, kFrameH);
        QB_CL_CHECK(calc.commandQueue()->enqueueReadBuffer(calc.flow(0), flow.values.data(), false));
        return flow;
    }
};

TEST_P(WholeFlowTest, MatchesTheReferenceFlow)
{
    const FlowCase& c = GetParam();
    const FramePair pair = c.source == Source::kTexture ? texturePair() : clipPair(CL_FLOW_DATA);
    expectCloseFlows(kernelFlow(pair, c), referenceFlow(pair, referenceSettings(c)));
}

// The reference itself recovers the texture's motion (the pixel at x moves to x', where
// x' - turnAndMove(x') = x). Tolerance, 16 px from the border: the mean end-point error
// against the true flow below 0.06 px, 98 % of the pixels within 0.15 px (0.02 px and all
// of them on the machine this was written on).
TEST(ReferenceFlowTest, FollowsTheTexturesMotion)
{
    const FramePair pair = texturePair();
    ref::Settings settings;
    settings.iterationsPerRounding = 4;
    const ref::Flow flow = referenceFlow(pair, settings);
    constexpr int kMargin = 16;
    double sum = 0.0;
    std::size_t close = 0, n = 0;
    for (int y = kMargin; y < kFrameH - kMargin; ++y)
        for (int x = kMargin; x < kFrameW - kMargin; ++x) {
            std::array<float, 2> d = turnAndMove(float(x), float(y));
            for (int k = 0; k < 4; ++k) d = turnAndMove(float(x) + d[0], float(y) + d[1]);
            const float e = std::hypot(flow.at(x, y)[0] - d[0], flow.at(x, y)[1] - d[1]);
            sum += e;
            close += e < 0.15f;
            ++n;
        }
    EXPECT_LT(sum / n, 0.06);
    EXPECT_GE(double(close) / n, 0.98);
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, WholeFlowTest,
    ::testing::Values(FlowCase{"texture_images_fused", Source::kTexture, CL_FLOWCalculator::kImageMode, true, true, false},
                      FlowCase{"texture_buffers_fused", Source::kTexture, CL_FLOWCalculator::kBufferMode, true, true, false},
                      FlowCase{"texture_images_separate", Source::kTexture, CL_FLOWCalculator::kImageMode, false, true, false},
                      FlowCase{"texture_buffers_separate", Source::kTexture, CL_FLOWCalculator::kBufferMode, false, true, false},
                      FlowCase{"texture_images_no_median_stop_at_level_1", Source::kTexture,
                               CL_FLOWCalculator::kImageMode, true, false, true},
                      FlowCase{"clip_images_fused", Source::kClip, CL_FLOWCalculator::kImageMode, true, true, false},
                      FlowCase{"clip_buffers_fused", Source::kClip, CL_FLOWCalculator::kBufferMode, true, true, false},
                      FlowCase{"clip_images_separate", Source::kClip, CL_FLOWCalculator::kImageMode, false, true, false}),
    [](const ::testing::TestParamInfo<FlowCase>& info) { return std::string(info.param.name); });

}  // namespace
