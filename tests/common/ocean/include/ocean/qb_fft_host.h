/*
 * Drives one benchmark run. Initialisation has the renderer create its textures, hands them to the
 * calculator and, with warmup on, calibrates; the run then repeats runFrame until a limit or a
 * cancel ends it. A frame acquires the GL objects for compute, steps the simulation, releases them
 * and, unless noviz is set, draws. The base class's timers and iteration counter carry the state
 * from frame to frame, and the score rests on compute time alone.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "graphics/graphics_context.h"
#include "lx/log.h"

// The host of the ocean tests over a test base (TestBaseCL or TestBaseCU), a calculator
// (a QB_FFTCalculator with init(interop)) and a renderer (setApiVersions, setup,
// displacementTexture, normalTexture, render, finish). It sets both up, calibrates the
// steps per frame, runs the measured loop and scores steps per compute second.
// Runs on the test's thread with its OpenGL context current; polls cancel once per frame.
template <typename Base, typename Calc, typename Renderer>
class QB_FFTHost : public Base {
public:
    static constexpr int kSpectrumSize = 512;
    // Simulated seconds per frame.
    static constexpr float kFrameTime = 0.05f;
    // In milliseconds, since appRun compares it with elapsedMs: 25000 is 25 seconds.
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
        // The textures exist only once the renderer's setup has run, so the calculator has to come
        // second.
        calculator_->setTextures(renderer_->displacementTexture(), renderer_->normalTexture());
        calculator_->initSpectrum(kSpectrumSize);
        calculator_->init(this->interop);

        // Calibration calls compute, so it needs the GL objects acquired just as a frame does.
        // With warmup off, the calculator keeps the batch count it already has.
        if (this->warmup) {
            calculator_->acquireGLObjects();
            calculator_->calibrateBatch(static_cast<std::uint32_t>(this->targetTime));
            calculator_->releaseGLObjects();
        }
        return true;
    }

    bool appRun() override
    {
        lx::log::Logger::log(lx::log::kDebug, "QB_FFTHost::appRun");
        lx::log::logf(lx::log::kInfo, "targetTime: %s", this->targetTime);
        lx::log::logf(lx::log::kInfo, "iterCount: %s", this->iterCount);
        lx::log::logf(lx::log::kInfo, "batchCount: %s", calculator_->batchCount());
        this->presentNoViz();
        this->totalTimer.reset();
        this->computeTimer.reset();
        this->transferTimer.reset();
        this->renderTimer.reset();

        // Exactly one limit applies; -1 compares as the largest unsigned value.
        if (this->iterCount != 0)
            this->targetTime = -1;
        else
            this->iterCount = -1;
        const auto timeLimit = static_cast<std::uint32_t>(this->targetTime);
        const auto frameLimit = static_cast<std::uint32_t>(this->iterCount);

        this->iterations = 0;
        // The limits are tested after the frame, so at least one frame runs however small they
        // are. A cancel returns before the score is set or the summary printed.
        do {
            runFrame();
            if (this->isCancelled()) return false;
        } while (static_cast<std::uint32_t>(this->totalTimer.elapsedMs()) < timeLimit &&
                 this->iterations < frameLimit);

        // A frame advances batchCount steps: 100 frames with a batch count of 8 score as 800
        // steps.
        const double steps = static_cast<double>(this->iterations * static_cast<std::uint32_t>(calculator_->batchCount()));
        this->score = this->ratePerSecond(steps, this->computeTimer);
        this->printSummary();
        return true;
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
    void runFrame()
    {
        this->totalTimer.start();
        calculator_->acquireGLObjects();
        // The timer adds up over the frames, so the difference is this frame's share: 5000 before
        // and 7500 after gives a sample of 2.5 ms.
        const auto t0 = static_cast<std::uint32_t>(this->computeTimer.elapsedUs());
        this->computeTimer.start();
        calculator_->compute(static_cast<float>(this->iterations) * kFrameTime);
        this->computeTimer.stop();
        const auto t1 = static_cast<std::uint32_t>(this->computeTimer.elapsedUs());
        calculator_->releaseGLObjects();
        if (this->collectInterval > 0)
            this->addChartSample(this->iterations, static_cast<float>(t1 - t0) / 1000.0f);

        // Syncing and drawing count towards totalTimer, and so towards the time limit, but not
        // towards the score.
        if (!this->noviz) {
            this->transferTimer.start();
            calculator_->syncImages();
            this->transferTimer.stop();
            this->renderTimer.start();
            renderer_->render();
            if (this->m_graphicsContext) this->m_graphicsContext->swapBuffers();
            renderer_->finish();
            this->renderTimer.stop();
        }
        ++this->iterations;
        this->totalTimer.stop();
    }

    // Declared before calculator_, so implicit destruction drops the calculator first, while the
    // textures it was given still exist.
    std::unique_ptr<Renderer> renderer_;
    std::unique_ptr<Calc> calculator_;
};
