// TestBaseCL in process, over a fake driver table (loader level OpenCL 1.2).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "drivers/testing/cpu_device_setting.h"
#include "fixtures/cl_fixture_host.h"
#include "lx/json.h"
#include "lx/testing/log_capture.h"
#include "qb/cl/testing/fake_icd.h"
#include "qb/exception.h"
#include "qb/testing/test_records.h"
#include "tfw/descriptor.h"
#include "tfw/result.h"

using lx::testing::LogCapture;
using namespace qb_cl_testing;
using Raw = std::vector<std::pair<std::string, lx::JsonValue>>;
using Lines = std::vector<std::string>;

namespace {

// The fixture host with the test base's members in view.
class Probe : public cl_fixture::ClFixtureHost {
public:
    using TestBaseCL::compileClStd;
    using TestBaseCL::computeContext;
    using TestBaseCL::contextCount;
    using TestBaseCL::environment;
    using TestBaseCL::fastMath;
    using TestBaseCL::halfMath;
    using TestBaseCL::nativeMath;
    using TestBaseQB::interop;
    using TestBaseQB::resultGroup;

    // The first result as it stands (resultJson is written when a result is finalised).
    const tfw::Result& current() const { return resultGroup.results().at(0); }
};

// Returns a host that is configured but not initialised, so each test can still adjust the driver
// table or the log before init. configIndex counts devices across the platforms in order: with one
// device on platform 0, index 1 is device 0 of platform 1.
std::unique_ptr<Probe> probe(const Raw& raw = {}, std::int32_t configIndex = 0)
{
    auto p = std::make_unique<Probe>();
    p->setConfig(qb::testing::testDescriptor("cl_fixture", configIndex, raw).toJsonString(false));
    return p;
}

// The first result of the text the program reads (resultJson is written when a result is
// finalised).
tfw::Result firstResult(Probe& p) { return qb::testing::firstResultOf(p); }

// Keeps the matching lines in logged order, so callers can compare a whole sequence. Each line
// begins with its level and a space, and the prefix has to include both, as in "3 [ctx". A line
// shorter than the prefix just compares unequal.
Lines linesStarting(const LogCapture& log, const std::string& prefix)
{
    Lines out;
    for (const std::string& line : log.lines())
        if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
    return out;
}

// Supplies values that differ from what the host should report, so a test sees the conversion and
// not just a copy: stray blanks and a tab in the names, bytes where kilobytes are logged, and a
// platform vendor unlike the device vendor.
FakePlatform describedPlatform()
{
    FakeDevice d;
    d.vendor = "Fake  Vendor\t";
    d.name = " Fake Device";
    d.version = "OpenCL 2.1 fake driver words";
    d.driverVersion = "D 7.1";
    // The tokens are out of alphabetical order and split by two blanks and a newline; the log is
    // expected to list them sorted, one per line. The last token merely begins with a known
    // extension name, so a plain substring search would report that extension by mistake.
    d.extensions = "cl_khr_gl_sharing  cl_khr_3d_image_writes\ncl_khr_global_int32_base_atomics_x";
    d.hostUnifiedMemory = true;
    d.computeUnits = 12;
    d.clockMhz = 1500;
    d.localMemBytes = 49152;
    d.linkerAvailable = false;
    // Non-zero on purpose: a zero in the context can then only mean that this value was not taken
    // over.
    d.svmCapabilities = CL_DEVICE_SVM_COARSE_GRAIN_BUFFER;
    FakePlatform p = platformWith({d});
    p.vendor = "Fake Platform Vendor";
    p.profile = "EMBEDDED_PROFILE";
    return p;
}

// Clears the environment a failed test may have left.
class TestBaseCLTest : public ::testing::Test {
protected:
    // gtest also runs this when a fatal ASSERT has left the test body before its terminate call,
    // so the next test does not start with that environment.
    void TearDown() override { qb::cl::Environment::destroyInstance(); }
};

}  // namespace

// Follows each flag from the JSON text into the host's member, the log and the context. A member
// of another type counts as absent: the string "false" leaves fastmath at its default true, and
// the number 1 leaves nativemath at false.
TEST_F(TestBaseCLTest, BuildOptionsComeFromBooleanMembersOnly)
{
    // The logged member is the exact list of lines containing "enabled", so a flag that is off
    // must leave no line. compileclstd has no such line, even when it is true.
    struct Case {
        const char* name;
        Raw raw;
        bool fast, half, native, clStd;
        Lines logged;
    };
    const Case cases[] = {
        {"defaults", {}, true, false, false, true, {"3 fast relaxed math enabled"}},
        {"a string is no boolean", {{"fastmath", "false"}, {"nativemath", 1}}, true, false, false, true,
         {"3 fast relaxed math enabled"}},
        {"half math is only logged", {{"halfmath", true}}, true, true, false, true,
         {"3 fast relaxed math enabled", "3 half math functions enabled"}},
        {"all given", {{"fastmath", false}, {"nativemath", true}, {"compileclstd", false}}, false, false, true, false,
         {"3 native math functions enabled"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the host, so it is destroyed after it: the host's destructor terminates
        // the test and still needs the driver table. Building it inside the loop gives every case
        // a fresh driver.
        FakeIcd icd({platformWith({gpu("V", "OpenCL 1.2", "A")})});
        LogCapture log;
        auto p = probe(c.raw);
        ASSERT_TRUE(p->init()) << p->current().errorString();
        EXPECT_EQ(p->fastMath, c.fast);
        EXPECT_EQ(p->halfMath, c.half);
        EXPECT_EQ(p->nativeMath, c.native);
        EXPECT_EQ(p->compileClStd, c.clStd);
        EXPECT_EQ(log.linesContaining("enabled"), c.logged);
        const qb::cl::Context* context = p->environment->currentContext();
        EXPECT_EQ(context->fastMath, c.fast);
        EXPECT_EQ(context->nativeMath, c.native);
        EXPECT_EQ(context->compileClStd, c.clStd);
        p->terminate();
    }
}

// Checks one set-up in three places: the log lines, the context's fields and the result record.
// The device sits on the second platform, so mixing up the configuration, platform and device
// indices would show.
TEST_F(TestBaseCLTest, DeviceIsLoggedRecordedAndItsContextCreated)
{
    // The first platform's only device takes configuration 0, so configuration 1 is platform 1,
    // device 0. These are the three ids expected in the result below.
    FakeIcd icd({platformWith({gpu("Other", "OpenCL 1.2", "First")}), describedPlatform()});
    LogCapture log;
    auto p = probe({}, 1);
    ASSERT_TRUE(p->init()) << p->current().errorString();

    // The whole ordered list is compared, so an extra line fails as well as a missing one. The tag
    // stays ctx0 although configuration 1 was chosen, and the local memory is 49152 / 1024 = 48
    // kbyte.
    EXPECT_EQ(linesStarting(log, "3 [ctx"),
              (Lines{"3 [ctx0] CL_PLATFORM_VENDOR: Fake Platform Vendor",
                     "3 [ctx0] CL_PLATFORM_NAME: Fake Platform",
                     "3 [ctx0] CL_PLATFORM_VERSION: OpenCL 1.2 fake",
                     "3 [ctx0] CL_PLATFORM_PROFILE: EMBEDDED_PROFILE",
                     "3 [ctx0] CL_DEVICE_NAME: Fake Device",
                     "3 [ctx0] CL_DEVICE_VERSION: OpenCL 2.1 fake driver words",
                     "3 [ctx0] CL_DRIVER_VERSION: D 7.1",
                     "3 [ctx0] CL_DEVICE_HOST_UNIFIED_MEMORY: 1",
                     "3 [ctx0] CL_DEVICE_MAX_COMPUTE_UNITS: 12",
                     "3 [ctx0] CL_DEVICE_MAX_CLOCK_FREQUENCY: 1500",
                     "3 [ctx0] CL_DEVICE_LOCAL_MEM_SIZE: 48 kbyte",
                     "3 [ctx0] CL_DEVICE_AVAILABLE: 1",
                     "3 [ctx0] CL_DEVICE_COMPILER_AVAILABLE: 1",
                     "3 [ctx0] CL_DEVICE_LINKER_AVAILABLE: 0",
                     "3 [ctx0] CL_DEVICE_EXTENSIONS: cl_khr_3d_image_writes",
                     "3 [ctx0] CL_DEVICE_EXTENSIONS: cl_khr_gl_sharing",
                     "3 [ctx0] CL_DEVICE_EXTENSIONS: cl_khr_global_int32_base_atomics_x"}));
    // A 2.1 device with a 1.2 loader: OpenCL C 1.2, and the SVM capabilities are not asked.
    const qb::cl::Context* context = p->environment->currentContext();
    EXPECT_EQ(context->clCVersionMajor, 1);
    EXPECT_EQ(context->clCVersionMinor, 2);
    // The zero in the context alone could also come from a value that was asked for and then
    // dropped; the fake's record of queries rules that out.
    EXPECT_EQ(std::count(icd.deviceQueries.begin(), icd.deviceQueries.end(), CL_DEVICE_SVM_CAPABILITIES), 0);
    EXPECT_EQ(context->svmCapabilities, 0u);
    EXPECT_FALSE(context->fullProfile);
    EXPECT_TRUE(context->image3dWrites);
    EXPECT_TRUE(context->glSharingExtension);
    EXPECT_FALSE(context->globalInt32BaseAtomics);  // only a longer token names it
    EXPECT_FALSE(p->interop);                        // no GL context is current
    EXPECT_EQ(log.linesContaining("cl fixture: interop"), Lines{"3 cl fixture: interop false"});
    EXPECT_EQ(p->contextCount, 1u);
    EXPECT_EQ(icd.liveContexts, 1);

    const tfw::Result& r = p->current();
    EXPECT_EQ(r.descriptor().environment().compute().type(), tfw::Compute::CL);
    const tfw::ComputeResult& compute = r.computeResult();
    EXPECT_EQ(compute.configId(), 1);
    EXPECT_EQ(compute.platformId(), 1);
    EXPECT_EQ(compute.deviceId(), 0);
    // The vendor is the device's own, not the platform's, and "Fake  Vendor" with two blanks and a
    // trailing tab is reduced to single inner blanks.
    EXPECT_EQ(compute.deviceVendor(), "Fake Vendor");
    EXPECT_EQ(compute.deviceName(), "Fake Device");
    EXPECT_EQ(compute.deviceType(), "iGPU");
    // Joins the device version and the driver version with one blank.
    EXPECT_EQ(compute.deviceDriver(), "OpenCL 2.1 fake driver words D 7.1");

    // Released once, logged once.
    p->terminate();
    EXPECT_EQ(icd.liveContexts, 0);
    p->terminate();
    EXPECT_EQ(log.count("TestBaseCL::envTerminate"), 1);
}

// A version text that is not recognised must not stop the set-up: init succeeds, the OpenCL C
// version stays 0.0, and the linker line seen for the 1.2 case above is left out.
TEST_F(TestBaseCLTest, AnUnparsedDeviceVersionGivesOpenClC00AndNoLinkerLine)
{
    FakeDevice d = gpu("V", "OpenCL 3.0 newer", "A");
    // One byte below a kilobyte: the integer division 1023 / 1024 gives the 0 kbyte expected in
    // the log.
    d.localMemBytes = 1023;
    FakeIcd icd({platformWith({d})});
    LogCapture log;
    auto p = probe();
    ASSERT_TRUE(p->init());
    EXPECT_EQ(p->environment->currentContext()->clCVersionMajor, 0);
    EXPECT_EQ(p->environment->currentContext()->clCVersionMinor, 0);
    EXPECT_TRUE(log.contains(3, "[ctx0] CL_DEVICE_LOCAL_MEM_SIZE: 0 kbyte"));
    EXPECT_TRUE(log.linesContaining("LINKER").empty());
    EXPECT_TRUE(log.linesContaining("SVM").empty());
    p->terminate();
}

// Valid indices run from 0 to the number of configurations minus one. The result carries just the
// error key, while the index and the count go to the log, which is where a user can tell a wrong
// index from an empty list.
TEST_F(TestBaseCLTest, NoConfigurationWithTheIndexFailsWithTheKeyAndALoggedReason)
{
    struct Case {
        const char* name;
        // Null stands for the setting not being given; the platform's CPU device then drops out of
        // the list and even index 0 is refused.
        const char* cpuSetting;
        std::int32_t index;
        const char* reason;
    };
    const Case cases[] = {
        {"index beyond the list", "1", 5,
         "5 [TestBaseCL] ERROR_CL_ENVIRONMENT_CREATION: config_index 5 is not one of the 1 OpenCL device "
         "configurations"},
        {"the CPU device without the setting", nullptr, 0,
         "5 [TestBaseCL] ERROR_CL_ENVIRONMENT_CREATION: config_index 0 is not one of the 0 OpenCL device "
         "configurations"},
        {"a negative index", "1", -1,
         "5 [TestBaseCL] ERROR_CL_ENVIRONMENT_CREATION: config_index -1 is not one of the 1 OpenCL device "
         "configurations"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The only device is a CPU, so the setting alone decides whether the list has one entry or
        // none.
        FakeIcd icd({platformWith({cpu("GenuineIntel", "OpenCL 3.0 PoCL")})});
        CpuDeviceSetting setting(c.cpuSetting);
        LogCapture log;
        auto p = probe({}, c.index);
        EXPECT_FALSE(p->init());
        const tfw::Result r = firstResult(*p);
        EXPECT_EQ(r.status(), tfw::Result::FAILED);
        EXPECT_EQ(r.errorString(), "ERROR_CL_ENVIRONMENT_CREATION");
        EXPECT_TRUE(log.contains(5, "appInit: ERROR_CL_ENVIRONMENT_CREATION"));
        EXPECT_EQ(log.linesContaining("[TestBaseCL]"), Lines{c.reason});
        p->terminate();
        // The set-up failed before the host held an environment, so terminate has nothing to
        // release and logs no release.
        EXPECT_EQ(log.count("TestBaseCL::envTerminate"), 0);
    }
}

// Here the failure comes from a driver call after the environment exists. The error must reach the
// result as text, and terminate must still release the environment.
TEST_F(TestBaseCLTest, AFailingQueryBecomesTheErrorTextAndTheEnvironmentIsReleased)
{
    FakeIcd icd({platformWith({gpu("V", "OpenCL 1.2", "A")})});
    // Replaces one entry of the driver table once the fake is in place, so the other calls keep
    // working. The lambda captures nothing, which lets it convert to the plain function pointer
    // the table holds.
    clew::clGetPlatformInfo = [](cl_platform_id, cl_platform_info, std::size_t, void*, std::size_t*) -> cl_int {
        return CL_OUT_OF_RESOURCES;
    };
    LogCapture log;
    auto p = probe();
    EXPECT_FALSE(p->init());
    // rfind with position 0 tests for a prefix; the text after the error name is left open.
    EXPECT_EQ(firstResult(*p).errorString().rfind("OpenCL error: [CL_OUT_OF_RESOURCES]", 0), 0u)
        << firstResult(*p).errorString();
    EXPECT_TRUE(log.containsPrefix(5, "appInit: OpenCL error: [CL_OUT_OF_RESOURCES]"));
    p->terminate();
    // Unlike the refused index above, the host already held its environment when the query failed,
    // so one release is logged.
    EXPECT_EQ(log.count("TestBaseCL::envTerminate"), 1);
    EXPECT_EQ(icd.liveContexts, 0);
}

// Hosts hand their calculators the environment's context; before the set-up and after the
// end there is none, and asking is an error that says so.
TEST_F(TestBaseCLTest, TheComputeContextIsTheEnvironmentsWhileTheTestHoldsIt)
{
    FakeIcd icd({platformWith({gpu("V", "OpenCL 1.2", "A")})});
    auto p = probe();
    // ADD_FAILURE records a failure without throwing, so a call that wrongly succeeds is reported
    // once and does not enter the catch block.
    const auto expectNoContext = [&p](const char* when) {
        try {
            p->computeContext();
            ADD_FAILURE() << when << ": no error";
        } catch (const qb::Exception& e) {
            EXPECT_EQ(std::string(e.what()).rfind("[TestBaseCL] the OpenCL environment holds no context", 0), 0u)
                << when << ": " << e.what();
        }
    };
    expectNoContext("before init");
    ASSERT_TRUE(p->init()) << p->current().errorString();
    // Compares addresses: the caller gets the environment's own context object, not a copy.
    EXPECT_EQ(&p->computeContext(), p->environment->currentContext());
    EXPECT_EQ(p->computeContext().configId, 0);
    p->terminate();
    expectNoContext("after terminate");
}

// A test that was never terminated leaves its environment with a context; the next test
// still gets exactly its own, and the first test's late terminate leaves it alone.
TEST_F(TestBaseCLTest, AnEnvironmentLeftByAnUnterminatedTestDoesNotFailTheNext)
{
    // Two devices on one platform give configurations 0 and 1, so the config id tells whose
    // context is current.
    FakeIcd icd({platformWith({gpu("V", "OpenCL 1.2", "A"), gpu("V", "OpenCL 1.2", "B")})});
    auto left = probe({}, 0);
    ASSERT_TRUE(left->init());

    auto next = probe({}, 1);
    ASSERT_TRUE(next->init()) << next->current().errorString();
    EXPECT_EQ(next->contextCount, 1u);
    EXPECT_EQ(next->current().computeResult().configId(), 1);
    // The fake counts contexts across both hosts. A count of one means the second init released
    // the context left by the first; otherwise it would be two.
    EXPECT_EQ(icd.liveContexts, 1);

    left.reset();  // its destructor terminates the environment it no longer holds
    // Fatal, because the next line dereferences the pointer.
    ASSERT_NE(next->environment->currentContext(), nullptr);
    EXPECT_EQ(next->environment->currentContext()->configId, 1);
    EXPECT_EQ(icd.liveContexts, 1);

    next->terminate();
    EXPECT_EQ(icd.liveContexts, 0);
}
