/*
 * Runs the OpenCL device query and the gateway against the installed driver, which has to list a
 * CPU device. The first test checks the facts read from the driver; the second follows that device
 * through the gateway into configurations and properties, with the CPU setting off and on.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/testing/cl_cpu_vendor.h"
#include "drivers/testing/cpu_device_setting.h"
#include "sysinf/key_text.h"
#include "sysinf/system_info_gateway.h"

using namespace bsvc;

TEST(DeviceConfigurationsPocl, TheDriverListsPoclsCpuDevice)
{
    const std::vector<sysinf::ClDeviceFacts> devices = sysinf::queryClDevices();
    ASSERT_FALSE(devices.empty());
    bool cpuSeen = false;
    for (const sysinf::ClDeviceFacts& d : devices) {
        EXPECT_FALSE(d.name.empty());
        // Collapsing the blanks again changes nothing, so the query has to deliver names already
        // collapsed.
        EXPECT_EQ(d.name, sysinf::collapseRuns(d.name, " ", sysinf::kBlankSet));
        EXPECT_EQ(d.version.compare(0, 7, "OpenCL "), 0) << d.version;
        // The type is a bit mask and may carry the default bit as well, hence the test of one bit.
        if (d.type & CL_DEVICE_TYPE_CPU) {
            cpuSeen = true;
            EXPECT_EQ(d.kind, "CPU");
        }
    }
    EXPECT_TRUE(cpuSeen);
}

TEST(DeviceConfigurationsPocl, CpuDeviceIsOfferedOnlyWithTheSetting)
{
    // No sequence is given, so the model stays at its defaults. The same gateway serves both
    // settings, which shows that the setting is read at each call.
    SystemInfoGateway gateway(nullptr);
    {
        // The block ends this setting's life before the next one is made.
        CpuDeviceSetting setting(nullptr);
        EXPECT_TRUE(gateway.getClConfigurations().empty());
        const sysinf::PropertyMap map = gateway.getProperties();
        EXPECT_EQ(map.getOrDefault("api/cl/configuration_count", ""), "0");
    }
    CpuDeviceSetting setting("1");
    const std::vector<Configuration> configurations = gateway.getClConfigurations();
    ASSERT_EQ(configurations.size(), 1u);
    const Configuration& cpu = configurations[0];
    const std::string vendor = clCpuDeviceVendor();
    ASSERT_FALSE(vendor.empty());
    EXPECT_THAT(cpu.name(), ::testing::StartsWith(vendor + ": "));
    EXPECT_EQ(cpu.type(), "CPU");
    EXPECT_EQ(cpu.icon(), "asset:/config_cpu");
    EXPECT_TRUE(cpu.isEnabled());
    EXPECT_EQ(cpu.error(), "");
    EXPECT_EQ(cpu.apiNames(), "GL|CL");
    // The graphics API comes first, as in "GL|CL", so index 1 is the OpenCL entry.
    EXPECT_GE(cpu.apis()[1].major(), 1);
    const sysinf::PropertyMap map = gateway.getProperties();
    EXPECT_EQ(map.getOrDefault("api/cl/configuration_count", ""), "1");
    EXPECT_EQ(map.getOrDefault("api/cl/configurations/0/type", ""), "CPU");
    EXPECT_EQ(map.getOrDefault("api/cl/configurations/0/name", ""), cpu.name());
}
