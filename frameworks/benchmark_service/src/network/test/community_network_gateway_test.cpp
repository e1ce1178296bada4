// The network gateway over the real network services and data hosts on loopback.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "config/application_config.h"
#include "exceptions/benchmark_exception.h"
#include "http_client/testing/loopback_listener.h"
#include "lx/log.h"
#include "lx/testing/log_capture.h"
#include "network/community_network_gateway.h"
#include "syncdir/sync_dir.h"
#include "sysinf/property_map.h"
#include "webgate/services.h"
#include "datahost/testing/served_host.h"

using namespace bsvc;

namespace fs = std::filesystem;
using datahost::DataHostOptions;
using datahost::testing::ServedHost;

namespace {

// A fresh folder per object, removed with its contents on destruction. The spaces in its name make
// the tests cover paths that need escaping in a file URI.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "gateway test XXXXXX").string();
        // mkdtemp overwrites the six X in place, hence the modifiable string.
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempDir()
    {
        std::error_code error;
        // The overload with an error code reports a failed removal there instead of throwing from
        // the destructor.
        fs::remove_all(path_, error);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Creates the parent folders first, as ofstream does not. The temporary stream closes at the end
// of its statement, so the content is written out on return.
void writeFile(const fs::path& file, const std::string& content)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
}

// A file that cannot be opened reads as empty, so a missing file shows up as a failed comparison.
std::string readFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using lx::testing::LogCapture;

// What the data host serves: 11, 5000 and 21 bytes, in nested folders.
const std::vector<std::pair<std::string, std::string>>& dataFiles()
{
    static const std::vector<std::pair<std::string, std::string>> files = {
        {"localization/strings_en.xml", "<strings/>\n"},
        {"compare/top-results.sqlite", std::string(5000, 'x')},
        {"data/dermis/src_cl/kernel.cl", "__kernel void k() {}\n"}};
    return files;
}

// 11 + 5000 + 21 = 5032, the download expected for an empty cache.
std::uint64_t dataBytes()
{
    std::uint64_t total = 0;
    for (const auto& file : dataFiles()) total += file.second.size();
    return total;
}

// The outputs of one connect. The starting values differ from any result the tests expect, so an
// output that was never written is noticed.
struct Connection {
    sysinf::PropertyMap properties;
    std::string message = "unset", stamp = "unset";
    std::uint64_t bytes = 99;
};

// Gives each test its own served files, writable data folder and cache, and a gateway
// configuration pointing at them. Tests call startHost only for special options; connect supplies
// a default host otherwise.
class GatewayTest : public ::testing::Test {
protected:
    GatewayTest()
    {
        for (const auto& file : dataFiles()) writeFile(dataRoot_.path() / file.first, file.second);
        config_.appId = "calcuvia";
        config_.version = "2.0.2";
        config_.platform = "linux";
        config_.storeId = "direct";
        config_.bundleId = "org.calcuvia";
        config_.appDataPath = (appData_.path() / "app data").string();
        // Neither this folder nor its parent is created here, so a test can tell whether a sync
        // made it.
        config_.syncPath = (cache_.path() / "cache dir" / "synchronized").string();
    }
    // The services are one instance per process and would carry their state into the next test.
    // This body runs before the members are destroyed, so the services stop while the host still
    // exists.
    ~GatewayTest() override { webgate::Services::instance().shutdown(); }

    // A data host of the test's own, which the network services use from the next connect;
    // without one, connect starts one with the default options.
    void startHost(DataHostOptions options)
    {
        options.dataRoot = dataRoot_.path().string();
        options.stateDir = (fs::path(config_.appDataPath) / "datahost").string();
        // The old host has to be gone before the new one is built on the same state folder; the
        // assignment alone would build the new one first.
        host_.reset();
        host_ = std::make_unique<ServedHost>(options, config_.appDataPath);
    }

    // Points the network services at the data host, as the program does before the service
    // starts, and connects the gateway.
    Connection connect(CommunityNetworkGateway& gateway, const std::vector<std::string>& flags = {})
    {
        // A set serverUrl_ takes precedence, and no host is started then.
        if (!serverUrl_.empty()) {
            webgate::Services::instance().initialize(serverUrl_, config_.appDataPath, config_.appDataPath,
                                                     webgate::Proxy());
        } else {
            if (!host_) startHost(DataHostOptions());
            host_->connectServices();
        }
        Connection c;
        c.properties.set("device/name", std::string("test box"));
        c.properties.set("appinfo/locale", std::string("en_US"));
        gateway.connect(c.properties, flags, c.message, c.stamp, c.bytes);
        return c;
    }

    // Checks that the call throws with the given fatality and key. An empty message accepts any
    // text. Exceptions of other types are not caught here and fail the test themselves.
    template <typename Call>
    static void expectFailure(Call call, bool fatal, const std::string& key, const std::string& message)
    {
        try {
            call();
            ADD_FAILURE() << "no exception, expected " << key;
        } catch (const BenchmarkException& e) {
            EXPECT_EQ(e.isFatal(), fatal) << key;
            EXPECT_STREQ(e.key(), key.c_str());
            if (!message.empty()) {
                EXPECT_EQ(e.what(), message);
            }
        }
    }

    // Members are destroyed in reverse order, so the host goes before the folders it works in are
    // deleted.
    TempDir dataRoot_, appData_, cache_;
    ApplicationConfig config_;
    std::unique_ptr<ServedHost> host_;
    std::string serverUrl_;  // another data host than host_
};

}  // namespace

TEST_F(GatewayTest, ConnectPlansTheDownloadAndSynchronizeFillsTheCache)
{
    CommunityNetworkGateway gateway(&config_);
    float fraction = -1.0f;
    std::uint64_t total = 7, done = 7;
    gateway.getSyncProgress(fraction, total, done);  // before connect: untouched
    EXPECT_EQ(fraction, -1.0f);
    EXPECT_EQ(total, 7u);

    // The cache is empty, so the whole 5032 bytes are planned. The empty texts replace "unset",
    // which shows that connect wrote them.
    const Connection c = connect(gateway);
    EXPECT_EQ(c.message, "");
    EXPECT_EQ(c.stamp, "");
    EXPECT_EQ(c.bytes, dataBytes());

    gateway.synchronize();
    for (const auto& file : dataFiles())
        EXPECT_EQ(readFile(fs::path(config_.syncPath) / file.first), file.second) << file.first;
    gateway.getSyncProgress(fraction, total, done);
    EXPECT_EQ(fraction, 1.0f);
    EXPECT_EQ(total, dataBytes());
    EXPECT_EQ(done, dataBytes());

    // Everything is up to date for the next start.
    CommunityNetworkGateway next(&config_);
    // A second gateway on the same cache folder has to find all files current from the disk alone.
    EXPECT_EQ(connect(next).bytes, 0u);
}

// With sync off, connect still succeeds and reports 0 in place of the preset 99, but leaves no
// synchroniser: progress stays untouched and synchronize is refused.
TEST_F(GatewayTest, SyncDisabledPreparesNothing)
{
    config_.syncEnabled = false;
    CommunityNetworkGateway gateway(&config_);
    EXPECT_EQ(connect(gateway).bytes, 0u);
    float fraction = -1.0f;
    std::uint64_t total = 7, done = 7;
    gateway.getSyncProgress(fraction, total, done);
    EXPECT_EQ(fraction, -1.0f);
    EXPECT_EQ(done, 7u);
    expectFailure([&] { gateway.synchronize(); }, true, "SyncErrorDialog", "No syncdir instance.");
    EXPECT_FALSE(fs::exists(config_.syncPath));
}

// Covers the three outcomes of the merge: a sent value replaced ("test box" becomes the server's
// name), a key added, and a key the server does not mention kept.
TEST_F(GatewayTest, ServerPropertiesAreMergedIntoTheDeviceRecord)
{
    DataHostOptions options;
    lx::JsonValue properties = lx::JsonValue::object();
    properties["device/name"] = "named by the server";
    properties["server/restriction_reason/cl_swell"] = "Not here";
    options.deviceProperties = properties;
    options.message = "Hello";
    options.messageTime = "42";
    startHost(options);
    CommunityNetworkGateway gateway(&config_);
    const Connection c = connect(gateway);
    EXPECT_EQ(c.properties.getOrDefault("device/name", ""), "named by the server");
    EXPECT_EQ(c.properties.getOrDefault("server/restriction_reason/cl_swell", ""), "Not here");
    EXPECT_EQ(c.properties.getOrDefault("appinfo/locale", ""), "en_US");
    EXPECT_EQ(c.message, "Hello");
    EXPECT_EQ(c.stamp, "42");
}

TEST_F(GatewayTest, SecondHostIsUsedWhenTheFirstFails)
{
    DataHostOptions options;
    options.syncPaths = {"/missing/manifest.json", "/data/manifest.json"};
    startHost(options);
    const std::string first = host_->url() + "missing/manifest.json";
    const std::string second = host_->url() + "data/manifest.json";
    // What the synchroniser itself reports for the first host.
    TempDir scratch;
    // Asks a synchroniser directly for the error text, so the test does not fix its wording. The
    // scratch folder keeps this attempt away from the cache under test.
    const std::string failure = syncdir::createSyncDir(first, syncdir::fileUriFromPath(scratch.path()))->connect().message;
    ASSERT_FALSE(failure.empty());

    CommunityNetworkGateway gateway(&config_);
    LogCapture log;
    EXPECT_EQ(connect(gateway).bytes, dataBytes());

    std::vector<std::pair<int, std::string>> sync;
    for (const auto& message : log.messages())
        if (message.second.rfind("Synchroniz", 0) == 0) sync.push_back(message);
    // 3 is the info level and 4 the warning level. Comparing the whole list also checks the order:
    // first host, its failure, second host.
    const std::vector<std::pair<int, std::string>> expected = {
        {3, "Synchronizing from: " + first},
        {4, "Synchronization failed: " + failure},
        {3, "Synchronizing from: " + second}};
    EXPECT_EQ(sync, expected);
    // The download must come from the host that answered, not from the first in the list.
    gateway.synchronize();
    EXPECT_EQ(readFile(fs::path(config_.syncPath) / dataFiles()[0].first), dataFiles()[0].second);
}

TEST_F(GatewayTest, HostFailuresAreFatal)
{
    struct Case {
        const char* name;
        std::vector<std::string> syncPaths;
        std::string minimumVersion;
        const char* key;
        const char* message;
    };
    // The first two cases pass the handshake and fail at the sync stage. In the last, the
    // configured version 2.0.2 is below the minimum 3.0, so the handshake itself is refused.
    const Case cases[] = {
        {"no sync hosts", {}, "", "SyncErrorDialog", "The data host named no sync hosts."},
        {"every host fails", {"/missing/manifest.json"}, "", "SyncErrorDialog", "All sync hosts failed."},
        {"outdated", {"/data/manifest.json"}, "3.0", "OutdatedDialog", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left in the shared services before a new host starts.
        webgate::Services::instance().shutdown();
        DataHostOptions options;
        options.syncPaths = c.syncPaths;
        options.minimumVersion = c.minimumVersion;
        startHost(options);
        CommunityNetworkGateway gateway(&config_);
        Connection connection;
        expectFailure([&] { connection = connect(gateway); }, true, c.key, c.message);
        host_.reset();
    }
}

TEST_F(GatewayTest, UnreachableHostIsAFatalNetworkError)
{
    // nothing else can take the port while it refuses
    const http_client::testing::RefusingPort refusing;
    // Makes the fixture's connect use this address instead of starting a host.
    serverUrl_ = "http://127.0.0.1:" + std::to_string(refusing.port()) + "/";
    CommunityNetworkGateway gateway(&config_);
    expectFailure([&] { connect(gateway); }, true, "NetworkError", "");
}

TEST_F(GatewayTest, ServicesWithoutADataHostAreAFatalNetworkError)
{
    CommunityNetworkGateway gateway(&config_);
    Connection c;
    // Calls the gateway directly, because the fixture's connect would initialise the services
    // first. It also relies on earlier tests having shut them down.
    expectFailure([&] { gateway.connect(c.properties, {}, c.message, c.stamp, c.bytes); }, true, "NetworkError",
                  "The network services are not initialized.");
    EXPECT_FALSE(webgate::Services::instance().initialized());  // the gateway starts nothing itself
}

TEST_F(GatewayTest, CancelledDownloadIsNotFatal)
{
    CommunityNetworkGateway gateway(&config_);
    // There must be something left to download, or the cancellation would have nothing to stop.
    ASSERT_GT(connect(gateway).bytes, 0u);
    // Cancels before synchronize starts; the request has to last until then and must end in the
    // non-fatal exception.
    gateway.cancelSync();
    expectFailure([&] { gateway.synchronize(); }, false, "SyncErrorDialog", "");
}

TEST_F(GatewayTest, AccountOperations)
{
    CommunityNetworkGateway gateway(&config_);
    EXPECT_EQ(gateway.getStoredUserName(), "");  // before connect
    // Reaches the shared services although connect has not run, and gets their error as a
    // non-fatal one.
    expectFailure([&] { gateway.login("ann", "pw"); }, false, "NetworkError", "");

    connect(gateway);
    gateway.signUp("ann@example.org", "ann", "open sesame");
    // Signing up also logs the user in, so the name is stored without a login call.
    EXPECT_EQ(gateway.getStoredUserName(), "ann");
    // Name and address are both in use here; the name's key is expected, as its bit is tested
    // first. The next call changes only the name, to single out the address.
    expectFailure([&] { gateway.signUp("ann@example.org", "ann", "x"); }, false, "UsernameTakenDialog",
                  "The user name is already taken.");
    expectFailure([&] { gateway.signUp("ann@example.org", "bob", "x"); }, false, "EmailTakenDialog", "");
    expectFailure([&] { gateway.signUp("bob@nowhere", "bob", "x"); }, false, "InvalidEmailDialog", "");
    expectFailure([&] { gateway.signUp("bob@example.org", "", "x"); }, false, "InvalidCredentials", "");

    gateway.logout();
    EXPECT_EQ(gateway.getStoredUserName(), "");
    expectFailure([&] { gateway.login("ann", "wrong"); }, false, "InvalidCredentials",
                  "Invalid user name or password.");
    // An unknown user gets the same key as a wrong password.
    expectFailure([&] { gateway.login("nobody", "open sesame"); }, false, "InvalidCredentials", "");
    gateway.login("ann", "open sesame");
    EXPECT_EQ(gateway.getStoredUserName(), "ann");

    // The writable data folder keeps the account and the name, never the password.
    bool found = false;
    // The host's state folder lies inside this one, so the search covers what the server stores as
    // well as the client.
    for (const auto& entry : fs::recursive_directory_iterator(config_.appDataPath)) {
        if (!entry.is_regular_file()) continue;
        const std::string text = readFile(entry.path());
        EXPECT_EQ(text.find("open sesame"), std::string::npos) << entry.path();
        // Finding the address proves that the walk reached the account's file; without that, the
        // absence of the password would show nothing.
        found = found || text.find("ann@example.org") != std::string::npos;
    }
    EXPECT_TRUE(found);
}
