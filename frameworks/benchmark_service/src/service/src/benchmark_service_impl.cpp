/*
 * Implements the service's traffic between the GUI thread and one worker. A GUI call copies its
 * arguments into a task, and BackgroundTasks answers through callbacks whose steps wait in a queue
 * until processEvents runs them on the GUI thread. The state number decides which calls are
 * accepted: start leads to ready, directly or after acceptSynchronization, and a test goes through
 * loading and running back to ready. Cursor getters return at once and their rows arrive later,
 * while cancelling, load progress and chart JSON bypass the worker. The state and the flags beside
 * it have no lock, so they are to be touched on the GUI thread alone.
 */
#include "service/benchmark_service_impl.h"

#include <cassert>

#include "cursors/chart_cursor.h"
#include "database/community_data_gateway.h"
#include "database/result_cursor.h"
#include "exceptions/benchmark_exception.h"
#include "lx/log.h"
#include "network/community_network_gateway.h"
#include "runner/test_runner.h"
#include "service/benchmark_service_factory.h"
#include "service/dictionary.h"
#include "sysinf/machine_collection.h"
#include "tasks/background_tasks.h"
#include "tfw/descriptor.h"
#include "tfw/runtime_info.h"

namespace bsvc {

using lx::log::logf;

namespace {

// Two seconds from loadTest during which the GUI is not yet told that the test is loaded, however
// quickly it loads.
const std::int64_t kMinimumLoadingMicroseconds = 2000000;
const long kBatteryPollMs = 5000;

}  // namespace

BenchmarkService* createBenchmarkService(BenchmarkServiceCallback* callback, tfw::RuntimeInfo* runtimeInfo)
{
    // The parts keep their defaults here: this machine's collectors, the system clock and its
    // timers.
    return new BenchmarkServiceImpl(callback, runtimeInfo);
}

void destroyBenchmarkService(BenchmarkService* service)
{
    if (service) service->release();
}

// The timers come from clock_, not from the parameter it was moved out of, so clock_ has to be
// declared before them.
BenchmarkServiceImpl::BenchmarkServiceImpl(BenchmarkServiceCallback* callback, tfw::RuntimeInfo* runtimeInfo,
                                           Parts parts)
    : callback_(callback),
      clock_(std::move(parts.clock)),
      loadDelayTimer_(clock_.makeTimer()),
      batteryTimer_(clock_.makeTimer()),
      runtimeInfo_(runtimeInfo)
{
    assert(callback != nullptr);
    assert(runtimeInfo != nullptr);
    languageCursors_.setUpdateCallback(this);
    // Set before the gateway and the tasks below receive the address of config_.
    config_.corporate = false;
    dataGateway_ = std::make_unique<CommunityDataGateway>();
    networkGateway_ = std::make_unique<CommunityNetworkGateway>(&config_);
    systemInfoGateway_ = std::make_unique<SystemInfoGateway>(
        parts.collectSystemInfo ? parts.collectSystemInfo : sysinf::collectMachineInfo, parts.clDevices);
    testRunner_ = std::make_unique<TestRunner>();
    // The tasks keep no ownership of what they are given. backgroundTasks_ is declared after the
    // gateways and the test runner, so it is destroyed before them; keep that order when adding
    // members.
    backgroundTasks_ = std::make_unique<BackgroundTasks>(&config_, this, dataGateway_.get(), networkGateway_.get(),
                                                         runtimeInfo_, systemInfoGateway_.get(), testRunner_.get());
    dictionary_ = std::make_shared<Dictionary>();
}

BenchmarkServiceImpl::~BenchmarkServiceImpl()
{
    // Joins the worker while the objects its tasks use still exist.
    stop();
    // stop returns early when no worker is running, so the timers are stopped here in either case;
    // their ticks hold a pointer to this object.
    loadDelayTimer_->stop();
    batteryTimer_->stop();
}

// The object must have come from new, and nothing may use it after this call.
void BenchmarkServiceImpl::release() { delete this; }

std::string BenchmarkServiceImpl::getChartJsonString(std::int64_t resultRowId, std::int64_t detailRow)
{
    // The array belongs to the caller. It is copied before delete[], and a null result becomes an
    // empty string.
    char* json = getChartJson(resultRowId, detailRow);
    std::string text = json ? json : "";
    delete[] json;
    return text;
}

void BenchmarkServiceImpl::setConfig(ConfigIndex index, const char* value)
{
    if (!config_.setValue(index, value)) {
        logf(lx::log::kWarning, "setConfig: index %d cannot be set", static_cast<int>(index));
        return;
    }
    // Other settings are just stored. A new locale also changes what lookup returns, so the GUI is
    // told to fetch its texts again.
    if (index == ConfigIndex::Locale) {
        dictionary_->selectLanguage(config_.locale);
        callback_->languageChanged();
    }
}

const char* BenchmarkServiceImpl::getConfig(ConfigIndex index)
{
    // The warning does not end the call: config_.value still decides what such an index returns.
    if (!isConfigIndex(index)) logf(lx::log::kWarning, "getConfig: no value at index %d", static_cast<int>(index));
    return config_.value(index);
}

void BenchmarkServiceImpl::processEvents() { callbackQueue_.runPending(); }

void BenchmarkServiceImpl::start(int graphicsApiMask, int computeApiMask)
{
    if (workerStarted_) {
        lx::log::Logger::log(lx::log::kWarning, "Unexpected start");
        return;
    }
    lx::log::Logger::log(lx::log::kInfo, "start");
    // Called directly, without the queue, because start already runs on the GUI thread.
    callback_->showStatus("Loading");
    worker_.start();
    workerStarted_ = true;
    stopped_ = false;
    // The outcome comes back later through initialized, which moves the state on, or through
    // error.
    dispatch("initialize", [this, graphicsApiMask, computeApiMask] {
        backgroundTasks_->initialize(graphicsApiMask, computeApiMask);
    });
}

void BenchmarkServiceImpl::stop()
{
    // A started worker is joined in every state, also while start-up is still running.
    if (!workerStarted_) return;
    stopped_ = true;
    lx::log::Logger::log(lx::log::kInfo, "stop");
    // Called from this thread rather than dispatched: a queued cancel would wait behind the very
    // task it is meant to interrupt. The same holds for cancelSync.
    backgroundTasks_->cancel();
    if (state_ == kSynchronizing) networkGateway_->cancelSync();
    // Copied so that the task does not read a member that belongs to the GUI thread.
    const bool logout = logoutOnClose_;
    dispatch("stop", [this, logout] {
        if (logout) {
            // Caught here because an exception that reached dispatch would end the task before
            // backgroundTasks_->stop.
            try {
                backgroundTasks_->logout();
            } catch (const std::exception& e) {
                logf(lx::log::kWarning, "Logout on close failed: %s", e.what());
            }
        }
        backgroundTasks_->stop();
    });
    // Timers stop before the worker, so no tick can post to it after it has been joined.
    loadDelayTimer_->stop();
    batteryTimer_->stop();
    worker_.stop();
    workerStarted_ = false;
    state_ = kStopped;
    // Comes after the join, when the worker can add nothing more. A step left in the queue would
    // otherwise run after the next start, which clears stopped_.
    callbackQueue_.runPending();  // drops the steps queued until now
}

void BenchmarkServiceImpl::setGroupSelection(const char* group, bool selected)
{
    // The task runs after this call has returned, when the caller's text may be gone, so it gets
    // its own copy; null becomes an empty string.
    const std::string name = group ? group : "";
    dispatch("setGroupSelection", [this, name, selected] { backgroundTasks_->setGroupSelection(name, selected); });
}

void BenchmarkServiceImpl::setTestSelection(const char* testId, bool selected)
{
    const std::string id = testId ? testId : "";
    dispatch("setTestSelection", [this, id, selected] { backgroundTasks_->setTestSelection(id, selected); });
}

void BenchmarkServiceImpl::setTestSelection()
{
    dispatch("setTestSelection", [this] { backgroundTasks_->setTestSelection(); });
}

void BenchmarkServiceImpl::selectConfiguration(int index)
{
    dispatch("selectConfiguration", [this, index] { backgroundTasks_->selectConfiguration(index); });
}

void BenchmarkServiceImpl::setCustomResolution(int width, int height)
{
    dispatch("setCustomResolution", [this, width, height] { backgroundTasks_->setCustomResolution(width, height); });
}

void BenchmarkServiceImpl::setCustomBrightness(double brightness)
{
    dispatch("setCustomBrightness", [this, brightness] { backgroundTasks_->setCustomBrightness(brightness); });
}

void BenchmarkServiceImpl::setEndlessTestRun(bool endless)
{
    dispatch("setEndlessTestRun", [this, endless] { backgroundTasks_->setEndlessTestRun(endless); });
}

void BenchmarkServiceImpl::runAllTests()
{
    // True runs all tests, false the selected ones.
    dispatch("runAllTests", [this] { backgroundTasks_->runTests(true); });
}

void BenchmarkServiceImpl::runSelectedTests()
{
    dispatch("runSelectedTests", [this] { backgroundTasks_->runTests(false); });
}

void BenchmarkServiceImpl::loadTest(GraphicsContext* context, int width, int height)
{
    // Taken when the GUI asks, not when the worker begins, so time spent in the task queue counts
    // towards the minimum loading time.
    loadStart_ = clock_.nowMicroseconds();
    // testLoaded and onLoadDelayTimer do nothing unless this is set, which lets cancelTest void a
    // notice that is already on its way.
    loadPending_ = true;
    dispatch("loadTest", [this, context, width, height] { backgroundTasks_->loadTest(context, width, height); });
}

void BenchmarkServiceImpl::runTest()
{
    dispatch("runTest", [this] { backgroundTasks_->runTest(); });
}

void BenchmarkServiceImpl::stopTests()
{
    if (!cancelTest("stopTests")) return;
    dispatch("prepareNextTest", [this] { backgroundTasks_->finishTests(); });
}

void BenchmarkServiceImpl::skipTest()
{
    if (!cancelTest("skipTest")) return;
    dispatch("prepareNextTest", [this] { backgroundTasks_->prepareNextTest(); });
}

// Clearing loadPending_ voids a loaded notice that is already queued, and stopping the timer
// prevents a delayed one. The state stays as it is until the task dispatched by the caller leads
// to testStarting or finishSession.
bool BenchmarkServiceImpl::cancelTest(const char* call)
{
    if (state_ != kLoading && state_ != kRunning) {
        logf(lx::log::kWarning, "Unexpected %s", call);
        return false;
    }
    loadPending_ = false;
    backgroundTasks_->cancel();
    loadDelayTimer_->stop();
    return true;
}

// Asks the tasks directly, since a dispatched question would be answered only after the load it is
// about.
float BenchmarkServiceImpl::testProgress() { return state_ == kLoading ? backgroundTasks_->loadProgress() : 0.0f; }

void BenchmarkServiceImpl::acceptSynchronization()
{
    if (state_ != kAskSync) {
        lx::log::Logger::log(lx::log::kWarning, "Unexpected acceptSynchronization");
        return;
    }
    // Set before the task is queued, so that a second call is refused and a stop from now on also
    // cancels the network transfer.
    state_ = kSynchronizing;
    dispatch("acceptSynchronization", [this] { backgroundTasks_->synchronize(); });
}

void BenchmarkServiceImpl::clearResults()
{
    dispatch("clearResults", [this] { backgroundTasks_->clearResults(); });
}

void BenchmarkServiceImpl::login(const char* user, const char* password)
{
    // login, logout and signUp share this gate. The account state blocks further requests until
    // the matching notice or an error restores ready; a call in another state is dropped without a
    // log entry.
    if (state_ != kReady) return;
    state_ = kAccount;
    const std::string u = user ? user : "", p = password ? password : "";
    dispatch("login", [this, u, p] { backgroundTasks_->login(u, p); });
}

void BenchmarkServiceImpl::logout()
{
    if (state_ != kReady) return;
    state_ = kAccount;
    dispatch("logout", [this] { backgroundTasks_->logout(); });
}

void BenchmarkServiceImpl::signUp(const char* email, const char* userName, const char* password)
{
    if (state_ != kReady) return;
    state_ = kAccount;
    const std::string e = email ? email : "", u = userName ? userName : "", p = password ? password : "";
    dispatch("signUp", [this, e, u, p] { backgroundTasks_->signUp(e, u, p); });
}

void BenchmarkServiceImpl::setLogoutOnClose(bool logout)
{
    logf(lx::log::kInfo, "setLogoutOnClose: %s", logout ? 1 : 0);
    // Read by stop, so the last value set before it counts.
    logoutOnClose_ = logout;
}

void BenchmarkServiceImpl::setHideDesktopDevices(bool hide)
{
    logf(lx::log::kInfo, "setHideDesktopDevices: %s", hide ? 1 : 0);
    dispatch("setHideDesktopDevices", [this, hide] { backgroundTasks_->setHideDesktopDevices(hide); });
}

// Returns an empty cursor at once and lets the worker fill it. The task holds a shared pointer, so
// the cursor outlives a GUI that lets go of it before the operation has run. An operation that
// throws leads to an error notice, not to a failed call here.
template <typename T, typename Operation>
Cursor* BenchmarkServiceImpl::listCursor(const char* name, Operation operation)
{
    auto cursor = std::make_shared<ListCursor<T>>();
    dispatch(name, [cursor, operation] { operation(cursor); });
    return cursor->retainSelf();
}

Cursor* BenchmarkServiceImpl::getTests()
{
    return listCursor<TestItem>("getTests", [this](const auto& c) { backgroundTasks_->getTests(c); });
}

Cursor* BenchmarkServiceImpl::getConfigurations()
{
    return listCursor<Configuration>("getConfigurations",
                                     [this](const auto& c) { backgroundTasks_->getConfigurations(c); });
}

Cursor* BenchmarkServiceImpl::getSessions()
{
    return listCursor<Session>("getSessions", [this](const auto& c) { backgroundTasks_->getSessions(c); });
}

Cursor* BenchmarkServiceImpl::getBestResults()
{
    return listCursor<ResultItem>("getBestResults", [this](const auto& c) { backgroundTasks_->getBestResults(c); });
}

Cursor* BenchmarkServiceImpl::getResultForSession(std::int64_t sessionId)
{
    return listCursor<ResultItem>("getResultForSession", [this, sessionId](const auto& c) {
        backgroundTasks_->getResultForSession(c, sessionId);
    });
}

Cursor* BenchmarkServiceImpl::getResultDetails(std::int64_t resultRowId)
{
    auto cursor = std::make_shared<ResultCursor>();
    dispatch("getResultDetails",
             [this, cursor, resultRowId] { backgroundTasks_->getResultDetails(cursor, resultRowId); });
    return cursor->retain();
}

Cursor* BenchmarkServiceImpl::getChart(std::int64_t resultRowId, std::int64_t detailRow)
{
    auto cursor = std::make_shared<ChartCursor>();
    dispatch("getChart", [this, cursor, resultRowId, detailRow] {
        backgroundTasks_->getChart(cursor, resultRowId, detailRow);
    });
    return cursor->retainSelf();
}

// Runs on the calling thread and returns the finished text, unlike getChart. The caller frees the
// array with delete[], as getChartJsonString does.
char* BenchmarkServiceImpl::getChartJson(std::int64_t resultRowId, std::int64_t detailRow)
{
    return backgroundTasks_->getChartJson(resultRowId, detailRow);
}

Cursor* BenchmarkServiceImpl::getCompareResults(const char* testId, const char* filter)
{
    const std::string id = testId ? testId : "", text = filter ? filter : "";
    return listCursor<CompareResult>("getCompareResults", [this, id, text](const auto& c) {
        backgroundTasks_->getCompareResults(c, id, text);
    });
}

Cursor* BenchmarkServiceImpl::getDuelResults(const char* first, const char* second, const char* third,
                                             const char* fourth)
{
    const std::string a = first ? first : "", b = second ? second : "", c3 = third ? third : "",
                      d4 = fourth ? fourth : "";
    return listCursor<DuelItem>("getDuelResults", [this, a, b, c3, d4](const auto& c) {
        backgroundTasks_->getDuelResults(c, a, b, c3, d4);
    });
}

Cursor* BenchmarkServiceImpl::getSystemInfoItems()
{
    return listCursor<SystemInfoItem>("getSystemInfoItems",
                                      [this](const auto& c) { backgroundTasks_->getSystemInfoItems(c); });
}

Cursor* BenchmarkServiceImpl::getSystemInfoAttributes(std::int64_t itemIndex)
{
    // The empty name keeps these requests out of the log; errors in them are still logged.
    return listCursor<SystemInfoAttribute>("", [this, itemIndex](const auto& c) {
        backgroundTasks_->getSystemInfoAttributes(c, itemIndex);
    });
}

Cursor* BenchmarkServiceImpl::getLanguages()
{
    auto cursor = std::make_shared<ListCursor<Language>>();
    // Needs no worker, as the dictionary is used on the GUI thread. The query reads dictionary_
    // anew each time, so a refresh after dictionaryLoaded lists the languages of the new
    // dictionary.
    cursor->setQuery([this] { return dictionary_->languages(); });
    languageCursors_.add(cursor);
    return cursor->retainSelf();
}

// The result points into the current dictionary or is the key itself. It must not be kept across a
// languageChanged notice, because dictionaryLoaded may have released the dictionary behind it.
const char* BenchmarkServiceImpl::getLocalizedString(const char* key) { return dictionary_->lookup(key); }

void BenchmarkServiceImpl::dispatch(const std::string& name, std::function<void()> task)
{
    if (!name.empty()) logf(lx::log::kInfo, "Dispatching %s", name);
    worker_.post([this, name, task = std::move(task)] {
        if (!name.empty()) logf(lx::log::kInfo, "Executing %s", name);
        // Nothing may escape into the worker's loop. BenchmarkException is caught first so that
        // its own key and fatal flag reach the GUI; the other two handlers make the error fatal,
        // which stops the service.
        try {
            task();
        } catch (const BenchmarkException& e) {
            logf(lx::log::kError, "error: %s: %s", e.key(), e.what());
            error(e);
        } catch (const std::exception& e) {
            logf(lx::log::kError, "error: %s: %s", "InternalError", e.what());
            error(FatalBenchmarkException("InternalError", e.what()));
        } catch (...) {
            const char* message = "An unknown error ended the operation.";
            logf(lx::log::kError, "error: %s: %s", "InternalError", message);
            error(FatalBenchmarkException("InternalError", message));
        }
    });
}

void BenchmarkServiceImpl::postCallback(std::function<void()> step)
{
    // A stopped service tells the GUI nothing more, also not what the worker reported
    // while it was being stopped.
    callbackQueue_.post([this, step = std::move(step)] {
        // Tested when the step is drained, not when it is posted, so steps queued before a stop
        // are dropped too, and stopped_ stays on the GUI thread.
        if (!stopped_) step();
    });
    // Follows the post, so a GUI that reacts at once finds the step. This call is made on the
    // posting thread, often the worker or a timer, and the callback must cope with that.
    callback_->requestProcessEvents();
}

void BenchmarkServiceImpl::postUpdate(std::function<void()> task) { postCallback(std::move(task)); }

void BenchmarkServiceImpl::error(const BenchmarkException& exception)
{
    // The exception ends with the handler that reported it, long before the step runs, so the step
    // needs a copy of its own.
    std::shared_ptr<BenchmarkException> copy(exception.clone());
    postCallback([this, copy] {
        // A failed account request gives the GUI its ready state back; other states are left
        // alone.
        if (state_ == kAccount) state_ = kReady;
        callback_->showError(copy->key(), copy->what(), copy->isFatal());
        // Comes last: stop joins the worker and resets the state, and the GUI should have the
        // message by then.
        if (copy->isFatal()) stop();
    });
}

void BenchmarkServiceImpl::initialized(std::int64_t bytes)
{
    postCallback([this, bytes] {
        // The size of the pending download decides. With 0 bytes the service is ready and battery
        // polling begins; with 5000 the GUI is asked, and polling waits for synchronized.
        if (bytes <= 0) {
            lx::log::Logger::log(lx::log::kInfo, "finishInitialization");
            state_ = kReady;
            callback_->finishInitialization();
            restartBatteryTimer();
        } else {
            lx::log::Logger::log(lx::log::kInfo, "askSync");
            state_ = kAskSync;
            callback_->askSync(bytes);
        }
    });
}

void BenchmarkServiceImpl::synchronized()
{
    postCallback([this] {
        lx::log::Logger::log(lx::log::kInfo, "finishSynchronization");
        state_ = kReady;
        callback_->finishInitialization();
        restartBatteryTimer();
    });
}

void BenchmarkServiceImpl::statusMessage(const std::string& key)
{
    // The step owns a copy of the text. The pointer passed on is valid during the callback only,
    // as with the other texts sent this way.
    postCallback([this, key] { callback_->showStatus(key.c_str()); });
}

void BenchmarkServiceImpl::progress(float fraction, std::int64_t totalBytes, std::int64_t doneBytes)
{
    postCallback([this, fraction, totalBytes, doneBytes] {
        callback_->setProgress(static_cast<double>(fraction), totalBytes, doneBytes);
    });
}

void BenchmarkServiceImpl::loggedIn(const std::string& userName)
{
    postCallback([this, userName] {
        lx::log::Logger::log(lx::log::kInfo, "loggedIn");
        if (state_ == kAccount) state_ = kReady;
        callback_->loggedIn(userName.c_str());
    });
}

void BenchmarkServiceImpl::loggedOut()
{
    postCallback([this] {
        lx::log::Logger::log(lx::log::kInfo, "loggedOut");
        if (state_ == kAccount) state_ = kReady;
        callback_->loggedOut();
    });
}

void BenchmarkServiceImpl::signedUp()
{
    postCallback([this] {
        lx::log::Logger::log(lx::log::kInfo, "signedUp");
        if (state_ == kAccount) state_ = kReady;
        callback_->signedUp();
    });
}

void BenchmarkServiceImpl::serverMessage(const std::string& text)
{
    postCallback([this, text] { callback_->showServerMessage(text.c_str()); });
}

void BenchmarkServiceImpl::testsFinished()
{
    // Tells the GUI but leaves the state alone; finishSession is what returns it to ready.
    postCallback([this] { callback_->testsFinished(); });
}

void BenchmarkServiceImpl::finishSession()
{
    // Has no GUI notice of its own. It resumes the battery polling that testStarting halted.
    postCallback([this] {
        lx::log::Logger::log(lx::log::kInfo, "finishSession");
        state_ = kReady;
        restartBatteryTimer();
    });
}

void BenchmarkServiceImpl::testStarting(const TestItem& item, const tfw::Graphics& graphics,
                                        const tfw::Descriptor& descriptor)
{
    // Item, graphics and descriptor are copied into the step. The GUI receives pointers to those
    // copies and must not keep them after the callback.
    postCallback([this, item, graphics, descriptor] {
        state_ = kLoading;
        // No battery polling is started while a test loads or runs, until finishSession.
        batteryTimer_->stop();
        // With the image path "/img" and the test name "abc" this gives "/img/abc_loading.png".
        const std::string picture = config_.testImagePath + "/" + item.test_name + "_loading.png";
        callback_->testStarting(item.testId().c_str(), picture.c_str(), &graphics, &descriptor);
    });
}

void BenchmarkServiceImpl::testLoaded()
{
    postCallback([this] {
        // the notice of a test stopped or skipped meanwhile
        if (!loadPending_) return;
        // Loaded after 0.5 s, 2000000 - 500000 leaves 1500000 microseconds and the timer waits
        // 1500 ms. Loaded after 2.3 s, the rest is -300000 and the GUI is told at once.
        const std::int64_t remaining = kMinimumLoadingMicroseconds - (clock_.nowMicroseconds() - loadStart_);
        if (remaining <= 0) {
            loadPending_ = false;
            state_ = kRunning;
            callback_->testLoaded();
            return;
        }
        loadDelayTimer_->stop();
        // The period 0 makes it fire once. loadPending_ and the loading state stay set meanwhile,
        // so the test can still be stopped or skipped.
        loadDelayTimer_->start(static_cast<long>(remaining / 1000), 0, [this] { onLoadDelayTimer(); });
    });
}

void BenchmarkServiceImpl::onLoadDelayTimer()
{
    // Runs on the timer's thread, so it just queues a step. Waiting for the GUI thread here could
    // deadlock, because stopping the timer waits for a tick in progress.
    postCallback([this] {
        // The test may have been cancelled between the tick and this step.
        if (!loadPending_) return;
        loadPending_ = false;
        state_ = kRunning;
        loadDelayTimer_->stop();
        callback_->testLoaded();
    });
}

void BenchmarkServiceImpl::dictionaryLoaded(std::shared_ptr<Dictionary> dictionary)
{
    postCallback([this, dictionary] {
        // The order matters: the cursors are refreshed from the new dictionary, and the GUI hears
        // of the change once both are in place.
        dictionary_ = dictionary;
        languageCursors_.refreshAll();
        callback_->languageChanged();
    });
}

void BenchmarkServiceImpl::restartBatteryTimer()
{
    batteryTimer_->stop();
    // The GUI may call stop from within finishInitialization, just before this method is reached;
    // the timer must then stay off.
    if (stopped_) return;
    // The first reading is due at once, then one every 5 seconds. The tick only posts to the
    // worker, and its empty name keeps the polling out of the log.
    batteryTimer_->start(0, kBatteryPollMs, [this] {
        dispatch("", [this] { backgroundTasks_->updateBatteryStatus(); });
    });
}

}  // namespace bsvc
