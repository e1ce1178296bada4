// The device configurations and the environment over fake driver tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "drivers/testing/cpu_device_setting.h"
#include "lx/testing/log_capture.h"
#include "numbering.h"
#include "qb/cl/base.h"
#include "qb/cl/buffer.h"
#include "qb/cl/context.h"
#include "qb/cl/environment.h"
#include "qb/cl/testing/fake_icd.h"

using namespace qb_cl_testing;
using qb::cl::Environment;
using qb::cl::EnvironmentAdapter;

namespace {

// Releases what a test left in the singleton.
class EnvironmentTest : public ::testing::Test {
protected:
    // The contexts go first, while the instance that owns them still exists. The pointer is null
    // when the last create was refused or the test cleaned up itself.
    void TearDown() override
    {
        if (environment) environment->releaseContexts();
        Environment::destroyInstance();
    }

    // The result overwrites the member even when it is null, so a refused index leaves TearDown
    // nothing to release. The fixed arguments show up in the context as fastMath and compileClStd
    // on and nativeMath off.
    Environment* create(std::int32_t index, bool interop = false)
    {
        interopFlag = interop;
        environment = EnvironmentAdapter::createEnvironment(index, true, true, false, interopFlag);
        return environment;
    }

    Environment* environment = nullptr;
    // Holds the request before createEnvironment and its answer afterwards, because the flag is
    // passed by reference.
    bool interopFlag = false;
};

const std::string kPocl = "OpenCL 3.0 PoCL HSTR: pthread-x86_64-pc-linux-gnu";

// The platform index is kept beside the row because it counts empty platforms too, while the
// configuration index does not.
struct Expected {
    ConfigRow row;
    std::int32_t platformIndex;
};

struct NumberingCase {
    const char* name;
    std::vector<FakePlatform> platforms;
    const char* cpuSetting;  // CALCUVIA_ALLOW_CPU_DEVICES, null when unset
    std::vector<Expected> configs;
};

// The device is taken by value, so the changes stay in the returned copy.
FakeDevice withType(FakeDevice d, cl_device_type type, bool unified)
{
    d.type = type;
    d.hostUnifiedMemory = unified;
    return d;
}

}  // namespace

// Every case on both sides: the plug-in's list, the context each index gets, and the
// program's configuration list over the same driver.
TEST_F(EnvironmentTest, ConfigurationsAreNumberedAsTheProgramNumbersThem)
{
    // CPU devices drop out unless the setting is exactly "1"; what remains is numbered across
    // platforms in driver order. A later status replaces an earlier one: GenuineIntel with OpenCL
    // 1.1 ends as STATUS_OCL_OLDDRIVER, with 1.2 as STATUS_INTEL_ON_AMD. The lower-case "nvidia"
    // still escapes the old-driver status at 1.1, while "genuineintel" does not match the Intel
    // rule. In these rows the last flag is true exactly when the status is empty.
    const NumberingCase cases[] = {
        {"two platforms: the CPU is skipped, the GPUs keep driver order",
         {platformWith({cpu("GenuineIntel", kPocl), gpu("Advanced Micro Devices, Inc.", "OpenCL 2.0 AMD", "Radeon")}),
          platformWith({gpu("NVIDIA Corporation", "OpenCL 3.0 CUDA", "RTX")})},
         nullptr,
         {{{"Advanced Micro Devices, Inc.: Radeon", "dGPU", "", true}, 0},
          {{"NVIDIA Corporation: RTX", "dGPU", "", true}, 1}}},
        {"the CPU setting keeps the CPU device, typed CPU, without the vendor status",
         {platformWith({cpu("GenuineIntel", kPocl), gpu("Advanced Micro Devices, Inc.", "OpenCL 2.0 AMD", "Radeon")}),
          platformWith({gpu("NVIDIA Corporation", "OpenCL 3.0 CUDA", "RTX")})},
         "1",
         {{{"GenuineIntel: Processor", "CPU", "", true}, 0},
          {{"Advanced Micro Devices, Inc.: Radeon", "dGPU", "", true}, 0},
          {{"NVIDIA Corporation: RTX", "dGPU", "", true}, 1}}},
        {"a setting other than 1 drops the CPU device",
         {platformWith({cpu("GenuineIntel", kPocl)})},
         "yes",
         {}},
        {"old driver: the later rule replaces the vendor status",
         {platformWith({gpu("GenuineIntel", "OpenCL 1.1 old", "HD"), gpu("GenuineIntel", "OpenCL 1.2 new", "UHD")})},
         nullptr,
         {{{"GenuineIntel: HD", "dGPU", "STATUS_OCL_OLDDRIVER", false}, 0},
          {{"GenuineIntel: UHD", "dGPU", "STATUS_INTEL_ON_AMD", false}, 0}}},
        {"vendor case rules: NVIDIA is upper-cased, GenuineIntel is not",
         {platformWith({gpu("nvidia", "OpenCL 1.1", "Old"), gpu("genuineintel", "OpenCL 1.2", "Lower"),
                        gpu("NVIDIA Corporation", "OpenCL 1.0 CUDA", "Oldest")})},
         nullptr,
         {{{"nvidia: Old", "dGPU", "", true}, 0},
          {{"genuineintel: Lower", "dGPU", "", true}, 0},
          {{"NVIDIA Corporation: Oldest", "dGPU", "STATUS_OCL10", false}, 0}}},
        {"an allowed CPU keeps the version rules",
         {platformWith({cpu("GenuineIntel", "OpenCL 1.1 old runtime")})},
         "1",
         {{{"GenuineIntel: Processor", "CPU", "STATUS_OCL_OLDDRIVER", false}, 0}}},
        {"empty platforms beside others add no configuration and keep the platform numbers",
         {platformWith({}), platformWith({gpu("Vendor A", "OpenCL 1.2", "A")}), platformWith({}),
          platformWith({gpu("Vendor B", "OpenCL 1.2", "B")})},
         nullptr,
         {{{"Vendor A: A", "dGPU", "", true}, 1}, {{"Vendor B: B", "dGPU", "", true}, 3}}},
        {"an empty platform beside PoCL",
         {platformWith({}), platformWith({cpu("GenuineIntel", kPocl, "pthread-cpu")})},
         "1",
         {{{"GenuineIntel: pthread-cpu", "CPU", "", true}, 1}}},
        {"device classes",
         {platformWith({withType(gpu("V", "OpenCL 1.2", "Integrated"), CL_DEVICE_TYPE_GPU, true),
                        withType(gpu("V", "OpenCL 1.2", "Accelerator"), CL_DEVICE_TYPE_ACCELERATOR, false),
                        withType(gpu("V", "OpenCL 1.2", "Custom"), CL_DEVICE_TYPE_CUSTOM, false)})},
         nullptr,
         {{{"V: Integrated", "iGPU", "", true}, 0}, {{"V: Accelerator", "ACC", "", true}, 0},
          {{"V: Custom", "", "", true}, 0}}},
        {"no platform at all", {}, "1", {}},
    };
    for (const NumberingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The fake driver and the setting live for one pass of the loop, so a case does not
        // inherit the tables of the one before.
        FakeIcd icd(c.platforms);
        CpuDeviceSetting setting(c.cpuSetting);

        std::vector<ConfigRow> expected;
        for (const Expected& e : c.configs) expected.push_back(e.row);
        // Both sides are held to the same rows. If one numbered differently, an index chosen in
        // the program would open another device in the plug-in.
        EXPECT_EQ(pluginRows(), expected);
        EXPECT_EQ(programRows(), expected);

        // Each listed index is opened and traced back to its driver entry. With empty platforms at
        // 0 and 2, index 0 must land on platform 1 and index 1 on platform 3.
        for (std::size_t k = 0; k < c.configs.size(); ++k) {
            ASSERT_NE(create(static_cast<std::int32_t>(k)), nullptr) << "index " << k;
            ASSERT_EQ(environment->contextCount(), 1u);
            const qb::cl::Context* context = environment->currentContext();
            ASSERT_NE(context, nullptr);
            EXPECT_EQ(context->configId, static_cast<std::int32_t>(k));
            EXPECT_EQ(context->platformIndex, c.configs[k].platformIndex) << "index " << k;
            // This stays 0 even for the second device of a platform, such as the Radeon behind the
            // CPU, so it does not give the position on the platform.
            EXPECT_EQ(context->deviceIndex, 0);
            EXPECT_EQ(context->platform, icd.platform(static_cast<std::size_t>(c.configs[k].platformIndex)));
            // Vendor and name are read back through the driver, which shows that the context holds
            // the very device its row names, not just one with the right index.
            EXPECT_EQ(qb::cl::getDeviceInfoString(context->device(0), CL_DEVICE_VENDOR) + ": " +
                          qb::cl::getDeviceInfoString(context->device(0), CL_DEVICE_NAME),
                      c.configs[k].row.name);
            environment->releaseContexts();
            Environment::destroyInstance();
            environment = nullptr;
        }
        // The count itself is the first index past the end. With no configurations this is index
        // 0, which must be refused as well.
        EXPECT_EQ(create(static_cast<std::int32_t>(c.configs.size())), nullptr);
        EXPECT_EQ(create(-1), nullptr);
    }
}

// Either the khr or the APPLE sharing extension is enough. The third device has cl_khr_gl_event,
// which begins like the khr name but does not allow sharing, so a looser match would fail here.
TEST_F(EnvironmentTest, SharingExtensionsMarkTheConfiguration)
{
    FakeDevice khr = gpu("V", "OpenCL 1.2", "Khr");
    khr.extensions = "cl_khr_fp64 cl_khr_gl_sharing";
    FakeDevice apple = gpu("V", "OpenCL 1.2", "Apple");
    apple.extensions = "cl_APPLE_gl_sharing";
    FakeDevice none = gpu("V", "OpenCL 1.2", "None");
    none.extensions = "cl_khr_gl_event";
    FakeIcd icd({platformWith({khr, apple, none})});

    std::vector<bool> interop;
    for (const qb::cl::ConfigInfo& c : EnvironmentAdapter::getConfigs()) interop.push_back(c.interop);
    EXPECT_EQ(interop, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(EnvironmentAdapter::getConfigNames(), (std::vector<std::string>{"V: Khr", "V: Apple", "V: None"}));
}

// The status informs the list and does not block the choice: a device marked STATUS_OCL10 still
// gets its context.
TEST_F(EnvironmentTest, AChosenConfigurationGetsItsContextWhateverItsStatus)
{
    FakeIcd icd({platformWith({gpu("NVIDIA Corporation", "OpenCL 1.0 CUDA", "Old")})});
    ASSERT_EQ(EnvironmentAdapter::getConfigs().at(0).status, "STATUS_OCL10");
    ASSERT_NE(create(0), nullptr);
    EXPECT_EQ(environment->contextCount(), 1u);
}

// create only describes the context; the driver is asked for it in createContexts, and a second
// call there adds none. Releasing empties the environment but leaves it usable, so a context can
// be added and created anew.
TEST_F(EnvironmentTest, ContextsAreDescribedThenCreatedOnceAndReleased)
{
    FakeIcd icd({platformWith({gpu("V", "OpenCL 1.2", "A")})});
    ASSERT_NE(create(0), nullptr);
    const qb::cl::Context* context = environment->currentContext();
    EXPECT_TRUE(context->fastMath);
    EXPECT_FALSE(context->nativeMath);
    EXPECT_TRUE(context->compileClStd);
    EXPECT_EQ(icd.liveContexts, 0);  // described only

    // Indexes past the end and below zero are ignored, and the current context stays as it was.
    environment->setCurrentContext(5);
    EXPECT_EQ(environment->currentContext(), context);
    environment->setCurrentContext(-1);
    EXPECT_EQ(environment->currentContext(), context);

    environment->createContexts();
    environment->createContexts();
    EXPECT_EQ(icd.createdContexts.size(), 1u);
    // The pointer was taken before creation, so this also shows that createContexts fills in the
    // described object and does not replace it.
    EXPECT_NE(context->context, nullptr);
    const cl_context_properties platform = reinterpret_cast<cl_context_properties>(icd.platform(0));
    EXPECT_EQ(icd.createdContexts[0], (std::vector<cl_context_properties>{CL_CONTEXT_PLATFORM, platform}));

    qb::cl::MemoryObjectList* list = environment->memoryObjects();
    EXPECT_EQ(environment->memoryObjects(), list);
    environment->releaseContexts();
    EXPECT_EQ(icd.liveContexts, 0);
    EXPECT_EQ(environment->currentContext(), nullptr);
    EXPECT_EQ(environment->memoryObjects()->size(), 0u);

    // Added again, the context is created again.
    bool interop = false;
    environment->addContext(icd.platform(0), {icd.device(0, 0)}, {}, 0, 0, 0, true, true, false, interop);
    environment->createContexts();
    EXPECT_EQ(icd.createdContexts.size(), 2u);
}

TEST_F(EnvironmentTest, InteropEndsFalseWithoutASharingDeviceOrAGLContext)
{
    FakeDevice sharing = gpu("V", "OpenCL 1.2", "Sharing");
    sharing.extensions = "cl_khr_gl_sharing";
    FakeIcd icd({platformWith({gpu("V", "OpenCL 1.2", "Plain"), sharing})});
    // The GL context is placed on the device that can share. For index 0 the missing extension is
    // thus what rules sharing out, and for index 1 the lack of a current GL context.
    icd.setGLContextDevice(icd.device(0, 1));

    // The device lacks the extensions: no GL test at all.
    ASSERT_NE(create(0, true), nullptr);
    EXPECT_FALSE(interopFlag);
    EXPECT_FALSE(environment->currentContext()->glSharing);
    environment->createContexts();
    // Two entries are the platform key and its value, so no GL property reached the driver.
    EXPECT_EQ(icd.createdContexts.back().size(), 2u);
    EXPECT_EQ(icd.glQueries, 0);
    environment->releaseContexts();

    // No GL context is current on this thread: nothing to share.
    ASSERT_NE(create(1, true), nullptr);
    EXPECT_FALSE(interopFlag);
    environment->createContexts();
    EXPECT_EQ(icd.createdContexts.back().size(), 2u);
}

// An environment that a test never terminated holds a context; the next test's environment
// holds only its own, and the first test's handle no longer owns it.
TEST_F(EnvironmentTest, ANewTestTakesOverAnEnvironmentLeftWithContexts)
{
    FakeIcd icd({platformWith({gpu("V", "OpenCL 1.2", "A"), gpu("V", "OpenCL 1.2", "B")})});
    lx::testing::LogCapture log;
    ASSERT_NE(create(0), nullptr);
    environment->createContexts();
    environment->memoryObjects();
    // The holder value is kept, not the pointer, because it can still be checked after another
    // environment has taken over.
    const std::uint64_t first = environment->holder();
    EXPECT_TRUE(Environment::isHeldBy(first));
    ASSERT_EQ(icd.liveContexts, 1);

    // The first environment is left unreleased on purpose. The second create has to release its
    // context, so the count is 1 and not 2, and the live context count falls to 0 until
    // createContexts is called again.
    ASSERT_EQ(create(1), Environment::instance());
    EXPECT_EQ(environment->contextCount(), 1u);
    EXPECT_EQ(environment->currentContext()->configId, 1);
    EXPECT_EQ(icd.liveContexts, 0);  // the left context is released
    EXPECT_TRUE(log.contains(4, "[cl::Environment] Releasing 1 context(s) left by an earlier test"));
    EXPECT_FALSE(Environment::isHeldBy(first));
    EXPECT_TRUE(Environment::isHeldBy(environment->holder()));

    Environment::destroyInstance();
    EXPECT_FALSE(Environment::isHeldBy(environment->holder()));
    environment = nullptr;
}

TEST_F(EnvironmentTest, AFailingDeviceQueryFailsTheEnumeration)
{
    FakeIcd icd({platformWith({gpu("V", "OpenCL 1.2", "A")})});
    // The replacement has to follow the construction of the fake driver, whose table it changes.
    // Every device query now fails, and the enumeration must pass the error on instead of
    // returning a shorter list.
    clew::clGetDeviceInfo = [](cl_device_id, cl_device_info, std::size_t, void*, std::size_t*) -> cl_int {
        return CL_OUT_OF_HOST_MEMORY;
    };
    try {
        EnvironmentAdapter::getConfigs();
        FAIL() << "no exception";
    } catch (const qb::cl::CLException& e) {
        // rfind with position 0 can match only at the start, so this tests a prefix; the call site
        // that follows in the text is left out of the comparison.
        EXPECT_EQ(std::string(e.what()).rfind("OpenCL error: [CL_OUT_OF_HOST_MEMORY]", 0), 0u) << e.what();
    }
}
