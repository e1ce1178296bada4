#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cl_dermis_calculator.h"
#include "qb/camera.h"
#include "qb/cl/command_queue.h"
#include "qb/cl/testing/device_context.h"
#include "qb/cmwc_random.h"
#include "qb/device_objects.h"
#include "qb/resources.h"
#include "qb/scene/scene_loader.h"
#include "qb/testing/temp_folder.h"
#include "sss/sss_host.h"

namespace dermis_test {

// The generated bear scene of the stage's data folder, loaded once (its caches, when they
// must be built, go to a temporary folder).
struct StagedScene {
    StagedScene()
    {
        loader.selectScene(qb::PXLMEDIA_BEAR);
        loader.setPaths(std::string(DERMIS_STAGE_DATA) + "/", cache.path() + "/");
        loader.loadScene(qb::kFlatScene);
        loader.loadKdTree();
        const std::string media = std::string(DERMIS_STAGE_DATA) + "/" + sss::kMediaFolder;
        sums = sss::readWords(media + "triangleSum.dat");
        weights = sss::readWords(media + "triangleWeights.dat");
        irradiance = sss::readWords(media + "irradiance.dat");
    }
    std::string cameraFile(int k) const
    {
        return std::string(DERMIS_STAGE_DATA) + "/" + sss::kMediaFolder + "camera/sss_camera" + std::to_string(k) + ".txt";
    }

    qb::testing::TempFolder cache{"dermis cache"};
    qb::SceneLoader loader;
    std::vector<std::uint32_t> sums, weights, irradiance;
};

// A calculator on the machine's OpenCL device over the staged scene, a small image without
// OpenGL, its cameras and lights uploaded and warmed up.
class DermisCalculatorTest : public qbcl_test::DeviceTest {
protected:
    static void SetUpTestSuite()
    {
        qb::Resources::instance().setReadPath(std::string(DERMIS_STAGE_DATA) + "/");
        scene_ = new StagedScene;
    }
    static void TearDownTestSuite()
    {
        delete scene_;
        scene_ = nullptr;
    }

    void start(bool threeCamera, std::int32_t width, std::int32_t height)
    {
        texture = std::make_unique<qb::BaseTexture2D>(qb::ImageFormat::RGBA8, width, height);
        qb::CmwcRandom random;
        seeds.resize(std::size_t(width) * height * 4);
        for (std::uint32_t& s : seeds) s = random.next();
        calculator.setInterop(false);
        calculator.setOutputTexture(texture.get());
        calculator.setSceneLoader(&scene_->loader);
        calculator.setSeeds(seeds.data());
        calculator.setSampleCount(256);
        calculator.setThreeCamera(threeCamera);
        calculator.setTriangleSums(scene_->sums);
        calculator.setTriangleWeights(scene_->weights);
        calculator.setIrradiance(scene_->irradiance);
        calculator.init(*context);

        const std::int32_t views = threeCamera ? 3 : 1;
        cameras.resize(views);
        std::vector<qb::Camera*> list;
        for (std::int32_t k = 0; k < views; ++k) {
            const std::int32_t w = threeCamera ? width / 2 : width;
            const std::int32_t h = threeCamera && k > 0 ? height / 2 : height;
            cameras[k].setup(scene_->cameraFile(k), w, h, 54.43f, 0.1f, 100.0f, false);
            cameras[k].updateCornerRays();
            list.push_back(&cameras[k]);
        }
        calculator.uploadCameraParams(sssViewParameters());
        calculator.uploadCameras(list);
        calculator.warmUp();
    }

    template <typename T>
    std::vector<T> read(qb::cl::Buffer* buffer, std::size_t count)
    {
        std::vector<T> values(count);
        EXPECT_EQ(calculator.queue()->enqueueReadBuffer(buffer, true, 0, count * sizeof(T), values.data()), CL_SUCCESS);
        return values;
    }

    void TearDown() override { calculator.releaseResources(); }

    static StagedScene* scene_;
    std::unique_ptr<qb::BaseTexture2D> texture;
    std::vector<std::uint32_t> seeds;
    std::vector<qb::FreeCamera> cameras;
    CL_DERMISCalculator calculator;
};

inline StagedScene* DermisCalculatorTest::scene_ = nullptr;

}  // namespace dermis_test
