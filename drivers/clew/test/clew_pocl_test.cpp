/*
 * Runs clew against the machine's own OpenCL loader and its PoCL platform. The default load is
 * checked in a child process whose printed lines are compared as a whole, while the platform and
 * device queries load OpenCL in the test process itself. Process exit with a live context is left
 * to a separate probe program, because it can only be judged from outside.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "clew/clew.h"
#include "drivers/testing/child_run.h"

using drivers_testing::ChildRun;
using drivers_testing::runInChild;
using drivers_testing::runProgram;
using Lines = std::vector<std::string>;

namespace {

// Asks for the size first, then for the text. OpenCL counts the terminating null in the size, so
// returning c_str() drops it; otherwise a comparison with a plain literal would fail by one
// character.
std::string platformText(cl_platform_id platform, cl_platform_info what)
{
    size_t size = 0;
    if (clew::clGetPlatformInfo(platform, what, 0, nullptr, &size) != CL_SUCCESS) return "(error)";
    std::string text(size, '\0');
    clew::clGetPlatformInfo(platform, what, size, text.data(), nullptr);
    return text.c_str();
}

std::string deviceText(cl_device_id device, cl_device_info what)
{
    size_t size = 0;
    if (clew::clGetDeviceInfo(device, what, 0, nullptr, &size) != CL_SUCCESS) return "(error)";
    std::string text(size, '\0');
    clew::clGetDeviceInfo(device, what, size, text.data(), nullptr);
    return text.c_str();
}

}  // namespace

TEST(ClewPocl, LoadsTheSystemLoaderByDefaultWithItsLevels)
{
    const ChildRun run = runInChild([] {
        std::string from = "(unset)";
        const int32_t result = clewInit(nullptr, &from);
        int32_t major = -1, minor = -1, glMajor = -1, glMinor = -1;
        clewVersion(major, minor);
        clewGLVersion(glMajor, glMinor);
        std::printf("result=%d from=%s level=%d gl=%d version=%d.%d glversion=%d.%d\n", result, from.c_str(),
                    clewLevel(), clewGLLevel(), major, minor, glMajor, glMinor);
        return 0;
    });
    ASSERT_EQ(run.exitCode, 0);
    // clew's own lines come before the test's line. Level 3 and version 2.0 are the same answer,
    // as are GL level 2 and version 1.2.
    EXPECT_EQ(run.lines(), (Lines{"[clew] OpenCL loaded from: libOpenCL.so.1",
                                  "[clew] Highest available: OpenCL 2.0",
                                  "[clew] Highest available GL extensions: 1.2",
                                  "result=0 from=libOpenCL.so.1 level=3 gl=2 version=2.0 glversion=1.2"}));
}

TEST(ClewPocl, NamesPoclsPlatformAndDevicesThroughTheEntryPoints)
{
    ASSERT_EQ(clewInit(), 0);
    cl_uint count = 0;
    ASSERT_EQ(clew::clGetPlatformIDs(0, nullptr, &count), CL_SUCCESS);
    std::vector<cl_platform_id> platforms(count);
    ASSERT_EQ(clew::clGetPlatformIDs(count, platforms.data(), nullptr), CL_SUCCESS);
    auto pocl = std::find_if(platforms.begin(), platforms.end(), [](cl_platform_id platform) {
        return platformText(platform, CL_PLATFORM_NAME) == "Portable Computing Language";
    });
    // The iterator is dereferenced below, so a missing platform has to end the test here.
    ASSERT_NE(pocl, platforms.end()) << "PoCL platform not found among " << count;
    EXPECT_EQ(platformText(*pocl, CL_PLATFORM_VENDOR).empty(), false);

    cl_uint devices = 0;
    ASSERT_EQ(clew::clGetDeviceIDs(*pocl, CL_DEVICE_TYPE_ALL, 0, nullptr, &devices), CL_SUCCESS);
    ASSERT_GT(devices, 0u);
    std::vector<cl_device_id> ids(devices);
    ASSERT_EQ(clew::clGetDeviceIDs(*pocl, CL_DEVICE_TYPE_ALL, devices, ids.data(), nullptr), CL_SUCCESS);
    for (cl_device_id device : ids) {
        const std::string name = deviceText(device, CL_DEVICE_NAME);
        EXPECT_FALSE(name.empty());
        EXPECT_NE(name, "(error)");
        // A search from the end limited to position 0 succeeds only when the text starts with the
        // prefix.
        EXPECT_EQ(deviceText(device, CL_DEVICE_VERSION).rfind("OpenCL ", 0), 0u) << name;
    }
}

TEST(ClewPocl, ProcessWithALiveContextExitsCleanly)
{
    // Repeated because a clash between unloading and driver threads need not show on every run.
    for (int round = 0; round < 3; ++round) {
        const ChildRun run = runProgram(CLEW_EXIT_PROBE, {});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        ASSERT_FALSE(run.lines().empty());
        EXPECT_EQ(run.lines().back(), "context created");
    }
}
