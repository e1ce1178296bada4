/*
 * Checks the device rule as a plain function of type bits and permission, then the reading of the
 * environment variable. The first part needs no OpenCL library; the second uses child processes,
 * so changes to the environment do not reach other tests.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "compute_devices/compute_devices.h"
#include "drivers/testing/child_run.h"

TEST(ComputeDevices, CpuBitDecidesUnlessCpuDevicesAreAllowed)
{
    struct Case {
        cl_device_type type;
        bool allowCpu;
        bool counts;
    };
    // Types are bit masks: CPU with GPU is refused despite its GPU bit, and permission alone turns
    // that around.
    const Case cases[] = {
        {CL_DEVICE_TYPE_GPU, false, true},
        {CL_DEVICE_TYPE_GPU | CL_DEVICE_TYPE_DEFAULT, false, true},
        {CL_DEVICE_TYPE_ACCELERATOR, false, true},
        {CL_DEVICE_TYPE_CUSTOM, false, true},
        {CL_DEVICE_TYPE_CPU, false, false},
        {CL_DEVICE_TYPE_CPU | CL_DEVICE_TYPE_GPU, false, false},
        {CL_DEVICE_TYPE_CPU | CL_DEVICE_TYPE_DEFAULT, false, false},
        {CL_DEVICE_TYPE_CPU, true, true},
        {CL_DEVICE_TYPE_CPU | CL_DEVICE_TYPE_GPU, true, true},
        {CL_DEVICE_TYPE_GPU, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compute_devices::countsAsComputeDevice(c.type, c.allowCpu), c.counts)
            << "type " << c.type << " allowCpu " << c.allowCpu;
    }
}

TEST(ComputeDevices, OnlyTheValueOneAllowsCpuDevices)
{
    struct Case {
        const char* value;  // null: unset
        bool allowed;
    };
    // "10" shows that the whole value is compared, not just its first character.
    const Case cases[] = {{nullptr, false}, {"1", true}, {"0", false}, {"", false}, {"yes", false}, {"10", false}};
    for (const Case& c : cases) {
        const auto run = drivers_testing::runInChild([&] {
            if (c.value) setenv(compute_devices::kAllowCpuDevicesVariable, c.value, 1);
            else unsetenv(compute_devices::kAllowCpuDevicesVariable);
            // The exit code carries the answer back to the parent.
            return compute_devices::cpuDevicesAllowed() ? 1 : 0;
        });
        EXPECT_EQ(run.exitCode, c.allowed ? 1 : 0) << (c.value ? c.value : "(unset)");
    }
}
