#pragma once

// A fake OpenCL driver in the clew entry table: platforms and devices described by the test,
// answering the platform, device, context and GL-context queries the environment and the
// test base make, and recording what they were asked. Handles point at the records.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "clew/clew.h"

namespace qb_cl_testing {

struct FakeDevice {
    std::string name = "Fake Device";
    std::string vendor = "Fake Vendor";
    std::string version = "OpenCL 1.2 fake";
    std::string driverVersion = "1.0.0";
    std::string extensions = "cl_khr_global_int32_base_atomics";
    cl_device_type type = CL_DEVICE_TYPE_GPU;
    bool hostUnifiedMemory = false;
    cl_uint computeUnits = 8;
    cl_uint clockMhz = 1000;
    cl_ulong localMemBytes = 32768;
    bool available = true;
    bool compilerAvailable = true;
    bool linkerAvailable = true;
    cl_device_svm_capabilities svmCapabilities = 0;
};

struct FakePlatform {
    std::string vendor = "Fake Platform Vendor";
    std::string name = "Fake Platform";
    std::string version = "OpenCL 1.2 fake";
    std::string profile = "FULL_PROFILE";
    std::vector<FakeDevice> devices;
};

// Installs the fake entry points for its lifetime (one FakeIcd at a time) and puts the
// loader's back afterwards. The first one loads a fake OpenCL library through clewInit
// (entry level OpenCL 1.2), so that the loader counts as loaded.
class FakeIcd {
public:
    explicit FakeIcd(std::vector<FakePlatform> platforms);
    ~FakeIcd();
    FakeIcd(const FakeIcd&) = delete;
    FakeIcd& operator=(const FakeIcd&) = delete;

    cl_platform_id platform(std::size_t index);
    cl_device_id device(std::size_t platform, std::size_t index);

    // Whether the driver offers clGetGLContextInfoKHR through its extension lookups.
    void setGLContextQuery(bool offered) { glQueryOffered_ = offered; }
    // The device the GL context lives on; null makes the GL-context query fail.
    void setGLContextDevice(cl_device_id device) { glDevice_ = device; }

    // What the fake was asked.
    int glQueries = 0;
    std::vector<cl_context_properties> glQueryProperties;  // of the last query, up to its 0
    std::vector<std::vector<cl_context_properties>> createdContexts;  // properties, up to the 0
    int liveContexts = 0;
    std::vector<cl_device_info> deviceQueries;  // every parameter, in order

    // For the entry points.
    static FakeIcd& active();
    std::deque<int>& contextHandles() { return contextHandles_; }
    bool glQueryOffered() const { return glQueryOffered_; }
    cl_device_id glDevice() const { return glDevice_; }
    const std::vector<FakePlatform>& platforms() const { return platforms_; }

private:
    std::vector<FakePlatform> platforms_;
    std::deque<int> contextHandles_;
    bool glQueryOffered_ = true;
    cl_device_id glDevice_ = nullptr;
};

// Helpers for describing devices.
FakeDevice gpu(const std::string& vendor, const std::string& version, const std::string& name = "Card");
FakeDevice cpu(const std::string& vendor, const std::string& version, const std::string& name = "Processor");
FakePlatform platformWith(std::vector<FakeDevice> devices);

}  // namespace qb_cl_testing
