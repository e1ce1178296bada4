// The network services against a data host that CALCUVIA_SERVER names.
#include <gtest/gtest.h>

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>

#include "test_support.h"
#include "webgate/services.h"
#include "webgate_datahost/data_host.h"

using webgate::Credentials;
using webgate::Services;
using webgate::Status;
using webgate::datahost::DataHost;
using webgate::datahost::DataHostOptions;
using webgate::testing::ScopedEnv;
using webgate::testing::TempDir;

namespace {

// What one handshake gives back: the status and the three values that the services fill in through
// references.
struct Handshake {
    Status status;
    std::string message;
    std::string stamp;
    std::vector<std::string> hosts;
};

// Fixes every argument but the version, the only one the tests vary.
Handshake handshake(const std::string& version = "2.0.2")
{
    Handshake h;
    h.status = Services::instance().handshake("linux", "calcuvia", version, "box", "en_US", "store", "store",
                                              "org.calcuvia", h.message, h.stamp, h.hosts);
    return h;
}

// Runs the process-wide Services instance against a real DataHost with its own temporary
// directories. A test adjusts options() and passes them to start(), or sets CALCUVIA_SERVER itself
// when no host should run.
class ConfiguredHost : public ::testing::Test {
protected:
    // Services is a singleton and would carry its state into the next test. This body runs before
    // the members are destroyed, so the host is still up during the shutdown.
    ~ConfiguredHost() override { Services::instance().shutdown(); }

    DataHostOptions options()
    {
        DataHostOptions o;
        o.dataRoot = dataRoot_.str();
        o.stateDir = state_.str();
        return o;
    }
    // Starts the host and points the services at it.
    void start(const DataHostOptions& o)
    {
        // The order matters: the host runs before its URL goes into the environment, and the
        // variable is set before initialize(). A failed ASSERT here leaves only start(), not the
        // test that called it.
        host_ = std::make_unique<DataHost>(o);
        host_->start();
        server_ = std::make_unique<ScopedEnv>("CALCUVIA_SERVER", host_->url());
        ASSERT_TRUE(Services::instance().initialize(appData_.str(), appData_.str(), webgate::Proxy()));
    }

    // Destroyed in reverse order: first the environment setting, then the host, and the
    // directories it was given last.
    TempDir dataRoot_, state_, appData_;
    std::unique_ptr<DataHost> host_;
    std::unique_ptr<ScopedEnv> server_;
};

}  // namespace

TEST_F(ConfiguredHost, HandshakeCarriesTheServerMessage)
{
    DataHostOptions o = options();
    o.message = "Maintenance tonight";
    o.messageTime = "2026-12-18T10:00:00Z";
    start(o);
    EXPECT_EQ(Services::instance().serverUrl(), host_->url());
    const Handshake h = handshake();
    ASSERT_TRUE(h.status.good()) << h.status.toString();
    EXPECT_EQ(h.message, "Maintenance tonight");
    EXPECT_EQ(h.stamp, "2026-12-18T10:00:00Z");
    // Without syncPaths the host offers a single manifest. Its URL already ends in a slash, hence
    // "data/..." without a leading one.
    EXPECT_EQ(h.hosts, std::vector<std::string>{host_->url() + "data/manifest.json"});
}

TEST_F(ConfiguredHost, OldVersionsAreToldTheyAreOutdated)
{
    DataHostOptions o = options();
    o.minimumVersion = "2.1";
    start(o);
    // 2.0.2 is below the minimum 2.1, and the message has to name that minimum. 2.1.0 passes, so
    // the minimum itself is allowed and the extra ".0" does no harm.
    const Handshake old = handshake("2.0.2");
    EXPECT_EQ(old.status.code(), Status::kOutdated);
    EXPECT_NE(old.status.toString().find("2.1"), std::string::npos);
    EXPECT_TRUE(handshake("2.1.0").status.good());
}

TEST_F(ConfiguredHost, SyncHostsOffTheHostsOriginAreDropped)
{
    DataHostOptions o = options();
    // The first entry names another address and is dropped. The other two are resolved against the
    // host's URL and keep their order.
    o.syncPaths = {"http://203.0.113.7/data/manifest.json", "/first/manifest.json", "/data/manifest.json"};
    start(o);
    const Handshake h = handshake();
    ASSERT_TRUE(h.status.good());
    EXPECT_EQ(h.hosts, (std::vector<std::string>{host_->url() + "first/manifest.json",
                                                  host_->url() + "data/manifest.json"}));
}

TEST_F(ConfiguredHost, DeviceRecordAnswersTheHostsProperties)
{
    DataHostOptions o = options();
    lx::JsonValue properties = lx::JsonValue::object();
    properties["server/restriction_reason/cl_swell"] = "Not on this device";
    o.deviceProperties = properties;
    start(o);
    std::string server;
    ASSERT_TRUE(Services::instance().getDeviceInfo("{\"device/name\": \"box\"}", server).good());
    // Compared as text, so the properties must come back in the compact form of toString(false).
    EXPECT_EQ(server, properties.toString(false));
}

TEST_F(ConfiguredHost, UnreachableHostIsATransportError)
{
    unsigned short port = 0;
    {
        // Port 0 lets the system pick a free port. The probe closes at the end of the block,
        // leaving a port number without its listener.
        Poco::Net::ServerSocket probe(Poco::Net::SocketAddress("127.0.0.1", 0));
        port = probe.address().port();
    }
    ScopedEnv server("CALCUVIA_SERVER", "http://127.0.0.1:" + std::to_string(port) + "/");
    // Initializing succeeds although no host answers; the error shows up only in the handshake.
    ASSERT_TRUE(Services::instance().initialize(appData_.str(), appData_.str(), webgate::Proxy()));
    const Handshake h = handshake();
    EXPECT_EQ(h.status.code(), Status::kTransportError);
    EXPECT_NE(h.status.toString().find(std::to_string(port)), std::string::npos) << h.status.toString();
}

TEST_F(ConfiguredHost, PasswordsAreNotSentToARemoteHostOverPlainHttp)
{
    // An address from the range reserved for documentation. kRefused instead of kTransportError
    // shows that the call was turned down and did not merely fail to connect.
    ScopedEnv server("CALCUVIA_SERVER", "http://192.0.2.10:8080/");
    ASSERT_TRUE(Services::instance().initialize(appData_.str(), appData_.str(), webgate::Proxy()));
    EXPECT_EQ(Services::instance().login(Credentials("ann", "pw")).code(), Status::kRefused);
    EXPECT_EQ(Services::instance().registerUser("ann@example.org", Credentials("ann", "pw")).code(),
              Status::kRefused);
    // A refused login or registration must not leave a remembered name behind.
    EXPECT_EQ(Services::instance().getStoredUserName(), "");
}

TEST_F(ConfiguredHost, AddressesOtherThanHttpAreRefused)
{
    // One address with another scheme, one without a scheme and one without a host. Each must fail
    // in initialize() and leave the services uninitialized.
    for (const char* address : {"ftp://127.0.0.1/", "127.0.0.1:8080", "http:///nohost"}) {
        ScopedEnv server("CALCUVIA_SERVER", address);
        EXPECT_FALSE(Services::instance().initialize(appData_.str(), appData_.str(), webgate::Proxy())) << address;
        EXPECT_FALSE(Services::instance().initialized());
    }
}
