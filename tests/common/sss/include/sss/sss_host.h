#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "lx/log.h"
#include "qb/camera.h"
#include "qb/measured_frames.h"
#include "qb/resources.h"
#include "qb/scene/scene_loader.h"
#include "qb/timer.h"
#include "sss/kdtree_builder.h"
#include "sss/sss_calculator.h"
#include "sss/sss_material.h"

namespace sss {

// Where the scattering scene's data lies below the read path.
constexpr const char* kMediaFolder = "media/20/sss/";

// Builds the kd-tree of the loader's static triangles and writes its files into folder.
void buildKdTreeFiles(qb::SceneLoader& loader, const std::string& folder);

// The three precomputed arrays of the scattering scene: whole files of 32-bit words.
std::vector<std::uint32_t> readWords(const std::string& path);

}  // namespace sss

// The host of the subsurface-scattering tests over a test base (TestBaseCL or TestBaseCU:
// computeContext()), a calculator (a QB_SSSCalculator with init(context)) and a renderer
// (the full-screen-quad renderer). It loads the bear scene (building its kd-tree files when
// they are missing), sets up one or three cameras ("threeCamera"), the seeds and the
// calculator, always warms up, then renders frames until 20 seconds of compute time have
// passed and scores millions of evaluated samples per compute second. Drawing ignores
// noviz. Runs on the test's thread with its OpenGL context current.
template <typename Base, typename Calc, typename Renderer>
class QB_SSSHost : public Base, private qb::MeasuredFrame {
public:
    static constexpr std::uint32_t kSampleCount = 256;
    static constexpr std::uint32_t kComputeMs = 20000;
    static constexpr const char* kUnit = "Msample/sec";

    QB_SSSHost() { this->iterCount = 0; }

    bool appInitialize() override
    {
        lx::log::Logger::log(lx::log::kInfo, "QB_SSSHost::appInitialize");
        const std::string readPath = qb::Resources::instance().readPath();
        const std::string mediaFolder = readPath + sss::kMediaFolder;
        loader_.selectScene(qb::PXLMEDIA_BEAR);
        loader_.setPaths(readPath, readPath);
        loader_.loadScene(qb::kFlatScene);
        loadKdTree(mediaFolder + "kdtree/");

        threeCamera_ = this->descriptor.rawConfigBool("threeCamera", false);
        renderer_ = std::make_unique<Renderer>();
        renderer_->setApiVersions(this->glVersion, this->esVersion);
        imageWidth_ = threeCamera_ ? 1920 : 720;
        imageHeight_ = threeCamera_ ? 1088 : 1280;
        // one camera: a portrait image shown with its axes swapped
        renderer_->init(imageWidth_, imageHeight_, this->width, this->height, 1, threeCamera_ ? 0 : 2);

        setUpCameras(mediaFolder + "camera/");
        seeds_.resize(static_cast<std::size_t>(imageWidth_) * imageHeight_ * 4);
        for (std::uint32_t& s : seeds_) s = cmwcRandom();

        calculator_ = std::make_unique<Calc>();
        calculator_->setInterop(this->interop);
        calculator_->setOutputTexture(renderer_->outputTexture());
        calculator_->setSceneLoader(&loader_);
        calculator_->setSeeds(seeds_.data());
        calculator_->setSampleCount(static_cast<std::int32_t>(kSampleCount));
        calculator_->setThreeCamera(threeCamera_);
        calculator_->setTriangleSums(sss::readWords(mediaFolder + "triangleSum.dat"));
        calculator_->setTriangleWeights(sss::readWords(mediaFolder + "triangleWeights.dat"));
        calculator_->setIrradiance(sss::readWords(mediaFolder + "irradiance.dat"));
        calculator_->init(this->computeContext());

        calculator_->uploadCameraParams(sssViewParameters());
        std::vector<qb::Camera*> cameras;
        for (qb::FreeCamera& c : cameras_) cameras.push_back(&c);
        calculator_->uploadCameras(cameras);

        // the warm-up tunes the work sizes: it always runs
        calculator_->acquireGLObjects();
        calculator_->warmUp();
        calculator_->releaseGLObjects();
        loader_.geometry().release();
        return true;
    }

    bool appRun() override
    {
        lx::log::Logger::log(lx::log::kInfo, "QB_SSSHost::appRun");
        pixelRatio_ = sampleRatio_ = 0.0f;
        const auto amount = [this](std::uint32_t frames) {
            pixelRatio_ /= static_cast<float>(frames);
            sampleRatio_ /= static_cast<float>(frames);
            const float samples = static_cast<float>(frames * kSampleCount) * pixelRatio_ * sampleRatio_ *
                                  static_cast<float>(imageHeight_) * static_cast<float>(imageWidth_);
            return static_cast<double>(samples) / 1e6;
        };
        return this->runMeasuredFrames(*this, qb::FrameLimits::computeTimeOf(computeTimeMs), amount,
                                       qb::NoVizRule::kIgnored) == qb::FramesEnd::kCompleted;
    }

    bool appTerminate() override
    {
        lx::log::Logger::log(lx::log::kInfo, "QB_SSSHost::appTerminate");
        if (calculator_) calculator_->releaseResources();
        calculator_.reset();
        renderer_.reset();
        return true;
    }

    std::string resultUnit() override { return kUnit; }

    Calc* calculator() const { return calculator_.get(); }
    Renderer* renderer() const { return renderer_.get(); }
    const qb::SceneLoader& sceneLoader() const { return loader_; }
    std::int32_t imageWidth() const { return imageWidth_; }
    std::int32_t imageHeight() const { return imageHeight_; }
    // The means of the last run's per-frame ratios.
    float pixelRatio() const { return pixelRatio_; }
    float sampleRatio() const { return sampleRatio_; }

protected:
    // The compute time the frames run for; tests shorten it.
    std::uint32_t computeTimeMs = kComputeMs;

private:
    // The kd-tree files of the scene, built and written first when they do not load.
    void loadKdTree(const std::string& folder)
    {
        try {
            loader_.loadKdTree();
            return;
        } catch (const std::exception& e) {
            lx::log::Logger::log(lx::log::kWarning, e.what());
        }
        qb::Timer timer;
        timer.start();
        lx::log::Logger::log(lx::log::kInfo, "Start building KD Tree, please wait ...");
        sss::buildKdTreeFiles(loader_, folder);
        timer.stop();
        lx::log::logf(lx::log::kInfo, "KDTree building time : %s sec", static_cast<double>(timer.elapsedMs()) / 1000.0);
        try {
            loader_.loadKdTree();
        } catch (const std::exception& e) {
            lx::log::logf(lx::log::kError, "Fatal error: %s", e.what());
            throw std::runtime_error(std::string("Fatal error: ") + e.what());
        }
    }

    void setUpCameras(const std::string& folder)
    {
        struct View {
            const char* file;
            std::int32_t width, height;
        };
        const std::int32_t w = imageWidth_, h = imageHeight_;
        std::vector<View> views{{"sss_camera0.txt", w, h}};
        if (threeCamera_)
            views = {{"sss_camera0.txt", w / 2, h}, {"sss_camera1.txt", w / 2, h / 2}, {"sss_camera2.txt", w / 2, h / 2}};
        cameras_.resize(views.size());
        for (std::size_t k = 0; k < views.size(); ++k) {
            cameras_[k].setup(folder + views[k].file, views[k].width, views[k].height, 54.43f, 0.1f, 100.0f, false);
            cameras_[k].updateCornerRays();
        }
    }

    void prepareFrame() override { calculator_->beginFrame(); }
    void acquireFrame() override { calculator_->acquireGLObjects(); }
    void computeFrame() override { calculator_->runFrame(); }
    void releaseFrame() override { calculator_->releaseGLObjects(); }
    void syncForDisplay() override
    {
        float pixel = 0.0f, sample = 0.0f;
        calculator_->readCounters(pixel, sample);
        pixelRatio_ += pixel;
        sampleRatio_ += sample;
    }
    void drawFrame() override
    {
        renderer_->render();
        this->swapBuffers();
        renderer_->finish();
    }

    qb::SceneLoader loader_;
    std::unique_ptr<Renderer> renderer_;
    std::unique_ptr<Calc> calculator_;
    std::vector<qb::FreeCamera> cameras_;
    std::vector<std::uint32_t> seeds_;
    std::int32_t imageWidth_ = 1920;
    std::int32_t imageHeight_ = 1088;
    bool threeCamera_ = false;
    float pixelRatio_ = 0.0f;
    float sampleRatio_ = 0.0f;
};
