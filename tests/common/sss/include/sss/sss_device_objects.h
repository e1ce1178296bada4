#pragma once

// The device objects both scattering back ends hold, the same sizes and order on either
// compute API: Buffer and Image are the API's memory objects.

#include <cstdint>
#include <vector>

// Bytes of a view's parameter record: the light (four floats), then what the back end adds.
constexpr std::uint64_t kSSSCameraParamBytes = 64;

// One view's part of the output image and its index.
struct SSSView {
    std::int32_t x, y, width, height, index;
};

// One view over the whole image, or three: the left half, then the top and bottom of the
// right half.
inline std::vector<SSSView> sssViews(std::int32_t width, std::int32_t height, bool threeCamera)
{
    if (!threeCamera) return {{0, 0, width, height, 0}};
    return {{0, 0, width / 2, height, 0},
            {width / 2, 0, width / 2, height / 2, 1},
            {width / 2, height / 2, width / 2, height / 2, 2}};
}

template <class Buffer, class Image>
struct SSSDeviceObjects {
    static constexpr std::uint64_t kRayBytes = 32;
    static constexpr std::uint64_t kHitBytes = 16;
    static constexpr std::uint64_t kHitDataBytes = 96;
    static constexpr std::uint64_t kSamplePointBytes = 32;

    // The per-frame buffers, device-only (deviceOnly(bytes) makes one): per view its
    // accumulation, then the sample and the primary-ray buffers.
    template <class DeviceOnly>
    void createWorkBuffers(std::int32_t cameraCount, std::uint64_t pixels, std::uint64_t samples, DeviceOnly deviceOnly)
    {
        for (std::int32_t k = 0; k < cameraCount; ++k) accum[k] = deviceOnly(pixels * 16);
        samplePoints = deviceOnly(samples * kSamplePointBytes);
        sampleRays = deviceOnly(samples * kRayBytes);
        sampleHits = deviceOnly(samples * kHitBytes);
        sampleRayWords = deviceOnly(samples * 4);
        counter1 = deviceOnly(4);
        counter2 = deviceOnly(4);
        primaryRays = deviceOnly(pixels * kRayBytes);
        primaryRayWords = deviceOnly(pixels * 4);
        primaryHits = deviceOnly(pixels * kHitBytes);
        hitData = deviceOnly(pixels * kHitDataBytes);
    }

    // Every object in release order, each through destroy(object) and then null: per view
    // its accumulation, camera record and parameter, the buffers, the output image last.
    template <class Destroy>
    void release(Destroy destroy)
    {
        const auto drop = [&destroy](auto*& object) {
            if (object) destroy(object);
            object = nullptr;
        };
        for (int k = 0; k < 3; ++k) {
            drop(accum[k]);
            drop(cameras[k]);
            drop(cameraParams[k]);
        }
        for (Buffer** object : {&seeds, &materials, &samplePoints, &irradiance, &triangleWeights, &triangleSums,
                                &counter1, &counter2, &sampleRays, &sampleRayWords, &sampleHits, &primaryRays,
                                &primaryRayWords, &primaryHits, &hitData})
            drop(*object);
        drop(outputImage);
    }

    // Runs of buffer arguments the kernels take on both back ends, in argument order, added to
    // args (the back end's argument list, returned); positions and normals are the
    // ray-casting module's. Views other than 0 rebind their camera, parameter and accumulation.
    template <class Args>
    Args& primaryRayArgs(Args&& args) const
    {
        return args.arg(cameras[0]).arg(primaryRayWords).arg(primaryRays).arg(seeds);
    }
    template <class Args>
    Args& hitDataArgs(Args&& args, Buffer* normals) const
    {
        return args.arg(primaryHits).arg(normals).arg(primaryRays).arg(hitData).arg(materials);
    }
    // After the material's three scalars.
    template <class Args>
    Args& meshSampleArgs(Args&& args, Buffer* positions, Buffer* normals) const
    {
        return args.arg(seeds)
            .arg(positions)
            .arg(normals)
            .arg(triangleWeights)
            .arg(samplePoints)
            .arg(irradiance)
            .arg(sampleRays)
            .arg(cameraParams[0]);
    }
    template <class Args>
    Args& scatteringArgs(Args&& args) const
    {
        return args.arg(primaryRays)
            .arg(hitData)
            .arg(samplePoints)
            .arg(sampleHits)
            .arg(materials)
            .arg(seeds)
            .arg(triangleSums)
            .arg(accum[0])
            .arg(cameraParams[0]);
    }
    // After the view and the triangle count.
    template <class Args>
    Args& precomputeArgs(Args&& args, int view, Buffer* positions, Buffer* normals) const
    {
        return args.arg(positions)
            .arg(triangleWeights)
            .arg(triangleSums)
            .arg(primaryHits)
            .arg(cameraParams[view])
            .arg(normals)
            .arg(irradiance);
    }

    Image* outputImage = nullptr;
    Buffer* cameras[3] = {};
    Buffer* cameraParams[3] = {};
    Buffer* seeds = nullptr;
    Buffer* materials = nullptr;
    Buffer* triangleSums = nullptr;
    Buffer* triangleWeights = nullptr;
    Buffer* irradiance = nullptr;
    Buffer* accum[3] = {};
    Buffer* primaryRays = nullptr;
    Buffer* primaryRayWords = nullptr;
    Buffer* primaryHits = nullptr;
    Buffer* hitData = nullptr;
    Buffer* samplePoints = nullptr;
    Buffer* sampleRays = nullptr;
    Buffer* sampleRayWords = nullptr;
    Buffer* sampleHits = nullptr;
    Buffer* counter1 = nullptr;
    Buffer* counter2 = nullptr;
};

// The kernels of the scattering program, found by name through kernel(name). The warm-up
// variant of the scattering kernel (few samples, for tuning) comes from where the back end
// builds it.
template <class Kernel>
struct SSSKernels {
    template <class Find>
    void find(Find kernel)
    {
        clearAccumThree = kernel("clearAccumThree");
        clearAccum = kernel("clearAccum");
        trianglePreCompute = kernel("trianglePreCompute");
        triangleWeightScan = kernel("triangleWeightScan");
        sampleTriangleMesh = kernel("sampleTriangleMesh");
        weightsInit = kernel("weightsInit");
        generatePrimaryRaysAA = kernel("generatePrimaryRaysAA");
        generateHitDataSSS = kernel("generateHitDataSSS");
        subsurfaceScattering = kernel("subsurfaceScattering");
        display = kernel("display");
    }

    Kernel* clearAccumThree = nullptr;
    Kernel* clearAccum = nullptr;
    Kernel* trianglePreCompute = nullptr;
    Kernel* triangleWeightScan = nullptr;
    Kernel* sampleTriangleMesh = nullptr;
    Kernel* weightsInit = nullptr;
    Kernel* generatePrimaryRaysAA = nullptr;
    Kernel* generateHitDataSSS = nullptr;
    Kernel* subsurfaceScattering = nullptr;
    Kernel* warmUpScattering = nullptr;
    Kernel* display = nullptr;
};
