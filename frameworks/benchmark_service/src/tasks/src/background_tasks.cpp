/*
 * Brings the service up, synchronises it, and handles the account calls and the battery row. A
 * first start loads the texts, opens the results database while the device description is
 * collected, connects, and then fills the test repository. If the connection reports zero bytes,
 * the compare database is attached and the lists refreshed at once; otherwise both are left to the
 * later synchronisation. One private struct holds the shared state, and its mutex is given up
 * around network work and while waiting for the collection. Progress and outcomes go out through
 * the callback.
 */
#include "tasks/background_tasks.h"

#include <condition_variable>
#include <filesystem>
#include <future>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "background_tasks_private.h"
#include "config/application_config.h"
#include "database/data_gateway.h"
#include "exceptions/benchmark_exception.h"
#include "lx/log.h"
#include "network/network_gateway.h"
#include "runner/plugin_files.h"
#include "runner/test_runner.h"
#include "service/dictionary.h"
#include "sysinf/system_info_gateway.h"
#include "tasks/background_task_callback.h"
#include "tfw/api_definition.h"
#include "tfw/runtime_info.h"

namespace bsvc {

using lx::log::logf;
namespace fs = std::filesystem;

namespace {

// A graphics API mask that contains this bit switches the filter on configurations off.
const int kNoFilter = tfw::ApiDefinition::NOT_DEFINED;

// Reports the sync progress at once and then every 100 ms until destroyed.
class ProgressTicker {
public:
    // The thread starts in the member initialiser and uses both pointers until the destructor has
    // joined it, so they must outlive the ticker.
    ProgressTicker(NetworkGateway* network, BackgroundTaskCallback* callback)
        : thread_([this, network, callback] {
              std::unique_lock<std::mutex> lock(mutex_);
              // The body comes before the first wait, so even a ticker destroyed at once reports
              // once. The mutex is open during the report, which lets the destructor set its flag
              // without waiting for the callback. The wait tests the flag before it sleeps, so a
              // stop set during a report ends the loop without another 100 ms.
              do {
                  lock.unlock();
                  float fraction = 0.0f;
                  std::uint64_t total = 0, done = 0;
                  network->getSyncProgress(fraction, total, done);
                  callback->progress(fraction, static_cast<std::int64_t>(total), static_cast<std::int64_t>(done));
                  lock.lock();
              } while (!wake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stopped_; }));
          })
    {
    }
    ~ProgressTicker()
    {
        {
            // The flag changes under the mutex; otherwise the change could fall between the
            // thread's test and its sleep, and the notification would be lost.
            std::lock_guard<std::mutex> lock(mutex_);
            stopped_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopped_ = false;
    // Declared last so that the mutex, the condition variable and the flag exist before the thread
    // starts to use them.
    std::thread thread_;
};

// The switch has no default: a state outside the five listed falls through to the end and keeps
// the text passed in.
std::string batteryText(tfw::RuntimeInfo::BatteryState state, const std::string& unchanged)
{
    switch (state) {
    case tfw::RuntimeInfo::Charging: return "Charging";
    case tfw::RuntimeInfo::Discharging: return "Discharging";
    case tfw::RuntimeInfo::NotCharging: return "Not charging";
    case tfw::RuntimeInfo::Full: return "Full";
    case tfw::RuntimeInfo::Unknown: return "Unknown";
    }
    return unchanged;
}

// A test whose plug-in library is not in the plug-in folder cannot run on this machine: it gets
// a status, which disables its row and keeps it out of every run, whatever configuration is
// selected.
void restrictTestsWithoutPlugin(TestRepository& repository, DataGateway& data, const std::string& pluginFolder)
{
    for (const TestItem& item : repository.tests()) {
        std::string missing;
        // One unreadable descriptor must not end the start-up. Its error text takes the place of
        // the missing library's name, so that test is restricted with the same status as one
        // without its plug-in.
        try {
            missing = missingPluginLibrary(pluginFolder, data.loadDescriptor(item.testId()).preloadLibs());
        } catch (const std::exception& e) {
            missing = e.what();
        }
        if (missing.empty()) continue;
        logf(lx::log::kInfo, "Test %s cannot run here: %s", item.testId(), missing);
        repository.addRestriction(item.testId(), kPluginNotInstalled);
    }
}

}  // namespace

// The repository is built with a lookup that reads values from the configuration by index. It
// captures the pointer, not a copy, so the configuration must stay alive as long as the
// repository.
BackgroundTasks::Private::Private(const ApplicationConfig* config, BackgroundTaskCallback* callback,
                                  DataGateway* data, NetworkGateway* network, tfw::RuntimeInfo* runtimeInfo,
                                  SystemInfoGateway* systemInfo, TestRunner* runner)
    : config(config),
      callback(callback),
      data(data),
      network(network),
      runtimeInfo(runtimeInfo),
      systemInfo(systemInfo),
      runner(runner),
      repository(data, [config](ConfigIndex index) { return std::string(config->value(index)); })
{
}

BackgroundTasks::BackgroundTasks(const ApplicationConfig* config, BackgroundTaskCallback* callback,
                                 DataGateway* data, NetworkGateway* network, tfw::RuntimeInfo* runtimeInfo,
                                 SystemInfoGateway* systemInfo, TestRunner* runner)
    : d(std::make_unique<Private>(config, callback, data, network, runtimeInfo, systemInfo, runner))
{
}

BackgroundTasks::~BackgroundTasks() = default;

const TestRepository& BackgroundTasks::repository() const { return d->repository; }

// Each call builds a new dictionary, so a holder of an earlier one keeps it unchanged. The
// language is selected after both the built-in texts and the folder are loaded. Only the first
// start asks for the folder to be created.
std::shared_ptr<Dictionary> BackgroundTasks::Private::loadDictionary(bool createFolder)
{
    const std::string folder = config->syncPath + "/localization";
    auto dictionary = std::make_shared<Dictionary>();
    if (createFolder) fs::create_directories(folder);
    dictionary->loadBuiltIn();
    dictionary->loadFolder(folder);
    dictionary->selectLanguage(config->locale);
    return dictionary;
}

void BackgroundTasks::Private::collectSystemInfoBesideDatabaseOpen(DataLock& lock)
{
    // the future's destructor waits for the collection also when the open throws
    std::future<void> collected = std::async(std::launch::async, [this] { systemInfo->collectSystemInfo(); });
    lx::log::Logger::log(lx::log::kDebug, "Opening result database");
    data->open(config->appDataPath);
    // The lock is given up only after the open has finished, so getChartJson cannot reach the
    // database halfway through it. Leaving the scope takes the lock again, also when get()
    // rethrows an error of the collection.
    DataUnlocked unlocked(lock);
    collected.get();
}

// Can be called again, for instance with other API masks. A repeated call skips the texts, the
// collection, the connection and the compare database, but empties the cursor registries and
// rebuilds the repository's tests, selections, configurations and restrictions.
void BackgroundTasks::initialize(int graphicsApiMask, int computeApiMask)
{
    Private& p = *d;
    const ApplicationConfig& config = *p.config;
    DataLock lock(p.dataMutex);
    sysinf::PropertyMap properties;
    if (p.initialized) {
        properties = p.systemInfo->getProperties();
    } else {
        logf(lx::log::kInfo, "App data path: %s", config.appDataPath);
        logf(lx::log::kInfo, "Synchronization path: %s", config.syncPath);
        logf(lx::log::kInfo, "Config path: %s", config.configPath);
        logf(lx::log::kInfo, "Data path: %s", config.dataPath);
        logf(lx::log::kInfo, "Plugin path: %s", config.pluginPath);
        logf(lx::log::kInfo, "Test image path: %s", config.testImagePath);
        logf(lx::log::kInfo, "Asset image path: %s", config.assetImagePath);

        p.network->readSyncFolderAhead();
        lx::log::Logger::log(lx::log::kDebug, "Loading dictionary");
        p.callback->dictionaryLoaded(p.loadDictionary(true));

        lx::log::Logger::log(lx::log::kDebug, "Collecting system info");
        p.callback->statusMessage("LoadingDeviceInfo");
        p.collectSystemInfoBesideDatabaseOpen(lock);
        properties = p.systemInfo->getProperties();
        p.systemInfoItems = p.systemInfo->getSystemInfoItems(config.assetImagePath);

        // A device without a name gets one made of its renderer and its general name: "R1" and
        // "box" give "#R1#box", and with neither known it is "##".
        if (properties.getOrDefault("device/name", "").empty()) {
            properties.set("device/name", "#" + properties.getOrDefault("api/gl/features/GL_RENDERER", "") + "#" +
                                              properties.getOrDefault("name", ""));
        }
        properties.set("is_corporate", config.corporate);
        properties.set("appinfo/storename", config.storeId);
        properties.set("appinfo/installername", config.storeId);
        properties.set("appinfo/packagename", config.bundleId);
        properties.set("appinfo/benchmark_id", config.appId);
        properties.set("appinfo/version", config.version);
        properties.set("appinfo/platform", config.platform);
        properties.set("appinfo/locale", config.locale);
        lx::log::Logger::log(lx::log::kTrace, sysinf::propertiesToJson(properties, false));
    }

    const std::vector<Configuration> configurations = p.systemInfo->getConfigurations();
    const sysinf::SystemInfo systemInfoModel = p.systemInfo->getSystemInfo();
    // Cursors registered before this point are dropped and get no further refresh; they have to be
    // requested again.
    p.resetRegistries();

    if (!config.corporate) {
        lx::log::Logger::log(lx::log::kDebug, "Initializing network gateway");
        p.callback->statusMessage("ConnectingToServer");
    }

    std::string message, stamp;
    std::uint64_t bytes = 0;
    if (!p.initialized) {
        {
            // Connecting can take long, so getChartJson may read the database meanwhile. The lock
            // is back before the stored user and the server message are handled.
            DataUnlocked unlocked(lock);
            p.network->connect(properties, config.syncFlags(systemInfoModel), message, stamp, bytes);
        }
        const std::string user = p.network->getStoredUserName();
        if (!user.empty()) p.callback->loggedIn(user);
        // A message without a stamp is not passed on. With a stamp, the GUI hears of it only if
        // storeServerMessage returns false.
        if (!stamp.empty() && !p.data->storeServerMessage(stamp, message)) p.callback->serverMessage(message);
    }

    // The properties may have gained entries since the collection, such as the composed device
    // name, so they are handed back before the items are built from them.
    p.systemInfo->loadProperties(properties);
    p.systemInfoItems = p.systemInfo->getSystemInfoItems(config.assetImagePath);

    const std::string listName = config.testListName(systemInfoModel);
    lx::log::Logger::log(lx::log::kDebug, "Initializing test repository");
    p.repository.loadTestList(p.data->loadResource(listName), graphicsApiMask, computeApiMask);
    for (const TestSelection& selection : p.data->getTestSelections()) {
        // The catch sits inside the loop so that a selection the repository refuses with a
        // runtime_error costs only that one entry, and the rest are still applied.
        try {
            p.repository.setTestSelection(selection.testId, selection.selected);
        } catch (const std::runtime_error& e) {
            logf(lx::log::kDebug, "Stored selection of %s skipped: %s", selection.testId, e.what());
        }
    }
    p.repository.clearConfigurations();
    for (const Configuration& configuration : configurations) {
        // Without the no-filter bit, one shared API bit is enough: a mask of binary 0110 takes a
        // configuration with 0100 and leaves out one with 1001.
        if ((graphicsApiMask & kNoFilter) || (configuration.apiTypeMask() & graphicsApiMask))
            p.repository.addConfiguration(configuration);
    }
    for (const auto& restriction : p.systemInfo->getRestrictionReasons(properties)) {
        try {
            p.repository.addRestriction(restriction.first, restriction.second);
        } catch (const std::runtime_error& e) {
            logf(lx::log::kDebug, "Restriction of %s skipped: %s", restriction.first, e.what());
        }
    }
    restrictTestsWithoutPlugin(p.repository, *p.data, config.pluginPath);

    // With a byte count above zero the lists stay unrefreshed here, and synchronize does it. A
    // repeated call never connects, so its count stays zero and it refreshes without attaching the
    // compare database again.
    if (bytes == 0) {
        if (!p.initialized) {
            lx::log::Logger::log(lx::log::kDebug, "Opening compare database");
            p.data->attachCompareDatabase(config.syncPath + "/compare/top-results.sqlite");
        }
        p.refreshAll();
    }
    p.callback->initialized(static_cast<std::int64_t>(bytes));
    // Set last: if anything above throws during the first start, the next call goes through the
    // whole first start again.
    p.initialized = true;
}

void BackgroundTasks::synchronize()
{
    Private& p = *d;
    DataLock lock(p.dataMutex);
    p.callback->statusMessage("Synchronization");
    {
        // Declared before the ticker, so it is destroyed after it: the ticker's thread is joined
        // while the database lock is still free, also when the synchronisation throws.
        DataUnlocked unlocked(lock);
        ProgressTicker ticker(p.network, p.callback);
        p.network->synchronize();
    }
    lx::log::Logger::log(lx::log::kDebug, "Updating dictionary");
    // The dictionary is read again after the synchronisation because its folder lies inside the
    // synchronised path; the compare database follows for the same reason, before the lists query
    // it.
    p.callback->dictionaryLoaded(p.loadDictionary(false));
    lx::log::Logger::log(lx::log::kDebug, "Opening compare database");
    p.data->attachCompareDatabase(p.config->syncPath + "/compare/top-results.sqlite");
    p.refreshAll();
    p.callback->synchronized();
}

void BackgroundTasks::stop()
{
    DataLock lock(d->dataMutex);
    lx::log::Logger::log(lx::log::kDebug, "Stopping");
    d->tests.stop();
    d->configurations.stop();
    d->sessions.stop();
    d->resultItems.stop();
    d->compareResults.stop();
    d->duelResults.stop();
    d->systemInfoItemCursors.stop();
    d->systemInfoAttributes.stop();
    // A test left loaded by the stopped run ends here, on the thread that loaded it, and not
    // later when the service's collaborators are destroyed.
    d->runner->unloadTest();
}

void BackgroundTasks::login(const std::string& user, const std::string& password)
{
    // The account calls take no database lock. If the network call throws, the callback is not
    // told of any change.
    d->network->login(user, password);
    d->callback->loggedIn(user);
}

void BackgroundTasks::logout()
{
    d->network->logout();
    d->callback->loggedOut();
}

void BackgroundTasks::signUp(const std::string& email, const std::string& user, const std::string& password)
{
    d->network->signUp(email, user, password);
    d->callback->signedUp();
    // A new account counts as logged in at once, without a separate login call.
    d->callback->loggedIn(user);
}

void BackgroundTasks::updateBatteryStatus()
{
    DataLock lock(d->dataMutex);
    // Only the first item titled "battery" is changed, in place: a level of 87 becomes "87%".
    // Without such an item nothing changes, but the cursors are still refreshed.
    for (SystemInfoItem& item : d->systemInfoItems) {
        if (item.title != "battery") continue;
        item.major = batteryText(d->runtimeInfo->batteryState(), item.major);
        std::ostringstream level;
        level << d->runtimeInfo->batteryLevel() << "%";
        item.minor = level.str();
        break;
    }
    d->systemInfoItemCursors.refreshAll();
}

}  // namespace bsvc
