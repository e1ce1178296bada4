#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lx/log.h"
#include "qb/measured_frames.h"
#include "qb/timer.h"
#include "qb_lsseg/lsseg_volume.h"

// The level-set test's host, shared by its OpenCL and CUDA plug-ins: loads the volume,
// owns the calculator (a QB_LSSegCalculator back end with init(context, interop), given the
// base's computeContext()) and the renderer (qb::gl::LSSegRenderer or a stand-in with its
// operations), runs the frame loop and scores voxel updates per second of compute time. Everything runs on the worker
// thread that owns the GL context; the cancel flag is polled once per frame.
template <typename Base, typename Calc, typename Renderer>
class QB_LSSegHost : public Base, private qb::MeasuredFrame {
public:
    static constexpr const char* kVolumePath = "media/20/lsseg/brain.rawb";
    static constexpr const char* kUnit = "mvoxels/sec";
    static constexpr std::int32_t kIterationsPerFrame = 64;
    static constexpr std::int32_t kDefaultFrames = 80;
    static constexpr std::uint32_t kTimeLimitMs = 30000;
    static constexpr std::int64_t kShowcaseMs = 6000;

    QB_LSSegHost() { this->iterCount = kDefaultFrames; }
    ~QB_LSSegHost() override = default;

    // Loads and pads the volume (halved with "useHalf"), creates the renderer and the
    // calculator and builds the initial level set (after tuning with "warmup"). A missing or
    // short volume file, and any API error, throw.
    bool appInitialize() override
    {
        lx::log::Logger::log(lx::log::kInfo, "QB_LSSegHost::appInitialize");
        std::int32_t scale = 1;
        const bool useHalf = this->descriptor.rawConfigBool("useHalf", false);
        this->descriptor.rawConfigBool("useBuffer", false);  // read, no effect
        this->descriptor.rawConfigBool("useLocal", false);   // read, no effect

        volume.load(kVolumePath);
        if (useHalf) {
            volume.halve();
            scale = 2;
        }
        volumeSize = volume.paddedSize;
        readBack.assign(static_cast<std::size_t>(LSSegVolume::voxelCount(volumeSize)), 0.0f);

        renderer = std::make_unique<Renderer>();
        renderer->setApiVersions(this->glVersion, this->esVersion);
        renderer->setVolumeSize(volumeSize[0], volumeSize[1], volumeSize[2]);

        calculator = std::make_unique<Calc>();
        calculator->iterations = kIterationsPerFrame;
        calculator->volumeData = volume.paddedFloats.data();
        calculator->readBack = readBack.data();
        calculator->volumeSize = volumeSize;
        const LSSegVolume::Size grid = LSSegVolume::paddedSizeOf(LSSegVolume::kScanSize);
        calculator->gridSize = {grid[0] / scale, grid[1] / scale, grid[2] / scale};
        calculator->levelSetTextures = {renderer->volumeTexture0(), renderer->volumeTexture1()};
        calculator->localSize = {8, 8, 1};
        calculator->scale = scale;
        calculator->init(this->computeContext(), this->interop);

        this->warmUp(*this, [this] { calculator->tuneWorkGroupSize(); });
        calculator->acquireGLObjects();
        calculator->initLevelSet();
        calculator->releaseGLObjects();
        return true;
    }

    // The measured frames, the score, then the unmeasured showcase (both end early on a
    // cancel; a cancel in the loop leaves no score).
    bool appRun() override
    {
        lx::log::Logger::log(lx::log::kDebug, "QB_LSSegHost::appRun");
        lx::log::logf(lx::log::kInfo, "voxels: %s x %s x %s", volumeSize[0], volumeSize[1], volumeSize[2]);
        // Both limits: the fixed time and the frame count; noviz does not apply.
        const double megaVoxels = static_cast<double>(LSSegVolume::voxelCount(volumeSize)) / 1e6;
        const qb::FrameLimits limits = qb::FrameLimits::bothOf(kTimeLimitMs, this->iterCount);
        if (this->runMeasuredFrames(*this, limits, kIterationsPerFrame * megaVoxels, qb::NoVizRule::kIgnored) ==
            qb::FramesEnd::kCancelled)
            return true;

        qb::Timer showcase;
        std::int64_t elapsed = 0;
        do {
            showcase.start();
            drawVolume(static_cast<std::uint32_t>(elapsed));
            showcase.stop();
            elapsed = showcase.elapsedMs();
        } while (elapsed < showcaseMs && !this->isCancelled());
        return true;
    }

    // Frees the read-back buffer, deletes the renderer, then the calculator; a second call
    // does nothing further.
    bool appTerminate() override
    {
        if (renderer || calculator) lx::log::Logger::log(lx::log::kDebug, "QB_LSSegHost::appTerminate");
        std::vector<float>().swap(readBack);
        renderer.reset();
        calculator.reset();
        return true;
    }

    std::string resultUnit() override { return kUnit; }

protected:
    void drawVolume(std::uint32_t timeMs)
    {
        renderer->renderVolume(this->width, this->height, calculator->levelSetTextures[0], timeMs);
        this->swapBuffers();
        renderer->finish();
    }

private:
    void acquireFrame() override { calculator->acquireGLObjects(); }
    void computeFrame() override { calculator->compute(); }
    void releaseFrame() override { calculator->releaseGLObjects(); }
    // Without sharing: the level set through the host into the current texture.
    void syncForDisplay() override
    {
        if (calculator->interop) return;
        calculator->syncImages();
        renderer->uploadVolume(calculator->levelSetTextures[0], readBack.data());
    }
    void drawFrame() override { drawVolume(0); }

protected:
    LSSegVolume volume;
    LSSegVolume::Size volumeSize{0, 0, 0};
    std::vector<float> readBack;
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<Calc> calculator;
    // The showcase's length; tests shorten it.
    std::int64_t showcaseMs = kShowcaseMs;
};
