#pragma once

#include "lx/log.h"
#include "webgate/services.h"

// The outermost class of every test object: tells the process's network services that the
// test begins (with its descriptor text) and that it ended (with its result text), and turns
// a failure of either, or services that are not initialised, into "NETWORK_ERROR".
// testBegin is sent at most once, before the host's init; endTest at most once, after a
// failed init or after the run. Exceptions of the webgate calls are not caught.
template <typename Host>
class Communitizer : public Host {
public:
    static constexpr const char* kNetworkError = "NETWORK_ERROR";

    using Host::Host;
    ~Communitizer() override = default;

    bool init() override
    {
        webgate::Services& services = webgate::Services::instance();
        if (!services.initialized() || !services.testBegin(this->config()).good()) {
            this->setError(kNetworkError);
            return false;
        }
        if (Host::init()) return true;
        lx::log::Logger::log(lx::log::kInfo, "COMMUNITIZER POST INIT");
        if (!services.endTest(this->resultJson()).good()) this->setError(kNetworkError);
        return false;
    }

    void run() override
    {
        Host::run();
        lx::log::Logger::log(lx::log::kInfo, "COMMUNITIZER POST RUN");
        webgate::Services& services = webgate::Services::instance();
        if (!services.initialized() || !services.endTest(this->resultJson()).good()) this->setError(kNetworkError);
    }
};
