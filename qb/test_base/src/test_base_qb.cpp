/*
 * Carries a test from its JSON descriptor to its JSON result. Set-up parses the descriptor into
 * members, adds a first result to the group and only then calls the environment and host hooks, so
 * a failing hook has a result to mark. The run wraps the host's loop in an optional sampler; the
 * frame loop drives the four timers, fills the chart and sets the score. Finalizing picks the
 * status from errorString, the cancel flag and the score, in that order, and writes resultText.
 * The timers, iterations, score and errorString are the state shared between the host and this
 * code.
 */
#include "qb/test_base_qb.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "graphics/graphics_context.h"
#include "lx/log.h"
#include "qb/exception.h"
#include "qb/image_files.h"
#include "qb/resources.h"

namespace qb {

namespace {

const char* const kDeltaTimeChart = "compute time (msecs)";
const char* const kDeltaTimeAxis = "milliseconds";
const char* const kIterationAxis = "iteration";
const char* const kDeltaTimeSeries = "delta time";
const char* const kCancelled = "Test cancelled";
const char* const kSetUpFailed = "appInit: ";

// Series longer than this are thinned to every (count / kThinnedPoints)-th value.
constexpr std::size_t kMaxChartPoints = 1000;
constexpr std::size_t kThinnedPoints = 500;

const char* boolText(bool value) { return value ? "true" : "false"; }

// What the user reads of a failure. A qb error's text ends with its call site
// ("\nfile: <file>, line: <line>\n"), which is for the log only.
std::string failureReason(const std::exception& e)
{
    // rfind takes the last marker, so a message that itself contains "\nfile: " keeps that part.
    // Without a marker rfind returns npos and substr keeps the whole text.
    const std::string text = e.what();
    if (!dynamic_cast<const Exception*>(&e)) return text;
    return text.substr(0, text.rfind("\nfile: "));
}

// The truncated number, saturated at the limits of T.
template <typename T>
T truncated(double value)
{
    // Converting a double outside the range of T is undefined behaviour, hence the limits come
    // first: 2.9 gives 2, 5e9 as int32 gives 2147483647 and -5 as an unsigned type gives 0. The
    // upper test is >= because the largest uint64 rounds up to 2^64 as a double, which no longer
    // fits.
    if (value <= static_cast<double>(std::numeric_limits<T>::lowest())) return std::numeric_limits<T>::lowest();
    if (value >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return static_cast<T>(value);
}

// Numbers travel as doubles, so a 64-bit value above 2^53 may lose its low digits.
template <typename T>
void readNumber(const tfw::Descriptor& descriptor, const char* key, T& member)
{
    member = truncated<T>(descriptor.rawConfigNumber(key, static_cast<double>(member)));
}

// Overload resolution prefers this non-template for float members, which keeps the fraction that
// the template would cut off.
void readNumber(const tfw::Descriptor& descriptor, const char* key, float& member)
{
    member = static_cast<float>(descriptor.rawConfigNumber(key, member));
}

void readBool(const tfw::Descriptor& descriptor, const char* key, bool& member)
{
    member = descriptor.rawConfigBool(key, member);
}

// Every (count / 500)-th value, index 0 included, when there are more than 1000.
void thin(std::vector<double>& values)
{
    if (values.size() <= kMaxChartPoints) return;
    // More than 1000 values make the step at least 2. With 1001 values the step is 2 and 501 stay;
    // with 2400 it is 4 and 600 stay; the most that can stay is 750, from 1499. Lists of equal
    // length lose the same indices, so iterations and times still pair up after both are thinned.
    const std::size_t step = values.size() / kThinnedPoints;
    std::vector<double> kept;
    for (std::size_t i = 0; i < values.size(); i += step) kept.push_back(values[i]);
    values = std::move(kept);
}

// Each measured frame's compute, transfer and render times, for one debug line of their
// medians when the frames are done (what the frame benchmark reads).
class FrameSplit {
public:
    // The timers accumulate over the whole loop, so a frame's share is the difference between this
    // snapshot and the readings in endFrame. Both transfer sections of a frame fall into one
    // share.
    void beginFrame(const Timer& compute, const Timer& transfer, const Timer& render)
    {
        start_ = {compute.elapsedUs(), transfer.elapsedUs(), render.elapsedUs()};
    }
    void endFrame(const Timer& compute, const Timer& transfer, const Timer& render)
    {
        const std::int64_t end[kParts] = {compute.elapsedUs(), transfer.elapsedUs(), render.elapsedUs()};
        for (std::size_t part = 0; part < kParts; ++part) us_[part].push_back(end[part] - start_[part]);
    }
    void log()
    {
        if (us_[0].empty()) return;
        lx::log::logf(lx::log::kDebug, "%s compute %s ms, transfer %s ms, render %s ms, %s frames", kFrameSplitLine,
                      medianMs(us_[0]), medianMs(us_[1]), medianMs(us_[2]), us_[0].size());
    }

private:
    static constexpr std::size_t kParts = 3;
    // Sorts the list in place, so the frame order is gone afterwards. An even count averages the
    // two middle values: 1000 and 3000 microseconds give 2.0 ms. The list must not be empty, which
    // log() checks first.
    static double medianMs(std::vector<std::int64_t>& values)
    {
        std::sort(values.begin(), values.end());
        const std::size_t n = values.size();
        const double us = n % 2 == 1 ? static_cast<double>(values[n / 2])
                                     : 0.5 * static_cast<double>(values[n / 2 - 1] + values[n / 2]);
        return us / 1000.0;
    }
    std::array<std::int64_t, kParts> start_{};
    std::array<std::vector<std::int64_t>, kParts> us_;
};

}  // namespace

// The base class gets a pointer into this object; run() later hands the same pointer to the
// sampler.
TestBaseQB::TestBaseQB() { m_runtimeInfo = &runtimeInfo; }

// The sampler is stopped and deleted first: it reads the run-time information.
TestBaseQB::~TestBaseQB()
{
    chartCollector.reset();
    noVizRenderer.reset();
}

template <typename Step>
bool TestBaseQB::setUpStep(const Step& step)
{
    // Only standard exceptions are turned into a failure; others pass through to the caller. The
    // log gets the full text with the call site, errorString the shortened one. A step that merely
    // returns false leaves errorString as it set it.
    try {
        return step();
    } catch (const std::exception& e) {
        errorString = failureReason(e);
        lx::log::Logger::log(lx::log::kError, e.what());
        return false;
    }
}

bool TestBaseQB::init()
{
    lx::log::Logger::log(lx::log::kInfo, "TestBaseQB::init");
    std::string parseError;
    if (!descriptor.fromJsonString(config(), &parseError)) {
        // Both are needed: setError writes the result but leaves errorString alone.
        errorString = "Descriptor::fromJsonString - " + parseError;
        lx::log::logf(lx::log::kError, "Descriptor::fromJsonString - %s", parseError);
        setError(errorString);
        return false;
    }

    const tfw::Environment& env = descriptor.environment();
    Resources::instance().setReadPath(env.readPath());
    Resources::instance().setWritePath(env.writePath());
    width = env.width();
    height = env.height();
    // When a type is listed twice, the later entry wins.
    for (const tfw::ApiDefinition& api : env.graphics().versions()) {
        if (api.type() == tfw::ApiDefinition::GL) glVersion = ApiVersion{api.major(), api.minor()};
        if (api.type() == tfw::ApiDefinition::ES) esVersion = ApiVersion{api.major(), api.minor()};
    }
    // A graphics context is current per thread, so it is bound here, on the thread that goes on to
    // call the hooks.
    if (m_graphicsContext) m_graphicsContext->makeCurrent();

    readParameters();
    logParameters();
    // Has to come before envInitialize: failEnvironment marks the front result directly and does
    // not create one.
    writeResultHeader();

    // The chain stops at the first false. Cancelling is tested before each step, so a cancel
    // during envInitialize keeps the picture and the host's set-up from starting.
    const bool ready = !isCancelled() && setUpStep([this] { return envInitialize(); }) && !isCancelled() &&
                       setUpStep([this] {
                           // Inside the guarded step, so an exception while preparing the picture
                           // fails the set-up like one of the host's own.
                           if (noviz) initNoViz();
                           return appInitialize();
                       });
    if (ready) {
        reportProgress(1.0f);
        return true;
    }

    setUpFailed_ = true;
    // Tested before the failure path, and without finalizeResult: a step that ended because of the
    // cancel may have left an errorString, which finalizeResult would report as FAILED.
    if (isCancelled()) {
        // A stop during the set-up ends it without a failure.
        firstResult().setStatus(tfw::Result::CANCELLED);
        firstResult().setErrorString(kCancelled);
        serializeResult();
        lx::log::Logger::log(lx::log::kInfo, "TestBaseQB::init cancelled");
        return false;
    }
    const std::string failure = kSetUpFailed + errorString;
    // These values last only when the hook left no errorString. finalizeResult then sees
    // setUpFailed_ and keeps them instead of writing OK; with an errorString it puts that text in
    // their place.
    firstResult().setStatus(tfw::Result::FAILED);
    firstResult().setErrorString(failure);
    finalizeResult();
    lx::log::Logger::log(lx::log::kError, failure);
    return false;
}

void TestBaseQB::readParameters()
{
    readNumber(descriptor, "batchCount", batchCount);
    readNumber(descriptor, "targetTime", targetTime);
    readNumber(descriptor, "iterCount", iterCount);
    readNumber(descriptor, "sleepTime", sleepTime);
    readNumber(descriptor, "collectInterval", collectInterval);
    readBool(descriptor, "interop", interop);
    readBool(descriptor, "warmup", warmup);
    readBool(descriptor, "dump", dump);
    readBool(descriptor, "printdt", printdt);
    readBool(descriptor, "noviz", noviz);
    readNumber(descriptor, "wgsx", wgsx);
    readNumber(descriptor, "wgsy", wgsy);
    readNumber(descriptor, "wgsz", wgsz);
    // The highest dimension that is not 1 decides the rank: 64, 1, 4 becomes three-dimensional,
    // 64, 1, 1 one-dimensional. With all three at 1 workSize stays as constructed.
    if (wgsz != 1)
        workSize = WorkSize(wgsx, wgsy, wgsz);
    else if (wgsy != 1)
        workSize = WorkSize(wgsx, wgsy);
    else if (wgsx != 1)
        workSize = WorkSize(wgsx);
    readBool(descriptor, "verify", verify);
    readNumber(descriptor, "verifyEps", verifyEps);
    // Comes after the reads so that it overrides the descriptor's own "interop" and "warmup".
    // warmUp then does nothing.
    if (verify) {
        interop = false;
        warmup = false;
    }
}

void TestBaseQB::logParameters()
{
    // Each value is already text, so one loop can pass every pair through its own "%s" format. The
    // values shown include the overrides made by verify.
    const std::pair<const char*, std::string> lines[] = {
        {">targetTime: %s", std::to_string(targetTime)},   {">iterCount: %s", std::to_string(iterCount)},
        {">sleepTime: %s", std::to_string(sleepTime)},     {">collectInterval: %s", std::to_string(collectInterval)},
        {">interop: %s", boolText(interop)},                {">warmup: %s", boolText(warmup)},
        {">dump: %s", boolText(dump)},                      {">printdt: %s", boolText(printdt)},
        {">verify: %s", boolText(verify)},                  {">verifyEps: %s", lx::format::str("%s", verifyEps)},
    };
    lx::log::Logger::log(lx::log::kInfo, "Parameters:");
    for (const auto& line : lines) lx::log::logf(lx::log::kInfo, line.first, line.second);
}

void TestBaseQB::writeResultHeader()
{
    result.setTestId(descriptor.testId());
    result.setResultId(descriptor.testId());
    result.setStatus(tfw::Result::OK);
    result.setScore(0.0);
    result.setUnit(resultUnit());
    resultGroup.addResult(result);
    // Creates the single series that addChartSample and finalizeResult reach through front();
    // neither may run before it.
    initChart(kDeltaTimeChart, kDeltaTimeAxis, kIterationAxis, kDeltaTimeSeries);
}

void TestBaseQB::initNoViz()
{
    const Image image = loadPNG(kNoVizImage, false);
    noVizRenderer = std::make_unique<BaseRenderer>();
    noVizRenderer->init(image.width(), image.height(), width, height, 1, 0);
    noVizRenderer->setData(image.data());
}

void TestBaseQB::run()
{
    // An interval of 0 turns off the sampler, the per-frame chart samples and the averages
    // together.
    if (collectInterval != 0) {
        chartCollector = std::make_unique<tfw::ChartCollector>();
        chartCollector->start(m_runtimeInfo, collectInterval);
    }
    lx::log::Logger::log(lx::log::kInfo, "TestBaseQB::run");
    try {
        // Whatever the loop throws as a standard exception ends here, so finalizeResult still
        // writes a result text.
        appRun();
    } catch (const std::exception& e) {
        errorString = failureReason(e);
        lx::log::Logger::log(lx::log::kError, e.what());
    }
    finalizeResult();
}

bool TestBaseQB::terminate()
{
    lx::log::Logger::log(lx::log::kInfo, "TestBaseQB::terminate");
    // The host goes first, while the environment its objects were created in still exists. The
    // hooks' results are not used, and an exception from the first skips the second.
    appTerminate();
    envTerminate();
    return true;
}

tfw::Result& TestBaseQB::firstResult()
{
    if (resultGroup.results().empty()) {
        // Before init has written the header (a failed network check or descriptor): the
        // descriptor's test id as far as it reads.
        tfw::Descriptor known;
        // The return value is ignored on purpose of getting a result in any case: a descriptor
        // that does not parse still yields an entry that can carry the error.
        known.fromJsonString(config());
        tfw::Result first;
        first.setTestId(known.testId());
        first.setResultId(known.testId());
        first.setBenchmarkVersion(kBenchmarkVersion);
        resultGroup.addResult(first);
    }
    return resultGroup.results().front();
}

void TestBaseQB::serializeResult() { resultText = resultGroup.toJsonString(false); }

bool TestBaseQB::failEnvironment(const char* base, const std::string& text, const std::string& reason)
{
    lx::log::logf(lx::log::kError, "[%s] %s: %s", base, text, reason);
    errorString = text;
    resultGroup.results().front().setStatus(tfw::Result::FAILED);
    return false;
}

// Also works after a finished run, as when the end of the test cannot be reported: status, text
// and score are replaced, while charts already in the group stay.
void TestBaseQB::setError(const std::string& text)
{
    tfw::Result& first = firstResult();
    first.setStatus(tfw::Result::FAILED);
    first.setErrorString(text);
    first.setScore(-1.0);
    serializeResult();
}

void TestBaseQB::initChart(const std::string& chartId, const std::string& sampleAxis, const std::string& domainAxis,
                           const std::string& seriesName)
{
    deltaTimeChart = tfw::Chart();
    deltaTimeChart.setChartId(chartId);
    deltaTimeChart.setSampleAxis(sampleAxis);
    deltaTimeChart.setDomainAxis(domainAxis);
    deltaTimeChart.domain().setName(domainAxis);
    deltaTimeChart.values().emplace_back();
    deltaTimeChart.values().back().setName(seriesName);
}

// Both lists grow together, so index i of the series belongs to index i of the domain.
void TestBaseQB::addChartSample(std::uint32_t iteration, double milliseconds)
{
    deltaTimeChart.domain().values().push_back(static_cast<double>(iteration));
    deltaTimeChart.values().front().values().push_back(milliseconds);
}

void TestBaseQB::recordDeltaTime(std::uint32_t startUs, std::uint32_t endUs)
{
    if (dtWidth_ < 0) {
        const auto limit = static_cast<std::uint32_t>(iterCount);
        // Digits of the frame count: 999 gives 3, 1000 gives 4. A count of -1 reads as 4294967295
        // and gives 10; 0 is kept away from log10.
        dtWidth_ = limit == 0 ? 0 : static_cast<int>(std::log10(static_cast<double>(limit))) + 1;
    }
    // The unsigned difference survives a wrap of the 32-bit microsecond count, which comes after
    // about 71 minutes of compute: from 4294967290 to 10 is 16 microseconds, 0.016 ms. Only a
    // single frame longer than that would read wrong.
    const float dt = static_cast<float>(endUs - startUs) / 1000.0f;
    if (collectInterval != 0) addChartSample(iterations, dt);
    if (printdt)
        lx::log::logf(lx::log::kInfo, "dt(%s): %s", formatPadded(iterations, dtWidth_, '0'),
                      formatPadded(dt, 6, 4, ' '));
}

double TestBaseQB::ratePerSecond(double amount, const Timer& timer)
{
    const std::int64_t us = timer.elapsedUs();
    // An amount of 100000 in 500000 microseconds gives 200000 per second.
    return amount * 1e6 / static_cast<double>(us > 0 ? us : 1);
}

void TestBaseQB::finalizeResult()
{
    if (collectInterval != 0 && errorString.empty()) {
        const std::vector<double>& dts = deltaTimeChart.values().front().values();
        double sum = 0.0;
        for (double v : dts) sum += v;
        const double mean = sum / static_cast<double>(dts.size());
        double squares = 0.0;
        for (double v : dts) squares += (v - mean) * (v - mean);
        // Divides by the number of values, not by one less: 2 ms and 4 ms give a mean of 3 and a
        // deviation of 1. Both figures are taken before thinning, so they cover every frame.
        const double deviation = std::sqrt(squares / static_cast<double>(dts.size()));
        lx::log::logf(lx::log::kInfo, "average dt: %s ms", mean);
        lx::log::logf(lx::log::kInfo, "std dev: %s ms", deviation);

        thin(deltaTimeChart.domain().values());
        thin(deltaTimeChart.values().front().values());
        // The assignment replaces the group's charts, so the frame-time chart is inserted
        // afterwards; it ends up first.
        if (chartCollector) resultGroup.charts() = chartCollector->stop().charts();
        resultGroup.charts().insert(resultGroup.charts().begin(), deltaTimeChart);
    }

    tfw::Result& first = firstResult();
    first.setUnit(resultUnit());
    first.setBenchmarkVersion(kBenchmarkVersion);
    // An error outranks a cancel: a cancelled run that also left an errorString is FAILED. A
    // cancelled run gets neither a score nor an iteration count here.
    if (!errorString.empty()) {
        first.setStatus(tfw::Result::FAILED);
        first.setErrorString(errorString);
    } else if (isCancelled()) {
        first.setStatus(tfw::Result::CANCELLED);
        first.setErrorString(kCancelled);
    } else if (!setUpFailed_) {
        // JSON has no number for NaN or infinity, so such a score becomes a failure and is not
        // stored. The iteration count is still written in that case.
        if (std::isfinite(score)) {
            first.setStatus(tfw::Result::OK);
            first.setScore(score);
        } else {
            lx::log::logf(lx::log::kError, "Score is not a number: %s", score);
            first.setStatus(tfw::Result::FAILED);
            first.setErrorString(kInvalidScore);
        }
        first.computeResult().setIterationCount(static_cast<std::int32_t>(iterations));
    }
    serializeResult();
}

void TestBaseQB::reportProgress(float share)
{
    const float clamped = std::min(std::max(share, 0.0f), 1.0f);
    float known = setUpProgress_.load();
    // A failed exchange reloads known, so the loop ends either when this share is stored or when
    // another thread has stored one at least as large. The value therefore never falls.
    while (clamped > known && !setUpProgress_.compare_exchange_weak(known, clamped)) {
    }
}

bool TestBaseQB::setUpStepsDone(int done, int steps)
{
    // Three of four steps report 0.75; a step count of 0 reports nothing, which avoids the
    // division.
    if (steps > 0) reportProgress(static_cast<float>(done) / static_cast<float>(steps));
    return !isCancelled();
}

void TestBaseQB::printSummary()
{
    auto seconds = [](const Timer& timer) {
        return formatPadded(static_cast<float>(static_cast<std::uint32_t>(timer.elapsedMs())) / 1000.0f, 6, 2, ' ');
    };
    lx::log::logf(lx::log::kInfo, "iterCount: %s", iterations);
    lx::log::logf(lx::log::kInfo, "%s sec - compute", seconds(computeTimer));
    lx::log::logf(lx::log::kInfo, "%s sec - transfer", seconds(transferTimer));
    lx::log::logf(lx::log::kInfo, "%s sec - render", seconds(renderTimer));
    lx::log::logf(lx::log::kInfo, "%s sec", seconds(totalTimer));
    lx::log::logf(lx::log::kInfo, "device: %s", deviceName());
    lx::log::logf(lx::log::kInfo, "result: %s %s", score, resultUnit());
}

std::string TestBaseQB::deviceName() const
{
    if (resultGroup.results().empty()) return "UNSET";
    return resultGroup.results().front().computeResult().deviceName();
}

void TestBaseQB::presentNoViz()
{
    // The renderer exists only once initNoViz has run, so both conditions are tested.
    if (!noviz || !noVizRenderer) return;
    noVizRenderer->render();
    swapBuffers();
    noVizRenderer->finish();
}

void TestBaseQB::swapBuffers()
{
    if (m_graphicsContext) m_graphicsContext->swapBuffers();
}

// Wraps the fixed amount in a function of the frame count and leaves the loop to the other
// overload.
FramesEnd TestBaseQB::runMeasuredFrames(MeasuredFrame& frame, const FrameLimits& limits, double amountPerFrame,
                                        NoVizRule noVizRule)
{
    return runMeasuredFrames(
        frame, limits, [amountPerFrame](std::uint32_t frames) { return static_cast<double>(frames) * amountPerFrame; },
        noVizRule);
}

FramesEnd TestBaseQB::runMeasuredFrames(MeasuredFrame& frame, const FrameLimits& limits,
                                        const std::function<double(std::uint32_t)>& amountOf, NoVizRule noVizRule)
{
    const bool draws = noVizRule == NoVizRule::kIgnored || !noviz;
    // Shown before the timers are reset, so its cost is in no measurement.
    if (noVizRule == NoVizRule::kHonoured) presentNoViz();
    for (Timer* timer : {&totalTimer, &computeTimer, &transferTimer, &renderTimer}) timer->reset();
    iterations = 0;
    FrameSplit split;
    do {
        frame.beforeFrame();
        split.beginFrame(computeTimer, transferTimer, renderTimer);
        totalTimer.start();
        frame.prepareFrame();
        transferTimer.start();
        frame.uploadFrame();
        transferTimer.stop();
        frame.acquireFrame();
        // Read while the compute timer is stopped on both sides, so the difference is this frame's
        // compute alone.
        const auto t0 = static_cast<std::uint32_t>(computeTimer.elapsedUs());
        computeTimer.start();
        frame.computeFrame();
        computeTimer.stop();
        const auto t1 = static_cast<std::uint32_t>(computeTimer.elapsedUs());
        frame.releaseFrame();
        // Must precede the increment of iterations, which serves as the sample's index: the first
        // frame is 0. It runs inside the total timer, so the "dt" log line counts towards total
        // time.
        recordDeltaTime(t0, t1);
        if (draws) {
            transferTimer.start();
            frame.syncForDisplay();
            transferTimer.stop();
            renderTimer.start();
            frame.drawFrame();
            renderTimer.stop();
        }
        ++iterations;
        totalTimer.stop();
        split.endFrame(computeTimer, transferTimer, renderTimer);
        // Comes before the limit test, so a cancel during the last frame still ends as cancelled,
        // with that frame counted in iterations.
        if (isCancelled()) return FramesEnd::kCancelled;
    } while (!limits.reached(limits.onComputeTime ? computeTimer.elapsedMs() : totalTimer.elapsedMs(), iterations));

    // The rate uses compute time even when total time ended the loop. It is set before
    // printSummary, which logs it.
    score = ratePerSecond(amountOf(iterations), computeTimer);
    printSummary();
    split.log();
    return FramesEnd::kCompleted;
}

FrameLimits FrameLimits::computeTimeOf(std::uint32_t computeMs)
{
    FrameLimits limits;
    limits.timeMs = computeMs;
    limits.onComputeTime = true;
    return limits;
}

// With 5000 ms and 100 frames the loop runs 100 frames however long they take; with 5000 and 0 it
// runs until 5000 ms. Two zeros give a time limit of 0, met after the first frame.
FrameLimits FrameLimits::eitherOf(std::int32_t targetTimeMs, std::int32_t iterCount)
{
    FrameLimits limits;
    if (iterCount != 0)
        limits.frames = static_cast<std::uint32_t>(iterCount);
    else
        limits.timeMs = static_cast<std::uint32_t>(targetTimeMs);
    return limits;
}

// Here a count of 0 is a real limit that ends the loop after one frame, unlike in eitherOf; -1
// leaves only the time.
FrameLimits FrameLimits::bothOf(std::uint32_t timeMs, std::int32_t iterCount)
{
    FrameLimits limits;
    limits.timeMs = timeMs;
    limits.frames = static_cast<std::uint32_t>(iterCount);
    return limits;
}

bool FrameLimits::reached(std::int64_t elapsedMs, std::uint32_t framesDone) const
{
    // The elapsed time is widened, not cut to 32 bits, so a long run cannot wrap to a small value
    // and miss its limit.
    return static_cast<std::uint64_t>(elapsedMs) >= timeMs || framesDone >= frames;
}

bool TestBaseQB::compareImages(const std::uint8_t* image, const std::uint8_t* reference, std::int32_t w,
                               std::int32_t h)
{
    if (!image || !reference) {
        lx::log::Logger::log(lx::log::kError, "verifcation not supported");
        return false;
    }
    Image difference(w, h, Image::RGBA8);
    std::uint64_t errors = 0;
    // Steps one RGBA pixel at a time but counts channels: a pixel that differs in green and blue
    // adds 2. The comparison is exact; verifyEps plays no part.
    for (std::size_t p = 0; p < difference.byteCount(); p += 4) {
        int differing = 0;
        for (std::size_t k = 0; k < 4; ++k) differing += image[p + k] != reference[p + k] ? 1 : 0;
        errors += static_cast<std::uint64_t>(differing);
        std::uint8_t* out = difference.data() + p;
        // Matching pixels appear at a quarter of their brightness, 200 becoming 50, and differing
        // ones in pure green, so errors stand out against a dim picture.
        for (std::size_t k = 0; k < 3; ++k)
            out[k] = differing == 0 ? static_cast<std::uint8_t>(image[p + k] * 0.25) : (k == 1 ? 255 : 0);
        // Opaque throughout, so a pixel that differs only in alpha is visible too.
        out[3] = 255;
    }
    // Written whether or not the images match. The write path is joined as it stands, with no
    // separator added.
    savePNG(difference,
            descriptor.environment().writePath() + "diff_" + descriptor.testId() + "_" +
                formatPadded(iterations, 4, '0') + ".png",
            false);
    lx::log::logf(lx::log::kInfo, "verification error count: %s", errors);
    lx::log::Logger::log(lx::log::kInfo, errors == 0 ? "verification passed" : "verification failed");
    return errors == 0;
}

}  // namespace qb
