#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "graphics/graphics_context.h"
#include "lx/log.h"
#include "nbody/bodies.h"
#include "nbody_renderer/nbody_renderer.h"
#include "qb/camera.h"
#include "qb/measured_frames.h"
#include "qb/resources.h"
#include "qb/scene/scene_arrays.h"
#include "qb/scene/scene_loader.h"

// The host of the n-body test over a test base (TestBaseCU), a calculator (a
// QB_NBodyCalculator with allocateBuffers) and a renderer (Setup, PositionBuffer,
// VelocityBuffer, SetBlackHolePosition, SetCamera, Render). It loads the initial bodies,
// sets up renderer and calculator, warms up (whatever "warmup" says), then computes and draws
// frames for 30 seconds of total time, polling cancel after each frame, and scores steps per
// compute second. "targetTime", "iterCount" and "noviz" leave the loop alone: every frame is
// computed and drawn.
// Refuses body counts the kernels cannot serve, body file names with a folder part, body
// files shorter than the body count needs and bodies that are not finite (the test fails
// with the reason).
// Runs on the test's thread with its OpenGL context current.
template <typename Base, typename Calc, typename Renderer>
class QB_NBodyHost : public Base, private qb::MeasuredFrame {
public:
    static constexpr std::int32_t kRenderWidth = 1280;
    static constexpr std::int32_t kRenderHeight = 720;
    static constexpr std::uint32_t kRunMs = 30000;
    static constexpr float kStepTime = 0.3f;
    static constexpr float kAnimationMultiplier = 0.05f;
    static constexpr const char* kUnit = "iteration/sec";

    bool appInitialize() override
    {
        lx::log::Logger::log(lx::log::kInfo, "QB_NBodyHost::appInitialize");
        const std::string readPath = qb::Resources::instance().readPath();
        loader_.selectScene(qb::PXLMEDIA_NBODY);
        loader_.setPaths(readPath, readPath);
        loader_.loadScene(qb::kActorsOnlyScene);
        if (loader_.scene()) loader_.scene()->m_animation_multiplier = kAnimationMultiplier;

        const bool zeroToOne = this->graphicsContext() &&
                               this->graphicsContext()->contextType() == GraphicsContext::METAL;
        qb::gl::setUpNBodyCamera(camera_, qb::Resources::instance().writePath(), kRenderWidth, kRenderHeight,
                                 zeroToOne);

        const double multiplier = this->descriptor.rawConfigNumber("bodyMultiplier", 128.0);
        const auto bodyCount = static_cast<std::int64_t>(std::trunc(multiplier)) * 1024;
        refuseIf(nbody::checkBodyCount(bodyCount));
        const std::vector<float> positions =
            loadBodies(readPath, this->descriptor.rawConfigString("posdata", "bodyPos_128k.dat"), bodyCount);
        const std::vector<float> velocities =
            loadBodies(readPath, this->descriptor.rawConfigString("veldata", "bodyVel_128k.dat"), bodyCount);
        const auto count = static_cast<std::int32_t>(bodyCount);
        lx::log::logf(lx::log::kInfo, "bodyCount: %s", count);

        renderer_ = std::make_unique<Renderer>();
        renderer_->setApiVersions(this->glVersion, this->esVersion);
        renderer_->Setup(kRenderWidth, kRenderHeight, this->width, this->height, count, 2, 0);

        calculator_ = std::make_unique<Calc>();
        calculator_->setPositionBuffer(renderer_->PositionBuffer());
        calculator_->setVelocityBuffer(renderer_->VelocityBuffer());
        calculator_->init(count, kRenderWidth, kRenderHeight);
        calculator_->setBodies(positions, velocities);
        calculator_->initCompute(0, this->interop, readPath, qb::Resources::instance().writePath());
        calculator_->allocateBuffers();

        calculator_->mapBuffers();
        calculator_->warmUp();
        calculator_->unmapBuffers();
        return true;
    }

    bool appRun() override
    {
        lx::log::Logger::log(lx::log::kDebug, "QB_NBodyHost::appRun");
        qb::FrameLimits limits;
        limits.timeMs = runMs_;
        return this->runMeasuredFrames(*this, limits, 1.0, qb::NoVizRule::kIgnored) == qb::FramesEnd::kCompleted;
    }

    bool appTerminate() override
    {
        lx::log::Logger::log(lx::log::kDebug, "QB_NBodyHost::appTerminate");
        calculator_.reset();
        renderer_.reset();
        return true;
    }

    std::string resultUnit() override { return kUnit; }

    Calc* calculator() const { return calculator_.get(); }
    Renderer* renderer() const { return renderer_.get(); }
    const qb::FreeCamera& camera() const { return camera_; }
    // The black hole's position of the last frame.
    const qb::math::Vector4& blackHole() const { return blackHole_; }

protected:
    // The loop's length in total milliseconds; tests make it shorter.
    std::uint32_t runMs_ = kRunMs;

private:
    static void refuseIf(const nbody::Refusal& refusal)
    {
        if (!refusal.empty()) throw std::runtime_error(refusal);
    }

    // The whole file read path + the body folder + name, of at least count bodies.
    static std::vector<float> loadBodies(const std::string& readPath, const std::string& name, std::int64_t count)
    {
        refuseIf(nbody::checkBodyFileName(name));
        std::vector<float> values;
        qb::loadArrayFile(readPath + nbody::kBodyFolder + name, values);
        refuseIf(nbody::checkBodyFileSize(name, values.size() * sizeof(float), count));
        refuseIf(nbody::checkBodyValues(name, values, count));
        values.resize(static_cast<std::size_t>(count) * nbody::kFloatsPerBody);
        return values;
    }

    void acquireFrame() override { calculator_->mapBuffers(); }
    void computeFrame() override { calculator_->step(kStepTime); }
    void releaseFrame() override { calculator_->unmapBuffers(); }
    void syncForDisplay() override
    {
        blackHole_ = calculator_->readResults();
        renderer_->SetBlackHolePosition(blackHole_);
    }
    void drawFrame() override
    {
        renderer_->SetCamera(camera_);
        renderer_->Render(static_cast<std::uint32_t>(this->totalTimer.elapsedMs()));
        this->swapBuffers();
    }

    qb::FreeCamera camera_;
    qb::SceneLoader loader_;
    std::unique_ptr<Renderer> renderer_;
    std::unique_ptr<Calc> calculator_;
    qb::math::Vector4 blackHole_{0, 0, 0, 1};
};
