/*
 * Passes gateway calls on to the shared webgate services and, for the data folder, to a
 * synchroniser made for one of the hosts the handshake returns. connect does the handshake, merges
 * the device record and leaves a planned synchroniser behind; synchronize then runs it, while
 * cancelSync and getSyncProgress act on it. The mutex guards the stored pointers, not the long
 * network calls, which run on raw pointers taken under it. As connect replaces the synchroniser,
 * it must not overlap with synchronize. Error statuses become exceptions carrying a dialog key.
 */
#include "network/community_network_gateway.h"

#include "config/application_config.h"
#include "exceptions/benchmark_exception.h"
#include "lx/log.h"
#include "network/status_keys.h"
#include "syncdir/local_checksums.h"
#include "syncdir/sync_dir.h"
#include "sysinf/property_map.h"
#include "webgate/services.h"

namespace bsvc {

CommunityNetworkGateway::CommunityNetworkGateway(const ApplicationConfig* config) : config_(config) {}

CommunityNetworkGateway::~CommunityNetworkGateway() = default;

// Before connect has stored a pointer this falls back to the shared instance, so an early login
// gets that instance's error status instead of a null pointer. The lock ends on return and does
// not cover the caller's network call.
webgate::Services& CommunityNetworkGateway::services()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return services_ ? *services_ : webgate::Services::instance();
}

// Unlike login, this asks nothing before connect: the name is empty until then.
std::string CommunityNetworkGateway::getStoredUserName()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return services_ ? services_->getStoredUserName() : std::string();
}

// Does nothing without a synchroniser. synchronize runs without the mutex, so a cancel from
// another thread is not held up until the download ends.
void CommunityNetworkGateway::cancelSync()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (syncDir_) syncDir_->cancel();
}

void CommunityNetworkGateway::getSyncProgress(float& fraction, std::uint64_t& totalBytes, std::uint64_t& doneBytes)
{
    // Held through the read, so that connect cannot drop the synchroniser halfway.
    std::lock_guard<std::mutex> lock(mutex_);
    if (!syncDir_) return;
    const syncdir::SyncProgress progress = syncDir_->getProgress();
    fraction = progress.fraction;
    totalBytes = static_cast<std::uint64_t>(progress.totalTransferBytes);
    doneBytes = static_cast<std::uint64_t>(progress.doneTransferBytes);  // fraction x total
}

void CommunityNetworkGateway::readSyncFolderAhead()
{
    if (!config_->syncEnabled) return;
    // Built before the lock is taken, so other calls do not wait for the constructor. A second
    // call before connect replaces the first one's checksums.
    auto checksums = std::make_shared<const syncdir::LocalChecksums>(config_->syncPath);
    std::lock_guard<std::mutex> lock(mutex_);
    checksumsAhead_ = std::move(checksums);
}

// Stops at the first failure by throwing. The server's properties may be merged by then, while
// bytesToDownload is written only once a plan exists or sync is off.
void CommunityNetworkGateway::connect(sysinf::PropertyMap& properties, const std::vector<std::string>& syncFlags,
                                      std::string& serverMessage, std::string& serverMessageTime,
                                      std::uint64_t& bytesToDownload)
{
    const ApplicationConfig& config = *config_;
    // The name and the JSON are taken before the merge below, so the server gets the device's own
    // values even when its answer renames the device.
    const std::string deviceName = properties.getOrDefault("device/name", "");
    const std::string infoJson = sysinf::propertiesToJson(properties, true);

    webgate::Services* services = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        services_ = &webgate::Services::instance();
        services = services_;
    }
    // The program has pointed the services at its data host (an uninitialised one answers
    // the handshake with kNotInitialized and why, a fatal network error).

    const std::string locale = properties.getOrDefault("appinfo/locale", "");
    std::vector<std::string> hosts;
    webgate::Status status = services->handshake(config.platform, config.appId, config.version, deviceName, locale,
                                                 config.storeId, config.storeId, config.bundleId, serverMessage,
                                                 serverMessageTime, hosts);
    if (status.error()) throw FatalBenchmarkException(handshakeErrorKey(status.code()), status.toString());

    std::string deviceJson;
    status = services->getDeviceInfo(infoJson, deviceJson);
    if (status.error()) throw FatalBenchmarkException("NetworkError", status.toString());
    // Keys in the answer replace those already present; other properties stay.
    sysinf::propertiesFromJson(properties, deviceJson);

    if (!config.syncEnabled) {
        // Set explicitly, since the caller's variable may hold anything. No synchroniser is made
        // on this path.
        bytesToDownload = 0;
        return;
    }
    if (hosts.empty())
        throw FatalBenchmarkException("SyncErrorDialog", "The data host named no sync hosts.");

    syncdir::SyncDir* syncDir = nullptr;
    bool fetched = false;
    std::shared_ptr<const syncdir::LocalChecksums> checksumsAhead;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Moved out, so a later connect without a new read-ahead passes null. All hosts tried
        // below share this one object.
        checksumsAhead = std::move(checksumsAhead_);  // for this plan only
    }
    const std::string target = syncdir::fileUriFromPath(config.syncPath);
    for (const std::string& host : hosts) {
        lx::log::logf(lx::log::kInfo, "Synchronizing from: %s", host);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            syncDir_.reset();
            try {
                syncDir_ = syncdir::createSyncDir(host, target, checksumsAhead, services->tls().caFile);
            } catch (const std::exception&) {
                syncDir_.reset();  // a malformed address is refused like any other
            }
            syncDir = syncDir_.get();
        }
        // A synchroniser that cannot be created ends connect at once; only a failed manifest moves
        // on to the next host.
        if (!syncDir) throw FatalBenchmarkException("SyncErrorDialog", "Cannot create syncdir.");
        // Flags belong to the synchroniser, so each host's new one gets them again before it
        // connects.
        for (const std::string& flag : syncFlags) syncDir->addFlag(flag);
        const syncdir::SyncInfo manifest = syncDir->connect();
        if (manifest.status == 0) {
            fetched = true;
            // Leaves syncDir_ on the host that answered, which is the one synchronize will use.
            break;
        }
        lx::log::logf(lx::log::kWarning, "Synchronization failed: %s", manifest.message);
    }
    if (!fetched) throw FatalBenchmarkException("SyncErrorDialog", "All sync hosts failed.");

    const syncdir::SyncInfo plan = syncDir->plan();
    if (plan.status != 0) throw FatalBenchmarkException("SyncErrorDialog", plan.message);
    // Only what is still to be fetched: 5000 transfer bytes with 4000 up to date give 1000.
    bytesToDownload = static_cast<std::uint64_t>(plan.transferBytes - plan.upToDateTransferBytes);
}

void CommunityNetworkGateway::synchronize()
{
    syncdir::SyncDir* syncDir = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        syncDir = syncDir_.get();
    }
    if (!syncDir) throw FatalBenchmarkException("SyncErrorDialog", "No syncdir instance.");
    const syncdir::SyncResult result = syncDir->sync();
    // The user stopping the download is no failure of the program.
    if (result.status == 1) throw BenchmarkException("SyncErrorDialog", result.message);
    // Must stay behind the test for 1, or a stopped download would become fatal.
    if (result.status != 0) throw FatalBenchmarkException("SyncErrorDialog", result.message);
}

void CommunityNetworkGateway::login(const std::string& userName, const std::string& password)
{
    const webgate::Status status = services().login(webgate::Credentials(userName, password));
    if (status.error()) throw BenchmarkException(loginErrorKey(status.code()), status.toString());
}

// Every logout error gets the same key, whatever its code.
void CommunityNetworkGateway::logout()
{
    const webgate::Status status = services().logout();
    if (status.error()) throw BenchmarkException("NetworkError", status.toString());
}

void CommunityNetworkGateway::signUp(const std::string& email, const std::string& userName,
                                     const std::string& password)
{
    const webgate::Status status = services().registerUser(email, webgate::Credentials(userName, password));
    if (status.error()) throw BenchmarkException(signUpErrorKey(status.code()), status.toString());
}

}  // namespace bsvc
