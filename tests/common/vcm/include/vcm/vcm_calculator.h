#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "qb/device_objects.h"
#include "qb/cm_common/scene_packing.h"
#include "qb/work_size.h"
#include "vcm/vcm_records.h"

namespace qb {
class SceneLoader;
}

namespace vcm {

// Below the data folder: the scene, its resource caches and the fallback sky.
constexpr const char* kMediaFolder = "media/20/vcm/gummybear/";
constexpr const char* kCacheFolder = "media/20/vcm/gummybear/scene_dat/";
constexpr const char* kSkyFile = "media/20/vcm/lagodigardahotel_low.hdr";

// The texture sets: 0 colour ("TextureSet1"), 1 normal maps ("Normalmaps"), 2 second colour
// ("TextureSet2").
constexpr int kTextureSets = 3;

// The API-neutral part of the path tracer's calculator: the scene resources beyond the
// ray-casting geometry (the sky and its sampling distribution, per-corner shading-normal
// angles, three texture sets, the lights with their selection distribution, the materials
// and per-triangle material ids). loadResources reads each group of cache files from the
// read path (then the write path) and uses it only when its counts agree with the file sizes
// and the loaded scene; otherwise it rebuilds the group from the scene and the sky picture
// and writes it under the write path. The back end uploads the arrays and drives the kernels.
// One thread.
class QB_VCMCalculator {
public:
    QB_VCMCalculator() = default;
    virtual ~QB_VCMCalculator();
    virtual void mapOutput() = 0;
    virtual void unmapOutput() = 0;
    virtual void warmUp() = 0;
    virtual void iterate() = 0;
    virtual void readOutput() = 0;
    virtual void release() = 0;
    virtual void allocateResourceBuffers() = 0;
    virtual void allocateComputeBuffers() = 0;

    // Both end in "/"; the loader is not owned and must hold its loaded flat scene.
    void setPaths(const std::string& readPath, const std::string& writePath, qb::SceneLoader* loader);
    // The ray-casting geometry's corner positions and normals (three per triangle), not owned.
    void setCornerGeometry(const std::vector<qb::cm::Float4>* positions, const std::vector<qb::cm::Float4>* normals);
    void setWidth(std::int32_t w) { width = w; }
    void setHeight(std::int32_t h) { height = h; }
    void setSeeds(const std::uint32_t* s) { seeds = s; }
    void setOutputTexture(qb::BaseTexture2D* t) { outputTexture = t; }

    // Reads or rebuilds every group, then the environment light index and the light
    // distribution. Rebuild failures (no sky picture, scene data that does not pack) throw.
    void loadResources();
    // Frees the host arrays once the device holds them.
    void releaseHostResources();

    // Writes the elements whole (truncating); std::runtime_error when it cannot.
    template <class T>
    static void dumpArray(const std::vector<T>& array, const std::string& path);

    // The groups, as loadResources treats them; each returns "" when it was read, else why not
    // (and then it was rebuilt and written).
    std::string loadEnvironment();
    std::string loadAngles();
    std::string loadTextures();
    std::string loadLights();
    std::string loadMaterials();

    // The fields the back end reads.
    std::vector<float> envTexels;        // four per texel
    std::vector<float> envDistribution;  // 32-bit values, some raw integers
    std::vector<float> maxAngles;
    std::array<std::vector<std::uint32_t>, kTextureSets> textureSets;
    std::array<std::vector<std::int32_t>, kTextureSets> textureOffsets;
    std::int32_t colourSet = 0, secondColourSet = 2, normalSet = 1;
    std::vector<LightRecord> lights;
    std::vector<float> lightImportance;
    std::vector<MaterialRecord> materials;
    std::vector<std::int32_t> materialIds;
    std::vector<float> lightDistribution;
    float sceneCentre[4] = {0, 0, 0, 1};
    float sceneRadius = 0.0f;
    std::int32_t envLightIndex = -1;
    float lightCount = 0.0f;
    float initialRadiusFactor = 0.0f;
    float alpha = 0.0f;
    float iteration = 0.0f;
    std::int32_t width = 0;
    std::int32_t height = 0;
    const std::uint32_t* seeds = nullptr;
    qb::BaseTexture2D* outputTexture = nullptr;
    qb::WorkSize localSize;
    bool tune = false;
    std::uint64_t deviceBytes = 0;

    const std::string& readPath() const { return readPath_; }
    const std::string& writePath() const { return writePath_; }
    qb::SceneLoader* sceneLoader() const { return loader_; }

private:
    // Runs read; on an exception logs its text and `message`, then runs rebuild.
    template <class Read, class Rebuild>
    std::string guardGroup(const char* message, Read read, Rebuild rebuild);
    // The folders a cache is looked for in: the read path's, then the write path's.
    std::vector<std::string> cacheFolders() const;
    std::string writeFolder() const;
    // The scene packed with its textures (built once per load).
    const qb::cm::PackedScene& packedScene();
    std::size_t triangleCount();
    void sceneBox();

    void rebuildEnvironment();
    void rebuildAngles();
    void rebuildTextures();
    void rebuildMaterials();

    std::string readPath_;
    std::string writePath_;
    qb::SceneLoader* loader_ = nullptr;
    const std::vector<qb::cm::Float4>* positions_ = nullptr;
    const std::vector<qb::cm::Float4>* normals_ = nullptr;
    qb::cm::PackedScene packed_;
    bool packedReady_ = false;
};

}  // namespace vcm

