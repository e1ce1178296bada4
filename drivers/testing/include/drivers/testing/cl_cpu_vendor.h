#pragma once

#include <string>
#include <vector>

#include "clew/clew.h"

// CL_DEVICE_VENDOR of the driver's first CPU device, asked of OpenCL directly (the processor's
// maker: "GenuineIntel", "AuthenticAMD", ...); empty when there is none.
inline std::string clCpuDeviceVendor()
{
    if (!clewIsLoaded() && clewInit() != 0) return std::string();
    cl_uint platformCount = 0;
    if (clew::clGetPlatformIDs(0, nullptr, &platformCount) != CL_SUCCESS) return std::string();
    std::vector<cl_platform_id> platforms(platformCount);
    if (clew::clGetPlatformIDs(platformCount, platforms.data(), nullptr) != CL_SUCCESS) return std::string();
    for (cl_platform_id platform : platforms) {
        cl_device_id device = nullptr;
        cl_uint found = 0;
        if (clew::clGetDeviceIDs(platform, CL_DEVICE_TYPE_CPU, 1, &device, &found) != CL_SUCCESS || found == 0)
            continue;
        char vendor[256] = {};
        if (clew::clGetDeviceInfo(device, CL_DEVICE_VENDOR, sizeof vendor - 1, vendor, nullptr) == CL_SUCCESS)
            return vendor;
    }
    return std::string();
}
