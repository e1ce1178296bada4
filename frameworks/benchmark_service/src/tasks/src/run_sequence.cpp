/*
 * Takes a benchmark session from the queued tests to its stored end. Starting a run stores an
 * unfinished session and prepares the first test; loading and running are then called from outside
 * for each prepared test, and a stored result normally leads to the next preparation. An empty
 * queue closes the session. The steps share the queue, the current descriptor, the session and the
 * stop flag. The database lock is held throughout except while the runner works, and a step that
 * throws closes an open session before the error goes on.
 */
#include <algorithm>
#include <chrono>
#include <ctime>

#include "background_tasks_private.h"
#include "config/application_config.h"
#include "database/data_gateway.h"
#include "exceptions/benchmark_exception.h"
#include "lx/log.h"
#include "runner/test_runner.h"
#include "sysinf/system_info_gateway.h"
#include "tasks/background_task_callback.h"
#include "tfw/runtime_info.h"

namespace bsvc {

namespace {

const char* const kNoTestLoaded = "STATUS_CANNOT_CREATE_TEST";

// Counts from the system clock's epoch, so the value follows changes of the wall clock.
std::int64_t nowMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string utcTimestamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[64];
    std::strftime(text, sizeof text, tfw::Environment::kTimestampFormat, &utc);
    return text;
}

// The group of a test that produced no result record.
tfw::ResultGroup failedGroup(const std::string& testId, const std::string& errorString)
{
    // The test id also serves as the result id, so that the failure can be stored like any other
    // result.
    tfw::Result result;
    result.setTestId(testId);
    result.setResultId(testId);
    result.setStatus(tfw::Result::FAILED);
    result.setErrorString(errorString);
    tfw::ResultGroup group;
    group.setTestId(testId);
    group.addResult(result);
    return group;
}

}  // namespace

// Public operations: each holds the database lock.

void BackgroundTasks::runTests(bool all)
{
    Private& p = *d;
    DataLock lock(p.dataMutex);
    const std::vector<TestItem> tests = all ? p.repository.allTests() : p.repository.selectedTests();
    p.runQueue.assign(tests.begin(), tests.end());
    // Checked before a session is stored, so a refused run leaves no session behind; the GUI is
    // still told to leave the run.
    if (!p.checkRequirements(p.runQueue)) {
        p.callback->finishSession();
        return;
    }
    Session session;
    // Milliseconds serve as the id: 1700000000123456 microseconds become 1700000000123, the rest
    // being cut off.
    session.id = nowMicroseconds() / 1000;
    session.isFinished = false;
    session.configurationName = p.repository.currentConfiguration().name();
    p.data->storeSession(session);
    p.session = session;
    // Set only after the session is stored, so a failure to store it leaves no open session. With
    // no test selected, the step below finds an empty queue and finishes the session at once.
    p.sessionOpen = true;
    p.duringSession([&] { p.prepareNextTest(); });
}

void BackgroundTasks::prepareNextTest()
{
    DataLock lock(d->dataMutex);
    d->duringSession([&] { d->prepareNextTest(); });
}

void BackgroundTasks::loadTest(GraphicsContext* context, int width, int height)
{
    DataLock lock(d->dataMutex);
    d->duringSession([&] { d->loadTest(lock, context, width, height); });
}

void BackgroundTasks::runTest()
{
    DataLock lock(d->dataMutex);
    d->duringSession([&] { d->runTest(lock); });
}

void BackgroundTasks::finishTests()
{
    DataLock lock(d->dataMutex);
    d->duringSession([&] { d->finishTests(); });
}

void BackgroundTasks::cancel()
{
    // Takes no lock, since the worker may hold it for long. The atomic flag is set before the
    // runner is told, so that the worker finds it set when the runner returns early.
    d->stopFlag.exchange(1);
    d->runner->cancelTest();
}

float BackgroundTasks::loadProgress() const { return d->runner->progress(); }

void BackgroundTasks::setCustomResolution(int width, int height)
{
    d->customWidth = width;
    d->customHeight = height;
}

void BackgroundTasks::setCustomBrightness(double brightness) { d->customBrightness = brightness; }

void BackgroundTasks::setEndlessTestRun(bool endless) { d->endless = endless; }

// The steps, with the lock held.

bool BackgroundTasks::Private::checkRequirements(const std::deque<TestItem>& queue)
{
    for (const TestItem& item : queue) {
        const auto& needs = item.requirements;
        // Only tests that list "battery" are checked. One of them is enough to refuse the whole
        // run while the device is charging or full.
        if (std::find(needs.begin(), needs.end(), "battery") == needs.end()) continue;
        const tfw::RuntimeInfo::BatteryState state = runtimeInfo->batteryState();
        if (state == tfw::RuntimeInfo::Charging || state == tfw::RuntimeInfo::Full) {
            callback->error(BenchmarkException("BatteryConnected", ""));
            return false;
        }
    }
    return true;
}

void BackgroundTasks::Private::prepareNextTest()
{
    if (runQueue.empty()) {
        finishTests();
        return;
    }
    const TestItem item = runQueue.front();
    // Taken off the queue before its descriptor is loaded, so each entry is prepared once,
    // whatever becomes of it.
    runQueue.pop_front();

    tfw::Descriptor next = data->loadDescriptor(item.testId());
    tfw::Environment& env = next.environment();
    env.setReadPath(config->dataPath + "/" + next.dataPrefix() + "/");
    env.setWritePath(config->appDataPath + "/");
    env.compute().setConfigIndex(repository.selectedIndex());
    const Configuration current = repository.currentConfiguration();
    env.graphics().setDeviceId(current.apis().empty() ? std::string() : current.apis().front().device());
    // Both sides must be positive; the initial 0 by 0 leaves the test's own resolution in place.
    if (customWidth > 0 && customHeight > 0) {
        next.setRawConfig("test_width", static_cast<std::int32_t>(customWidth));
        next.setRawConfig("test_height", static_cast<std::int32_t>(customHeight));
        next.setRawConfig("virtual_resolution", true);
    }
    // Zero is a valid brightness, so the mark for "not set" is a negative value, -1.0 at the
    // start.
    if (customBrightness >= 0.0) next.setRawConfig("brightness", customBrightness);
    if (endless) next.setRawConfig("endless", true);
    env.graphics().setFullscreen(!config->windowed);
    for (const SystemInfoItem& info : systemInfoItems) {
        if (info.title == "device") env.setDevice(info.major + " | " + info.minor);
        if (info.title == "os") env.setOs(info.major + " | " + info.minor);
    }
    env.setTimestamp(utcTimestamp());

    // Kept for loadTest, which adds the surface size and passes it to the runner. It must be in
    // place before the callback announces the test.
    descriptor = next;
    callback->testStarting(item, descriptor.environment().graphics(), descriptor);
}

void BackgroundTasks::Private::loadTest(DataLock& lock, GraphicsContext* context, int width, int height)
{
    // Cleared here and not in runTest, so that a stop between the load and the run is still seen
    // there.
    stopFlag.exchange(0);
    descriptor.environment().setWidth(width);
    descriptor.environment().setHeight(height);
    tfw::ResultGroup group;
    {
        DataUnlocked unlocked(lock);
        runner->loadTest(config->pluginPath, descriptor, context);
        group = runner->resultGroup();
        // A test that failed to load gives back at once what its set-up took; a stopped one
        // is unloaded as it is stored cancelled.
        if (!stopFlag.load() && (group.results().empty() || group.results().front().status() != tfw::Result::OK))
            runner->unloadTest();
    }
    // From here on the group has at least one result, which the calls to front() below and in
    // storeCancelled rely on.
    if (group.results().empty()) group = failedGroup(descriptor.testId(), kNoTestLoaded);
    if (stopFlag.load()) {
        storeCancelled(lock, group);
        return;
    }
    if (group.results().front().status() != tfw::Result::OK) {
        storeResult(group);
        // A failed load moves straight on to the next test: testLoaded is not reported, and the
        // failure is kept as this test's result.
        prepareNextTest();
        return;
    }
    callback->testLoaded();
}

void BackgroundTasks::Private::runTest(DataLock& lock)
{
    if (stopFlag.load()) {
        // Stopped between its load and its run: the loaded test ends cancelled.
        if (runner->hasTest()) storeCancelled(lock, runner->resultGroup());
        // Without a loaded test, loadTest has already stored the cancelled result, so a second one
        // is not written.
        return;
    }
    tfw::ResultGroup group;
    try {
        DataUnlocked unlocked(lock);
        runner->runTest();
        group = runner->resultGroup();
    } catch (const BenchmarkException& e) {
        // Only a test that could not be created, within an open session, becomes a failed result,
        // and the run goes on. Other errors leave this step and end the session. The lock is held
        // again here, because unwinding has destroyed the unlocking object.
        if (!sessionOpen || std::string(e.key()) != kNoTestLoaded) throw;
        lx::log::logf(lx::log::kWarning, "runTest: %s", e.what());
        group = failedGroup(descriptor.testId(), kNoTestLoaded);
    }
    if (group.results().empty()) group = failedGroup(descriptor.testId(), kNoTestLoaded);
    storeResult(group);
    // After a stop the result is stored, but no further test is prepared from here.
    if (!stopFlag.load()) prepareNextTest();
}

void BackgroundTasks::Private::storeCancelled(DataLock& lock, tfw::ResultGroup group)
{
    {
        DataUnlocked unlocked(lock);
        runner->unloadTest();
    }
    // The group was passed by value, so unloading the test does not affect it. It must hold at
    // least one result.
    group.results().front().setStatus(tfw::Result::CANCELLED);
    storeResult(group);
}

void BackgroundTasks::Private::finishTests()
{
    runQueue.clear();
    // A second call finds no open session and returns, so the callbacks are not repeated for one
    // session.
    if (!sessionOpen) {
        lx::log::Logger::log(lx::log::kDebug, "finishTests: no session open");
        return;
    }
    session.isFinished = true;
    data->storeSession(session);
    // Cleared after the session is stored: if storing throws, the session still counts as open and
    // duringSession closes it.
    sessionOpen = false;
    sessions.refreshAll();
    resultItems.refreshAll();
    duelResults.refreshAll();
    callback->finishSession();
    callback->testsFinished();
}

void BackgroundTasks::Private::storeResult(tfw::ResultGroup group)
{
    group.setConfiguration(session.configurationName);
    // What the run knew, also for a result the plug-in never wrote: this program's version,
    // and the OpenGL renderer the tests drew with unless the plug-in named one.
    const std::string renderer = systemInfo->getSystemInfo().gl.renderer;
    for (tfw::Result& result : group.results()) {
        result.setBenchmarkVersion(config->version);
        if (result.gfxResult().renderer().empty()) result.gfxResult().setRenderer(renderer);
    }
    data->storeResult(session, group);
}

void BackgroundTasks::Private::endSessionAfterFailure()
{
    // The open mark is cleared first, so a later finishTests does nothing for this session.
    runQueue.clear();
    sessionOpen = false;
    // Errors in this clean-up are only logged, so the failure that caused it remains the one the
    // service receives, and the two callbacks below still follow.
    try {
        runner->unloadTest();
        session.isFinished = true;
        data->storeSession(session);
        sessions.refreshAll();
        resultItems.refreshAll();
        duelResults.refreshAll();
    } catch (const std::exception& e) {
        lx::log::logf(lx::log::kWarning, "The failed session could not be closed: %s", e.what());
    } catch (...) {
        lx::log::Logger::log(lx::log::kWarning, "The failed session could not be closed");
    }
    callback->finishSession();
    callback->testsFinished();
}

}  // namespace bsvc
