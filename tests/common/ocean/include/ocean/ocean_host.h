#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "lx/log.h"
#include "qb/measured_frames.h"

// The host of the ocean tests over a test base (TestBaseCL or TestBaseCU: computeContext()),
// a calculator (a QB_FFTCalculator with init(context, interop)) and a renderer (setApiVersions, setup,
// displacementTexture, normalTexture, render, finish). It sets both up, calibrates the
// steps per frame and scores steps per compute second over the test base's measured frames
// (one limit: frames or time; noviz honoured).
// Runs on the test's thread with its OpenGL context current; polls cancel once per frame.
template <typename Base, typename Calc, typename Renderer>
class QB_FFTHost : public Base, private qb::MeasuredFrame {
public:
    static constexpr int kSpectrumSize = 512;
    // Simulated seconds per frame.
    static constexpr float kFrameTime = 0.05f;
    static constexpr std::int32_t kDefaultTargetTime = 25000;
    static constexpr const char* kUnit = "iterations/sec";

    QB_FFTHost() { this->targetTime = kDefaultTargetTime; }

    bool appInitialize() override
    {
        lx::log::Logger::log(lx::log::kInfo, "QB_FFTHost::appInitialize");
        renderer_ = std::make_unique<Renderer>();
        renderer_->setApiVersions(this->glVersion, this->esVersion);
        renderer_->setup(this->width, this->height);

        calculator_ = std::make_unique<Calc>();
        calculator_->setTextures(renderer_->displacementTexture(), renderer_->normalTexture());
        calculator_->initSpectrum(kSpectrumSize);
        calculator_->init(this->computeContext(), this->interop);

        this->warmUp(*this, [this] { calculator_->calibrateBatch(static_cast<std::uint32_t>(this->targetTime)); });
        return true;
    }

    bool appRun() override
    {
        lx::log::Logger::log(lx::log::kDebug, "QB_FFTHost::appRun");
        lx::log::logf(lx::log::kInfo, "targetTime: %s", this->targetTime);
        lx::log::logf(lx::log::kInfo, "iterCount: %s", this->iterCount);
        lx::log::logf(lx::log::kInfo, "batchCount: %s", calculator_->batchCount());
        // A frame counts batch count simulation steps; a cancel answers false.
        const qb::FrameLimits limits = qb::FrameLimits::eitherOf(this->targetTime, this->iterCount);
        const double steps = static_cast<double>(calculator_->batchCount());
        return this->runMeasuredFrames(*this, limits, steps, qb::NoVizRule::kHonoured) == qb::FramesEnd::kCompleted;
    }

    bool appTerminate() override
    {
        renderer_.reset();
        calculator_.reset();
        return true;
    }

    std::string resultUnit() override { return kUnit; }

    Calc* calculator() const { return calculator_.get(); }
    Renderer* renderer() const { return renderer_.get(); }

private:
    void acquireFrame() override { calculator_->acquireGLObjects(); }
    void computeFrame() override { calculator_->compute(static_cast<float>(this->iterations) * kFrameTime); }
    void releaseFrame() override { calculator_->releaseGLObjects(); }
    void syncForDisplay() override { calculator_->syncImages(); }
    void drawFrame() override
    {
        renderer_->render();
        this->swapBuffers();
        renderer_->finish();
    }

    std::unique_ptr<Renderer> renderer_;
    std::unique_ptr<Calc> calculator_;
};
