#pragma once

// The device objects both scattering back ends hold, the same sizes and order on either
// compute API: Buffer and Image are the API's memory objects.

#include <cstdint>
#include <vector>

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
