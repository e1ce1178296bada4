#pragma once

// Multi-GPU state from the GPU vendors' driver libraries: the SLI probe first, then the
// CrossFire probe, else an empty record. The libraries sit behind small interfaces; where
// a library is missing its interface answers with the library's own "not found" results.

#include <cstdint>
#include <string>

#include "sysinf/system_info.h"

namespace sysinf {

// The calls of the SLI probe. Statuses are 0 on success.
class SliDriver {
public:
    virtual ~SliDriver() {}
    virtual int initialize() = 0;
    virtual int displayDriverVersion(std::uint32_t& version) = 0;  // release number x 100
    // The library's message for a status; empty when it has none.
    virtual std::string errorMessage(int status) = 0;
    virtual bool findWindow() = 0;
    virtual bool createDirect3D() = 0;
    virtual std::int32_t createDevice() = 0;  // HRESULT; releases nothing on failure
    virtual int currentSliState(std::uint32_t& maxAfrGroups) = 0;
    virtual void releaseDevice() = 0;
    virtual void releaseDirect3D() = 0;
};

// The calls of the CrossFire probe. Results: 1 success, 0 failure, -1 legacy driver,
// -2 missing library.
class CrossfireDriver {
public:
    virtual ~CrossfireDriver() {}
    virtual int initialize() = 0;
    virtual int primaryDisplayIndex(int& index) = 0;
    virtual int driverVersion(std::string& version) = 0;
    virtual int crossfireGpuCount(int displayIndex, int& count) = 0;
};

inline constexpr int kNvapiDeviceNotFound = -6;
inline constexpr int kAgsMissingDll = -2;

std::string nvapiStatusText(SliDriver& driver, int status);
std::string d3d9ErrorText(std::int32_t result);
std::string agsResultText(int result);

MultiGpuInfo probeSli(SliDriver& driver);
MultiGpuInfo probeCrossfire(CrossfireDriver& driver);
// The SLI record when its probe had no error, else the CrossFire record when its probe had
// none, else the default record.
MultiGpuInfo multiGpuInfoFrom(SliDriver& sli, CrossfireDriver& crossfire);

// The drivers of a machine without the vendor libraries (every Linux machine).
class AbsentSliDriver : public SliDriver {
public:
    int initialize() override { return kNvapiDeviceNotFound; }
    int displayDriverVersion(std::uint32_t&) override { return kNvapiDeviceNotFound; }
    std::string errorMessage(int) override { return {}; }
    bool findWindow() override { return false; }
    bool createDirect3D() override { return false; }
    std::int32_t createDevice() override { return -1; }
    int currentSliState(std::uint32_t&) override { return kNvapiDeviceNotFound; }
    void releaseDevice() override {}
    void releaseDirect3D() override {}
};

class AbsentCrossfireDriver : public CrossfireDriver {
public:
    int initialize() override { return kAgsMissingDll; }
    int primaryDisplayIndex(int&) override { return 0; }
    int driverVersion(std::string&) override { return 0; }
    int crossfireGpuCount(int, int&) override { return 0; }
};

}  // namespace sysinf
