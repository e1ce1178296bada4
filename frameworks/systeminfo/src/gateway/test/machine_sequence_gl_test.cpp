/*
 * Runs the whole sequence on the real machine: collect, export, merge a server reply, then read
 * configurations, properties and items back. Most of the cases share one gateway, because they
 * only read from it after it is built. The OpenCL CPU device is offered or withheld by a setting
 * that each configuration case makes for itself. The last case compares a collection started ahead
 * of time with the shared one. The expected names need the PoCL and llvmpipe drivers to be
 * present.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "drivers/testing/cl_cpu_vendor.h"
#include "drivers/testing/cpu_device_setting.h"
#include "item_reading.h"
#include "lx/testing/log_capture.h"
#include "sysinf/machine_collection.h"
#include "sysinf/system_info_gateway.h"

using namespace bsvc;

using Strings = std::vector<std::string>;

namespace {

// One collection of this machine for all cases: collect, export, merge a server reply, read back.
SystemInfoGateway& collectedGateway()
{
    // Built on the first call and then reused, so the probing runs once per process whichever case
    // comes first. The pointer is never deleted, so no gateway destructor runs at exit.
    static SystemInfoGateway* gateway = [] {
        auto* g = new SystemInfoGateway(sysinf::collectMachineInfo);
        g->collectSystemInfo();
        // The export has to follow the collection, so that the map holds the collected values. The
        // reply then adds its two keys to that map, and loading it merges both into the model.
        sysinf::PropertyMap map = g->getProperties();
        sysinf::propertiesFromJson(map, R"({"features/server/nfc": true, "cpu/major": "Server CPU"})");
        g->loadProperties(map);
        return g;
    }();
    return *gateway;
}

bool hasTitle(const std::vector<SystemInfoItem>& items, const std::string& title)
{
    for (const SystemInfoItem& item : items) {
        if (item.title == title) return true;
    }
    return false;
}

}  // namespace

TEST(MachineSequence, WithTheSettingPoclAndMesaAreOffered)
{
    // Has to exist before the configurations are asked for. The shared gateway gives two of them
    // here and one in the next case, so the setting is consulted on request and not frozen at
    // collection.
    CpuDeviceSetting setting("1");
    const std::vector<Configuration> configurations = collectedGateway().getConfigurations();
    ASSERT_EQ(configurations.size(), 2u);
    const Configuration& cl = configurations[0];
    EXPECT_EQ(cl.type(), "CPU");
    const std::string vendor = clCpuDeviceVendor();
    // With an empty vendor the prefix below would shrink to ": " and no longer tie the name to the
    // device.
    ASSERT_FALSE(vendor.empty());
    EXPECT_THAT(cl.name(), ::testing::StartsWith(vendor + ": "));
    EXPECT_TRUE(cl.isEnabled()) << cl.error();
    EXPECT_EQ(cl.apiNames(), "GL|CL");
    const Configuration& gl = configurations[1];
    EXPECT_EQ(gl.type(), "GPU");
    EXPECT_NE(gl.name().find("llvmpipe"), std::string::npos) << gl.name();
    EXPECT_EQ(gl.apiNames(), "GL");
    EXPECT_TRUE(gl.isEnabled());
    // The OpenCL configuration draws with the OpenGL version found.
    EXPECT_EQ(cl.apis()[0].major(), gl.apis()[0].major());
    EXPECT_EQ(cl.apis()[0].minor(), gl.apis()[0].minor());
    EXPECT_GE(gl.apis()[0].major(), 3);

    const sysinf::PropertyMap map = collectedGateway().getProperties();
    // Counts the OpenCL configurations only: two are offered in all, but one of them is plain
    // OpenGL.
    EXPECT_EQ(map.getOrDefault("api/cl/configuration_count", ""), "1");
    EXPECT_EQ(map.getOrDefault("api/cl/configurations/0/type", ""), "CPU");
}

TEST(MachineSequence, WithoutTheSettingOnlyMesaIsOffered)
{
    CpuDeviceSetting setting(nullptr);
    const std::vector<Configuration> configurations = collectedGateway().getConfigurations();
    ASSERT_EQ(configurations.size(), 1u);
    EXPECT_EQ(configurations[0].apiNames(), "GL");
    EXPECT_NE(configurations[0].name().find("llvmpipe"), std::string::npos);
    // The exported count follows the setting as well: the device that gave "1" above is no longer
    // counted.
    EXPECT_EQ(collectedGateway().getProperties().getOrDefault("api/cl/configuration_count", ""), "0");
}

TEST(MachineSequence, ItemsShowTheCollectedAndMergedModel)
{
    const std::vector<SystemInfoItem> items = collectedGateway().getSystemInfoItems(":");
    // Guards the two indexed checks. Only device and os are expected at fixed positions; the
    // others are looked up by title.
    ASSERT_GE(items.size(), 3u);
    EXPECT_EQ(items[0].title, "device");
    EXPECT_EQ(items[1].title, "os");
    EXPECT_TRUE(hasTitle(items, "cpu"));
    EXPECT_TRUE(hasTitle(items, "memory"));
    EXPECT_TRUE(hasTitle(items, "OpenCL device"));
    EXPECT_TRUE(hasTitle(items, "gl"));
    EXPECT_TRUE(hasTitle(items, "features"));
    EXPECT_FALSE(hasTitle(items, "Vulkan device"));
    // Each item with a matching title is checked, so the title merged from cpu/major has to reach
    // all cpu items, however many this machine has.
    for (const SystemInfoItem& item : items) {
        if (item.title == "cpu") {
            EXPECT_EQ(item.major, "Server CPU");
        } else if (item.title == "OpenCL device") {
            EXPECT_EQ(item.minor, "Portable Computing Language");
        } else if (item.title == "features") {
            // The JSON value true arrives as a feature and is shown as the integer 1.
            EXPECT_EQ(attribute(item, "nfc").value.integer, 1);
        }
    }
    const sysinf::SystemInfo info = collectedGateway().getSystemInfo();
    ASSERT_FALSE(info.cpu.empty());
    EXPECT_EQ(info.cpu[0].extraAttributes.count("frequency"), 0u);  // read back as the frequency
}

// MachineInfoAhead starts the collection, and the next collectSystemInfo using collectMachineInfo
// takes its result. The outcome must match the in-place collection, wherever the OpenGL step ran.
TEST(MachineSequence, ACollectionStartedAheadIsTakenInsteadOfProbingAgain)
{
    CpuDeviceSetting setting("1");
    // the OpenGL step in this process, in the probe program, and in this process again when
    // the probe program is missing (which the log says)
    const struct {
        const char* name;
        std::string glProbe;
        // The number of log lines that report the fallback to probing in this process.
        std::size_t fallbacks;
    } cases[] = {{"in this process", "", 0}, {"probe program", GL_PROBE_PROGRAM, 0}, {"missing probe", "/nonexistent/probe", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Created before the collection starts, so that a fallback message from that start is
        // captured too.
        lx::testing::LogCapture log;
        sysinf::MachineInfoAhead ahead(c.glProbe);
        // Only one collection may be ahead at a time. The refused second one must leave the first
        // usable, since the lines below still take its result.
        EXPECT_THROW(sysinf::MachineInfoAhead second, std::logic_error);
        SystemInfoGateway gateway(sysinf::collectMachineInfo);
        gateway.collectSystemInfo();
        // Taking the result uses it up; a collection that had probed again by itself would leave
        // it pending.
        EXPECT_FALSE(ahead.pending());
        EXPECT_EQ(log.linesContaining("could not be started; OpenGL is probed in this process").size(), c.fallbacks);

        const std::vector<Configuration> taken = gateway.getConfigurations();
        const std::vector<Configuration> inPlace = collectedGateway().getConfigurations();
        // The sizes must agree before the loop indexes both lists with one counter.
        ASSERT_EQ(taken.size(), inPlace.size());
        for (std::size_t i = 0; i < taken.size(); ++i) {
            EXPECT_EQ(taken[i].name(), inPlace[i].name());
            EXPECT_EQ(taken[i].type(), inPlace[i].type());
            EXPECT_EQ(taken[i].apiNames(), inPlace[i].apiNames());
        }
        const std::string renderer = "api/gl/features/GL_RENDERER";
        // The two defaults differ on purpose: if the key were absent from both maps, "?" and "!"
        // would not compare equal and the test would fail.
        EXPECT_EQ(gateway.getProperties().getOrDefault(renderer, "?"),
                  collectedGateway().getProperties().getOrDefault(renderer, "!"));
        EXPECT_EQ(gateway.getSystemInfo().gl.extensions, collectedGateway().getSystemInfo().gl.extensions);
    }
}
