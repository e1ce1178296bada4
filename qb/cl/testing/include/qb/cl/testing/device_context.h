#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "compute_devices/compute_devices.h"
#include "qb/cl/base.h"
#include "qb/cl/command_queue.h"
#include "qb/cl/context.h"

namespace qbcl_test {

// The first compute device of the first platform that has one.
inline bool findDevice(cl_platform_id& platform, cl_device_id& device)
{
    if (clewInit() != 0) return false;
    cl_uint count = 0;
    if (clew::clGetPlatformIDs(0, nullptr, &count) != CL_SUCCESS || count == 0) return false;
    std::vector<cl_platform_id> platforms(count);
    clew::clGetPlatformIDs(count, platforms.data(), nullptr);
    for (cl_platform_id p : platforms) {
        cl_uint n = 0;
        if (clew::clGetDeviceIDs(p, CL_DEVICE_TYPE_ALL, 0, nullptr, &n) != CL_SUCCESS) continue;
        std::vector<cl_device_id> devices(n);
        clew::clGetDeviceIDs(p, CL_DEVICE_TYPE_ALL, n, devices.data(), nullptr);
        for (cl_device_id d : devices)
            if (compute_devices::countsAsComputeDevice(d)) {
                platform = p;
                device = d;
                return true;
            }
    }
    return false;
}

// A created context on the machine's compute device and its default queue. Without a device
// SetUp throws, so that the set-up of a derived fixture stops there too and the test fails
// with the reason.
class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cl_platform_id platform = nullptr;
        cl_device_id device = nullptr;
        if (!findDevice(platform, device)) throw std::runtime_error("no OpenCL compute device");
        const std::vector<cl_context_properties> properties = {
            CL_CONTEXT_PLATFORM, reinterpret_cast<cl_context_properties>(platform), 0};
        context = std::make_unique<qb::cl::Context>(platform, std::vector<cl_device_id>{device}, properties);
        context->create();
        queue = context->defaultQueue();
    }

    cl_device_id device() const { return context->device(0); }

    std::unique_ptr<qb::cl::Context> context;
    qb::cl::CommandQueue* queue = nullptr;
};

// Runs a body and returns the qb::Exception text it threw, "" when it threw none.
template <typename Body>
std::string thrownText(Body body)
{
    try {
        body();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// The text before the call-site part of a qb::Exception message.
inline std::string firstLine(const std::string& message) { return message.substr(0, message.find('\n')); }

}  // namespace qbcl_test
