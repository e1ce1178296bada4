/*
 * Queries the CUDA driver through the cudaw wrapper and stores its answers in a SystemInfo.
 * collectCudaInfo loads the wrapper if needed, initializes the driver, reads its version and then
 * walks the device ordinals. For each handle it obtains, readDevice builds one record and runs the
 * attribute table through queryCudaAttribute. A failed load or initialization ends the collection
 * with hasCuda false, while a later failed query costs just the value or the device it was for.
 * The driver version has to be read before the device loop, because it is copied into the device
 * records.
 */
#include "sysinf/cuda_info_collector.h"

#include <cstdint>
#include <cstring>

#include "cudaw/cudaw.h"
#include "lx/log.h"

namespace sysinf {
namespace {

using lx::log::kDebug;
using lx::log::kWarning;
using lx::log::logf;

// One row of the table below: the number sent to the driver and the text stored beside its answer.
// Rows may share a number, so the number alone does not identify a row.
struct AttributeQuery {
    // A plain int that is cast at the call, so the table compiles whichever enumerators the CUDA
    // header in use declares.
    int attribute;
    const char* name;
};

// The driver API's attributes 1 to 85 in ascending order; where the header has a second name
// for a number, both are queried (the LAYERED names before the older ARRAY ones).
const AttributeQuery kAttributeQueries[] = {
    {1, "CU_DEVICE_ATTRIBUTE_MAX_THREADS_PER_BLOCK"},
    {2, "CU_DEVICE_ATTRIBUTE_MAX_BLOCK_DIM_X"},
    {3, "CU_DEVICE_ATTRIBUTE_MAX_BLOCK_DIM_Y"},
    {4, "CU_DEVICE_ATTRIBUTE_MAX_BLOCK_DIM_Z"},
    {5, "CU_DEVICE_ATTRIBUTE_MAX_GRID_DIM_X"},
    {6, "CU_DEVICE_ATTRIBUTE_MAX_GRID_DIM_Y"},
    {7, "CU_DEVICE_ATTRIBUTE_MAX_GRID_DIM_Z"},
    {8, "CU_DEVICE_ATTRIBUTE_MAX_SHARED_MEMORY_PER_BLOCK"},
    {8, "CU_DEVICE_ATTRIBUTE_SHARED_MEMORY_PER_BLOCK"},
    {9, "CU_DEVICE_ATTRIBUTE_TOTAL_CONSTANT_MEMORY"},
    {10, "CU_DEVICE_ATTRIBUTE_WARP_SIZE"},
    {11, "CU_DEVICE_ATTRIBUTE_MAX_PITCH"},
    {12, "CU_DEVICE_ATTRIBUTE_MAX_REGISTERS_PER_BLOCK"},
    {12, "CU_DEVICE_ATTRIBUTE_REGISTERS_PER_BLOCK"},
    {13, "CU_DEVICE_ATTRIBUTE_CLOCK_RATE"},
    {14, "CU_DEVICE_ATTRIBUTE_TEXTURE_ALIGNMENT"},
    {15, "CU_DEVICE_ATTRIBUTE_GPU_OVERLAP"},
    {16, "CU_DEVICE_ATTRIBUTE_MULTIPROCESSOR_COUNT"},
    {17, "CU_DEVICE_ATTRIBUTE_KERNEL_EXEC_TIMEOUT"},
    {18, "CU_DEVICE_ATTRIBUTE_INTEGRATED"},
    {19, "CU_DEVICE_ATTRIBUTE_CAN_MAP_HOST_MEMORY"},
    {20, "CU_DEVICE_ATTRIBUTE_COMPUTE_MODE"},
    {21, "CU_DEVICE_ATTRIBUTE_MAXIMUM_TEXTURE1D_WIDTH"},
    {22, "CU_DEVICE_ATTRIBUTE_MAXIMUM_TEXTURE2D_WIDTH"},
    {23, "CU_DEVICE_ATTRIBUTE_MAXIMUM_TEXTURE2D_HEIGHT"},
    {24, "CU_DEVICE_ATTRIBUTE_MAXIMUM_TEXTURE3D_WIDTH"},
    {25, "CU_DEVICE_ATTRIBUTE_MAXIMUM_TEXTURE3D_HEIGHT"},
    {26, "CU_DEVICE_ATTRIBUTE_MAXIMUM_TEXTURE3D_DEPTH"},
    {27, "CU_DEVICE_ATTRIBUTE_MAXIMUM_TEXTURE2D_LAYERED_WIDTH"},
    {28, "CU_DEVICE_ATTRIBUTE_MAXIMUM_TEXTURE2D_LAYERED_HEIGHT"},
    {29, "CU_DEVICE_ATTRIBUTE_MAXIMUM_TEXTURE2D_LAYERED_LAYERS"},
    {27, "CU_DEVICE_ATTRIBUTE_MAXIMUM_TEXTURE2D_ARRAY_WIDTH"},
    {28, "CU_DEVICE_ATTRIBUTE_MAXIMUM_TEXTURE2D_ARRAY_HEIGHT"},
    {29, "CU_DEVICE_ATTRIBUTE_MAXIMUM_TEXTURE2D_ARRAY_NUMSLICES"},
    {30, "CU_DEVICE_ATTRIBUTE_SURFACE_ALIGNMENT"},
    {31, "CU_DEVICE_ATTRIBUTE_CONCURRENT_KERNELS"},
    {32, "CU_DEVICE_ATTRIBUTE_ECC_ENABLED"},
    {33, "CU_DEVICE_ATTRIBUTE_PCI_BUS_ID"},
    {34, "CU_DEVICE_ATTRIBUTE_PCI_DEVICE_ID"},
    {35, "CU_DEVICE_ATTRIBUTE_TCC_DRIVER"},
    {36, "CU_DEVICE_ATTRIBUTE_MEMORY_CLOCK_RATE"},
    {37, "CU_DEVICE_ATTRIBUTE_GLOBAL_MEMORY_BUS_WIDTH"},
    {38, "CU_DEVICE_ATTRIBUTE_L2_CACHE_SIZE"},
    {39, "CU_DEVICE_ATTRIBUTE_MAX_THREADS_PER_MULTIPROCESSOR"},
    {40, "CU_DEVICE_ATTRIBUTE_ASYNC_ENGINE_COUNT"},
    {41, "CU_DEVICE_ATTRIBUTE_UNIFIED_ADDRESSING"},
    {42, "CU_DEVICE_ATTRIBUTE_MAXIMUM_TEXTURE1D_LAYERED_WIDTH"},
    {43, "CU_DEVICE_ATTRIBUTE_MAXIMUM_TEXTURE1D_LAYERED_LAYERS"},
    {44, "CU_DEVICE_ATTRIBUTE_CAN_TEX2D_GATHER"},
    {45, "CU_DEVICE_ATTRIBUTE_MAXIMUM_TEXTURE2D_GATHER_WIDTH"},
    {46, "CU_DEVICE_ATTRIBUTE_MAXIMUM_TEXTURE2D_GATHER_HEIGHT"},
    {47, "CU_DEVICE_ATTRIBUTE_MAXIMUM_TEXTURE3D_WIDTH_ALTERNATE"},
    {48, "CU_DEVICE_ATTRIBUTE_MAXIMUM_TEXTURE3D_HEIGHT_ALTERNATE"},
    {49, "CU_DEVICE_ATTRIBUTE_MAXIMUM_TEXTURE3D_DEPTH_ALTERNATE"},
    {50, "CU_DEVICE_ATTRIBUTE_PCI_DOMAIN_ID"},
    {51, "CU_DEVICE_ATTRIBUTE_TEXTURE_PITCH_ALIGNMENT"},
    {52, "CU_DEVICE_ATTRIBUTE_MAXIMUM_TEXTURECUBEMAP_WIDTH"},
    {53, "CU_DEVICE_ATTRIBUTE_MAXIMUM_TEXTURECUBEMAP_LAYERED_WIDTH"},
    {54, "CU_DEVICE_ATTRIBUTE_MAXIMUM_TEXTURECUBEMAP_LAYERED_LAYERS"},
    {55, "CU_DEVICE_ATTRIBUTE_MAXIMUM_SURFACE1D_WIDTH"},
    {56, "CU_DEVICE_ATTRIBUTE_MAXIMUM_SURFACE2D_WIDTH"},
    {57, "CU_DEVICE_ATTRIBUTE_MAXIMUM_SURFACE2D_HEIGHT"},
    {58, "CU_DEVICE_ATTRIBUTE_MAXIMUM_SURFACE3D_WIDTH"},
    {59, "CU_DEVICE_ATTRIBUTE_MAXIMUM_SURFACE3D_HEIGHT"},
    {60, "CU_DEVICE_ATTRIBUTE_MAXIMUM_SURFACE3D_DEPTH"},
    {61, "CU_DEVICE_ATTRIBUTE_MAXIMUM_SURFACE1D_LAYERED_WIDTH"},
    {62, "CU_DEVICE_ATTRIBUTE_MAXIMUM_SURFACE1D_LAYERED_LAYERS"},
    {63, "CU_DEVICE_ATTRIBUTE_MAXIMUM_SURFACE2D_LAYERED_WIDTH"},
    {64, "CU_DEVICE_ATTRIBUTE_MAXIMUM_SURFACE2D_LAYERED_HEIGHT"},
    {65, "CU_DEVICE_ATTRIBUTE_MAXIMUM_SURFACE2D_LAYERED_LAYERS"},
    {66, "CU_DEVICE_ATTRIBUTE_MAXIMUM_SURFACECUBEMAP_WIDTH"},
    {67, "CU_DEVICE_ATTRIBUTE_MAXIMUM_SURFACECUBEMAP_LAYERED_WIDTH"},
    {68, "CU_DEVICE_ATTRIBUTE_MAXIMUM_SURFACECUBEMAP_LAYERED_LAYERS"},
    {69, "CU_DEVICE_ATTRIBUTE_MAXIMUM_TEXTURE1D_LINEAR_WIDTH"},
    {70, "CU_DEVICE_ATTRIBUTE_MAXIMUM_TEXTURE2D_LINEAR_WIDTH"},
    {71, "CU_DEVICE_ATTRIBUTE_MAXIMUM_TEXTURE2D_LINEAR_HEIGHT"},
    {72, "CU_DEVICE_ATTRIBUTE_MAXIMUM_TEXTURE2D_LINEAR_PITCH"},
    {73, "CU_DEVICE_ATTRIBUTE_MAXIMUM_TEXTURE2D_MIPMAPPED_WIDTH"},
    {74, "CU_DEVICE_ATTRIBUTE_MAXIMUM_TEXTURE2D_MIPMAPPED_HEIGHT"},
    {75, "CU_DEVICE_ATTRIBUTE_COMPUTE_CAPABILITY_MAJOR"},
    {76, "CU_DEVICE_ATTRIBUTE_COMPUTE_CAPABILITY_MINOR"},
    {77, "CU_DEVICE_ATTRIBUTE_MAXIMUM_TEXTURE1D_MIPMAPPED_WIDTH"},
    {78, "CU_DEVICE_ATTRIBUTE_STREAM_PRIORITIES_SUPPORTED"},
    {79, "CU_DEVICE_ATTRIBUTE_GLOBAL_L1_CACHE_SUPPORTED"},
    {80, "CU_DEVICE_ATTRIBUTE_LOCAL_L1_CACHE_SUPPORTED"},
    {81, "CU_DEVICE_ATTRIBUTE_MAX_SHARED_MEMORY_PER_MULTIPROCESSOR"},
    {82, "CU_DEVICE_ATTRIBUTE_MAX_REGISTERS_PER_MULTIPROCESSOR"},
    {83, "CU_DEVICE_ATTRIBUTE_MANAGED_MEMORY"},
    {84, "CU_DEVICE_ATTRIBUTE_MULTI_GPU_BOARD"},
    {85, "CU_DEVICE_ATTRIBUTE_MULTI_GPU_BOARD_GROUP_ID"},
};

// Appends a pair only when the driver accepts the attribute. A rejected attribute is thus absent
// from the record, which keeps it distinct from one whose value really is 0.
void queryCudaAttribute(CUdevice device, int attribute, const char* name, CudaDeviceInfo& record)
{
    int value = 0;
    if (cudaw::cuDeviceGetAttribute(&value, static_cast<CUdevice_attribute>(attribute), device) == CUDA_SUCCESS)
        record.attributes.emplace_back(name, value);
}

// Builds the record of one device and returns it by value. The queries are checked one by one, so
// a failing one leaves its field as the record was constructed and the rest are still made.
CudaDeviceInfo readDevice(CUdevice device, int driverVersion)
{
    CudaDeviceInfo record;
    record.driverVersion = driverVersion;

    // The driver is told of 255 bytes, so the last of the 256 zeroed bytes stays zero, and strnlen
    // stops at the same bound even if the name fills the buffer.
    char name[256] = {};
    if (cudaw::cuDeviceGetName(name, 255, device) == CUDA_SUCCESS) record.name.assign(name, strnlen(name, 255));

    int major = 0;
    int minor = 0;
    // Compute capability 8.6 is stored as ccMajor 8 and ccMinor 6. The two are set together or not
    // at all.
    if (cudaw::cuDeviceComputeCapability(&major, &minor, device) == CUDA_SUCCESS) {
        record.ccMajor = major;
        record.ccMinor = minor;
    }

    // The attributes keep the table's order. Numbers 8, 12, 27, 28 and 29 are asked for twice,
    // under two names, so a driver that knows all 85 numbers yields 90 entries.
    for (const AttributeQuery& query : kAttributeQueries) queryCudaAttribute(device, query.attribute, query.name, record);
    return record;
}

}  // namespace

void collectCudaInfo(SystemInfo& info)
{
    // Clearing first means a repeated collection replaces the device list instead of adding to it,
    // and the early returns below leave hasCuda false with no devices from a previous run.
    info.hasCuda = false;
    info.cuda.devices.clear();

    // A wrapper that is already loaded is used as it is. Failure is logged at debug level, since a
    // machine without CUDA is an ordinary case.
    if (!cudawIsLoaded()) {
        const int32_t loaded = cudawInit();
        if (loaded != 0) {
            logf(kDebug, "cudawInit failed: %s", loaded);
            return;
        }
    }

    // cuInit has to succeed before the other driver calls, which otherwise report that the driver
    // is not initialized.
    const CUresult initialized = cudaw::cuInit(0);
    if (initialized != CUDA_SUCCESS) {
        logf(kDebug, "cuInit failed: %s", static_cast<int>(initialized));
        return;
    }

    int driverVersion = 0;
    if (cudaw::cuDriverGetVersion(&driverVersion) == CUDA_SUCCESS) info.cuda.driverVersion = driverVersion;
    int count = 0;
    // With the count forced to 0 after a failure, the loop below does not run.
    if (cudaw::cuDeviceGetCount(&count) != CUDA_SUCCESS) count = 0;

    for (int ordinal = 0; ordinal < count; ++ordinal) {
        CUdevice device = 0;
        // An ordinal whose handle cannot be had is skipped, so positions in the list need not
        // match ordinals: if ordinal 1 of 3 fails, devices[1] holds ordinal 2.
        if (cudaw::cuDeviceGet(&device, ordinal) != CUDA_SUCCESS) {
            logf(kWarning, "cuDeviceGet failed for CUDA device %s", ordinal);
            continue;
        }
        info.cuda.devices.push_back(readDevice(device, info.cuda.driverVersion));
    }
    // Reached once the driver has been initialized, so hasCuda says that the driver works and not
    // that a device was found: it is true with an empty list as well.
    info.hasCuda = true;
}

}  // namespace sysinf
