// The spectrum base: the generator's fixed sequence, the Phillips spectrum and h0/omega.
#include <gtest/gtest.h>

#include <cmath>

#include "qb/cmwc_random.h"
#include "ocean/ocean_calculator.h"

namespace {

// A calculator with no back end, for the base's own operations.
class SpectrumOnly : public QB_FFTCalculator {
public:
    explicit SpectrumOnly(qb::CmwcRandom& random) : QB_FFTCalculator(random) {}
    void acquireGLObjects() override {}
    void releaseGLObjects() override {}
    void reserved() override {}
    void syncImages() override {}
    void compute(float) override {}
};

TEST(CmwcRandom, FirstDrawsFollowTheFixedTable)
{
    // From an independent big-integer run of the recurrence.
    const struct {
        const char* name;
        std::uint32_t draw;  // 1-based
        std::uint32_t value;
    } cases[] = {
        {"first draw uses Q[0] = 666", 1, 4282096046u},
        {"second draw carries 11607", 2, 355238189u},
        {"third", 3, 722992366u},
        {"fourth", 4, 4259145587u},
        {"fifth", 5, 733409201u},
        {"4097th reuses the rewritten Q[0]", 4097, 1229630197u},
    };
    qb::CmwcRandom random;
    std::uint32_t drawn = 0;
    std::uint32_t value = 0;
    for (const auto& c : cases) {
        while (drawn < c.draw) {
            value = random.next();
            ++drawn;
        }
        EXPECT_EQ(value, c.value) << c.name;
    }
}

TEST(CmwcRandom, UniformScalesTheDrawIntoTheRange)
{
    qb::CmwcRandom random;
    // 4282096046 / 2^32 = 0.99700...
    EXPECT_NEAR(random.uniform(0.0f, 1.0f), 4282096046.0 / 4294967296.0, 1e-7);
    // 355238189 / 2^32 = 0.0827..., scaled into [-2, 2]
    EXPECT_NEAR(random.uniform(-2.0f, 2.0f), 4.0 * 355238189.0 / 4294967296.0 - 2.0, 1e-6);
}

TEST(Phillips, ValuesAndDampingAgainstTheWind)
{
    // Expected values from a double-precision evaluation of the same formula.
    const struct {
        const char* name;
        float kx, ky, windX, windY;
        double expected;
    } cases[] = {
        {"along the wind", 0.01f, 0.0f, 1.0f, 0.0f, 3.2494743721498582},
        {"against the wind: x 0.07", -0.01f, 0.0f, 1.0f, 0.0f, 0.2274632060504901},
        {"oblique, the test's wind", 0.006f, 0.008f, 0.8f, 0.6f, 2.9947155813733106},
        {"long wave, barely damped by exp(-1/(kL)^2)", 0.002f, 0.0f, 0.8f, 0.6f, 218.72620166441453},
        {"across the wind", 0.0f, 0.01f, 1.0f, 0.0f, 0.0},
    };
    for (const auto& c : cases) {
        const float p = QB_FFTCalculator::phillips(c.kx, c.ky, c.windX, c.windY, 600.0f, 0.35e-7f, 0.07f);
        EXPECT_NEAR(p, c.expected, 1e-5 * c.expected + 1e-12) << c.name;
    }
}

TEST(Spectrum, H0HasZeroOriginAndTakesFourDrawsPerPoint)
{
    qb::CmwcRandom random;
    SpectrumOnly calculator(random);
    calculator.initSpectrum(512);
    const int stride = 513;
    ASSERT_EQ(calculator.h0().size(), 2u * 513u * 513u);
    ASSERT_EQ(calculator.omega().size(), 513u * 513u);

    const std::size_t origin = 256 + 256 * stride;
    EXPECT_EQ(calculator.h0()[2 * origin], 0.0f);
    EXPECT_EQ(calculator.h0()[2 * origin + 1], 0.0f);
    EXPECT_EQ(calculator.omega()[origin], 0.0f);

    // The generator moved on by exactly 4 draws per point, the origin's included.
    qb::CmwcRandom replay;
    for (std::size_t d = 0; d < 4u * 513u * 513u; ++d) replay.next();
    EXPECT_EQ(random.next(), replay.next());
}

TEST(Spectrum, PointsUseTheirOwnDrawsAndDispersion)
{
    qb::CmwcRandom random;
    SpectrumOnly calculator(random);
    calculator.initSpectrum(512);

    // Point (j, i) = (259, 260): k = (3, 4) x 2 pi / 2000, |k| = 5 x 2 pi / 2000.
    const std::size_t index = 259 + 260 * 513;
    EXPECT_NEAR(calculator.omega()[index], 3.9254951236573885, 1e-5);

    // Its four draws are the 4 index + 1 ... 4 index + 4 th of a fresh generator.
    qb::CmwcRandom replay;
    SpectrumOnly gauss(replay);
    for (std::size_t d = 0; d < 4 * index; ++d) replay.next();
    const float g1 = gauss.gaussian();
    const float g2 = gauss.gaussian();
    const float k = 6.2831855f / 2000.0f;
    const float amplitude = std::sqrt(QB_FFTCalculator::phillips(3 * k, 4 * k, 0.8f, 0.6f, 600.0f, 0.35e-7f, 0.07f));
    EXPECT_FLOAT_EQ(calculator.h0()[2 * index], amplitude * g1 * 0.7071068f);
    EXPECT_FLOAT_EQ(calculator.h0()[2 * index + 1], amplitude * g2 * 0.7071068f);

    // The dispersion depends on |k| only.
    const std::size_t mirrored = (512 - 259) + (512 - 260) * 513;
    EXPECT_FLOAT_EQ(calculator.omega()[mirrored], calculator.omega()[index]);
}

}  // namespace
