#pragma once

#include <memory>
#include <mutex>

#include "network/network_gateway.h"

namespace syncdir {
class LocalChecksums;
class SyncDir;
}
namespace webgate {
class Services;
}

namespace bsvc {

struct ApplicationConfig;

// NetworkGateway over the process-wide webgate::Services, which the program initialises with
// its data host before the service starts, and a syncdir::SyncDir.
class CommunityNetworkGateway : public NetworkGateway {
public:
    // The configuration block is not owned and must outlive the gateway.
    explicit CommunityNetworkGateway(const ApplicationConfig* config);
    ~CommunityNetworkGateway() override;

    std::string getStoredUserName() override;
    void cancelSync() override;
    void getSyncProgress(float& fraction, std::uint64_t& totalBytes, std::uint64_t& doneBytes) override;
    void connect(sysinf::PropertyMap& properties, const std::vector<std::string>& syncFlags,
                 std::string& serverMessage, std::string& serverMessageTime,
                 std::uint64_t& bytesToDownload) override;
    // With sync enabled: the checksums of the sync folder's files, read until connect plans.
    void readSyncFolderAhead() override;
    void synchronize() override;
    void login(const std::string& userName, const std::string& password) override;
    void logout() override;
    void signUp(const std::string& email, const std::string& userName, const std::string& password) override;

private:
    // The services set by connect; before it, the process-wide object (not yet initialised).
    webgate::Services& services();

    const ApplicationConfig* config_;
    webgate::Services* services_ = nullptr;
    std::unique_ptr<syncdir::SyncDir> syncDir_;
    std::shared_ptr<const syncdir::LocalChecksums> checksumsAhead_;
    std::mutex mutex_;
};

}  // namespace bsvc
