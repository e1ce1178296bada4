// Loads OpenCL, creates a context and a queue on the first device and uses them, then
// returns from main with them alive: the exit unloader runs while the driver's threads do.
#include <cstdio>
#include <vector>

#include "clew/clew.h"

int main()
{
    if (clewInit() != 0) return 2;
    cl_uint count = 0;
    if (clew::clGetPlatformIDs(0, nullptr, &count) != CL_SUCCESS || count == 0) return 3;
    std::vector<cl_platform_id> platforms(count);
    clew::clGetPlatformIDs(count, platforms.data(), nullptr);
    cl_device_id device = nullptr;
    if (clew::clGetDeviceIDs(platforms[0], CL_DEVICE_TYPE_ALL, 1, &device, nullptr) != CL_SUCCESS) return 4;
    cl_int error = CL_SUCCESS;
    cl_context context = clew::clCreateContext(nullptr, 1, &device, nullptr, nullptr, &error);
    if (error != CL_SUCCESS) return 5;
    cl_command_queue queue = clew::clCreateCommandQueue(context, device, 0, &error);
    if (error != CL_SUCCESS) return 6;
    std::vector<float> data(1 << 20, 1.0f);
    cl_mem buffer = clew::clCreateBuffer(context, CL_MEM_READ_WRITE, data.size() * sizeof(float), nullptr, &error);
    if (error != CL_SUCCESS) return 7;
    if (clew::clEnqueueWriteBuffer(queue, buffer, CL_TRUE, 0, data.size() * sizeof(float), data.data(), 0,
                                   nullptr, nullptr) != CL_SUCCESS)
        return 8;
    std::printf("context created\n");
    std::fflush(stdout);
    return 0;
}
