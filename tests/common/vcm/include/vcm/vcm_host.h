#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lx/log.h"
#include "qb/camera.h"
#include "qb/measured_frames.h"
#include "qb/resources.h"
#include "qb/scene/scene_loader.h"
#include "vcm/vcm_seeds.h"

namespace vcm {

// Folder names end in "/".
inline std::string asFolder(std::string path)
{
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

}  // namespace vcm

// The host of the path tracer over a test base (TestBaseCU), a calculator (a QB_VCMCalculator
// with initCompute(interop) and setCamera) and the full-screen-quad renderer. It loads the
// bar scene and its kd-tree, fixes the camera, fills the seeds, sets up and warms up the
// calculator, then traces frames for 30 seconds of total time and scores megapixels per
// compute second. "targetTime", "iterCount" and "noviz" leave the loop alone: every frame is
// drawn; a cancel ends the loop after the frame it arrives in. Caches are read from the read path
// and rebuilt under the write path. Runs on the test's thread with its OpenGL context current.
template <typename Base, typename Calc, typename Renderer>
class QB_VCMHost : public Base, private qb::MeasuredFrame {
public:
    static constexpr std::int32_t kWidth = 1280;
    static constexpr std::int32_t kHeight = 720;
    static constexpr std::uint32_t kTotalMs = 30000;
    static constexpr const char* kUnit = "mpixel/sec";

    QB_VCMHost() = default;

    bool appInitialize() override
    {
        lx::log::Logger::log(lx::log::kInfo, "QB_VCMHost::appInitialize");
        const std::string readPath = vcm::asFolder(qb::Resources::instance().readPath());
        const std::string writePath = vcm::asFolder(qb::Resources::instance().writePath());
        const std::string cachePath = writePath.empty() ? readPath : writePath;
        renderer_ = std::make_unique<Renderer>();
        renderer_->setApiVersions(this->glVersion, this->esVersion);
        renderer_->init(width_, height_, this->width, this->height, 2, 0);

        camera_.setup(cachePath, width_, height_, 49.0f, 0.01f, 100.0f, false);
        camera_.setView(qb::math::Vector4(0.948644f, 0.712644f, 3.17346f, 1),
                        qb::math::Vector4(0.953622f, 0.736231f, 2.17375f, 1),
                        qb::math::Vector4(-0.000105183f, 0.999722f, 0.0235862f, 0));
        camera_.updateCornerRays();

        loader_.selectScene(qb::PXLMEDIA_MARTINI);
        loader_.setPaths(readPath, cachePath);
        loader_.loadScene(qb::kFlatScene);
        loader_.loadKdTree();
        loader_.computeSceneSizes();
        loader_.printSceneInfo();

        seeds_.resize(std::size_t(width_) * height_ * 4);
        vcm::fillSeeds(seeds_);

        calculator_ = std::make_unique<Calc>();
        calculator_->setWidth(width_);
        calculator_->setHeight(height_);
        calculator_->setSeeds(seeds_.data());
        calculator_->setOutputTexture(renderer_->outputTexture());
        calculator_->setPaths(readPath, cachePath, &loader_);
        calculator_->initCompute(this->interop);
        loader_.geometry().release();
        calculator_->setCamera(camera_);
        calculator_->warmUp();
        return true;
    }

    bool appRun() override
    {
        lx::log::Logger::log(lx::log::kInfo, "QB_VCMHost::appRun");
        calculator_->setCamera(camera_);
        qb::FrameLimits limits;
        limits.timeMs = totalMs_;
        const double megapixels = double(width_) * double(height_) / 1e6;
        return this->runMeasuredFrames(*this, limits, megapixels, qb::NoVizRule::kIgnored) ==
               qb::FramesEnd::kCompleted;
    }

    bool appTerminate() override
    {
        lx::log::Logger::log(lx::log::kInfo, "QB_VCMHost::appTerminate");
        if (calculator_) calculator_->release();
        renderer_.reset();
        calculator_.reset();
        return true;
    }

    std::string resultUnit() override { return kUnit; }

    Calc* calculator() const { return calculator_.get(); }
    Renderer* renderer() const { return renderer_.get(); }
    const std::vector<std::uint32_t>& seeds() const { return seeds_; }

protected:
    // The traced image's size; tests make it smaller.
    std::int32_t width_ = kWidth;
    std::int32_t height_ = kHeight;
    // The loop's length in total milliseconds; tests make it shorter.
    std::uint32_t totalMs_ = kTotalMs;

private:
    void acquireFrame() override { calculator_->mapOutput(); }
    void computeFrame() override { calculator_->iterate(); }
    void releaseFrame() override { calculator_->unmapOutput(); }
    void syncForDisplay() override { calculator_->readOutput(); }
    void drawFrame() override
    {
        renderer_->render();
        this->swapBuffers();
        renderer_->finish();
    }

    std::unique_ptr<Renderer> renderer_;
    std::unique_ptr<Calc> calculator_;
    qb::FreeCamera camera_;
    qb::SceneLoader loader_;
    std::vector<std::uint32_t> seeds_;
};
