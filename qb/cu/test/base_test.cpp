// Result names, the exception texts and the module file names.
#include <gtest/gtest.h>

#include <string>

#include "qb/cu/base.h"

using qb::ApiVersion;
using namespace qb::cu;

TEST(CudaResultNames, TheNamedCodesAndNothingElse)
{
    struct Case {
        int code;
        const char* name;
    };
    // These pin exact spellings and include both ends of ranges such as 205 to 216. The sweep
    // further down only tells a named code from an unnamed one.
    const Case named[] = {
        {0, "CUDA_SUCCESS"},
        {1, "CUDA_ERROR_INVALID_VALUE"},
        {2, "CUDA_ERROR_OUT_OF_MEMORY"},
        {8, "CUDA_ERROR_PROFILER_ALREADY_STOPPED"},
        {100, "CUDA_ERROR_NO_DEVICE"},
        {101, "CUDA_ERROR_INVALID_DEVICE"},
        {202, "CUDA_ERROR_CONTEXT_ALREADY_CURRENT"},
        {205, "CUDA_ERROR_MAP_FAILED"},
        {206, "CUDA_ERROR_UNMAP_FAILED"},
        {216, "CUDA_ERROR_CONTEXT_ALREADY_IN_USE"},
        {300, "CUDA_ERROR_INVALID_SOURCE"},
        {301, "CUDA_ERROR_FILE_NOT_FOUND"},
        {304, "CUDA_ERROR_OPERATING_SYSTEM"},
        {400, "CUDA_ERROR_INVALID_HANDLE"},
        {500, "CUDA_ERROR_NOT_FOUND"},
        {600, "CUDA_ERROR_NOT_READY"},
        {700, "CUDA_ERROR_ILLEGAL_ADDRESS"},
        {705, "CUDA_ERROR_PEER_ACCESS_NOT_ENABLED"},
        {708, "CUDA_ERROR_PRIMARY_CONTEXT_ACTIVE"},
        {713, "CUDA_ERROR_HOST_MEMORY_NOT_REGISTERED"},
        {716, "CUDA_ERROR_MISALIGNED_ADDRESS"},
        {719, "CUDA_ERROR_LAUNCH_FAILED"},
    };
    for (const Case& c : named) EXPECT_STREQ(resultName(c.code), c.name) << c.code;

    // 48 codes have names of their own; the ranges' neighbours do not.
    const int ranges[][2] = {{0, 8}, {100, 101}, {200, 202}, {205, 216}, {300, 304}, {400, 400},
                             {500, 500}, {600, 600}, {700, 705}, {708, 713}, {716, 716}, {719, 719}};
    int namedCount = 0;
    // The sweep starts below zero and runs well past 719, the last named code, so negative and
    // large values are asked as well as gaps such as 203 and 204.
    for (int code = -5; code < 1100; ++code) {
        bool inRange = false;
        for (const auto& r : ranges) inRange = inRange || (code >= r[0] && code <= r[1]);
        const std::string name = resultName(code);
        if (inRange) {
            ++namedCount;
            EXPECT_NE(name, "CUDA_ERROR_UNKNOWN") << code;
        } else {
            EXPECT_EQ(name, "CUDA_ERROR_UNKNOWN") << code;
        }
    }
    // The count depends on the ranges table alone: 9 + 2 + 3 + 12 + 5 + 1 + 1 + 1 + 6 + 6 + 1 + 1
    // = 48. A code that gains a name needs its range and this number changed together.
    EXPECT_EQ(namedCount, 48);
}

TEST(CudaResultCheck, AFailureThrowsItsNameWithTheCallSite)
{
    EXPECT_NO_THROW(checkResult(CUDA_SUCCESS, "x.cpp", 1));
    try {
        checkResult(CUDA_ERROR_OUT_OF_MEMORY, "memory.cpp", 42);
        FAIL() << "no exception";
    } catch (const CUException& e) {
        EXPECT_STREQ(e.what(), "CUDA error: [CUDA_ERROR_OUT_OF_MEMORY]\nfile: memory.cpp, line: 42\n");
    }
    // The same helper's failure is caught as qb::Exception here and as CUException above, so both
    // handler types have to match it. 203 lies in the gap between 202 and 205 and gets the
    // fallback name, while file and line stay as passed.
    try {
        checkResult(static_cast<CUresult>(203), "a.cpp", 7);
        FAIL() << "no exception";
    } catch (const qb::Exception& e) {
        EXPECT_STREQ(e.what(), "CUDA error: [CUDA_ERROR_UNKNOWN]\nfile: a.cpp, line: 7\n");
    }
}

// The failure helper reports the line it is written on, not a line inside a helper.
TEST(CudaFailure, TheTextWithTheCallersFileAndLine)
{
    // The + 2 points at the QB_CU_FAIL line, two below this one. Adding or removing a line between
    // them breaks the expected text.
    const int line = __LINE__ + 2;
    try {
        QB_CU_FAIL("[Calculator] textures not set");
        FAIL() << "no exception";
    } catch (const qb::Exception& e) {
        const std::string site = "file: " + std::string(__FILE__) + ", line: " + std::to_string(line);
        EXPECT_EQ(std::string(e.what()), "[Calculator] textures not set\n" + site + "\n");
    }
}

TEST(ModuleFileNames, CapabilityTableAndNameRewriting)
{
    struct Capability {
        int major, minor;
        const char* text;
    };
    // Up to 5.3 each listed version gives its own two digits; from 6.0 on the text stays "53", so
    // 12.0 asks for the same module as 5.3.
    const Capability capabilities[] = {{3, 0, "30"}, {3, 5, "35"}, {5, 0, "50"}, {5, 2, "52"}, {5, 3, "53"},
                                       {6, 0, "53"}, {6, 1, "53"}, {7, 0, "53"}, {7, 5, "53"}, {8, 6, "53"},
                                       {12, 0, "53"}};
    for (const Capability& c : capabilities)
        EXPECT_EQ(capabilityText(ApiVersion{c.major, c.minor}), c.text) << c.major << "." << c.minor;

    struct Case {
        const char* name;
        const char* file;
        const char* readPath;
        ApiVersion capability;
        const char* expected;
    };
    // The expected name is the file without its last extension, then _v75_m64_cc, the capability
    // text and .ptx. In the last case the dot of ".local" must not be taken for the extension's:
    // cutting there would leave "/home/u/" as the stem.
    const Case cases[] = {
        {"cc 7.5 reads the 5.3 module", "base.ptx", "", {7, 5}, "base_v75_m64_cc53.ptx"},
        {"cc 3.5 its own", "base.ptx", "", {3, 5}, "base_v75_m64_cc35.ptx"},
        {"only the last dot counts", "kernels.old.ptx", "", {5, 2}, "kernels.old_v75_m64_cc52.ptx"},
        {"a name without a dot", "kernels", "", {5, 2}, "kernels_v75_m64_cc52.ptx"},
        {"read path put in front", "src_cu/subdiv/subdiv.ptx", "/data/qb/", {5, 2},
         "/data/qb/src_cu/subdiv/subdiv_v75_m64_cc52.ptx"},
        {"a name holding the read path keeps it", "/data/qb/src_cu/subdiv/subdiv.ptx", "/data/qb/", {8, 6},
         "/data/qb/src_cu/subdiv/subdiv_v75_m64_cc53.ptx"},
        {"a dot of a folder does not count", "kernels", "/home/u/.local/data/", {5, 2},
         "/home/u/.local/data/kernels_v75_m64_cc52.ptx"},
    };
    for (const Case& c : cases) EXPECT_EQ(ptxFilePath(c.file, c.readPath, c.capability), c.expected) << c.name;
}
