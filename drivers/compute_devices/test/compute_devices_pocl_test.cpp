/*
 * Applies the device rule to the machine's real OpenCL devices under three settings. A child
 * process changes the variable, walks all platforms and prints two totals, which the test parses
 * back from the text.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "compute_devices/compute_devices.h"
#include "drivers/testing/child_run.h"

namespace {

// How many of the machine's OpenCL devices count, and how many are CPUs (in a child
// process, with the setting as given).
std::string countDevices(const char* setting)
{
    const auto run = drivers_testing::runInChild([&] {
        // Overwrites or removes an inherited value, so the caller's environment cannot decide the
        // result.
        if (setting) setenv(compute_devices::kAllowCpuDevicesVariable, setting, 1);
        else unsetenv(compute_devices::kAllowCpuDevicesVariable);
        if (clewInit() != 0) return 1;
        cl_uint platformCount = 0;
        clew::clGetPlatformIDs(0, nullptr, &platformCount);
        std::vector<cl_platform_id> platforms(platformCount);
        clew::clGetPlatformIDs(platformCount, platforms.data(), nullptr);
        int counted = 0;
        int cpus = 0;
        for (cl_platform_id platform : platforms) {
            cl_uint count = 0;
            if (clew::clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 0, nullptr, &count) != CL_SUCCESS) continue;
            std::vector<cl_device_id> devices(count);
            clew::clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, count, devices.data(), nullptr);
            for (cl_device_id device : devices) {
                cl_device_type type = 0;
                clew::clGetDeviceInfo(device, CL_DEVICE_TYPE, sizeof type, &type, nullptr);
                // Tests the CPU bit directly, so this total does not depend on the rule being
                // tested.
                cpus += (type & CL_DEVICE_TYPE_CPU) ? 1 : 0;
                counted += compute_devices::countsAsComputeDevice(device) ? 1 : 0;
            }
        }
        std::printf("counted=%d cpus=%d\n", counted, cpus);
        return 0;
    });
    EXPECT_EQ(run.exitCode, 0);
    // clewInit prints first, so the totals are on the last line. With no output the empty text
    // makes sscanf miss its two values and the test stops.
    return run.lines().empty() ? "" : run.lines().back();
}

}  // namespace

TEST(ComputeDevicesPocl, PoclCpuDevicesCountOnlyWithTheSetting)
{
    // PoCL offers only CPU devices on this machine.
    int counted = -1;
    int cpus = -1;
    ASSERT_EQ(std::sscanf(countDevices("1").c_str(), "counted=%d cpus=%d", &counted, &cpus), 2);
    // Without at least one CPU device, the zero counts expected below would prove nothing.
    EXPECT_GT(cpus, 0);
    EXPECT_EQ(counted, cpus);
    ASSERT_EQ(std::sscanf(countDevices(nullptr).c_str(), "counted=%d cpus=%d", &counted, &cpus), 2);
    EXPECT_EQ(counted, 0);
    ASSERT_EQ(std::sscanf(countDevices("0").c_str(), "counted=%d cpus=%d", &counted, &cpus), 2);
    EXPECT_EQ(counted, 0);
}
