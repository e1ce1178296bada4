/*
 * Asks the SLI driver, then the CrossFire driver, how many GPUs work together and reports the
 * first answer obtained without an error. Each probe runs its driver calls in a fixed order and
 * stops at the first failure, putting a readable text in the error field. An empty error field is
 * the success signal that multiGpuInfoFrom tests, so the text helpers have to return something
 * non-empty for a failure.
 */
#include "sysinf/multi_gpu_probe.h"

namespace sysinf {

namespace {

// Direct3D 9 error codes (MAKE_D3DHRESULT(code)).
constexpr std::int32_t d3dError(std::uint32_t code)
{
    // The high bit of 0x88760000 makes the signed result negative, which is what the result < 0
    // test in probeSli relies on. For example, code 2152 gives 0x88760868.
    return static_cast<std::int32_t>(0x88760000u | code);
}

}  // namespace

std::string nvapiStatusText(SliDriver& driver, int status)
{
    if (status == kNvapiDeviceNotFound) return "NVAPI_NVIDIA_DEVICE_NOT_FOUND";
    std::string message = driver.errorMessage(status);
    // An empty error would read as success.
    if (message.empty()) message = "NVAPI_STATUS:" + std::to_string(status);
    return message;
}

std::string d3d9ErrorText(std::int32_t result)
{
    switch (result) {
    case d3dError(380): return "D3DERR_OUTOFVIDEOMEMORY";
    case d3dError(2152): return "D3DERR_DEVICELOST";
    case d3dError(2154): return "D3DERR_NOTAVAILABLE";
    case d3dError(2156): return "D3DERR_INVALIDCALL";
    default: return "D3DERR_UNDEFINED CODE:" + std::to_string(result);
    }
}

std::string agsResultText(int result)
{
    switch (result) {
    case 0: return "AGS_FAILURE";
    case -1: return "AGS_ERROR_LEGACY_DRIVER";
    case -2: return "AGS_ERROR_MISSING_DLL";
    default: return "AGS_UNDEFINED";
    }
}

MultiGpuInfo probeSli(SliDriver& driver)
{
    MultiGpuInfo info;
    info.name = "sli";
    if (int status = driver.initialize(); status != 0) {
        info.error = nvapiStatusText(driver, status);
        return info;
    }
    std::uint32_t version = 0;
    if (int status = driver.displayDriverVersion(version); status != 0) {
        info.error = nvapiStatusText(driver, status);
        return info;
    }
    info.driver = std::to_string(version);
    if (!driver.findWindow()) {
        info.error = "HWND_NULL";
        return info;
    }
    if (!driver.createDirect3D()) {
        info.error = "D3D9_NULL";
        return info;
    }
    // From here on the Direct3D object exists, so each exit has to release it; after a successful
    // createDevice the device is released first.
    if (std::int32_t result = driver.createDevice(); result < 0) {
        driver.releaseDirect3D();
        info.error = d3d9ErrorText(result);
        return info;
    }
    std::uint32_t maxAfrGroups = 0;
    if (int status = driver.currentSliState(maxAfrGroups); status != 0) {
        driver.releaseDevice();
        driver.releaseDirect3D();
        info.error = nvapiStatusText(driver, status);
        return info;
    }
    // A single AFR group means one GPU renders alone, so a value of 1 gives enabled false with
    // gpuCount 1, and 2 gives enabled true.
    info.enabled = maxAfrGroups > 1;
    info.gpuCount = static_cast<int>(maxAfrGroups);
    driver.releaseDevice();
    driver.releaseDirect3D();
    return info;
}

MultiGpuInfo probeCrossfire(CrossfireDriver& driver)
{
    MultiGpuInfo info;
    info.name = "crossfire";
    // Success is 1 here, unlike the SLI driver's 0; a 0 from this driver is a failure and maps to
    // AGS_FAILURE.
    if (int result = driver.initialize(); result != 1) {
        info.error = agsResultText(result);
        return info;
    }
    int displayIndex = 0;
    if (int result = driver.primaryDisplayIndex(displayIndex); result != 1) {
        info.error = agsResultText(result);
        return info;
    }
    std::string version;
    if (int result = driver.driverVersion(version); result != 1) {
        info.error = agsResultText(result);
        return info;
    }
    info.driver = version;
    int count = 1;
    if (int result = driver.crossfireGpuCount(displayIndex, count); result != 1) {
        info.error = agsResultText(result);
        return info;
    }
    info.enabled = count > 0;
    info.gpuCount = count;
    return info;
}

MultiGpuInfo multiGpuInfoFrom(SliDriver& sli, CrossfireDriver& crossfire)
{
    MultiGpuInfo info = probeSli(sli);
    if (info.error.empty()) return info;
    info = probeCrossfire(crossfire);
    if (info.error.empty()) return info;
    // When both probes fail, a default object is returned, so neither error text nor a half-filled
    // driver field reaches the caller.
    return MultiGpuInfo{};
}

}  // namespace sysinf
