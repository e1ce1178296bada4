#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sysinf {
class PropertyMap;
}

namespace bsvc {

// The service's door to the network services and to the data-folder sync. Failures are
// BenchmarkException (account calls) or FatalBenchmarkException (connection and sync).
class NetworkGateway {
public:
    virtual ~NetworkGateway();
    virtual std::string getStoredUserName() = 0;
    virtual void cancelSync() = 0;
    // Leaves the outputs alone while no synchroniser exists.
    virtual void getSyncProgress(float& fraction, std::uint64_t& totalBytes, std::uint64_t& doneBytes) = 0;
    // Handshake, device record (the server's properties are merged into `properties`) and,
    // with sync enabled, the manifest and plan of the first sync host that answers.
    virtual void connect(sysinf::PropertyMap& properties, const std::vector<std::string>& syncFlags,
                         std::string& serverMessage, std::string& serverMessageTime,
                         std::uint64_t& bytesToDownload) = 0;
    // Starts reading the sync folder's files for the next connect's plan, beside whatever
    // comes before it; nothing by default.
    virtual void readSyncFolderAhead() {}
    virtual void synchronize() = 0;
    virtual void login(const std::string& userName, const std::string& password) = 0;
    virtual void logout() = 0;
    virtual void signUp(const std::string& email, const std::string& userName, const std::string& password) = 0;
};

}  // namespace bsvc
