#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "cl_flow_calculator.h"
#include "qb/cl/testing/device_context.h"
#include "cl_flow_testing/test_frames.h"
#include "cl_flow_steps.h"
#include "pxl/pxl_video.h"
#include "qb/cl/program.h"
#include "qb/exception.h"
#include "qb/resources.h"

namespace {

// The work size of these tests (setWorkSize), a fifteenth of the clip's: the five levels
// stay, down to 22 x 11 (padded, of odd height, as the clip's 80 x 45), and the large shifts
// still need the coarse ones.
constexpr int kW = 352;
constexpr int kH = 176;

using flow_test::Frame;

// The work size, with the texture shifted along x.
Frame shifted(float shift)
{
    static const flow_test::Texture texture;
    return texture.frame(shift, kW, kH);
}

class ClFlowTest : public qbcl_test::DeviceTest {
protected:
    void SetUp() override
    {
        qbcl_test::DeviceTest::SetUp();
        qb::Resources::instance().setReadPath(CL_FLOW_DATA);
    }

    std::unique_ptr<CL_FLOWCalculator> makeCalculator(bool fused, int mode = CL_FLOWCalculator::kImageMode)
    {
        auto calc = std::make_unique<CL_FLOWCalculator>();
        calc->setTextures(&left, &right);
        calc->setup(mode, true, fused, false, false);
        calc->setWorkSize(kW, kH);
        calc->setFrameLayout(kW, kW / 2, kW / 2, 1, 1);
        calc->init(*context, false);
        return calc;
    }

    static void process(CL_FLOWCalculator& calc, const Frame& frame)
    {
        calc.setFrame(frame.y.data(), frame.u.data(), frame.v.data());
        calc.uploadFrame();
        calc.compute();
    }

    // The flow of the pair shifted by `shift` pixels along x (previous frame first).
    std::vector<float> shiftFlow(bool fused, float shift = 2.0f, int mode = CL_FLOWCalculator::kImageMode)
    {
        auto calc = makeCalculator(fused, mode);
        process(*calc, shifted(0.0f));
        process(*calc, shifted(shift));
        return calc->readFlow(0);
    }

    qb::BaseTexture2D left{CL_FLOWCalculator::kImageFormat, kW, kH};
    qb::BaseTexture2D right{CL_FLOWCalculator::kImageFormat, kW, kH};
};

// Pixels at least this far from the border count as interior.
constexpr int kMargin = 32;

template <typename Each>
void forInterior(Each each)
{
    for (int y = kMargin; y < kH - kMargin; ++y)
        for (int x = kMargin; x < kW - kMargin; ++x) each(std::size_t(y) * kW + x);
}

// Interior flow against (shift, 0): the mean of each component within `meanTolerance` and at
// least `fraction` of the pixels with an end-point error below `endPointError`.
void expectShift(const std::vector<float>& flow, float shift, double meanTolerance, float endPointError, double fraction)
{
    double su = 0, sv = 0;
    std::size_t n = 0, good = 0;
    forInterior([&](std::size_t i) {
        const float du = flow[2 * i] - shift, dv = flow[2 * i + 1];
        su += flow[2 * i];
        sv += flow[2 * i + 1];
        good += std::sqrt(du * du + dv * dv) < endPointError;
        ++n;
    });
    EXPECT_NEAR(su / n, shift, meanTolerance);
    EXPECT_NEAR(sv / n, 0.0, meanTolerance);
    EXPECT_GE(double(good) / n, fraction);
}

// Interior tolerance: the mean within 0.05 px of (2, 0) and 95 % of the pixels with an
// end-point error below 0.25 px.
void expectShiftOfTwo(const std::vector<float>& flow) { expectShift(flow, 2.0f, 0.05, 0.25f, 0.95); }

TEST_F(ClFlowTest, ShiftByTwoPixelsGivesFlowTwoZeroFused) { expectShiftOfTwo(shiftFlow(true)); }

TEST_F(ClFlowTest, FusedAndUnfusedUpdatesAgree)
{
    const std::vector<float> fused = shiftFlow(true);
    const std::vector<float> separate = shiftFlow(false);
    expectShiftOfTwo(separate);
    // the paths differ only in when the dual values are rounded to 8 bits
    std::size_t n = 0, close = 0;
    forInterior([&](std::size_t i) {
        const float du = fused[2 * i] - separate[2 * i], dv = fused[2 * i + 1] - separate[2 * i + 1];
        close += std::sqrt(du * du + dv * dv) < 0.1f;
        ++n;
    });
    EXPECT_GE(double(close) / n, 0.98);
}

// Shifts beyond what the finest levels can reach alone: the coarse levels must carry them.
struct LargeShiftCase {
    const char* name;
    float shift;
    bool fused;
};

class LargeShiftTest : public ClFlowTest, public ::testing::WithParamInterface<LargeShiftCase> {};

// Interior tolerance: the mean within 0.1 px of (shift, 0) and 95 % of the pixels with an
// end-point error below 0.5 px.
TEST_P(LargeShiftTest, FlowMatchesTheShift)
{
    const LargeShiftCase& c = GetParam();
    expectShift(shiftFlow(c.fused, c.shift), c.shift, 0.1, 0.5f, 0.95);
}

INSTANTIATE_TEST_SUITE_P(Shifts, LargeShiftTest,
                         ::testing::Values(LargeShiftCase{"six_fused", 6.0f, true}, LargeShiftCase{"ten_fused", 10.0f, true},
                                           LargeShiftCase{"six_separate", 6.0f, false},
                                           LargeShiftCase{"minus_seven_fused", -7.0f, true}),
                         [](const ::testing::TestParamInfo<LargeShiftCase>& info) { return std::string(info.param.name); });

// The pipeline's objects as images (mode 2) or buffers (mode 1), with the fused or separate
// update.
struct ModeCase {
    const char* name;
    int mode;
    bool fused;
};

std::string modeName(const ::testing::TestParamInfo<ModeCase>& info) { return info.param.name; }

class DecodeTest : public ClFlowTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(DecodeTest, MatchesTheVideoPlayersConversion)
{
    std::mt19937 random(7u);
    std::uniform_int_distribution<int> byte(0, 255);
    Frame frame(kW, kH);
    for (auto* plane : {&frame.y, &frame.u, &frame.v})
        for (auto& b : *plane) b = std::uint8_t(byte(random));
    auto calc = makeCalculator(true, GetParam().mode);
    process(*calc, frame);
    std::vector<std::uint8_t> rgba(std::size_t(kW) * kH * 4);
    QB_CL_CHECK(calc->commandQueue()->enqueueReadImage(calc->leftDisplay(), rgba.data(), false));
    int worst = 0;
    for (int y = 0; y < kH; y += 3)
        for (int x = 0; x < kW; x += 5) {
            unsigned char expected[4];
            PXL::ConvertYUVToRGBA(frame.y[std::size_t(y) * kW + x], frame.u[std::size_t(y / 2) * (kW / 2) + x / 2],
                                  frame.v[std::size_t(y / 2) * (kW / 2) + x / 2], expected);
            for (int c = 0; c < 4; ++c)
                worst = std::max(worst, std::abs(int(rgba[(std::size_t(y) * kW + x) * 4 + c]) - int(expected[c])));
        }
    EXPECT_LE(worst, 1);
}

INSTANTIATE_TEST_SUITE_P(Modes, DecodeTest,
                         ::testing::Values(ModeCase{"images", CL_FLOWCalculator::kImageMode, true},
                                           ModeCase{"buffers", CL_FLOWCalculator::kBufferMode, true}),
                         modeName);

class BufferModeTest : public ClFlowTest, public ::testing::WithParamInterface<ModeCase> {};

// Both modes store the same 8-bit pixels and run the same math, but the compiled kernels may
// round floats differently (contractions), which the iterations amplify.
// Tolerance: the buffer mode's flow of the 2-pixel shift as the image mode's (see
// expectShiftOfTwo); every interior pixel within 0.1 px of the image mode's flow, 98 % within
// 0.02 px.
TEST_P(BufferModeTest, GivesTheFlowOfTheImageMode)
{
    const bool fused = GetParam().fused;
    const std::vector<float> buffers = shiftFlow(fused, 2.0f, CL_FLOWCalculator::kBufferMode);
    const std::vector<float> images = shiftFlow(fused, 2.0f, CL_FLOWCalculator::kImageMode);
    expectShiftOfTwo(buffers);
    std::size_t n = 0, close = 0;
    float worst = 0.0f;
    forInterior([&](std::size_t i) {
        const float du = buffers[2 * i] - images[2 * i], dv = buffers[2 * i + 1] - images[2 * i + 1];
        const float e = std::sqrt(du * du + dv * dv);
        close += e < 0.02f;
        worst = std::max(worst, e);
        ++n;
    });
    EXPECT_LT(worst, 0.1f);
    EXPECT_GE(double(close) / n, 0.98);
}

INSTANTIATE_TEST_SUITE_P(Updates, BufferModeTest,
                         ::testing::Values(ModeCase{"fused", CL_FLOWCalculator::kBufferMode, true},
                                           ModeCase{"separate", CL_FLOWCalculator::kBufferMode, false}),
                         modeName);

class RepeatTest : public ClFlowTest, public ::testing::WithParamInterface<ModeCase> {};

// The same pair through two calculators, one of them after other frames first (an odd
// number, so that its ping-pong objects start the pair swapped): the flows must be the same
// bit for bit, compared as soon as the reads return (readFlow must wait for its copy).
TEST_P(RepeatTest, TheSamePairGivesBitIdenticalFlows)
{
    const ModeCase& c = GetParam();
    auto fresh = makeCalculator(c.fused, c.mode);
    auto used = makeCalculator(c.fused, c.mode);
    for (float shift : {5.0f, -3.0f, 1.0f}) process(*used, shifted(shift));
    for (CL_FLOWCalculator* calc : {fresh.get(), used.get()}) {
        process(*calc, shifted(0.0f));
        process(*calc, shifted(2.0f));
    }
    const std::vector<float> second = used->readFlow(0), first = fresh->readFlow(0);
    ASSERT_EQ(first.size(), second.size());
    std::size_t differing = 0, at = 0;
    float a = 0.0f, b = 0.0f;
    for (std::size_t i = 0; i < first.size(); ++i)
        if (std::memcmp(&first[i], &second[i], sizeof(float)) != 0 && differing++ == 0) {
            at = i;
            a = first[i];
            b = second[i];
        }
    EXPECT_EQ(differing, 0u) << "of " << first.size() << " flow values; the first at pixel " << at / 2 << ": " << a
                             << " and " << b;
}

INSTANTIATE_TEST_SUITE_P(Modes, RepeatTest,
                         ::testing::Values(ModeCase{"images_fused", CL_FLOWCalculator::kImageMode, true},
                                           ModeCase{"buffers_fused", CL_FLOWCalculator::kBufferMode, true},
                                           ModeCase{"images_separate", CL_FLOWCalculator::kImageMode, false}),
                         modeName);

// The row kernel's tiles take about 170 kB of local memory: more than a GPU has.
TEST(FusedUpdateChoice, RowsOnlyOnACpuDeviceWhoseLocalMemoryHoldsTheTiles)
{
    struct Case {
        bool cpu;
        std::uint64_t deviceBytes, kernelBytes;
        bool rows;
    } const cases[] = {
        {true, 1310720, 174080, true},  {true, 174080, 174080, true}, {true, 65536, 174080, false},
        {false, 1310720, 174080, false}, {false, 49152, 174080, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CL_FLOWCalculator::updatesByRows(c.cpu, c.deviceBytes, c.kernelBytes), c.rows)
            << c.cpu << " " << c.deviceBytes << " " << c.kernelBytes;
}

TEST_F(ClFlowTest, TheCpuDeviceUpdatesByRows) { EXPECT_TRUE(makeCalculator(true)->updatesByRows()); }

TEST_F(ClFlowTest, AnUnknownModeFailsInit)
{
    auto calc = std::make_unique<CL_FLOWCalculator>();
    calc->setTextures(&left, &right);
    calc->setup(3, true, true, false, false);
    calc->setFrameLayout(kW, kW / 2, kW / 2, 1, 1);
    EXPECT_THROW(calc->init(*context, false), qb::Exception);
}

TEST_F(ClFlowTest, ColourCodeOfTheShiftIsPaleRed)
{
    auto calc = makeCalculator(true);
    process(*calc, shifted(0.0f));
    process(*calc, shifted(2.0f));
    std::vector<std::uint8_t> rgba(std::size_t(kW) * kH * 4);
    QB_CL_CHECK(calc->commandQueue()->enqueueReadImage(calc->rightDisplay(), rgba.data(), false));
    // flow (2, 0): the +x hue (red), saturation 2 * 30 / 255: green and blue 255 * (1 - 0.235)
    const std::size_t centre = (std::size_t(kH / 2) * kW + kW / 2) * 4;
    EXPECT_EQ(rgba[centre], 255);
    EXPECT_NEAR(rgba[centre + 1], 195, 8);
    EXPECT_NEAR(rgba[centre + 2], 195, 8);
    EXPECT_EQ(rgba[centre + 3], 255);
}

// Signed values in 8-bit images: byte = 128 + round(127 * v / range), clamped.
struct EncodingCase {
    const char* name;
    int slope;       // intensity bytes per pixel of a horizontal ramp
    int gradient;    // expected byte of Ix (range 0.5; Ix = slope / 255)
};

class EncodingTest : public ClFlowTest, public ::testing::WithParamInterface<EncodingCase> {};

TEST_P(EncodingTest, GradientAndDualBytes)
{
    const EncodingCase& c = GetParam();
    const int w = 16, h = 8;
    const qb::cl::BuildOptions options = CL_FLOWCalculator::buildOptions(false);
    const int mode = CL_FLOWCalculator::kImageMode;
    qb::cl::Program* program = context->createProgram(CL_FLOWCalculator::flowProgramName(mode),
                                                      CL_FLOWCalculator::flowSources(mode), options);
    std::vector<std::uint8_t> level(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int ch = 0; ch < 4; ++ch)
                level[(std::size_t(y) * w + x) * 4 + ch] = std::uint8_t(std::clamp(120 + c.slope * (x - 8), 0, 255));
    const qb::ImageFormat format = CL_FLOWCalculator::kImageFormat;
    qb::cl::Image2D input(context.get(), CL_MEM_READ_WRITE, format, w, h, nullptr, 0, nullptr, false, true);
    qb::cl::Image2D grad(context.get(), CL_MEM_READ_WRITE, format, w, h, nullptr, 0, nullptr, false, true);
    qb::cl::Image2D dual(context.get(), CL_MEM_READ_WRITE, format, w, h, nullptr, 0, nullptr, false, true);
    QB_CL_CHECK(queue->enqueueWriteImage(&input, true, level.data()));
    qb::cl::Kernel* kernel = program->kernel("grad_init_p");
    qb::cl::KernelArgs args(kernel);
    args.arg(&input).arg(&grad).arg(&dual).arg(w).arg(h);
    QB_CL_CHECK(args.status());
    QB_CL_CHECK(queue->enqueueNDRange(kernel, qb::WorkSize(w, h), qb::WorkSize(8, 8)));
    std::vector<std::uint8_t> g(level.size()), p(level.size());
    QB_CL_CHECK(queue->enqueueReadImage(&grad, true, g.data()));
    QB_CL_CHECK(queue->enqueueReadImage(&dual, true, p.data()));
    const std::size_t mid = (std::size_t(4) * w + 8) * 4;
    EXPECT_EQ(g[mid], level[mid]);
    EXPECT_EQ(g[mid + 1], c.gradient);
    EXPECT_EQ(g[mid + 2], 128);  // Iy = 0 exactly
    for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(p[mid + ch], 128);  // dual start: zero exactly
}

INSTANTIATE_TEST_SUITE_P(Ramps, EncodingTest,
                         ::testing::Values(EncodingCase{"flat", 0, 128}, EncodingCase{"one_step", 1, 129},
                                           EncodingCase{"ten_steps", 10, 138}, EncodingCase{"down_ten", -10, 118},
                                           EncodingCase{"steep", 60, 188}, EncodingCase{"clamped", 200, 255}),
                         [](const ::testing::TestParamInfo<EncodingCase>& info) { return std::string(info.param.name); });

// grad_init_p, then warping with a random flow, in both variants on the same random level:
// the buffer variant writes the bytes the image variant's 8-bit images hold.
TEST_F(ClFlowTest, BufferVariantWritesTheImageVariantsBytes)
{
    const int w = 64, h = 32;
    std::mt19937 random(11u);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_real_distribution<float> shift(-3.0f, 3.0f);
    tvl1::reference::Pixels level(w, h);
    for (auto& b : level.values) b = std::uint8_t(byte(random));
    std::vector<float> flow(std::size_t(w) * h * 2);
    for (auto& f : flow) f = shift(random);

    std::vector<tvl1::reference::Pixels> results;
    for (int mode : {CL_FLOWCalculator::kImageMode, CL_FLOWCalculator::kBufferMode}) {
        const flow_test::KernelSteps steps(context.get(), queue, mode);
        auto input = steps.pixels(level), grad = steps.pixels(w, h), dual = steps.pixels(w, h), warp = steps.pixels(w, h);
        auto u = steps.buffer(flow);
        steps.run("grad_init_p", w, h, input.get(), grad.get(), dual.get(), w, h);
        steps.run("warping", w, h, grad.get(), u.get(), warp.get(), w, h);
        for (qb::cl::Buffer* out : {grad.get(), warp.get()}) results.push_back(steps.read(out, w, h));
    }
    EXPECT_EQ(results[0].values, results[2].values) << "gradient";
    EXPECT_EQ(results[1].values, results[3].values) << "warp";
}

}  // namespace
