#pragma once

// The optical-flow test host of the OpenCL and CUDA plug-ins: the decoder task on a thread
// pool hands decoded frames over a notification queue, the calculator computes the flow of
// each frame against the previous one and the renderer shows the frame and the colour-coded
// flow as two tiles. Score: megapixels per second of compute time.
//
// Calc: a QB_TVL1Calculator with init(context, interop) on the base's computeContext() and
// compute().
#include <GL/glew.h>

#include <Poco/NotificationQueue.h>
#include <Poco/ThreadPool.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lx/log.h"
#include "qb/exception.h"
#include "qb/image.h"
#include "qb/image_files.h"
#include "qb/measured_frames.h"
#include "qb/resources.h"
#include "tvl1/ogg_decoder.h"

template <typename Base, typename Calc, typename Renderer>
class QB_TVL1Host : public Base, private qb::MeasuredFrame {
public:
    static constexpr int kWorkWidth = 1280;
    static constexpr int kWorkHeight = 720;
    static constexpr double kMegapixelsPerFrame = kWorkWidth * kWorkHeight / 1e6;
    static constexpr int kWarmupComputes = 4;
    // With "dump": the last drawn frame, in the write path.
    static constexpr const char* kFrameFile = "tvl1_frame.png";
    // The raw_config member that picks the calculator's mode (default kMode, the images).
    static constexpr const char* kModeKey = "mode";

    QB_TVL1Host() { this->targetTime = 25000; }

    ~QB_TVL1Host() override
    {
        pool_.joinAll();
        decoder_.reset();
    }

    std::string resultUnit() override { return "mpixel/sec"; }

    bool appInitialize() override
    {
        lx::log::Logger::log(lx::log::kInfo, "QB_TVL1Host::appInitialize");
        // The steps shown while the test loads: the first frame, the calculator, each warm-up
        // compute; a cancel ends the set-up after the step in progress.
        const int steps = 2 + (this->warmup ? kWarmupComputes : 0);
        int done = 0;
        const int mode = calculatorMode();
        std::string folder = qb::Resources::instance().readPath();
        while (!folder.empty() && folder.back() == '/') folder.pop_back();
        decoder_ = std::make_unique<tvl1::OggDecoder>(queue_, folder + tvl1::kClipFolder, tvl1::kClipName);
        pool_.start(*decoder_);
        pool_.joinAll();
        const tvl1::DecoderNotification::Ptr first = tvl1::takeFrame(queue_);
        if (!first || !first->hasPlanes())
            throw qb::Exception("no frame decoded from " + decoder_->clipPath(), __FILE__, __LINE__);
        if (!coversWorkSize(*first))
            throw qb::Exception(decoder_->clipPath() + " holds no 4:2:0 frame of 1280 x 720", __FILE__, __LINE__);
        pool_.start(*decoder_);
        if (!this->setUpStepsDone(++done, steps)) return false;

        renderer_ = std::make_unique<Renderer>();
        renderer_->setApiVersions(this->glVersion, this->esVersion);
        renderer_->init(kWorkWidth, kWorkHeight, this->width, this->height, 1, 0);

        calculator_ = std::make_unique<Calc>();
        calculator_->setTextures(renderer_->textureA(), renderer_->textureB());
        calculator_->setup(mode, kMedianFilter, kFusedUpdate, kStopAtLevel1, kUse8BitImages);
        calculator_->setFrameLayout(first->stride_Y, first->stride_u, first->stride_v, first->hdec, first->vdec);
        calculator_->init(this->computeContext(), this->interop);
        bool goOn = this->setUpStepsDone(++done, steps);
        if (!goOn) return false;

        this->warmUp(*this, [&] {
            calculator_->setFrame(first->planeY(), first->planeU(), first->planeV());
            calculator_->uploadFrame();
            for (int i = 0; i < kWarmupComputes && goOn; ++i) {
                calculator_->compute();
                goOn = this->setUpStepsDone(++done, steps);
            }
        });
        return goOn;
    }

    bool appRun() override
    {
        lx::log::Logger::log(lx::log::kInfo, "QB_TVL1Host::appRun");
        lx::log::logf(lx::log::kInfo, "workWidth: %s, workHeight: %s", kWorkWidth, kWorkHeight);
        // One limit: frames or time; a cancel answers true without a score.
        const qb::FrameLimits limits = qb::FrameLimits::eitherOf(this->targetTime, this->iterCount);
        this->runMeasuredFrames(*this, limits, kMegapixelsPerFrame, qb::NoVizRule::kHonoured);
        frame_.reset();
        return true;
    }

    bool appTerminate() override
    {
        lx::log::Logger::log(lx::log::kInfo, "QB_TVL1Host::appTerminate");
        frame_.reset();
        renderer_.reset();
        calculator_.reset();
        return true;
    }

private:
    static constexpr int kMode = 2;
    static constexpr bool kMedianFilter = true;
    static constexpr bool kFusedUpdate = true;
    static constexpr bool kStopAtLevel1 = false;
    static constexpr bool kUse8BitImages = false;

    // The calculator uploads and reads the work size of 4:2:0 planes at the frame's strides.
    static bool coversWorkSize(const tvl1::DecoderNotification& frame)
    {
        const auto holds = [](const std::vector<std::uint8_t>& plane, int stride, int width, int rows) {
            return stride >= width && plane.size() >= static_cast<std::size_t>(stride) * rows;
        };
        return frame.hdec == 1 && frame.vdec == 1 && holds(frame.y, frame.stride_Y, kWorkWidth, kWorkHeight) &&
               holds(frame.u, frame.stride_u, kWorkWidth / 2, kWorkHeight / 2) &&
               holds(frame.v, frame.stride_v, kWorkWidth / 2, kWorkHeight / 2);
    }

    // 1 (buffer kernels) or 2 (image kernels); any other number fails the init.
    int calculatorMode() const
    {
        const double mode = this->descriptor.rawConfigNumber(kModeKey, kMode);
        if (mode != 1 && mode != 2)
            throw qb::Exception(std::string("raw_config \"") + kModeKey + "\" is neither 1 (buffers) nor 2 (images)",
                                __FILE__, __LINE__);
        return static_cast<int>(mode);
    }

    // The next decoded frame; the decoder goes on with the one after it.
    void prepareFrame() override
    {
        frame_ = tvl1::takeFrame(queue_);
        pool_.start(*decoder_);
        if (!coversWorkSize(*frame_))
            throw qb::Exception("a frame without 4:2:0 planes of 1280 x 720 from the decoder", __FILE__, __LINE__);
    }
    void uploadFrame() override
    {
        calculator_->setFrame(frame_->planeY(), frame_->planeU(), frame_->planeV());
        calculator_->uploadFrame();
    }
    void acquireFrame() override { calculator_->acquireGLObjects(); }
    void computeFrame() override { calculator_->compute(); }
    void releaseFrame() override { calculator_->releaseGLObjects(); }
    void syncForDisplay() override { calculator_->syncImages(); }
    void drawFrame() override
    {
        renderer_->render();
        if (this->dump) dumpFrame();
        this->swapBuffers();
        renderer_->finish();
    }

    // The drawn picture (the window) as a PNG in the write path.
    void dumpFrame()
    {
        qb::Image image(this->width, this->height, qb::Image::RGBA8);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, this->width, this->height, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
        qb::savePNG(image, this->descriptor.environment().writePath() + kFrameFile, true);
    }

    Poco::ThreadPool pool_{2, 16, 60};
    Poco::NotificationQueue queue_;
    std::unique_ptr<tvl1::OggDecoder> decoder_;
    tvl1::DecoderNotification::Ptr frame_;  // the measured frame's input
    std::unique_ptr<Renderer> renderer_;
    std::unique_ptr<Calc> calculator_;
};
