// The PTX modules the build makes from the OpenCL workloads' kernel texts: each holds every
// kernel of its texts with the argument layout the host code passes (8-byte pointers and
// image handles, 4-byte scalars), and loads and launches through qb::cu over the recording
// fake driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "qb/cu/base.h"
#include "qb/cu/program.h"
#include "qb/cu/stream.h"
#include "qb/cu/testing/cuda_fixture.h"

using namespace qb::cu;
using qb_cu_testing::FakeEntry;

namespace {

// Holds the built PTX files to the kernel texts they come from. One test parses a module's PTX and
// its texts into kernel names with parameter sizes and compares the two by name, so a parameter
// list changed on one side only is noticed. The other loads the ocean module through a context and
// launches a kernel, to see that argument values arrive at their positions. Both are skipped when
// the build made no PTX.
struct Module {
    const char* ptx;                  // the name a calculator asks for
    std::vector<const char*> texts;   // the kernel texts it is built from
};

// The rtm_reduction_aabb text appears twice because it is built under two module paths, and each
// result is checked.
const Module kModules[] = {
    {"src_cu/ocean/ocean.ptx", {"src_cl/ocean/ocean.cl"}},
    {"src_cu/ocean/fftradix.ptx", {"src_cl/ocean/fftradix.cl"}},
    {"src_cu/ocean/transpose.ptx", {"src_cl/ocean/transpose.cl"}},
    {"src_cu/lsseg/lsseg.ptx", {"src_cl/lsseg/lsseg_img.cl"}},
    {"src_cu/tvl1/tvl1_img.ptx", {"src_cl/tvl1/tvl1_common.h"}},
    {"src_cu/tvl1/oggDecode.ptx", {"src_cl/tvl1/oggDecode.cl"}},
    {"src_cu/raytrace_common/rtm_bitonic_int.ptx", {"src_cl/raytrace_common/rtm_bitonic_int.cl"}},
    {"src_cu/raytrace_common/scan_zeropadded_int.ptx", {"src_cl/raytrace_common/scan_zeropadded_int.cl"}},
    {"src_cu/raytrace_common/rtm_reduction_aabb.ptx", {"src_cl/raytrace_common/rtm_reduction_aabb.cl"}},
    {"src_cu/compute_module/rtm_reduction_aabb.ptx", {"src_cl/raytrace_common/rtm_reduction_aabb.cl"}},
    {"src_cu/raytrace_common/rtm_reduction_f4.ptx", {"src_cl/raytrace_common/rtm_reduction_f4.cl"}},
    {"src_cu/compute_module/rt_intersect.ptx", {"src_cl/raytrace_common/rt_intersect.cl"}},
    {"src_cu/compute_module/rt_common.ptx", {"src_cl/raytrace_common/rt_common.cl"}},
};

// A file that cannot be opened gives an empty string and no error, so callers have to check for
// that.
std::string read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string trim(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t\r\n");
    const auto last = s.find_last_not_of(" \t\r\n");
    // On a blank string both searches fail, so testing the first is enough. For " int x " they
    // give 1 and 5, hence a length of 5.
    return first == std::string::npos ? std::string() : s.substr(first, last - first + 1);
}

// The byte size a launch passes for one parameter declaration of a kernel text; 0 when the
// type is not one the kernels use.
std::size_t parameterBytes(const std::string& declaration)
{
    // Tested before the type, because a pointer takes 8 bytes whatever it points to.
    if (declaration.find('*') != std::string::npos) return 8;
    static const std::regex words(R"([A-Za-z_0-9]+)");
    std::vector<std::string> tokens;
    for (auto it = std::sregex_iterator(declaration.begin(), declaration.end(), words); it != std::sregex_iterator();
         ++it)
        tokens.push_back(it->str());
    if (tokens.size() < 2) return 0;
    // The last word is the parameter's name and the one before it the type, so leading qualifiers
    // do not matter: "const int stride" gives int, hence 4.
    const std::string& type = tokens[tokens.size() - 2];
    if (type.rfind("IMAGE", 0) == 0 || type.rfind("TVL1_", 0) == 0) return 8;  // texture or surface object
    if (type == "int" || type == "float" || type == "uint") return 4;
    if (type == "float2" || type == "int2") return 8;
    if (type == "float4" || type == "int4") return 16;
    // No PTX parameter has size 0, so an unknown type shows up as a mismatch in the comparison.
    return 0;
}

// The kernels of a text with their parameter sizes.
std::vector<FakeEntry> kernelsOf(const std::string& text)
{
    // Captures the name and the text up to the first closing parenthesis, so a parameter list must
    // not contain one itself.
    static const std::regex kernel(R"(KERNEL\s+void\s+(\w+)\s*\(([^)]*)\))");
    std::vector<FakeEntry> out;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kernel); it != std::sregex_iterator(); ++it) {
        FakeEntry entry{(*it)[1], {}, {}};
        std::stringstream params((*it)[2].str());
        std::string declaration;
        // Blank pieces are dropped, so an empty parameter list gives no sizes at all.
        while (std::getline(params, declaration, ','))
            if (!trim(declaration).empty()) entry.parameterBytes.push_back(parameterBytes(declaration));
        out.push_back(entry);
    }
    return out;
}

class PtxModulesTest : public cuda_fixture::CudaTest {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running.
        if (!QB_CU_PTX_BUILT) GTEST_SKIP() << "nvcc was not found at configure time: no PTX modules";
        qb::Resources::instance().setReadPath(kData);
    }
    // Ends in a slash because module and text paths are appended to it directly.
    const std::string kData = QB_STAGE_DATA "/qb/";
};

}  // namespace

TEST_F(PtxModulesTest, EveryKernelOfTheTextsIsAnEntryWithTheHostsArgumentLayout)
{
    for (const Module& m : kModules) {
        SCOPED_TRACE(m.ptx);
        // The file on disk has a tag in its name, as in ocean_v75_m64_cc53.ptx, so the path has to
        // be worked out for the API version.
        const std::string path = ptxFilePath(m.ptx, kData, qb::ApiVersion{7, 5});
        const std::string ptx = read(path);
        ASSERT_FALSE(ptx.empty()) << path;
        EXPECT_NE(ptx.find(".target sm_75"), std::string::npos);
        EXPECT_NE(ptx.find(".address_size 64"), std::string::npos);
        const std::vector<FakeEntry> entries = qb_cu_testing::ptxEntries(ptx);
        std::vector<FakeEntry> kernels;
        for (const char* text : m.texts)
            for (const FakeEntry& k : kernelsOf(read(kData + text))) kernels.push_back(k);
        ASSERT_FALSE(kernels.empty());
        // With equal counts, finding each text kernel below also rules out extra entries in the
        // PTX.
        EXPECT_EQ(entries.size(), kernels.size());
        for (const FakeEntry& k : kernels) {
            // Searched by name, since the order of entries in the PTX need not follow the text.
            auto found = std::find_if(entries.begin(), entries.end(), [&](const FakeEntry& e) { return e.name == k.name; });
            ASSERT_NE(found, entries.end()) << k.name;
            // Compares the number of parameters, their order and their sizes in one step.
            EXPECT_EQ(found->parameterBytes, k.parameterBytes) << k.name;
        }
    }
}

TEST_F(PtxModulesTest, TheOceanModuleLoadsAndLaunchesThroughTheLibrary)
{
    Context* context = firstContext();
    Program* program = context->getProgram("ocean", kData + "src_cu/ocean/ocean.ptx");
    EXPECT_EQ(driver.loadedModules, std::vector<std::string>{kData + "src_cu/ocean/ocean_v75_m64_cc53.ptx"});
    Kernel* spectrum = program->getKernel("generateSpectrum");
    ASSERT_NE(spectrum, nullptr);
    EXPECT_NE(program->getKernel("updateHeightMap"), nullptr);
    EXPECT_EQ(program->getKernel("fftRadix8"), nullptr) << "another module's kernel";

    // Made-up addresses: the fake only records the launch, so nothing reads through them.
    CUdeviceptr fields[5] = {0x100, 0x200, 0x300, 0x400, 0x500};
    int stride = 65;
    float time = 0.25f;
    KernelArgs args(spectrum);
    // The reference matters: args keeps the address of each array element until the launch. A loop
    // variable taken by value would leave five pointers to variables that no longer exist.
    for (CUdeviceptr& field : fields) args.arg(&field);
    args.arg(&stride).arg(&time);
    Stream* stream = context->createStream(0);
    ASSERT_EQ(stream->launch(spectrum, qb::WorkSize(64, 64), qb::WorkSize(16, 16)), CUDA_SUCCESS);
    ASSERT_EQ(driver.launches.size(), 1u);
    const auto& launch = driver.launches[0];
    // Five fields, the stride and the time make 7, so index 2 is the third field and index 6 the
    // time.
    ASSERT_EQ(launch.arguments.size(), 7u);
    std::uint64_t third = 0;
    // Arguments are recorded as raw bytes, so the value is copied into a variable of the right
    // type before it is compared.
    std::memcpy(&third, launch.arguments[2].data(), 8);
    EXPECT_EQ(third, 0x300u);
    float passedTime = 0;
    std::memcpy(&passedTime, launch.arguments[6].data(), 4);
    EXPECT_EQ(passedTime, 0.25f);
}
