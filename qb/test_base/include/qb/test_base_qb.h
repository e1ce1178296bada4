#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "qb/api_version.h"
#include "qb/base_renderer.h"
#include "qb/exception.h"
#include "qb/measured_frames.h"
#include "qb/timer.h"
#include "qb/work_size.h"
#include "tfw/chart_collector.h"
#include "tfw/descriptor.h"
#include "tfw/linux_runtime_info.h"
#include "tfw/result.h"
#include "tfw/test_base.h"

namespace qb {

// The plug-in side of the test interface. It turns the descriptor into run parameters,
// keeps the result record, drives the API base and the host through seven hooks, samples
// the run-time readings during the run and leaves the result group text the program reads.
//
// The program calls, on its worker thread: setGraphicsContext, setConfig, init; after a
// failed init that was not cancelled resultJson; else run, then resultJson; at unload
// terminate, then the destructor. cancel may come from another thread at any time.
//
// Errors: a hook that returns false or throws a standard exception fails the test; its
// text (errorString) becomes the result's "error_string". The result group always holds a
// first result once init or setError has run, so a failure is never read back as OK.
class TestBaseQB : public tfw::TestBase {
public:
    // The "benchmark_version" every result is written with.
    static constexpr const char* kBenchmarkVersion = "2.0.1";
    // The image shown instead of the test's drawing with "noviz" (relative to the read path).
    static constexpr const char* kNoVizImage = "/media/common/calcu_noviz.png";
    // The first result's "error_string" when a score is not a finite number.
    static constexpr const char* kInvalidScore = "INVALID_SCORE";

    TestBaseQB();
    ~TestBaseQB() override;

    bool init() override;
    void run() override;
    std::string resultJson() override { return resultText; }
    bool terminate() override;
    // The share of the set-up done, 0 to 1 (1 once init has succeeded); any thread may read it
    // while init runs.
    float progress() override { return setUpProgress_.load(); }

    // The hooks, in this order after those of tfw::TestBase.
    // With "noviz": leaves noVizRenderer showing kNoVizImage; runs after envInitialize.
    virtual void initNoViz();
    // The compute environment (driver, device, context); false fails init (the API bases
    // set errorString to an error key first).
    virtual bool envInitialize() { return true; }
    virtual bool envTerminate() { return true; }
    // The host's set-up; false or a throw fails init. A long set-up reports its steps with
    // reportProgress and polls isCancelled between them: after a cancel it returns false at
    // once and init ends the test as cancelled.
    virtual bool appInitialize() = 0;
    // The measured loop: timers, iterations, recordDeltaTime once per iteration, polls
    // isCancelled, sets score, calls printSummary. Failure through errorString or a throw;
    // the result is not used.
    virtual bool appRun() = 0;
    virtual bool appTerminate() = 0;
    // The unit of score.
    virtual std::string resultUnit() = 0;

    // Marks the first result FAILED with the text and score -1 and writes resultText again;
    // creates the first result (with the descriptor's test id) when there is none yet.
    // errorString is not changed.
    void setError(const std::string& text);

protected:
    // Services for hosts.
    // The set-up is this share (0 to 1) done; a share below the one reported before is ignored.
    void reportProgress(float share);
    // Reports that done of the set-up's steps have been done; false when the test has been
    // cancelled meanwhile, so the set-up ends.
    bool setUpStepsDone(int done, int steps);
    void printSummary();
    // For the API bases' envInitialize: logs "[<base>] <text>: <reason>" (severity 5), sets
    // errorString to text and the first result's status to FAILED; returns false.
    bool failEnvironment(const char* base, const std::string& text, const std::string& reason);
    // The environment's current context; without an environment or context throws
    // qb::Exception "<text>".
    template <typename Context, typename Environment>
    static Context& currentContextOf(Environment* environment, const char* text)
    {
        Context* context = environment ? environment->currentContext() : nullptr;
        if (!context) throw qb::Exception(text, __FILE__, __LINE__);
        return *context;
    }
    // The first result's compute device name, "UNSET" without a result.
    std::string deviceName() const;
    // With noviz: render, swap, finish; else nothing.
    void presentNoViz();
    // Presents the frame drawn into the test's graphics context (none in some tests).
    void swapBuffers();
    // The measured loop of every host: with kHonoured noviz, the no-visualisation picture
    // first; the four timers reset; frames until a limit is reached or the test is cancelled
    // (polled after each frame). Per frame the compute time goes to recordDeltaTime. When
    // the frames complete, score = frames x amountPerFrame per compute second and the
    // summary is logged; a cancel leaves the score alone. iterations counts the frames.
    FramesEnd runMeasuredFrames(MeasuredFrame& frame, const FrameLimits& limits, double amountPerFrame,
                                NoVizRule noVizRule);
    // The same with score = amountOf(frames) per compute second, for hosts whose amount is
    // known only when the frames are done.
    FramesEnd runMeasuredFrames(MeasuredFrame& frame, const FrameLimits& limits,
                                const std::function<double(std::uint32_t frames)>& amountOf, NoVizRule noVizRule);
    // With "warmup": work between acquireFrame and releaseFrame; else nothing.
    template <typename Work>
    void warmUp(MeasuredFrame& frame, const Work& work)
    {
        if (!warmup) return;
        frame.acquireFrame();
        work();
        frame.releaseFrame();
    }
    // Counts differing bytes of two RGBA8 images, writes the difference image to the write
    // path ("diff_<test id>_<iterations>.png") and returns whether none differ.
    bool compareImages(const std::uint8_t* image, const std::uint8_t* reference, std::int32_t width,
                       std::int32_t height);
    // One iteration's compute time from the compute timer's elapsedUs before and after.
    void recordDeltaTime(std::uint32_t startUs, std::uint32_t endUs);
    // amount per second of the timer's time; 1 microsecond at least, so never infinite.
    static double ratePerSecond(double amount, const Timer& timer);

    // The result side (run and failed init call finalizeResult).
    void initChart(const std::string& chartId, const std::string& sampleAxis, const std::string& domainAxis,
                   const std::string& seriesName);
    void addChartSample(std::uint32_t iteration, double milliseconds);
    void finalizeResult();

    tfw::Descriptor descriptor;
    tfw::ResultGroup resultGroup;
    tfw::Result result;
    tfw::WindowsRuntimeInfo runtimeInfo;
    std::unique_ptr<tfw::ChartCollector> chartCollector;
    tfw::Chart deltaTimeChart;
    std::unique_ptr<BaseRenderer> noVizRenderer;
    std::int32_t targetTime = 0;
    std::int32_t iterCount = 0;
    std::int32_t sleepTime = 0;
    std::int32_t collectInterval = 200;
    std::int32_t batchCount = 1;
    std::uint32_t iterations = 0;
    bool interop = true;
    bool warmup = true;
    bool dump = false;
    bool printdt = false;
    bool noviz = false;
    bool verify = false;
    float verifyEps = 0.0f;
    ApiVersion glVersion;
    ApiVersion esVersion;
    WorkSize workSize;
    std::uint64_t wgsx = 1;
    std::uint64_t wgsy = 1;
    std::uint64_t wgsz = 1;
    std::string errorString;
    std::string resultText;
    double score = 0.0;
    Timer totalTimer;
    Timer computeTimer;
    Timer transferTimer;
    Timer renderTimer;
    std::int32_t width = 0;
    std::int32_t height = 0;

private:
    void readParameters();
    void logParameters();
    void writeResultHeader();
    // Runs a set-up step; a standard exception becomes errorString and counts as false.
    template <typename Step>
    bool setUpStep(const Step& step);
    tfw::Result& firstResult();
    void serializeResult();

    bool setUpFailed_ = false;
    std::atomic<float> setUpProgress_{0.0f};
    int dtWidth_ = -1;  // digits of iterCount in the "dt" lines; computed at the first record
};

}  // namespace qb
