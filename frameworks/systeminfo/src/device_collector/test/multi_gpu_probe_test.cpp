/*
 * Drives the SLI and Crossfire probes with scripted drivers, so that each step can fail without
 * any graphics hardware. multiGpuInfoFrom tries SLI first, goes on to Crossfire if that fails, and
 * ends with a default record if both do. The probes are also called on their own, because the
 * combined result drops their error texts. The SLI fake counts creations and releases, which shows
 * whether a probe that stops early cleans up.
 */
#include "sysinf/multi_gpu_probe.h"

#include <gtest/gtest.h>

namespace sysinf {
namespace {

// Succeeds at every step unless told to fail at one; counts what it creates and releases.
class FakeSli : public SliDriver {
public:
    int initStatus = 0;
    int versionStatus = 0;
    bool window = true;
    bool direct3D = true;
    // Signed like an HRESULT: negative values are failures, and zero or above is success.
    std::int32_t deviceResult = 0;
    int sliStatus = 0;
    std::uint32_t afrGroups = 1;
    std::string message = "NVAPI_ERROR";
    int created = 0;
    int released = 0;

    int initialize() override { return initStatus; }
    int displayDriverVersion(std::uint32_t& version) override
    {
        version = 47114;
        return versionStatus;
    }
    std::string errorMessage(int) override { return message; }
    bool findWindow() override { return window; }
    bool createDirect3D() override
    {
        // Only a successful creation counts, while the release functions count whenever they are
        // called. Both a leak and a release of something that was never created therefore make the
        // two counters differ.
        if (direct3D) ++created;
        return direct3D;
    }
    std::int32_t createDevice() override
    {
        if (deviceResult >= 0) ++created;
        return deviceResult;
    }
    int currentSliState(std::uint32_t& max) override
    {
        max = afrGroups;
        return sliStatus;
    }
    void releaseDevice() override { ++released; }
    void releaseDirect3D() override { ++released; }
};

class FakeCrossfire : public CrossfireDriver {
public:
    int initResult = 1;
    int countResult = 1;
    int gpus = 1;
    // Shows whether the Crossfire driver was consulted at all.
    int calls = 0;

    int initialize() override
    {
        ++calls;
        // Success is 1 in this driver, unlike the SLI driver, where it is 0.
        return initResult;
    }
    int primaryDisplayIndex(int& index) override
    {
        index = 0;
        return 1;
    }
    int driverVersion(std::string& version) override
    {
        version = "23.12.1";
        return 1;
    }
    int crossfireGpuCount(int, int& count) override
    {
        count = gpus;
        return countResult;
    }
};

TEST(MultiGpu, SliRecordWinsWhenEveryStepWorksEvenWithOneGpu)
{
    FakeSli sli;
    FakeCrossfire crossfire;
    MultiGpuInfo info = multiGpuInfoFrom(sli, crossfire);
    EXPECT_EQ("sli", info.name);
    EXPECT_EQ("47114", info.driver);
    EXPECT_EQ("", info.error);
    // One group is still a valid SLI record, but it isn't enabled; that takes at least the 2
    // groups set below.
    EXPECT_EQ(1, info.gpuCount);
    EXPECT_FALSE(info.enabled);
    EXPECT_EQ(0, crossfire.calls);
    EXPECT_EQ(sli.created, sli.released);

    sli.afrGroups = 2;
    info = multiGpuInfoFrom(sli, crossfire);
    EXPECT_TRUE(info.enabled);
    EXPECT_EQ(2, info.gpuCount);
}

TEST(MultiGpu, EachFailingSliStepPassesToCrossfireAndReleasesWhatItCreated)
{
    struct Case {
        // A plain function pointer is enough, since the lambdas capture nothing. Each one breaks a
        // single step, in the order in which the probe goes through them, so the steps before it
        // still succeed.
        void (*breakIt)(FakeSli&);
        const char* error;
    } cases[] = {
        {[](FakeSli& s) { s.initStatus = kNvapiDeviceNotFound; }, "NVAPI_NVIDIA_DEVICE_NOT_FOUND"},
        {[](FakeSli& s) { s.versionStatus = -3; }, "NVAPI_ERROR"},
        {[](FakeSli& s) { s.window = false; }, "HWND_NULL"},
        {[](FakeSli& s) { s.direct3D = false; }, "D3D9_NULL"},
        {[](FakeSli& s) { s.deviceResult = static_cast<std::int32_t>(0x80004005u); }, "D3DERR_UNDEFINED CODE:-2147467259"},
        {[](FakeSli& s) { s.deviceResult = static_cast<std::int32_t>(0x8876086Cu); }, "D3DERR_INVALIDCALL"},
        {[](FakeSli& s) { s.sliStatus = -104; }, "NVAPI_ERROR"},
    };
    for (const Case& c : cases) {
        FakeSli sli;
        c.breakIt(sli);
        const MultiGpuInfo sliInfo = probeSli(sli);
        EXPECT_EQ(c.error, sliInfo.error);
        // Checked before multiGpuInfoFrom probes the same fake a second time, so the balance is
        // that of a single probe.
        EXPECT_EQ(sli.created, sli.released) << c.error;

        FakeCrossfire crossfire;
        const MultiGpuInfo info = multiGpuInfoFrom(sli, crossfire);
        EXPECT_EQ("crossfire", info.name) << c.error;
        EXPECT_EQ("23.12.1", info.driver);
        EXPECT_EQ(1, info.gpuCount);
        // Crossfire counts as enabled even with one GPU, in contrast to SLI.
        EXPECT_TRUE(info.enabled);
    }
}

TEST(MultiGpu, SliErrorIsNeverEmpty)
{
    FakeSli sli;
    sli.initStatus = -1;
    sli.message = "";
    // If the driver has no text for a status, the number itself is reported, so a failure can't
    // look like success, which has an empty error.
    EXPECT_EQ("NVAPI_STATUS:-1", probeSli(sli).error);
}

TEST(MultiGpu, BothFailingGivesTheDefaultRecord)
{
    FakeSli sli;
    sli.initStatus = kNvapiDeviceNotFound;
    FakeCrossfire crossfire;
    for (int result : {0, -1, -2, 7}) {
        crossfire.initResult = result;
        // This only ties the probe to agsResultText; the literal names are checked further down.
        EXPECT_EQ(agsResultText(result), probeCrossfire(crossfire).error);
        const MultiGpuInfo info = multiGpuInfoFrom(sli, crossfire);
        EXPECT_EQ("", info.name);
        // Neither probe's error reaches the combined record, which is the same as if nothing had
        // been tried.
        EXPECT_EQ("", info.error);
        EXPECT_EQ(-1, info.gpuCount);
        EXPECT_FALSE(info.enabled);
    }
    crossfire.initResult = 1;
    // Initialisation works now, so the failure comes from the later GPU count step.
    crossfire.countResult = 0;
    EXPECT_EQ("AGS_FAILURE", probeCrossfire(crossfire).error);
    EXPECT_EQ("AGS_ERROR_LEGACY_DRIVER", agsResultText(-1));
    EXPECT_EQ("AGS_ERROR_MISSING_DLL", agsResultText(-2));
    EXPECT_EQ("AGS_UNDEFINED", agsResultText(7));

    // The absent drivers must behave like drivers that report missing hardware or a missing
    // library, so the callers need no special case.
    AbsentSliDriver absentSli;
    AbsentCrossfireDriver absentCrossfire;
    EXPECT_EQ("NVAPI_NVIDIA_DEVICE_NOT_FOUND", probeSli(absentSli).error);
    EXPECT_EQ("AGS_ERROR_MISSING_DLL", probeCrossfire(absentCrossfire).error);
    EXPECT_EQ(-1, multiGpuInfoFrom(absentSli, absentCrossfire).gpuCount);
}

TEST(MultiGpu, Direct3DErrorNames)
{
    // The cast is needed because these codes have the top bit set and are negative as 32-bit
    // integers.
    EXPECT_EQ("D3DERR_OUTOFVIDEOMEMORY", d3d9ErrorText(static_cast<std::int32_t>(0x8876017Cu)));
    EXPECT_EQ("D3DERR_DEVICELOST", d3d9ErrorText(static_cast<std::int32_t>(0x88760868u)));
    EXPECT_EQ("D3DERR_NOTAVAILABLE", d3d9ErrorText(static_cast<std::int32_t>(0x8876086Au)));
    // An unknown code is appended in signed decimal, which is why 0x80004005 appears as
    // -2147467259 in the SLI cases.
    EXPECT_EQ("D3DERR_UNDEFINED CODE:5", d3d9ErrorText(5));
}

}  // namespace
}  // namespace sysinf
