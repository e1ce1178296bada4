/*
 * Runs the OpenCL collector against an installed pocl, a CPU implementation of OpenCL, and
 * compares the record with what the driver says when asked directly. The helpers repeat the
 * collector's kind of queries independently through clew, so a value read with the wrong type or
 * size shows up as a mismatch. The tests need pocl's platform to be present and fail without it.
 * The last test covers what a second collection does to a record that is already filled.
 */
#include "clew/clew.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "collector_output.h"
#include "sysinf/cl_info_collector.h"

namespace {

// The 38 keys expected among a device's numeric values. The list is compared both by size and key
// by key, so a key the collector gains or loses has to be changed here too.
const char* const kNumericKeys[] = {
    "CL_DEVICE_VENDOR_ID", "CL_DEVICE_MAX_COMPUTE_UNITS", "CL_DEVICE_MAX_WORK_ITEM_DIMENSIONS",
    "CL_DEVICE_MAX_WORK_GROUP_SIZE", "CL_DEVICE_PREFERRED_VECTOR_WIDTH_CHAR", "CL_DEVICE_PREFERRED_VECTOR_WIDTH_SHORT",
    "CL_DEVICE_PREFERRED_VECTOR_WIDTH_INT", "CL_DEVICE_PREFERRED_VECTOR_WIDTH_LONG",
    "CL_DEVICE_PREFERRED_VECTOR_WIDTH_FLOAT", "CL_DEVICE_PREFERRED_VECTOR_WIDTH_DOUBLE",
    "CL_DEVICE_PREFERRED_VECTOR_WIDTH_HALF", "CL_DEVICE_MAX_CLOCK_FREQUENCY", "CL_DEVICE_ADDRESS_BITS",
    "CL_DEVICE_MAX_READ_IMAGE_ARGS", "CL_DEVICE_MAX_WRITE_IMAGE_ARGS", "CL_DEVICE_MAX_MEM_ALLOC_SIZE",
    "CL_DEVICE_IMAGE2D_MAX_WIDTH", "CL_DEVICE_IMAGE2D_MAX_HEIGHT", "CL_DEVICE_IMAGE3D_MAX_WIDTH",
    "CL_DEVICE_IMAGE3D_MAX_HEIGHT", "CL_DEVICE_IMAGE3D_MAX_DEPTH", "CL_DEVICE_IMAGE_SUPPORT",
    "CL_DEVICE_MAX_PARAMETER_SIZE", "CL_DEVICE_MAX_SAMPLERS", "CL_DEVICE_MEM_BASE_ADDR_ALIGN",
    "CL_DEVICE_MIN_DATA_TYPE_ALIGN_SIZE", "CL_DEVICE_GLOBAL_MEM_CACHELINE_SIZE", "CL_DEVICE_GLOBAL_MEM_CACHE_SIZE",
    "CL_DEVICE_GLOBAL_MEM_SIZE", "CL_DEVICE_MAX_CONSTANT_BUFFER_SIZE", "CL_DEVICE_MAX_CONSTANT_ARGS",
    "CL_DEVICE_LOCAL_MEM_SIZE", "CL_DEVICE_ERROR_CORRECTION_SUPPORT", "CL_DEVICE_PROFILING_TIMER_RESOLUTION",
    "CL_DEVICE_ENDIAN_LITTLE", "CL_DEVICE_AVAILABLE", "CL_DEVICE_COMPILER_AVAILABLE",
    "CL_DEVICE_HOST_UNIFIED_MEMORY",
};

// T must be the parameter's own type, because its size is passed as the buffer size: one that is
// too small makes the query fail. A failure is reported without ending the test, and the zeroed
// value is returned.
template <typename T>
T deviceValue(cl_device_id device, cl_device_info param)
{
    T value{};
    EXPECT_EQ(clew::clGetDeviceInfo(device, param, sizeof value, &value, nullptr), CL_SUCCESS) << param;
    return value;
}

// Keeps order and repeats, so comparing the result with a recorded list also checks the order.
std::vector<std::string> words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> result;
    for (std::string word; in >> word;) result.push_back(word);
    return result;
}

std::string deviceText(cl_device_id device, cl_device_info param)
{
    size_t size = 0;
    // The first call asks for the size alone, the second fills a buffer of that size.
    clew::clGetDeviceInfo(device, param, 0, nullptr, &size);
    std::string text(size, '\0');
    clew::clGetDeviceInfo(device, param, size, &text[0], nullptr);
    // The reported size includes the terminating null. Going through c_str drops it, so a 4-byte
    // answer "abc" plus null becomes a string of length 3 that compares equal to recorded text.
    return text.c_str();
}

// Finds pocl among whatever platforms are installed. The pointer refers into info's vector and is
// valid until that vector changes; null means there is no such platform.
const sysinf::ClPlatformInfo* poclPlatform(const sysinf::SystemInfo& info)
{
    for (const sysinf::ClPlatformInfo& p : info.cl.platforms)
        if (p.name == "Portable Computing Language") return &p;
    return nullptr;
}

}  // namespace

TEST(ClInfoCollectorPocl, RecordsThePoclPlatformAndItsCpuDevice)
{
    // Created before the collection so that its log lines are captured.
    LogCapture log;
    sysinf::SystemInfo info;
    sysinf::collectClInfo(info);
    ASSERT_TRUE(info.hasCl);
    EXPECT_EQ(info.cl.driverPath, "libOpenCL.so.1");
    EXPECT_TRUE(log.linesContaining("OpenCL").empty()) << ::testing::PrintToString(log.lines());

    const sysinf::ClPlatformInfo* platform = poclPlatform(info);
    ASSERT_NE(platform, nullptr);
    EXPECT_EQ(platform->vendor, "The pocl project");
    EXPECT_EQ(platform->profile, "FULL_PROFILE");
    // rfind with start position 0 tests for a prefix, which leaves the rest of the version string
    // free to differ between builds.
    EXPECT_EQ(platform->version.rfind("OpenCL 3.0 PoCL", 0), 0u) << platform->version;
    EXPECT_EQ(platform->majorVersion, 3);
    EXPECT_EQ(platform->minorVersion, 0);
    EXPECT_NE(std::find(platform->extensions.begin(), platform->extensions.end(), "cl_khr_icd"),
              platform->extensions.end());

    // The collector keeps every device: whether a CPU counts is for the configurations to say.
    ASSERT_EQ(platform->devices.size(), 1u);
    // The size assertion above makes index 0 valid.
    const sysinf::ClDeviceInfo& device = platform->devices[0];
    EXPECT_EQ(device.type, "CL_DEVICE_TYPE_CPU");
    EXPECT_NE(device.name.find("pthread"), std::string::npos) << device.name;
    EXPECT_EQ(device.profile, "FULL_PROFILE");
    EXPECT_EQ(device.version.rfind("OpenCL 3.0 PoCL", 0), 0u) << device.version;
    EXPECT_EQ(device.openclCVersion.rfind("OpenCL C ", 0), 0u) << device.openclCVersion;
    EXPECT_FALSE(device.driverVersion.empty());
    EXPECT_EQ(device.textValues.at("CL_DEVICE_GLOBAL_MEM_CACHE_TYPE"), "CL_READ_WRITE_CACHE");
    // A CPU has no separate local memory, so local memory is reported as part of global memory.
    EXPECT_EQ(device.textValues.at("CL_DEVICE_LOCAL_MEM_TYPE"), "CL_GLOBAL");
    EXPECT_TRUE(device.error.empty());
    EXPECT_TRUE(device.image_formats.empty());

    // The same device read directly, with each parameter's own type.
    cl_uint count = 0;
    ASSERT_EQ(clew::clGetPlatformIDs(0, nullptr, &count), CL_SUCCESS);
    std::vector<cl_platform_id> ids(count);
    ASSERT_EQ(clew::clGetPlatformIDs(count, ids.data(), nullptr), CL_SUCCESS);
    cl_device_id id = nullptr;
    // Looks for the recorded device by name, since the record holds no handle. One device per
    // platform is requested, which suffices for pocl's single one. The name is read only after the
    // query succeeded, when id is valid.
    for (cl_platform_id p : ids) {
        cl_uint n = 0;
        if (clew::clGetDeviceIDs(p, CL_DEVICE_TYPE_ALL, 1, &id, &n) == CL_SUCCESS && deviceText(id, CL_DEVICE_NAME) == device.name)
            break;
        // A device that does not match is forgotten, so that id is null after the loop unless one
        // was found.
        id = nullptr;
    }
    ASSERT_NE(id, nullptr);

    // A CPU device's vendor is the processor's maker, whichever it is.
    EXPECT_FALSE(device.vendor.empty());
    EXPECT_EQ(device.vendor, deviceText(id, CL_DEVICE_VENDOR));

    EXPECT_EQ(device.listValues.at("CL_DEVICE_EXTENSIONS"), words(deviceText(id, CL_DEVICE_EXTENSIONS)));
    EXPECT_FALSE(device.listValues.at("CL_DEVICE_EXTENSIONS").empty());

    // The driver writes one size_t per dimension; the array of three fits because the device has 3
    // dimensions, as checked further down.
    const auto sizes = deviceValue<std::array<size_t, 3>>(id, CL_DEVICE_MAX_WORK_ITEM_SIZES);
    EXPECT_EQ(device.maxWorkItemSizes[0], sizes[0]);
    EXPECT_EQ(device.maxWorkItemSizes[1], sizes[1]);
    EXPECT_EQ(device.maxWorkItemSizes[2], sizes[2]);
    EXPECT_GT(sizes[0], 0u);

    // Equal size plus the presence of every listed key means that the two sets are the same, with
    // no unexpected key in the record.
    EXPECT_EQ(device.numericValues.size(), sizeof kNumericKeys / sizeof kNumericKeys[0]);
    for (const char* key : kNumericKeys) EXPECT_EQ(device.numericValues.count(key), 1u) << key;
    const auto& n = device.numericValues;
    // The parameters differ in width, cl_uint, size_t or cl_ulong, while the record keeps them in
    // one map. Comparing against reads of the right type shows that each was widened correctly.
    EXPECT_EQ(n.at("CL_DEVICE_VENDOR_ID"), deviceValue<cl_uint>(id, CL_DEVICE_VENDOR_ID));
    EXPECT_EQ(n.at("CL_DEVICE_MAX_COMPUTE_UNITS"), deviceValue<cl_uint>(id, CL_DEVICE_MAX_COMPUTE_UNITS));
    EXPECT_EQ(n.at("CL_DEVICE_MAX_WORK_GROUP_SIZE"), deviceValue<size_t>(id, CL_DEVICE_MAX_WORK_GROUP_SIZE));
    EXPECT_EQ(n.at("CL_DEVICE_GLOBAL_MEM_SIZE"), deviceValue<cl_ulong>(id, CL_DEVICE_GLOBAL_MEM_SIZE));
    EXPECT_EQ(n.at("CL_DEVICE_MAX_MEM_ALLOC_SIZE"), deviceValue<cl_ulong>(id, CL_DEVICE_MAX_MEM_ALLOC_SIZE));
    EXPECT_EQ(n.at("CL_DEVICE_LOCAL_MEM_SIZE"), deviceValue<cl_ulong>(id, CL_DEVICE_LOCAL_MEM_SIZE));
    EXPECT_EQ(n.at("CL_DEVICE_MAX_WORK_ITEM_DIMENSIONS"), 3u);
    EXPECT_EQ(n.at("CL_DEVICE_ADDRESS_BITS"), 64u);
    EXPECT_EQ(n.at("CL_DEVICE_ENDIAN_LITTLE"), 1u);
    EXPECT_EQ(n.at("CL_DEVICE_AVAILABLE"), 1u);
    EXPECT_EQ(n.at("CL_DEVICE_COMPILER_AVAILABLE"), 1u);
    EXPECT_GT(n.at("CL_DEVICE_MAX_COMPUTE_UNITS"), 0u);
    EXPECT_GT(n.at("CL_DEVICE_GLOBAL_MEM_SIZE"), n.at("CL_DEVICE_LOCAL_MEM_SIZE"));
}

// The collector adds to the platform list and does not clear it: with 2 platforms installed, the
// second call leaves 4.
TEST(ClInfoCollectorPocl, SecondCollectionAppendsToTheSection)
{
    sysinf::SystemInfo info;
    sysinf::collectClInfo(info);
    const size_t first = info.cl.platforms.size();
    // With no platform at all the final comparison would be 0 against 0 and prove nothing.
    ASSERT_GT(first, 0u);
    sysinf::collectClInfo(info);
    EXPECT_TRUE(info.hasCl);
    EXPECT_EQ(info.cl.platforms.size(), 2 * first);
}
