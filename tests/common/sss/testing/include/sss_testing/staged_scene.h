#pragma once

// For the scattering back ends' tests: the generated bear scene of a staged data folder,
// loaded once (its caches, when they must be built, go to a temporary folder), with the
// precomputed arrays and the camera files, and a seed array as the host fills it.

#include <cstdint>
#include <string>
#include <vector>

#include "qb/cmwc_random.h"
#include "qb/scene/scene_loader.h"
#include "qb/testing/temp_folder.h"
#include "sss/sss_host.h"

namespace sss_testing {

// The per-pixel hit data of the scattering kernels, as the tests read them back.
struct HitData {
    float position[4], normal[4], toEye[4];
    std::int32_t material, triangle, reserved0, reserved1;
    float reserved[8];
};
static_assert(sizeof(HitData) == 96, "hit data is 96 bytes");

struct StagedScene {
    // stage: the staged "qb" data folder, without the trailing "/".
    explicit StagedScene(std::string stage) : stage_(std::move(stage))
    {
        loader.selectScene(qb::PXLMEDIA_BEAR);
        loader.setPaths(stage_ + "/", cache.path() + "/");
        loader.loadScene(qb::kFlatScene);
        loader.loadKdTree();
        const std::string media = stage_ + "/" + sss::kMediaFolder;
        sums = sss::readWords(media + "triangleSum.dat");
        weights = sss::readWords(media + "triangleWeights.dat");
        irradiance = sss::readWords(media + "irradiance.dat");
    }
    std::string cameraFile(int k) const
    {
        return stage_ + "/" + sss::kMediaFolder + "camera/sss_camera" + std::to_string(k) + ".txt";
    }

    std::string stage_;
    qb::testing::TempFolder cache{"dermis cache"};
    qb::SceneLoader loader;
    std::vector<std::uint32_t> sums, weights, irradiance;
};

// Four words per pixel of a fresh generator, in index order.
inline std::vector<std::uint32_t> seedWords(std::int32_t width, std::int32_t height)
{
    qb::CmwcRandom random;
    std::vector<std::uint32_t> seeds(std::size_t(width) * std::size_t(height) * 4);
    for (std::uint32_t& s : seeds) s = random.next();
    return seeds;
}

// The calculator set up as the host sets it up, over the scene, without interop.
template <class Calculator>
void setUp(Calculator& calculator, StagedScene& scene, qb::BaseTexture2D* texture, const std::uint32_t* seeds,
           bool threeCamera)
{
    calculator.setInterop(false);
    calculator.setOutputTexture(texture);
    calculator.setSceneLoader(&scene.loader);
    calculator.setSeeds(seeds);
    calculator.setSampleCount(256);
    calculator.setThreeCamera(threeCamera);
    calculator.setTriangleSums(scene.sums);
    calculator.setTriangleWeights(scene.weights);
    calculator.setIrradiance(scene.irradiance);
}

// The views' cameras over an image of width x height as the host places them.
inline void setUpCameras(std::vector<qb::FreeCamera>& cameras, const StagedScene& scene, bool threeCamera,
                         std::int32_t width, std::int32_t height)
{
    const std::int32_t views = threeCamera ? 3 : 1;
    cameras.resize(std::size_t(views));
    for (std::int32_t k = 0; k < views; ++k) {
        const std::int32_t w = threeCamera ? width / 2 : width;
        const std::int32_t h = threeCamera && k > 0 ? height / 2 : height;
        cameras[std::size_t(k)].setup(scene.cameraFile(k), w, h, 54.43f, 0.1f, 100.0f, false);
        cameras[std::size_t(k)].updateCornerRays();
    }
}

inline std::vector<qb::Camera*> pointers(std::vector<qb::FreeCamera>& cameras)
{
    std::vector<qb::Camera*> list;
    for (qb::FreeCamera& c : cameras) list.push_back(&c);
    return list;
}

}  // namespace sss_testing
