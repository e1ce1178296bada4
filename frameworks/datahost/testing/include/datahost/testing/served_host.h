#pragma once

#include <string>
#include <utility>

#include "datahost/data_host.h"
#include "webgate/services.h"

namespace datahost {
namespace testing {

// A data host on 127.0.0.1 for a test, which can point the network services at itself as the
// program points them at its embedded host. At the end the services let go and the host stops.
class ServedHost {
public:
    // options.dataRoot and options.stateDir as the test wants them; appDataPath: the program's
    // writable data folder (the services' remembered user name).
    ServedHost(DataHostOptions options, std::string appDataPath)
        : host_(std::move(options)), appDataPath_(std::move(appDataPath))
    {
        host_.start();
    }
    ~ServedHost()
    {
        webgate::Services::instance().shutdown();
        host_.stop();
    }
    ServedHost(const ServedHost&) = delete;
    ServedHost& operator=(const ServedHost&) = delete;

    // Points the network services at this host (again, after Services::shutdown).
    bool connectServices()
    {
        return webgate::Services::instance().initialize(host_.url(), appDataPath_, appDataPath_, webgate::Proxy());
    }

    std::string url() const { return host_.url(); }
    DataHost& host() { return host_; }

private:
    DataHost host_;
    std::string appDataPath_;
};

}  // namespace testing
}  // namespace datahost
