/*
 * Brings a calculator up over one staged scene and hands its device buffers back as host vectors.
 * The scene is loaded once per suite and shared through a static pointer, while each test gets its
 * own calculator, image, seeds and cameras. A test calls start before anything else, then runs
 * frames and reads buffers.
 */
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
#include "sss_testing/staged_scene.h"

namespace dermis_test {

using StagedScene = sss_testing::StagedScene;

// A calculator on the machine's OpenCL device over the staged scene, a small image without
// OpenGL, its cameras and lights uploaded and warmed up.
class DermisCalculatorTest : public qbcl_test::DeviceTest {
protected:
    static void SetUpTestSuite()
    {
        qb::Resources::instance().setReadPath(std::string(DERMIS_STAGE_DATA) + "/");
        scene_ = new StagedScene(DERMIS_STAGE_DATA);
    }
    static void TearDownTestSuite()
    {
        delete scene_;
        scene_ = nullptr;
    }

    void start(bool threeCamera, std::int32_t width, std::int32_t height)
    {
        texture = std::make_unique<qb::BaseTexture2D>(qb::ImageFormat::RGBA8, width, height);
        seeds = sss_testing::seedWords(width, height);
        // The scene, image and seeds go in before init, which initializes from them; warm-up comes
        // last because it needs the cameras.
        sss_testing::setUp(calculator, *scene_, texture.get(), seeds.data(), threeCamera);
        calculator.init(*context);

        sss_testing::setUpCameras(cameras, *scene_, threeCamera, width, height);
        calculator.uploadCameraParams(sssViewParameters());
        // These point into the cameras vector, so it must not be resized while they are in use.
        calculator.uploadCameras(sss_testing::pointers(cameras));
        calculator.warmUp();
    }

    template <typename T>
    std::vector<T> read(qb::cl::Buffer* buffer, std::size_t count)
    {
        std::vector<T> values(count);
        // The blocking read (true) fills values before it is returned.
        EXPECT_EQ(calculator.queue()->enqueueReadBuffer(buffer, true, 0, count * sizeof(T), values.data()), CL_SUCCESS);
        return values;
    }

    // Releases the device objects while the context still exists.
    void TearDown() override { calculator.releaseResources(); }

    static StagedScene* scene_;
    std::unique_ptr<qb::BaseTexture2D> texture;
    std::vector<std::uint32_t> seeds;
    std::vector<qb::FreeCamera> cameras;
    CL_DERMISCalculator calculator;
};

inline StagedScene* DermisCalculatorTest::scene_ = nullptr;

}  // namespace dermis_test
