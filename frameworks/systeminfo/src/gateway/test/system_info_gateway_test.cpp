/*
 * Tests the gateway with made-up collectors and OpenCL device lists, so that no real hardware
 * matters. A collector fills the model, from which the gateway derives configurations, properties
 * and display items; a loaded map is merged into the same model. The cases fix the order and
 * content of the configurations, the exported OpenCL keys, what happens when a collector throws,
 * and that a model handed out earlier stays as it was.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "drivers/testing/cpu_device_setting.h"
#include "item_reading.h"
#include "sysinf/system_info_gateway.h"

using namespace bsvc;

using Strings = std::vector<std::string>;
using sysinf::ClDeviceFacts;
using sysinf::SystemInfo;

namespace {

// The lambda holds its own copy of the list, so it can be called repeatedly and after the argument
// is gone.
SystemInfoGateway::ClDeviceQuery devicesAre(std::vector<ClDeviceFacts> devices)
{
    return [devices] { return devices; };
}

// One NVIDIA GPU with CUDA 8.6, one Intel CPU OpenCL device, a battery, OpenGL 4.6 and one DirectX adapter.
void collectGamingLaptop(SystemInfo& info)
{
    // A battery entry is enough to give the OpenGL and DirectX configurations their "battery"
    // feature, even with its fields unset.
    info.battery.resize(1);
    info.hasGl = true;
    info.gl.renderer = "GeForce RTX";
    // Version 4.6 is also expected in the OpenCL configuration, whose first API is OpenGL.
    info.gl.majorVersion = 4;
    info.gl.minorVersion = 6;
    info.hasCuda = true;
    info.cuda.devices.resize(1);
    info.cuda.devices[0].name = "GeForce RTX";
    info.cuda.devices[0].ccMajor = 8;
    info.cuda.devices[0].ccMinor = 6;
    info.hasDirectx = true;
    info.directx.dx11Devices.resize(1);
    info.directx.dx11Devices[0].name = "GeForce RTX";
}

// The CPU device stands first, so the tests can tell filtering it out from merely sorting it to
// the end.
const std::vector<ClDeviceFacts> laptopDevices{
    {"Intel(R) Core(TM) i7", "GenuineIntel", "OpenCL 3.0 (Build 0)", CL_DEVICE_TYPE_CPU, "CPU"},
    {"GeForce RTX", "NVIDIA Corporation", "OpenCL 3.0 CUDA", CL_DEVICE_TYPE_GPU, "dGPU"},
};

}  // namespace

TEST(SystemInfoGateway, ConfigurationsInSourceOrder)
{
    // Without the setting the CPU device is left out, which leaves four: OpenCL for the GPU, then
    // CUDA, OpenGL and DirectX.
    CpuDeviceSetting setting(nullptr);
    SystemInfoGateway gateway(collectGamingLaptop, devicesAre(laptopDevices));
    gateway.collectSystemInfo();
    const std::vector<Configuration> configurations = gateway.getConfigurations();
    ASSERT_EQ(configurations.size(), 4u);
    EXPECT_EQ(configurations[0].name(), "NVIDIA Corporation: GeForce RTX");
    EXPECT_EQ(configurations[0].type(), "dGPU");
    EXPECT_EQ(configurations[0].apiNames(), "GL|CL");
    EXPECT_EQ(configurations[0].apis()[0].major(), 4);
    EXPECT_EQ(configurations[0].apis()[0].minor(), 6);
    // Given to the OpenCL configuration of this NVIDIA device, whereas the CUDA one for the same
    // card has no features.
    EXPECT_EQ(configurations[0].features(), Strings{"single_context"});
    EXPECT_EQ(configurations[1].apiNames(), "GL|CUDA");
    EXPECT_TRUE(configurations[1].features().empty());
    EXPECT_EQ(configurations[2].apiNames(), "GL");
    EXPECT_EQ(configurations[2].features(), Strings{"battery"});
    EXPECT_EQ(configurations[3].apiNames(), "DX");
    EXPECT_EQ(configurations[3].features(), Strings{"battery"});
}

// Allowing the CPU device adds a fifth configuration. It comes first because the device list has
// it first, not because CPUs are preferred.
TEST(SystemInfoGateway, AllowedCpuDeviceComesFirstInDriverOrder)
{
    CpuDeviceSetting setting("1");
    SystemInfoGateway gateway(collectGamingLaptop, devicesAre(laptopDevices));
    gateway.collectSystemInfo();
    const std::vector<Configuration> configurations = gateway.getConfigurations();
    ASSERT_EQ(configurations.size(), 5u);
    EXPECT_EQ(configurations[0].name(), "GenuineIntel: Intel(R) Core(TM) i7");
    EXPECT_EQ(configurations[0].type(), "CPU");
    EXPECT_TRUE(configurations[0].isEnabled());
    EXPECT_EQ(configurations[1].name(), "NVIDIA Corporation: GeForce RTX");
}

TEST(SystemInfoGateway, PropertiesCarryTheOpenClConfigurations)
{
    // No collector is passed and collectSystemInfo is not called; the export must work on a model
    // that still has its defaults.
    SystemInfoGateway none(nullptr, devicesAre({}));
    sysinf::PropertyMap map = none.getProperties();
    const sysinf::Property* count = map.find("api/cl/configuration_count");
    // The pointer is dereferenced right below, so a missing key has to end the test here.
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->text, "0");
    EXPECT_EQ(count->type, "long");
    // With a count of 0 no numbered configuration keys may be written.
    EXPECT_TRUE(map.range("api/cl/configurations").atEnd());
    EXPECT_TRUE(map.has("device/name"));

    const std::vector<ClDeviceFacts> two{
        {"Card A", "NVIDIA Corporation", "OpenCL 3.0", CL_DEVICE_TYPE_GPU, "dGPU"},
        {"Card B", "Advanced Micro Devices, Inc.", "OpenCL 2.0", CL_DEVICE_TYPE_GPU, "iGPU"},
    };
    SystemInfoGateway gateway(nullptr, devicesAre(two));
    map = gateway.getProperties();
    Strings keys;
    // The iterator walks the keys in sorted order. The count comes first because the underscore in
    // configuration_count sorts before the "s" of configurations.
    for (sysinf::PropertyIterator it = map.range("api/cl/"); !it.atEnd(); it.next())
        keys.push_back(it.key() + "=" + it.property().text + ":" + it.property().type);
    EXPECT_EQ(keys, (Strings{"api/cl/configuration_count=2:long",
                             "api/cl/configurations/0/name=NVIDIA Corporation: Card A:string",
                             "api/cl/configurations/0/type=dGPU:string",
                             "api/cl/configurations/1/name=Advanced Micro Devices, Inc.: Card B:string",
                             "api/cl/configurations/1/type=iGPU:string"}));
}

TEST(SystemInfoGateway, CollectionClearsVulkanAndPassesExceptionsOn)
{
    SystemInfoGateway gateway(
        [](SystemInfo& info) {
            // The collector reports Vulkan with a device in order to show that the gateway resets
            // the flag after the collector has run, while hasGl passes through.
            info.hasVulkan = true;
            info.vulkan.devices.resize(1);
            info.vulkan.devices[0].name = "Vk";
            info.hasGl = true;
        },
        devicesAre({}));
    gateway.collectSystemInfo();
    const sysinf::PropertyMap map = gateway.getProperties();
    // The writer goes by the flag: no Vulkan keys appear although the device list still has its
    // element.
    EXPECT_TRUE(map.range("api/vulkan").atEnd());
    EXPECT_FALSE(map.range("api/gl").atEnd());
    EXPECT_FALSE(gateway.getSystemInfo().hasVulkan);
    EXPECT_EQ(gateway.getSystemInfo().vulkan.devices.size(), 1u);  // the content stays
    for (const Configuration& c : gateway.getConfigurations()) EXPECT_NE(c.apiNames(), "VULKAN");

    SystemInfoGateway failing(
        [](SystemInfo& info) {
            // Set before the throw, to show that the collector writes straight into the model of
            // the gateway and that nothing is rolled back.
            info.device.name = "filled before";
            throw std::runtime_error("collector failed");
        },
        devicesAre({}));
    // The exception reaches the caller unchanged in type, and the gateway can still be queried
    // afterwards.
    EXPECT_THROW(failing.collectSystemInfo(), std::runtime_error);
    EXPECT_EQ(failing.getSystemInfo().device.name, "filled before");
}

TEST(SystemInfoGateway, CopiesAreNotChangedByLaterLoads)
{
    SystemInfoGateway gateway([](SystemInfo& info) { info.device.name = "collected"; }, devicesAre({}));
    gateway.collectSystemInfo();
    // Taken between collecting and loading, so it must keep the collected name and know nothing of
    // the server titles.
    const SystemInfo copy = gateway.getSystemInfo();
    sysinf::PropertyMap map;
    map.set("device/name", std::string("from server"));
    map.set("device/major", std::string("Server title"));
    gateway.loadProperties(map);
    EXPECT_EQ(copy.device.name, "collected");
    // Loading a map sets the title flag, so a true value here would mean that the copy shares
    // state with the gateway.
    EXPECT_FALSE(copy.device.hasTitles);
    EXPECT_EQ(gateway.getSystemInfo().device.name, "from server");
    const std::vector<SystemInfoItem> items = gateway.getSystemInfoItems(":");
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0].title, "device");
    EXPECT_EQ(items[0].major, "Server title");
    EXPECT_EQ(items[0].icon, ":");
    // The path is made of the icon prefix, a slash, the item title and ".png".
    EXPECT_EQ(items[0].iconPath(), ":/device.png");
}

TEST(SystemInfoGateway, RestrictionReasonsOfTheMergedMap)
{
    SystemInfoGateway gateway(nullptr, devicesAre({}));
    sysinf::PropertyMap map = gateway.getProperties();
    // The part after restriction_reason becomes the key of the result, and the last part, "x", is
    // dropped. The map is passed in directly and was never loaded, so the reasons come from the
    // argument and not from the model.
    map.set("server/restriction_reason/cl_flow/x", std::string("too slow"));
    const std::map<std::string, std::string> expected{{"cl_flow", "too slow"}};
    EXPECT_EQ(gateway.getRestrictionReasons(map), expected);
}
