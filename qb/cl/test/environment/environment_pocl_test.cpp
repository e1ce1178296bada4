// The device configurations on this machine's driver (PoCL): the plug-in side numbers them as
// the program does, with the CPU-device setting and without.
#include <gtest/gtest.h>

#include "drivers/testing/cpu_device_setting.h"
#include "numbering.h"
#include "qb/cl/context.h"

using qb::cl::Environment;
using qb::cl::EnvironmentAdapter;

TEST(EnvironmentPocl, BothSidesNumberTheDriversDevicesAlike)
{
    for (const char* setting : {"1", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(setting ? setting : "unset");
        CpuDeviceSetting cpu(setting);
        const std::vector<ConfigRow> plugin = pluginRows();
        EXPECT_EQ(plugin, programRows());
        bool cpuSeen = false;
        for (const ConfigRow& row : plugin) cpuSeen = cpuSeen || row.type == "CPU";
        EXPECT_EQ(cpuSeen, setting != nullptr);
    }
}

TEST(EnvironmentPocl, TheCpuDeviceGetsAContextThatIsCreated)
{
    CpuDeviceSetting cpu("1");
    ASSERT_FALSE(pluginRows().empty());
    bool interop = true;
    Environment* environment = EnvironmentAdapter::createEnvironment(0, true, true, false, interop);
    ASSERT_NE(environment, nullptr);
    EXPECT_FALSE(interop);  // no GL context, no sharing extension
    environment->createContexts();
    ASSERT_NE(environment->currentContext(), nullptr);
    EXPECT_NE(environment->currentContext()->context, nullptr);
    environment->releaseContexts();
    Environment::destroyInstance();
}
