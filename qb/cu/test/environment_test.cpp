// The environment and its contexts over the recording fake driver, and the real loader's
// failure on a machine without a CUDA driver.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "drivers/testing/child_run.h"
#include "lx/testing/log_capture.h"
#include "qb/cu/base.h"
#include "qb/cu/memory.h"
#include "qb/cu/program.h"
#include "qb/cu/stream.h"
#include "qb/cu/testing/cuda_fixture.h"

using namespace qb::cu;
using qb_cu_testing::FakeCudaDevice;
using Lines = std::vector<std::string>;

namespace {

// Fields not set here keep the defaults of FakeCudaDevice, which is where the clock rates and
// multiprocessor count expected below come from.
FakeCudaDevice device(const std::string& name, int major, int minor)
{
    FakeCudaDevice d;
    d.name = name;
    d.major = major;
    d.minor = minor;
    return d;
}

// Two devices with different names and versions, so a test can tell whose facts it reads. The
// first, at 7.5, reads modules with the cc53 suffix, the one writeModule writes.
class EnvironmentTest : public cuda_fixture::CudaTest {
protected:
    EnvironmentTest() : CudaTest({device("First", 7, 5), device("Second", 5, 2)}) {}
};

}  // namespace

TEST_F(EnvironmentTest, OneContextPerDeviceWithItsFactsAndNoDriverContextYet)
{
    Environment* environment = Environment::instance();
    ASSERT_EQ(environment->contextCount(), 2u);
    const Context& second = *environment->context(1);
    EXPECT_EQ(second.ordinal, 1u);
    EXPECT_EQ(second.deviceName, "Second");
    EXPECT_EQ(second.capability.major, 5);
    EXPECT_EQ(second.capability.minor, 2);
    // The driver reports one number, 1000 * major + 10 * minor: 11040 / 1000 gives 11, and the
    // remaining 40 / 10 gives 4.
    EXPECT_EQ(second.driverVersion.major, 11);  // 11040
    EXPECT_EQ(second.driverVersion.minor, 4);
    EXPECT_EQ(second.multiprocessorCount, 40);
    EXPECT_EQ(second.clockRateKHz, 1530000);
    EXPECT_EQ(second.memoryClockRateKHz, 7000000);
    // Building the environment queries the devices but creates no driver context; that waits for
    // createContexts.
    EXPECT_EQ(driver.liveContexts(), 0u);
    EXPECT_EQ(environment->currentContext(), nullptr) << "no device chosen yet";
    EXPECT_EQ(Environment::instance(), environment);
}

TEST_F(EnvironmentTest, ContextsAreCreatedOnceAndTheChosenOneIsMadeCurrent)
{
    Environment* environment = Environment::instance();
    environment->createContexts();
    environment->createContexts();
    // One creation for each of the two devices: the second createContexts call adds nothing.
    EXPECT_EQ(driver.callCount("cuCtxCreate"), 2);
    EXPECT_EQ(driver.callCount("cuCtxGetApiVersion"), 2);
    EXPECT_EQ(driver.liveContexts(), 2u);

    environment->setCurrentDevice(1);
    EXPECT_EQ(driver.currentContext(), environment->context(1)->driverContext);
    EXPECT_TRUE(environment->context(1)->madeCurrent);

    // An index at the count changes nothing.
    environment->setCurrentDevice(2);
    EXPECT_EQ(environment->currentDevice(), 1);
    EXPECT_EQ(environment->currentContext(), environment->context(1));
}

TEST_F(EnvironmentTest, CurrentContextMakesAContextCurrentOnlyTheFirstTime)
{
    Environment* environment = Environment::instance();
    environment->createContexts();
    environment->setCurrentDevice(0);
    // The count is taken after setCurrentDevice, which has already made the context current. The
    // two currentContext calls must therefore leave it as it is.
    const int afterChoice = driver.callCount("cuCtxSetCurrent");
    environment->currentContext();
    environment->currentContext();
    EXPECT_EQ(driver.callCount("cuCtxSetCurrent"), afterChoice);
    environment->setCurrentDevice(0);
    EXPECT_EQ(driver.callCount("cuCtxSetCurrent"), afterChoice + 1) << "setCurrentDevice every time";
}

TEST_F(EnvironmentTest, ReleasingFreesMemoryObjectsThenEachContextWithItsStreams)
{
    Environment* environment = Environment::instance();
    environment->createContexts();
    environment->setCurrentDevice(0);
    Context* context = environment->currentContext();
    context->createStream(0);
    createBuffer(environment->memoryObjects(), 64);
    // Drops the calls made during setup, so the list below holds the release sequence alone.
    driver.calls.clear();

    environment->releaseContexts();
    // The buffer goes first, while the context chosen above is still current. The first context
    // then takes five calls because it has a stream to destroy; the second has none and takes
    // four. Changing the release order in the environment or the context shows up here.
    EXPECT_EQ(driver.callNames(), (Lines{"cuMemFree", "cuCtxSetCurrent", "cuStreamDestroy", "cuCtxSynchronize",
                                         "cuCtxSetCurrent", "cuCtxDestroy", "cuCtxSetCurrent", "cuCtxSynchronize",
                                         "cuCtxSetCurrent", "cuCtxDestroy"}));
    EXPECT_EQ(environment->contextCount(), 0u);
    EXPECT_EQ(driver.liveContexts(), 0u);
    EXPECT_EQ(driver.liveAllocations(), 0u);
    EXPECT_EQ(driver.liveStreams(), 0u);

    // A fresh environment comes from release and instance.
    Environment::release();
    // releaseContexts empties the list but keeps the environment object, so the count stayed 0
    // above. Only release followed by instance queries the two devices again.
    EXPECT_EQ(Environment::instance()->contextCount(), 2u);
}

TEST_F(EnvironmentTest, AFailingReleaseIsLoggedNotThrown)
{
    lx::testing::LogCapture log;
    Context* context = firstContext();
    context->createStream(0);
    // Both failures are set before the release, so the second log line also shows that a failed
    // stream destruction does not stop the context from being destroyed.
    driver.failCall("cuStreamDestroy", CUDA_ERROR_INVALID_HANDLE);
    driver.failCall("cuCtxDestroy", CUDA_ERROR_INVALID_CONTEXT);
    EXPECT_NO_THROW(Environment::instance()->releaseContexts());
    EXPECT_EQ(log.linesContaining("failed: [CUDA_ERROR_INVALID_HANDLE]").size(), 1u);
    EXPECT_EQ(log.linesContaining("cuCtxDestroy(driverContext) failed: [CUDA_ERROR_INVALID_CONTEXT]").size(), 1u);
}

TEST_F(EnvironmentTest, AFailingDeviceQueryLeavesNoEnvironment)
{
    // The 2 makes the second name query fail. The first one succeeds, so the exception arrives
    // when construction is already under way.
    driver.failCall("cuDeviceGetName", CUDA_ERROR_INVALID_DEVICE, 2);
    try {
        Environment::instance();
        FAIL() << "no exception";
    } catch (const CUException& e) {
        // rfind with position 0 tests for a prefix. The path and line after "file: " belong to the
        // throwing source and are left open.
        EXPECT_EQ(std::string(e.what()).rfind("CUDA error: [CUDA_ERROR_INVALID_DEVICE]\nfile: ", 0), 0u) << e.what();
    }
    EXPECT_FALSE(Environment::exists());
}

TEST_F(EnvironmentTest, StreamsSelection)
{
    Context* context = firstContext();
    EXPECT_EQ(context->currentStream(), nullptr);
    Stream* first = context->createStream(0);
    Stream* second = context->createStream(0);
    // Creating a second stream does not move the selection: index 0 stays chosen until
    // setCurrentStream.
    EXPECT_EQ(context->currentStream(), first);
    context->setCurrentStream(1);
    EXPECT_EQ(context->currentStream(), second);
    // With two streams, index 2 equals the count and is ignored, as with setCurrentDevice.
    context->setCurrentStream(2);
    EXPECT_EQ(context->currentStream(), second);
}

TEST_F(EnvironmentTest, ProgramsAreReadUnderTheDeviceNameAndCachedByName)
{
    lx::testing::LogCapture log;
    writeModule("src_cu/a", cuda_fixture::entry("one", ""));
    writeModule("src_cu/b", cuda_fixture::entry("two", ""));
    Context* context = firstContext();
    const std::string readPath = data.path() + "/";

    // One name is relative and the other already holds the read path; both must end up in the same
    // folder.
    Program* program = context->getProgram("pair", std::vector<std::string>{"src_cu/a.ptx", readPath + "src_cu/b.ptx"});
    EXPECT_EQ(driver.loadedModules,
              (Lines{readPath + "src_cu/a_v75_m64_cc53.ptx", readPath + "src_cu/b_v75_m64_cc53.ptx"}));
    // The cache goes by program name alone. The other file was not written, so trying to load it
    // would fail instead of returning the first program.
    EXPECT_EQ(context->getProgram("pair", "src_cu/other.ptx"), program) << "the first program stays";
    EXPECT_EQ(driver.callCount("cuModuleLoad"), 2);
    // Two files in the first request and one in the second make three lines, so the path is worked
    // out and logged even when the cached program is returned.
    EXPECT_EQ(log.linesContaining("ptx read path: ").size(), 3u) << "logged on every request";
    EXPECT_EQ(context->findProgram("pair"), program);
    // findProgram only looks up: an unknown name throws instead of loading anything.
    EXPECT_THROW(context->findProgram("never"), std::out_of_range);
}

TEST_F(EnvironmentTest, AProgramWhoseModuleIsMissingIsNotCachedAndFreesWhatItLoaded)
{
    writeModule("src_cu/a", cuda_fixture::entry("one", ""));
    Context* context = firstContext();
    const std::vector<std::string> files{"src_cu/a.ptx", "src_cu/missing.ptx"};
    try {
        context->getProgram("p", files);
        FAIL() << "no exception";
    } catch (const CUException& e) {
        EXPECT_EQ(std::string(e.what()).rfind("CUDA error: [CUDA_ERROR_FILE_NOT_FOUND]", 0), 0u);
    }
    EXPECT_EQ(driver.liveModules(), 0u) << "the module loaded before the failure is unloaded";
    // The missing file now exists, so the same request succeeds only if the failed attempt left
    // nothing under "p". Both modules are then loaded anew, hence two live ones.
    writeModule("src_cu/missing", cuda_fixture::entry("two", ""));
    EXPECT_NE(context->getProgram("p", files), nullptr) << "a later request tries again";
    EXPECT_EQ(driver.liveModules(), 2u);
}

TEST(EnvironmentWithoutDriver, TheLoaderFailsWithItsTextAndNoEnvironmentIsKept)
{
    // A process of its own, so no library is loaded yet; this machine has no CUDA driver.
    const drivers_testing::ChildRun run = drivers_testing::runProgram(QB_CU_ENVIRONMENT_PROBE, {});
    // The probe catches the exceptions itself and returns 0, so another exit code means it crashed
    // or did not run.
    ASSERT_EQ(run.exitCode, 0);
    const Lines lines = run.lines();
    ASSERT_EQ(lines.size(), 4u) << run.output;
    EXPECT_EQ(lines[0], "[cudaw] Could not load CUDA library");
    // The probe puts "driver error: " in front of a CUException. Its absence here shows that a
    // failed load arrives as a plain qb::Exception, not as a CUDA result.
    EXPECT_EQ(lines[1], "[cu::Environment] Cannot initialize cudaw.");
    EXPECT_EQ(lines[2].rfind("file: ", 0), 0u);
    EXPECT_EQ(lines[3], "exists=0 loaded=0");
}
