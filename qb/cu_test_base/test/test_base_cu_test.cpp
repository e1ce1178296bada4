// TestBaseCU in process, over the recording fake driver.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fixtures/cu_fixture_host.h"
#include "lx/testing/log_capture.h"
#include "qb/cu/testing/fake_cuda_driver.h"
#include "qb/testing/test_records.h"
#include "tfw/descriptor.h"
#include "tfw/result.h"

using lx::testing::LogCapture;
using qb_cu_testing::FakeCudaDevice;
using qb_cu_testing::FakeCudaDriver;
using Lines = std::vector<std::string>;

namespace {

// The fixture host with the test base's members in view.
class Probe : public cu_fixture::CuFixtureHost {
public:
    using TestBaseCU::computeContext;
    using TestBaseCU::environment;
    using TestBaseQB::interop;
    using TestBaseQB::resultGroup;
    const tfw::Result& current() const { return resultGroup.results().at(0); }
};

// Returns a configured host that is not yet initialised. Every test declares its fake driver
// before the probe, so the probe is destroyed first and its destructor can still release contexts
// through that driver.
std::unique_ptr<Probe> probe(std::int32_t configIndex = 0, int iterations = 3)
{
    auto p = std::make_unique<Probe>();
    p->setConfig(qb::testing::testDescriptor("cu_fixture", configIndex, {{"fixture_iterations", iterations}})
                     .toJsonString(false));
    return p;
}

using qb::testing::firstResultOf;

FakeCudaDevice card()
{
    // The clock rates are in kHz and chosen to give whole MHz in the log: 1530000 becomes 1530 and
    // 7001000 becomes 7001.
    FakeCudaDevice d;
    d.name = "Fake Card 2000";
    d.major = 8;
    d.minor = 6;
    d.multiprocessors = 28;
    d.clockRateKHz = 1530000;
    d.memoryClockRateKHz = 7001000;
    return d;
}

// The lines of TestBaseCU's device description, in order.
Lines deviceLines(const LogCapture& log)
{
    Lines out;
    bool started = false;
    for (const std::string& line : log.lines()) {
        // Captured lines start with their level, so "3 " is the info level and an empty message
        // reads as just "3 ". Anything logged before the device count is skipped.
        started = started || line.rfind("3 Found ", 0) == 0 || line.rfind("3 There is no device", 0) == 0;
        if (started) out.push_back(line);
        // The description holds two empty lines and ends at the second. The first arrives when out
        // has 2 entries and does not stop the loop; the one after the memory clock makes it 9 and
        // does.
        if (started && out.size() > 1 && line == "3 " && out.size() > 2) break;
    }
    return out;
}

}  // namespace

TEST(TestBaseCU, TheDeviceIsLoggedRecordedAndItsContextMadeCurrent)
{
    // The described card is the second device, so code that used device 0 by mistake would show.
    // 11040 must be logged as 11.4: 11040 / 1000 is 11, and 11040 % 100 is 40, which divided by 10
    // gives 4.
    FakeCudaDriver driver({FakeCudaDevice(), card()}, 11040);
    LogCapture log;
    auto p = probe(1);
    ASSERT_TRUE(p->init()) << p->current().errorString();
    EXPECT_EQ(deviceLines(log), (Lines{"3 Found 2 CUDA Capable Device(s).", "3 ", "3 CUDA Driver Version: 11.4",
                                       "3 CUDA Device Name: Fake Card 2000",
                                       "3 CUDA Device Compute Capability: 8.6",
                                       "3 CUDA Device MultiProcessor Count: 28",
                                       "3 CUDA Device GPU Clock Rate: 1530 MHz",
                                       "3 CUDA Device Mem Clock Rate: 7001 MHz", "3 "}));

    const tfw::Result& r = p->current();
    EXPECT_EQ(r.descriptor().environment().compute().type(), tfw::Compute::CU);
    const tfw::ComputeResult& compute = r.computeResult();
    EXPECT_EQ(compute.configId(), 1);
    EXPECT_EQ(compute.platformId(), 0);
    EXPECT_EQ(compute.deviceId(), 1);
    EXPECT_EQ(compute.deviceVendor(), "NVIDIA");
    EXPECT_EQ(compute.deviceName(), "Fake Card 2000");
    EXPECT_EQ(compute.deviceType(), "GPU");
    // Without a current OpenGL context glGetString yields null, which the code under test turns
    // into an empty text.
    EXPECT_EQ(compute.deviceDriver(), "") << "no OpenGL context is current";

    // A driver context on every device, the chosen one current.
    EXPECT_EQ(driver.liveContexts(), 2u);
    ASSERT_NE(p->environment, nullptr);
    // Set-up creates the contexts first and selects afterwards, so the current one must be that of
    // device 1 whatever order they were created in.
    EXPECT_EQ(driver.currentContext(), p->environment->context(1)->driverContext);

    p->run();
    const tfw::Result done = firstResultOf(*p);
    EXPECT_EQ(done.status(), tfw::Result::OK) << done.errorString();
    EXPECT_EQ(done.computeResult().iterationCount(), 3);
    // One host-to-device copy for each of the 3 iterations that probe configures by default.
    EXPECT_EQ(driver.callCount("cuMemcpyHtoD"), 3);

    // Released once, logged once; the host's buffer went in its own appTerminate.
    p->terminate();
    // The second call meets a null environment pointer, so the count below stays at 1.
    p->terminate();
    EXPECT_EQ(log.count("TestBaseCU::envTerminate"), 1);
    EXPECT_EQ(driver.liveContexts(), 0u);
    EXPECT_EQ(driver.liveAllocations(), 0u);
    EXPECT_EQ(driver.liveStreams(), 0u);
    EXPECT_FALSE(qb::cu::Environment::exists());
}

TEST(TestBaseCU, AnInvalidDeviceIdFailsWithItsReason)
{
    // Each case breaks the range check 0 <= index < count in its own way: too high, negative, or
    // no devices to choose from.
    struct Case {
        const char* name;
        std::vector<FakeCudaDevice> devices;
        std::int32_t configIndex;
        const char* countLine;
        const char* error;
    };
    const Case cases[] = {
        {"index 1 of one device", {FakeCudaDevice()}, 1, "3 Found 1 CUDA Capable Device(s).",
         "Invalid CUDA device id: config_index 1, 1 CUDA device(s)"},
        {"a negative index", {FakeCudaDevice()}, -1, "3 Found 1 CUDA Capable Device(s).",
         "Invalid CUDA device id: config_index -1, 1 CUDA device(s)"},
        {"no device at all", {}, 0, "3 There is no device supporting CUDA.",
         "Invalid CUDA device id: config_index 0, 0 CUDA device(s)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCudaDriver driver(c.devices);
        LogCapture log;
        auto p = probe(c.configIndex);
        EXPECT_FALSE(p->init());
        const Lines lines = log.lines();
        // The two headlines exclude each other, so their counts must add up to exactly 1. The
        // failure detail "no such device" does not match "no device".
        EXPECT_EQ(log.linesContaining("CUDA Capable Device").size() + log.linesContaining("no device").size(), 1u);
        // contains takes the level as its own argument, so substr(2) cuts the leading "3 " from
        // the expected line.
        EXPECT_TRUE(log.contains(3, std::string(c.countLine).substr(2)));
        EXPECT_TRUE(log.contains(3, "Invalid CUDA device id"));
        const tfw::Result r = firstResultOf(*p);
        EXPECT_EQ(r.status(), tfw::Result::FAILED);
        EXPECT_EQ(r.errorString(), c.error);
        EXPECT_TRUE(log.contains(5, std::string("appInit: ") + c.error));
        // The index is checked before any context is created, so a bad one must leave the driver
        // untouched in this respect.
        EXPECT_EQ(driver.callCount("cuCtxCreate"), 0);

        // Nothing to release, nothing logged.
        log.clear();
        p->terminate();
        EXPECT_EQ(log.count("TestBaseCU::envTerminate"), 0);
    }
}

TEST(TestBaseCU, AFailingDriverCallFailsTheSetUpWithItsName)
{
    FakeCudaDriver driver;
    // This call is made while the device is being described, after the index check and before the
    // environment is fetched. That is why no environment may exist afterwards and terminate logs
    // nothing.
    driver.failCall("cuDeviceComputeCapability", CUDA_ERROR_INVALID_DEVICE);
    LogCapture log;
    auto p = probe(0);
    EXPECT_FALSE(p->init());
    const tfw::Result r = firstResultOf(*p);
    EXPECT_EQ(r.status(), tfw::Result::FAILED);
    EXPECT_EQ(r.errorString(), "CUDA error: [CUDA_ERROR_INVALID_DEVICE]");
    EXPECT_FALSE(qb::cu::Environment::exists());
    p->terminate();
    EXPECT_EQ(log.count("TestBaseCU::envTerminate"), 0);
}

TEST(TestBaseCU, DestroyingAnInitialisedTestReleasesTheEnvironment)
{
    FakeCudaDriver driver;
    {
        // The inner block ends the probe without a terminate call, leaving the release to the
        // destructor. The driver lives on outside it, so its context count can still be read.
        auto p = probe(0);
        ASSERT_TRUE(p->init());
        EXPECT_EQ(driver.liveContexts(), 1u);
    }
    EXPECT_EQ(driver.liveContexts(), 0u);
    EXPECT_FALSE(qb::cu::Environment::exists());
}

// Hosts hand their calculators the chosen device's context; before the set-up and after the
// end there is none, and asking is an error that says so.
TEST(TestBaseCU, TheComputeContextIsTheChosenDevicesWhileTheTestHoldsIt)
{
    FakeCudaDriver driver({FakeCudaDevice(), card()}, 11040);
    auto p = probe(1);
    // Returning normally counts as a failure here: computeContext gives back a reference and has
    // no null to report, so throwing is its only way to say there is no context.
    const auto expectNoContext = [&p](const char* when) {
        try {
            p->computeContext();
            ADD_FAILURE() << when << ": no error";
        } catch (const qb::Exception& e) {
            // rfind with position 0 tests for a prefix, so the exception may carry more text after
            // the message.
            EXPECT_EQ(std::string(e.what()).rfind("[TestBaseCU] the CUDA environment holds no context", 0), 0u)
                << when << ": " << e.what();
        }
    };
    expectNoContext("before init");
    ASSERT_TRUE(p->init()) << p->current().errorString();
    // Compares addresses: the caller must get the environment's own context object for device 1,
    // not a copy.
    EXPECT_EQ(&p->computeContext(), p->environment->context(1));
    EXPECT_EQ(p->computeContext().deviceName, "Fake Card 2000");
    EXPECT_EQ(p->computeContext().driverContext, driver.currentContext());
    p->terminate();
    expectNoContext("after terminate");
}

// Sharing OpenGL objects needs the OpenGL context on the chosen device; otherwise the test
// goes on without it (the images copied into the textures) and says so.
TEST(TestBaseCU, InteropStaysOnOnlyWhenTheOpenGLContextIsOnTheChosenDevice)
{
    struct Case {
        const char* name;
        // When false, the fake driver's own cuGLGetDevices stays in place, which covers the path
        // where the query gives no usable answer.
        bool driverAnswers;
        std::vector<int> glDevices;  // ordinals the driver lists for the OpenGL context
        bool interop;
    };
    const Case cases[] = {
        {"the driver cannot tell", false, {}, false},
        {"on no device", true, {}, false},
        {"on the other device", true, {0}, false},
        {"on the chosen device", true, {1}, true},
        {"on both devices", true, {0, 1}, true},
    };
    // The replacement below is assigned to a plain function pointer, so its lambda cannot capture
    // anything. A static variable can be used without a capture and carries the current case's
    // list into it.
    static std::vector<int> listed;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCudaDriver driver({FakeCudaDevice(), card()}, 11040);
        listed = c.glDevices;
        if (c.driverAnswers)
            cudaw::cuGLGetDevices = [](unsigned int* count, CUdevice* devices, unsigned int room, CUGLDeviceList) {
                *count = 0;
                // Like the real call, this fills at most room entries and reports how many were
                // written. An ordinal that the driver does not know is left out.
                for (int ordinal : listed)
                    if (*count < room && cudaw::cuDeviceGet(&devices[*count], ordinal) == CUDA_SUCCESS) ++*count;
                // Success with an empty list is a case of its own: the search runs over no entries
                // and finds no match, instead of stopping at an error.
                return CUDA_SUCCESS;
            };
        LogCapture log;
        auto p = probe(1);
        // Set-up must succeed in every case, since losing interop only changes how images reach
        // the textures.
        ASSERT_TRUE(p->init()) << p->current().errorString();
        EXPECT_EQ(p->interop, c.interop);
        // The message must appear exactly when interop was switched off, so a silent fallback
        // fails as well as a false report.
        EXPECT_EQ(log.contains(3, "[TestBaseCU] interop off: the OpenGL context is not on the CUDA device"), !c.interop);
        p->terminate();
    }
}
