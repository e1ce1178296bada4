#pragma once

#include <memory>
#include <string>
#include <vector>

#include "webgate/credentials.h"
#include "webgate/export.h"
#include "webgate/status.h"

namespace webgate {

// The process-wide network services: the handshake with the data host, the device record,
// the community account and the test notices, all as calls to the one data host that
// initialize names. The services start no server and read no environment: the program
// decides which data host to use.
// All operations are thread-safe; the program and the plug-ins share the one object.
class WEBGATE_API Services {
public:
    static Services& instance();

    // serverUrl: the data host ("http://host:port/" or "https://host[:port]/"). dataPath: the
    // writable data folder (the remembered user name). cachePath: kept for the caller's
    // symmetry; unused. tls: what an https host's certificate is checked against.
    // False, with nothing connected, for an empty or unusable address: the calls then fail
    // with kNotInitialized and a text that says why.
    // Calling it again with the same address, paths and settings keeps the running connection.
    bool initialize(const std::string& serverUrl, const std::string& dataPath, const std::string& cachePath,
                    const Proxy& proxy, const Tls& tls = Tls());
    bool initialized() const;
    // Forgets the connection (initialize may follow).
    void shutdown();

    // Sync hosts that are not on the data host's own origin are dropped.
    Status handshake(const std::string& platform, const std::string& appId, const std::string& version,
                     const std::string& deviceName, const std::string& locale, const std::string& storeId,
                     const std::string& installerId, const std::string& bundleId, std::string& serverMessage,
                     std::string& serverMessageTime, std::vector<std::string>& syncHosts);
    // deviceJson: a flat JSON object of properties; serverJson: the host's flat object back.
    Status getDeviceInfo(const std::string& deviceJson, std::string& serverJson);

    Status login(const Credentials& credentials);
    Status logout();
    Status registerUser(const std::string& email, const Credentials& credentials);
    // The user name remembered from the last login or sign-up; empty when none.
    std::string getStoredUserName() const;

    Status testBegin(const std::string& descriptorJson);
    Status endTest(const std::string& resultJson);

    // The data host's base URL ("http://127.0.0.1:40123/"); empty before initialize.
    std::string serverUrl() const;
    // What the last initialize was given to check certificates against, for other connections
    // to the same host (the sync); the system's store before any.
    Tls tls() const;

    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

private:
    Services();
    ~Services();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace webgate
