// The row FFT as the CPU device compiles it: work-items share the lanes of vector instructions,
// so most of its float arithmetic is packed. Read from the machine code PoCL keeps in its kernel
// cache (switched on for this process only, in a folder of its own) with objdump.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <unistd.h>

#include "cl_swell_kernels_fixture.h"

namespace {

namespace fs = std::filesystem;

// Float additions, subtractions, multiplications and fused multiply-adds, packed or scalar.
struct FloatOps {
    int packed = 0;
    int scalar = 0;
};

FloatOps countFloatOps(const fs::path& file)
{
    static const std::regex op(R"(\sv(add|sub|mul|f(n)?m(add|sub)[0-9]{3})(ps|ss)\s)");
    FloatOps ops;
    const std::string command = "objdump -d --no-show-raw-insn '" + file.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return ops;
    char line[512];
    std::smatch match;
    while (std::fgets(line, sizeof line, pipe)) {
        const std::string text(line);
        if (std::regex_search(text, match, op)) ++(match[4] == "ps" ? ops.packed : ops.scalar);
    }
    pclose(pipe);
    return ops;
}

class OceanVectorCode : public ocean_test::OceanKernels {
protected:
    static void SetUpTestSuite()
    {
        cache = fs::temp_directory_path() / ("cl_swell_vector_code." + std::to_string(getpid()));
        fs::create_directories(cache);
        // read when PoCL starts, which is later in this process
        setenv("POCL_CACHE_DIR", cache.c_str(), 1);
        setenv("POCL_KERNEL_CACHE", "1", 1);
    }
    static void TearDownTestSuite() { fs::remove_all(cache); }

    // The compiled work-group function of a kernel, empty when PoCL kept none.
    static fs::path compiled(const std::string& kernel)
    {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(cache))
            if (entry.path().filename() == kernel + ".so") return entry.path();
        return {};
    }

    static fs::path cache;
};

fs::path OceanVectorCode::cache;

TEST_F(OceanVectorCode, TheLocalRowFFTIsMostlyPackedFloatCode)
{
    calculator.fft2DLocal(calculator.field(0));
    ASSERT_EQ(calculator.queue()->finish(), CL_SUCCESS);
    const fs::path file = compiled("fftRadix8LDS512");
    ASSERT_FALSE(file.empty()) << "no compiled fftRadix8LDS512 under " << cache;
    const FloatOps ops = countFloatOps(file);
    ASSERT_GT(ops.packed + ops.scalar, 100) << "objdump read no float arithmetic from " << file;
    EXPECT_GT(ops.packed, 2 * ops.scalar) << ops.packed << " packed and " << ops.scalar << " scalar float operations";
}

}  // namespace
