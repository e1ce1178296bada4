// The row and column FFTs and the plain transposes as the CPU device compiles them: work-items share the
// lanes of vector instructions, so most float arithmetic is packed and no store is scattered.
// Read from the machine code PoCL keeps in its kernel cache (switched on for this process only,
// in a folder of its own) with objdump.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <regex>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cl_swell_testing/kernels_fixture.h"
#include "qb/cl/testing/kernel_cache.h"

namespace {

namespace fs = std::filesystem;

// Float additions, subtractions, multiplications and fused multiply-adds: scalar, packed in
// 128-bit registers (4 lanes) or in wider ones (8 or 16 lanes); scattered stores, gathered
// loads; and all instructions.
struct FloatOps {
    int instructions = 0;
    int wide = 0;
    int narrow = 0;
    int scalar = 0;
    int scatters = 0;
    int gathers = 0;
};

FloatOps countFloatOps(const fs::path& file)
{
    static const std::regex op(R"(\sv(add|sub|mul|f(n)?m(add|sub)[0-9]{3})(ps|ss)\s[^,]*%([xyz])mm)");
    static const std::regex scatter(R"(\svscatter)");
    static const std::regex gather(R"(\svgather)");
    FloatOps ops;
    std::istringstream lines(qb::cl::testing::disassembly(file));
    std::string text;
    std::smatch match;
    while (std::getline(lines, text)) {
        if (text.find(":\t") != std::string::npos) ++ops.instructions;
        if (std::regex_search(text, match, op))
            ++(match[4] == "ss" ? ops.scalar : match[5] == "x" ? ops.narrow : ops.wide);
        else if (std::regex_search(text, scatter))
            ++ops.scatters;
        else if (std::regex_search(text, gather))
            ++ops.gathers;
    }
    return ops;
}

std::ostream& operator<<(std::ostream& out, const FloatOps& ops)
{
    return out << ops.wide << " float operations in 8 or more lanes, " << ops.narrow << " in 4, " << ops.scalar
               << " scalar; " << ops.scatters << " scattered stores, " << ops.gathers << " gathered loads";
}

class OceanVectorCode : public ocean_test::OceanKernels {
protected:
    static void SetUpTestSuite() { cache = std::make_unique<qb::cl::testing::KernelCache>(); }
    static void TearDownTestSuite() { cache.reset(); }

    // The compiled work-group function of a kernel, empty when PoCL kept none.
    static fs::path compiled(const std::string& kernel)
    {
        const std::vector<qb::cl::testing::KernelCache::Binary> binaries = cache->binaries(kernel);
        return binaries.empty() ? fs::path() : binaries.front().file;
    }

    static std::unique_ptr<qb::cl::testing::KernelCache> cache;
};

std::unique_ptr<qb::cl::testing::KernelCache> OceanVectorCode::cache;

TEST_F(OceanVectorCode, TheLocalRowAndColumnFFTsAreMostlyPackedFloatCode)
{
    ASSERT_EQ(calculator.fftPath(), CL_FFTCalculator::FFTPath::kLocalRowsAndColumns);
    calculator.fft2DFields();
    ASSERT_EQ(calculator.queue()->finish(), CL_SUCCESS);
    // Both run 8 work-items at once in every operation but the twiddles that are the same in
    // all 8 lanes, which they compute once, in scalar code: the row kernel those of its second
    // pass (an eighth of its float operations), the column kernel those of its first two
    // (about a quarter). None runs in 4 lanes, and every lane's loads and stores are
    // consecutive: no gathers, no scatters.
    const struct {
        const char* kernel;
        int widePerScalar;
    } cases[] = {{"fftRadix8LDS512Fields", 8}, {"fftColumns8LDS512Fields", 3}};
    for (const auto& c : cases) {
        const fs::path file = compiled(c.kernel);
        ASSERT_FALSE(file.empty()) << "no compiled " << c.kernel;
        const FloatOps ops = countFloatOps(file);
        ASSERT_GT(ops.wide + ops.narrow + ops.scalar, 100) << "objdump read no float arithmetic from " << file;
        EXPECT_GE(ops.wide, c.widePerScalar * ops.scalar) << c.kernel << ": " << ops;
        EXPECT_EQ(ops.narrow, 0) << c.kernel << ": " << ops;
        EXPECT_EQ(ops.scatters, 0) << c.kernel << ": " << ops;
        EXPECT_EQ(ops.gathers, 0) << c.kernel << ": " << ops;
    }
}

// The row FFT of the transposing path: nine in ten operations run 8 or more work-items at once,
// and no store goes lane by lane.
TEST_F(OceanVectorCode, TheLocalRowFFTOfTheTransposingPathIsMostlyPackedFloatCode)
{
    calculator.setFFTPath(CL_FFTCalculator::FFTPath::kLocalRows);
    calculator.fft2D(calculator.field(0));
    ASSERT_EQ(calculator.queue()->finish(), CL_SUCCESS);
    const fs::path file = compiled("fftRadix8LDS512");
    ASSERT_FALSE(file.empty()) << "no compiled fftRadix8LDS512";
    const FloatOps ops = countFloatOps(file);
    ASSERT_GT(ops.wide + ops.narrow + ops.scalar, 100) << "objdump read no float arithmetic from " << file;
    EXPECT_GE(ops.wide, 9 * (ops.narrow + ops.scalar)) << ops;
    EXPECT_EQ(ops.scatters, 0) << ops;
}

// The plain transposes as the CPU device runs them (its own local size) store whole vectors.
TEST_F(OceanVectorCode, ThePlainTransposesStoreNoValueLaneByLane)
{
    ASSERT_EQ(calculator.transposeVariant(), CL_FFTCalculator::Transpose::kPlain);
    calculator.setFFTPath(CL_FFTCalculator::FFTPath::kLocalRows);
    calculator.fft2D(calculator.field(0));
    ASSERT_EQ(calculator.queue()->finish(), CL_SUCCESS);
    for (const char* kernel : {"transpose", "transposeScale"}) {
        const fs::path file = compiled(kernel);
        ASSERT_FALSE(file.empty()) << "no compiled " << kernel;
        const FloatOps ops = countFloatOps(file);
        ASSERT_GT(ops.instructions, 20) << "objdump read no code from " << file;
        EXPECT_EQ(ops.scatters, 0) << kernel << ": " << ops;
    }
}

}  // namespace
