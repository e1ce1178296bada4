#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "qb/work_size.h"

// One seed of the initial level set: the box of voxels [x, x + a) x [y, y + b) x [z, z + c),
// in voxels of the full-resolution scan.
struct LSSegSeed {
    std::int32_t x, y, z, a, b, c;

    // Each value divided by scale (integer division).
    LSSegSeed scaled(std::int32_t scale) const;
    bool operator==(const LSSegSeed& o) const
    {
        return x == o.x && y == o.y && z == o.z && a == o.a && b == o.b && c == o.c;
    }
};

// The seeds, applied in this order.
extern const std::array<LSSegSeed, 15> kLSSegSeeds;

// The API-independent side of the level-set back ends: the operations the host drives, the
// inputs it fills before the back end's init, and the choice of the update kernel's local
// size by timing. Used on the thread that owns the test's GL context. The host deletes a
// back end through its concrete type (the destructor is not virtual).
//
// Level set: four single-channel float 3-D images of the volume size (volume, smoothed
// volume, and the ping-pong pair current/other). After every seed or update launch the pair
// swaps, and levelSetTextures with it, so levelSetTextures[0] names the newest level set.
class QB_LSSegCalculator {
public:
    static constexpr const char* kTuningFailed = "WGS TUNING FAILED";
    // Each candidate runs compute until this much time has accumulated; the last call counts.
    static constexpr std::int64_t kTuningBudgetUs = 500000;
    // The layers each update_ls item marches through.
    static constexpr std::int32_t kUpdateLayers = 8;

    // With interop, hands the two level-set textures from OpenGL to the compute API.
    virtual void acquireGLObjects() = 0;
    virtual void releaseGLObjects() = 0;
    virtual void reserved() = 0;
    // Copies the current level set into readBack.
    virtual void syncImages() = 0;
    // iterations update steps, then waits for the device.
    virtual void compute() = 0;
    // Smooths the volume, writes the initial level set and adds the seeds; waits.
    virtual void initLevelSet() = 0;

    // Times every candidate (initLevelSet, then compute until kTuningBudgetUs) and selects
    // the one whose last compute call was fastest, the earliest of equal ones. Needs the
    // images created and acquired. No candidate throws qb::Exception kTuningFailed.
    void tuneWorkGroupSize();
    // Appends 4 x 4 x 4 and 8 x 8 x 1 when limit >= 64, and 8 x 8 x 4 when limit >= 256.
    void workGroupCandidates(std::uint32_t limit);

    // The index of the smallest time, the earliest of equal ones, for count candidates timed
    // by lastCallUs(i) in index order. count 0 throws qb::Exception kTuningFailed.
    static std::uint32_t pickFastest(std::size_t count, const std::function<std::uint32_t(std::uint32_t)>& lastCallUs);

    // Base state.
    bool isCPU = false;
    bool interop = false;
    std::uint32_t selected = 0;
    std::vector<qb::WorkSize> candidates;

    // Inputs the host fills before init.
    const float* volumeData = nullptr;  // padded float volume, host memory of the host
    float* readBack = nullptr;          // width x height x depth floats
    std::array<std::uint32_t, 2> levelSetTextures{0, 0};
    std::array<std::int32_t, 3> volumeSize{0, 0, 0};
    std::array<std::int32_t, 3> gridSize{0, 0, 0};
    std::array<std::int32_t, 3> localSize{8, 8, 1};
    std::int32_t iterations = 64;
    std::int32_t scale = 1;

protected:
    QB_LSSegCalculator() = default;
    ~QB_LSSegCalculator() = default;
    QB_LSSegCalculator(const QB_LSSegCalculator&) = delete;
    QB_LSSegCalculator& operator=(const QB_LSSegCalculator&) = delete;

    // After a seed or update launch.
    void swapTextureNames() { std::swap(levelSetTextures[0], levelSetTextures[1]); }
    // The grid, one work-item a voxel (every kernel but update_ls).
    qb::WorkSize global() const;
    // update_ls's items at a local size (none: the runtime's): the grid's width and height, and
    // in z about one item per kUpdateLayers layers, a multiple of the local z.
    qb::WorkSize updateGlobal(const qb::WorkSize& local) const;
    // The host's local size, or none (the runtime chooses) on a CPU device.
    qb::WorkSize fixedLocal() const;
};
