// The OpenCL back end of the scattering test on the machine's device, over the generated
// bear scene: what one frame computes, checked against host computations on the same
// device data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "cl_dermis_calculator_fixture.h"
#include "kdtree_reference/ray_cast.h"
#include "qb/cm_cl/cm_raytrace.h"
#include "qb/cl/context.h"
#include "qb/cl/program.h"
#include "qb/cl/testing/run_kernel.h"
#include "qb/cm_common/ray_records.h"
#include "sss_reference/dipole.h"

namespace {

using dermis_test::DermisCalculatorTest;
using qb::cm::HitRecord;
using qb::cm::RayRecord;

constexpr std::int32_t kWidth = 80;  // multiples of 16: the tuned work-group sizes divide them
constexpr std::int32_t kHeight = 128;

// The device records of sss.cl, as this test reads them back.
using sss_testing::HitData;
// Filled byte for byte from the device buffer, so the field order and the size, 8 floats of 4
// bytes, must stay those of the kernel's record.
struct SamplePoint {
    float position[4];  // w: flux
    float normal[4];
};
static_assert(sizeof(SamplePoint) == 32, "sample points are 32 bytes");

// What the kernel multiplies a pixel's dipole sum by: the light's power, the material's
// points over those drawn, the normalisation and the share leaving toward the eye.
double exitScale(const HitData& h, const SSSMaterialRecord& m, double pointsPerDraw)
{
    double cosine = 0;
    for (int c = 0; c < 3; ++c) cosine += double(h.normal[c]) * h.toEye[c];
    // One minus the Schlick reflectance for a normal-incidence value of 0.04. Seen head-on (cosine
    // 1) the share is 0.96; at a cosine of 0 it is 1 - (0.04 + 0.96) = 0, and the clamp gives
    // surfaces turned away that same 0.
    const double out = 1.0 - (0.04 + 0.96 * std::pow(1.0 - std::max(cosine, 0.0), 5.0));
    return 100.0 * pointsPerDraw * m.Cp_norm * out / 3.14159265358979;
}

// A negative triangle means the shadow ray hit nothing. A hit at t = 0.4 blocks the light, while
// one at t = 1 or beyond does not count as a blocker.
bool lit(const SamplePoint& p, const HitRecord& shadow) { return p.position[3] > 0.0f && (shadow.triangle < 0 || shadow.t >= 1.0f); }

class DermisFrame : public DermisCalculatorTest {
protected:
    // Renders one single-view frame for each test and copies its results to the host. The base
    // set-up must come first, since start uses its context, and the reads must follow runFrame,
    // which fills the buffers.
    void SetUp() override
    {
        DermisCalculatorTest::SetUp();
        start(false, kWidth, kHeight);
        calculator.runFrame();
        float pixel = 0, sample = 0;
        calculator.readCounters(pixel, sample);
        pixelRatio = pixel;
        sampleRatio = sample;
        const std::size_t pixels = std::size_t(kWidth) * kHeight;
        hits = read<HitRecord>(calculator.primaryHits(), pixels);
        hitData = read<HitData>(calculator.hitData(), pixels);
        // Points and shadow hits have the same length and share one index: shadows[i] belongs to
        // points[i].
        const auto samples = static_cast<std::size_t>(calculator.totalSamplePoints());
        points = read<SamplePoint>(calculator.samplePoints(), samples);
        shadows = read<HitRecord>(calculator.sampleHits(), samples);
    }
    // The material whose triangles hold the triangle, -1 for none.
    int materialOf(std::int32_t triangle) const
    {
        const std::vector<SSSMaterial>& m = calculator.materials();
        // Ranges are half open: a first triangle of 10 and a count of 5 hold 10 to 14.
        for (std::size_t i = 0; i < m.size(); ++i)
            if (triangle >= m[i].firstTriangle && triangle < m[i].firstTriangle + m[i].triangleCount) return int(i);
        return -1;
    }

    float pixelRatio = 0, sampleRatio = 0;
    std::vector<HitRecord> hits, shadows;
    std::vector<HitData> hitData;
    std::vector<SamplePoint> points;
};

// Maps each primary hit to a material on the host, requires the kernel's hit data to agree pixel
// by pixel, and only then compares the total with the counter, so a mismatch is reported at its
// pixel.
TEST_F(DermisFrame, FirstCounterCountsThePixelsOffTheScatteringMeshes)
{
    std::int32_t uncovered = 0;
    for (std::size_t i = 0; i < hits.size(); ++i) {
        const int m = hits[i].triangle >= 0 ? materialOf(hits[i].triangle) : -1;
        uncovered += m < 0;
        ASSERT_EQ(hitData[i].material, m) << "pixel " << i;
    }
    EXPECT_EQ(calculator.lastCounters()[0], uncovered);
    EXPECT_GT(uncovered, 0) << "the camera sees background";
    // With 80 x 128 = 10240 pixels the limit is 9728, so at least 513 pixels must be covered. This
    // keeps the tests that loop over covered pixels from passing on an almost empty view.
    EXPECT_LT(uncovered, kWidth * kHeight * 19 / 20) << "the camera should see the bear";
    EXPECT_FLOAT_EQ(pixelRatio, float(kWidth * kHeight - uncovered) / float(kWidth * kHeight));
}

// Each covered pixel evaluates SAMPLE_COUNT points drawn evenly from its material's points;
// the second counter counts the lit ones, so it is near the lit share of each material.
TEST_F(DermisFrame, SecondCounterCountsTheLitSamplesEvaluated)
{
    const std::vector<SSSMaterial>& materials = calculator.materials();
    std::vector<double> litShare(materials.size());
    for (std::size_t m = 0; m < materials.size(); ++m) {
        int n = 0;
        for (int j = 0; j < materials[m].sampleCount; ++j)
            n += lit(points[materials[m].firstSample + j], shadows[materials[m].firstSample + j]);
        litShare[m] = double(n) / materials[m].sampleCount;
    }
    double expected = 0;
    // A covered pixel makes 256 draws, so a material with three quarters of its points lit
    // contributes 192 on average. The draws are random, hence the relative tolerance below instead
    // of equality.
    for (const HitData& h : hitData)
        if (h.material >= 0) expected += 256.0 * litShare[h.material];
    const double counted = calculator.lastCounters()[1];
    ASSERT_GT(expected, 0.0) << "no lit sample point";
    EXPECT_NEAR(counted / expected, 1.0, 0.02) << counted << " counted, " << expected << " expected";
    EXPECT_GT(sampleRatio, 0.0f);
    EXPECT_LE(sampleRatio, 1.0f);
}

TEST_F(DermisFrame, SamplePointsLieOnTheirMaterialsTrianglesAndTheirShadowRaysAreRight)
{
    const qb::SceneGeometry& g = scene_->loader.geometry();
    // A triangle takes 12 floats: its plane and two more planes, u and v, of four floats each.
    const std::size_t triangles = g.tris.size() / 12;
    // The module's ray buffer is reused within a frame. Shadow rays are cast after the primary
    // ones, so at this point it holds one ray per sample point, in the points' order.
    const std::vector<RayRecord> rays = read<RayRecord>(calculator.raytrace()->rayBuffer(), points.size());
    int checked = 0, shadowMismatches = 0;
    for (const SSSMaterial& m : calculator.materials()) {
        // The stride keeps the cost down, because each checked point searches its material's
        // triangles and casts a ray against the whole scene by brute force.
        for (int j = 0; j < m.sampleCount; j += 37) {
            const SamplePoint& p = points[m.firstSample + j];
            bool onTriangle = false;
            for (int t = m.firstTriangle; t < m.firstTriangle + m.triangleCount && !onTriangle; ++t) {
                const float* plane = &g.tris[12 * t];
                const float* u = plane + 4;
                const float* v = plane + 8;
                const auto eval = [&](const float* q) { return q[0] * p.position[0] + q[1] * p.position[1] + q[2] * p.position[2] + q[3]; };
                const float bu = eval(u), bv = eval(v);
                // The point must lie in the plane, with u and v as barycentric coordinates: 0.3
                // and 0.5 are inside, 0.7 and 0.5 add up to 1.2 and are outside. The slack absorbs
                // single-precision rounding.
                onTriangle = std::fabs(eval(plane)) < 1e-4f && bu >= -1e-4f && bv >= -1e-4f && bu + bv <= 1.0f + 1e-4f;
            }
            EXPECT_TRUE(onTriangle) << "sample " << m.firstSample + j << " is on none of its material's triangles";
            EXPECT_GE(p.position[3], 0.0f);
            const RayRecord& shadowRay = rays[m.firstSample + j];
            const HitRecord host = kdtree_reference::castBruteForce(g.tris, triangles, shadowRay);
            const bool hostLit = host.triangle < 0 || host.t >= 1.0f;
            shadowMismatches += hostLit != (shadows[m.firstSample + j].triangle < 0 || shadows[m.firstSample + j].t >= 1.0f);
            ++checked;
        }
    }
    EXPECT_GT(checked, 500);
    // Integer division allows one mismatch per 200 rays, so 1000 checked rays may have 5. Device
    // and host can round differently where a ray grazes an edge.
    EXPECT_LE(shadowMismatches, checked / 200) << "shadow rays disagree with a host cast";
}

// One frame from a cleared accumulation holds, at each covered pixel, SAMPLE_COUNT dipole
// terms of points drawn evenly from its material: summed over the pixels, the mean of the
// dipole over all lit points, within the noise of the draws.
TEST_F(DermisFrame, AccumulationIsTheDipoleSumOverTheLitPoints)
{
    const std::vector<SSSMaterial>& materials = calculator.materials();
    const std::vector<float> accum = read<float>(calculator.accumulation(0), std::size_t(kWidth) * kHeight * 4);
    double expected[3] = {0, 0, 0}, measured[3] = {0, 0, 0};
    for (std::size_t i = 0; i < hitData.size(); ++i) {
        const HitData& h = hitData[i];
        if (h.material < 0) continue;
        const SSSMaterial& m = materials[h.material];
        const SSSMaterialRecord record = packMaterial(m);
        // The factor is 1 because this loop visits every point once. The kernel instead weights
        // each of its 256 draws by sampleCount / 256 (4 for 1024 points), which gives the same sum
        // on average.
        const double scale = exitScale(h, record, 1.0);
        for (int j = 0; j < m.sampleCount; ++j) {
            const SamplePoint& p = points[m.firstSample + j];
            if (!lit(p, shadows[m.firstSample + j])) continue;
            double r2 = 0;
            for (int c = 0; c < 3; ++c) r2 += (double(h.position[c]) - p.position[c]) * (double(h.position[c]) - p.position[c]);
            for (int c = 0; c < 3; ++c) expected[c] += scale * sss_reference::dipoleReflectance(record, c, r2) * p.position[3];
        }
        // A single pixel's 256 draws are too noisy to compare, so both sides are summed over all
        // covered pixels before the ratio is taken.
        for (int c = 0; c < 3; ++c) measured[c] += accum[4 * i + c];
        // The fourth component counts accumulated frames; exactly 1 also shows that the warm-up in
        // start left nothing behind.
        EXPECT_EQ(accum[4 * i + 3], 1.0f) << "one frame accumulated";
    }
    for (int c = 0; c < 3; ++c) {
        ASSERT_GT(expected[c], 0.0) << "channel " << c;
        EXPECT_NEAR(measured[c] / expected[c], 1.0, 0.05) << "channel " << c;
    }
}

// The kernel's xorshift128 on a pixel's four seed words.
struct Draws {
    // s[0] is the newest word and s[3] the oldest. The order must match the kernel's, or the host
    // draws different points from the same seeds.
    std::uint32_t s[4];
    std::uint32_t next()
    {
        std::uint32_t t = s[3];
        const std::uint32_t x = s[0];
        s[3] = s[2];
        s[2] = s[1];
        s[1] = x;
        t ^= t << 11;
        t ^= t >> 8;
        s[0] = t ^ x ^ (x >> 19);
        return s[0];
    }
};

// The scattering kernel once more over the frame's hit data, sample points and shadow hits,
// from known seeds: each covered pixel's sum equals the host's evaluation of the very points
// those seeds draw, and the counter the lit ones among them.
TEST_F(DermisFrame, ScatteringSumsTheSamplesItsSeedsDraw)
{
    const std::size_t pixels = std::size_t(kWidth) * kHeight;
    // Read from the device because the words given to start date from before the warm-up and the
    // frame. This local hides the fixture's member of the same name, and the kernel gets a copy of
    // it, so the host replays from the same starting state.
    const std::vector<std::uint32_t> seeds = read<std::uint32_t>(calculator.seedBuffer(), pixels * 4);
    std::vector<SSSMaterialRecord> records;
    for (const SSSMaterial& m : calculator.materials()) records.push_back(packMaterial(m));
    const qb::math::Vector4 light = sssViewParameters()[0];
    std::vector<float> parameter(16, 0.0f);
    parameter[0] = light.x, parameter[1] = light.y, parameter[2] = light.z, parameter[3] = light.w;

    const auto upload = [this](const void* data, std::size_t bytes) {
        return std::make_unique<qb::cl::Buffer>(context.get(), CL_MEM_READ_WRITE, bytes, const_cast<void*>(data), 0,
                                                calculator.queue(), false);
    };
    // The kernel adds to the accumulation and the counter, so both start at zero to hold this
    // launch alone.
    std::vector<float> zeros(pixels * 4, 0.0f);
    std::int32_t zero = 0;
    auto seedCopy = upload(seeds.data(), seeds.size() * 4);
    auto materials = upload(records.data(), records.size() * sizeof(SSSMaterialRecord));
    auto sums = upload(scene_->sums.data(), scene_->sums.size() * 4);
    auto accum = upload(zeros.data(), zeros.size() * 4);
    auto lightBuffer = upload(parameter.data(), parameter.size() * 4);
    auto counter = upload(&zero, 4);
    // Arguments are positional and must follow the kernel's parameter order. The empty local size
    // leaves the choice to the runtime, and the 0 after the light buffer is the view index.
    qb::cl::testing::runKernel(calculator.queue(), context->program("sss")->kernel("subsurfaceScattering"),
                               qb::WorkSize(kWidth, kHeight), qb::WorkSize(), calculator.primaryRays(),
                               calculator.hitData(), calculator.samplePoints(), calculator.sampleHits(), materials.get(),
                               seedCopy.get(), sums.get(), accum.get(), lightBuffer.get(), std::int32_t(0), counter.get());
    const std::vector<float> sum = read<float>(accum.get(), pixels * 4);
    const std::int32_t counted = read<std::int32_t>(counter.get(), 1)[0];

    std::int64_t evaluated = 0;
    int compared = 0;
    for (std::size_t i = 0; i < pixels; ++i) {
        const HitData& h = hitData[i];
        if (h.material < 0) continue;
        const SSSMaterialRecord& m = records[h.material];
        Draws draws{{seeds[4 * i], seeds[4 * i + 1], seeds[4 * i + 2], seeds[4 * i + 3]}};
        double rgb[3] = {0, 0, 0};
        for (int k = 0; k < 256; ++k) {
            // The modulo must be unsigned, as draws use all 32 bits. With firstSample 1000 and
            // sampleCount 300, a draw of 700 picks point 1000 + 100 = 1100.
            const int j = m.firstSample + int(draws.next() % std::uint32_t(m.sampleCount));
            // An unlit point is skipped only after its draw is taken, so the sequence stays in
            // step with the kernel's.
            if (!lit(points[j], shadows[j])) continue;
            double r2 = 0;
            for (int c = 0; c < 3; ++c) r2 += (double(h.position[c]) - points[j].position[c]) * (double(h.position[c]) - points[j].position[c]);
            for (int c = 0; c < 3; ++c) rgb[c] += sss_reference::dipoleReflectance(m, c, r2) * points[j].position[3];
            ++evaluated;
        }
        const double scale = exitScale(h, m, m.sampleCount / 256.0);
        // The tolerance is relative, 0.2 percent, because the host sums in double precision; the
        // tiny constant covers pixels whose sum is zero.
        for (int c = 0; c < 3; ++c)
            ASSERT_NEAR(sum[4 * i + c], rgb[c] * scale, 2e-3 * rgb[c] * scale + 1e-9) << "pixel " << i << " channel " << c;
        ++compared;
    }
    EXPECT_GT(compared, 100);
    // Both sides count the same draws in integers, so this has to match exactly.
    EXPECT_EQ(counted, evaluated);
}

TEST_F(DermisCalculatorTest, ThreeViewsFillTheirPartsOfTheImage)
{
    const std::int32_t w = 96, h = 64;
    start(true, w, h);
    calculator.runFrame();
    float pixel = 0, sample = 0;
    calculator.readCounters(pixel, sample);
    const auto* rgba = static_cast<const std::uint8_t*>(calculator.outputImage()->hostPtr);
    ASSERT_NE(rgba, nullptr);
    // each view's part is drawn (the background is not black), none is left untouched
    const struct {
        // Half-open pixel rectangles. For 96 x 64 they are 48 x 64, 48 x 32 and 48 x 32, that is
        // 3072 + 1536 + 1536 = 6144 pixels, the whole image without overlap.
        int x0, y0, x1, y1;
    } parts[] = {{0, 0, w / 2, h}, {w / 2, 0, w, h / 2}, {w / 2, h / 2, w, h}};
    for (const auto& part : parts) {
        int drawn = 0;
        for (int y = part.y0; y < part.y1; ++y)
            for (int x = part.x0; x < part.x1; ++x) drawn += rgba[4 * (y * w + x) + 3] == 255 && rgba[4 * (y * w + x)] > 0;
        EXPECT_EQ(drawn, (part.x1 - part.x0) * (part.y1 - part.y0)) << "part at " << part.x0 << "," << part.y0;
    }
    for (int view = 1; view < 3; ++view) {
        // Views 1 and 2 cover a quarter of the image each, so 48 x 32 pixels are read, four floats
        // per pixel.
        const std::vector<float> accum = read<float>(calculator.accumulation(view), std::size_t(w / 2) * (h / 2) * 4);
        for (std::size_t i = 0; i < accum.size(); i += 4) ASSERT_EQ(accum[i + 3], 1.0f) << "view " << view << " pixel " << i / 4;
    }
    EXPECT_GT(pixel, 0.0f);
    EXPECT_GT(sample, 0.0f);
}

// Runs three frames without clearing in between: the accumulation has to grow with each frame,
// while the counters have to start afresh.
TEST_F(DermisCalculatorTest, FramesAccumulateAndTheCountersAreThoseOfTheLastFrame)
{
    start(false, kWidth, kHeight);
    std::array<std::int32_t, 2> first{};
    for (int frame = 1; frame <= 3; ++frame) {
        EXPECT_EQ(calculator.frameIndex(), frame);
        calculator.runFrame();
        float pixel = 0, sample = 0;
        calculator.readCounters(pixel, sample);
        if (frame == 1) first = calculator.lastCounters();
        // Counters carried over would reach about twice the first value in frame 2 and three times
        // in frame 3. In frame 1 the comparison also requires a count above zero.
        EXPECT_LT(calculator.lastCounters()[1], 2 * first[1]) << "counters not cleared before frame " << frame;
    }
    const std::vector<float> accum = read<float>(calculator.accumulation(0), std::size_t(kWidth) * kHeight * 4);
    for (std::size_t i = 0; i < accum.size(); i += 4) ASSERT_EQ(accum[i + 3], 3.0f) << "pixel " << i / 4;
}

}  // namespace
