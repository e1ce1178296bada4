// The OpenCL fixture plug-in end to end on this machine's driver (PoCL): the program's
// TestRunner loads it with a real OpenGL context; config_index chooses the device by the
// program's own numbering.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "drivers/testing/cl_cpu_vendor.h"
#include "drivers/testing/cpu_device_setting.h"
#include "lx/testing/dynamic_symbols.h"
#include "lx/testing/log_capture.h"
#include "qb/testing/plugin_harness.h"
#include "qb/testing/temp_folder.h"
#include "sysinf/system_info_gateway.h"

using lx::testing::LogCapture;
using qb::testing::PluginHarness;
using Lines = std::vector<std::string>;

namespace {

// Starts from the built-in descriptor of cl_swell and redirects the id, the factory and the
// library to the fixture plug-in, so the remaining settings are those of a real test.
tfw::Descriptor fixtureDescriptor(std::int32_t configIndex)
{
    tfw::Descriptor d = PluginHarness::builtinDescriptor("cl_swell");
    d.setTestId("cl_fixture");
    d.setFactoryMethod("cl_fixture");
    d.setPreloadLibs({"cl_fixture"});
    d.environment().compute().setConfigIndex(configIndex);
    return d;
}

class ClFixturePlugin : public ::testing::Test {
protected:
    PluginHarness harness{FIXTURE_PLUGIN_DIR};
};

// at() throws when the group has no results, so a run that returned nothing fails the test instead
// of reading past the end.
const tfw::Result& first(const tfw::ResultGroup& g) { return g.results().at(0); }

}  // namespace

TEST_F(ClFixturePlugin, ExportsOnlyItsFactory)
{
    // Compares the complete set, so one additional exported symbol fails the test just as a
    // missing factory does.
    EXPECT_EQ(lx::testing::dynamicExports(harness.pluginFile("cl_fixture")),
              std::set<std::string>{"create_test_cl_fixture"});
}

TEST_F(ClFixturePlugin, ConfigurationZeroRunsOnTheDeviceTheProgramListsFirst)
{
    // Must be in place before the gateway lists the configurations and before the run; with the
    // setting off, index 0 finds no device, as the next test shows.
    CpuDeviceSetting setting("1");
    SystemInfoGateway gateway(nullptr);
    // The program's own list is the reference: entry 0 must describe the same device that the
    // plug-in reports for config_index 0.
    const std::vector<bsvc::Configuration> program = gateway.getClConfigurations();
    // Stops here when the list is empty, because program[0] is read further down.
    ASSERT_FALSE(program.empty());

    LogCapture log;
    const tfw::ResultGroup group = harness.run(fixtureDescriptor(0), {{"fixture_iterations", 4}});
    const tfw::Result& r = first(group);
    ASSERT_EQ(r.status(), tfw::Result::OK) << r.errorString();
    EXPECT_EQ(r.unit(), "CLFixtures/s");
    EXPECT_EQ(r.computeResult().iterationCount(), 4);
    EXPECT_GT(r.score(), 0.0);
    EXPECT_EQ(harness.frames(), 4);

    const tfw::ComputeResult& compute = r.computeResult();
    EXPECT_EQ(compute.configId(), 0);
    EXPECT_EQ(compute.deviceId(), 0);
    EXPECT_GE(compute.platformId(), 0);
    EXPECT_EQ(compute.deviceVendor(), clCpuDeviceVendor());
    EXPECT_EQ(compute.deviceType(), "CPU");
    // The program joins vendor and device name with ": ", while the result keeps them in separate
    // fields.
    EXPECT_EQ(program[0].name(), compute.deviceVendor() + ": " + compute.deviceName());
    EXPECT_EQ(program[0].type(), compute.deviceType());
    EXPECT_THAT(compute.deviceDriver(), ::testing::StartsWith("OpenCL "));

    // PoCL has no GL sharing: the host is told to take the host-copy path.
    EXPECT_EQ(log.linesContaining("cl fixture: interop"), Lines{"3 cl fixture: interop false"});
    // The leading 3 is the severity of the captured line, the level TestBaseCL uses for
    // information.
    EXPECT_EQ(log.linesContaining("[ctx0] CL_DEVICE_NAME: "), Lines{"3 [ctx0] CL_DEVICE_NAME: " + compute.deviceName()});
    // envTerminate() logs this line only while it still holds the environment, so the further call
    // from the destructor adds no second one.
    EXPECT_EQ(log.count("TestBaseCL::envTerminate"), 1);
}

TEST_F(ClFixturePlugin, NoSuchConfigurationIsAFailedResult)
{
    struct Case {
        const char* name;
        const char* cpuSetting;
        std::int32_t index;
    };
    // The two cases miss for different reasons: an index beyond the list, and a valid index whose
    // CPU device is not offered because the setting is null.
    const Case cases[] = {
        {"config index 5", "1", 5},
        {"the CPU-device setting off", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CpuDeviceSetting setting(c.cpuSetting);
        // A new capture for each case, so that lines from the first cannot satisfy the check in
        // the second.
        LogCapture log;
        const tfw::ResultGroup group = harness.run(fixtureDescriptor(c.index));
        EXPECT_EQ(first(group).status(), tfw::Result::FAILED);
        // TestBaseQB finalises a failed set-up with the error text alone; the "appInit: "
        // line is its log.
        EXPECT_EQ(first(group).errorString(), "ERROR_CL_ENVIRONMENT_CREATION");
        EXPECT_TRUE(log.contains(5, "appInit: ERROR_CL_ENVIRONMENT_CREATION"));
        // The set-up failed, so no frame may have been drawn.
        EXPECT_EQ(harness.frames(), 0);
    }
    // The plug-in stays loaded and works again.
    CpuDeviceSetting setting("1");
    // A successful run after two failed ones shows that they left nothing behind that blocks a new
    // environment.
    EXPECT_EQ(first(harness.run(fixtureDescriptor(0), {{"fixture_iterations", 1}})).status(), tfw::Result::OK);
}

TEST_F(ClFixturePlugin, NoVisualisationShowsThePictureOrFailsWithoutIt)
{
    CpuDeviceSetting setting("1");
    // With "noviz" the picture is drawn once per iteration, so three iterations still give three
    // frames.
    const tfw::ResultGroup shown = harness.run(fixtureDescriptor(0), {{"noviz", true}, {"fixture_iterations", 3}});
    EXPECT_EQ(first(shown).status(), tfw::Result::OK) << first(shown).errorString();
    EXPECT_EQ(harness.frames(), 3);

    // An empty data folder takes the picture away while the device stays usable, so the failure
    // must come from loading the picture.
    qb::testing::TempFolder empty{"cl fixture no data"};
    harness.setDataFolder(empty.path());
    const tfw::ResultGroup missing = harness.run(fixtureDescriptor(0), {{"noviz", true}});
    EXPECT_EQ(first(missing).status(), tfw::Result::FAILED);
    EXPECT_EQ(first(missing).errorString(), "FILE_OPEN_FAILED");
}
