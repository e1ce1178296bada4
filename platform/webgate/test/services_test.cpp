// The network services against the embedded data host.
#include <gtest/gtest.h>

#include <sstream>

#include "lx/json.h"
#include "lx/result.h"
#include "syncdir/sync_dir.h"
#include "test_support.h"
#include "webgate/services.h"

using webgate::Credentials;
using webgate::Services;
using webgate::Status;
using webgate::testing::ScopedEnv;
using webgate::testing::TempDir;

namespace {

class EmbeddedHost : public ::testing::Test {
protected:
    EmbeddedHost() : noServer_("CALCUVIA_SERVER", ""), root_("CALCUVIA_DATAHOST_ROOT", dataRoot_.str())
    {
        ::unsetenv("CALCUVIA_SERVER");
        webgate::testing::writeSampleData(dataRoot_.path());
    }
    ~EmbeddedHost() override { Services::instance().shutdown(); }

    void start() { ASSERT_TRUE(Services::instance().initialize(appData_.str(), appData_.str(), webgate::Proxy())); }

    std::vector<std::string> handshake()
    {
        std::string message, stamp;
        std::vector<std::string> hosts;
        const Status status = Services::instance().handshake("linux", "calcuvia", "2.0.2", "box", "en_US", "store",
                                                             "store", "org.calcuvia", message, stamp, hosts);
        EXPECT_TRUE(status.good()) << status.toString();
        return hosts;
    }

    TempDir dataRoot_;
    TempDir appData_;
    ScopedEnv noServer_;
    ScopedEnv root_;
};

}  // namespace

TEST_F(EmbeddedHost, CallsBeforeInitializeFailWithoutContact)
{
    Services& services = Services::instance();
    EXPECT_FALSE(services.initialized());
    EXPECT_EQ(services.testBegin("{}").code(), Status::kNotInitialized);
    EXPECT_EQ(services.endTest("{}").code(), Status::kNotInitialized);
    EXPECT_EQ(services.login(Credentials("ann", "pw")).code(), Status::kNotInitialized);
    EXPECT_EQ(services.getStoredUserName(), "");
}

TEST_F(EmbeddedHost, HandshakeNamesTheEmbeddedHostsManifest)
{
    start();
    Services& services = Services::instance();
    EXPECT_TRUE(services.initialized());
    EXPECT_EQ(services.serverUrl().rfind("http://127.0.0.1:", 0), 0u) << services.serverUrl();
    EXPECT_EQ(handshake(), std::vector<std::string>{services.serverUrl() + "data/manifest.json"});

    std::string server;
    ASSERT_TRUE(services.getDeviceInfo("{\"device/name\": \"box\"}", server).good());
    EXPECT_EQ(server, "{}");
    EXPECT_EQ(services.getDeviceInfo("[1, 2]", server).code(), Status::kRefused);
}

TEST_F(EmbeddedHost, InitializeAgainKeepsTheHost)
{
    start();
    const std::string url = Services::instance().serverUrl();
    start();
    EXPECT_EQ(Services::instance().serverUrl(), url);
}

TEST_F(EmbeddedHost, SyncFillsAnEmptyCacheFolder)
{
    start();
    const std::vector<std::string> hosts = handshake();
    ASSERT_EQ(hosts.size(), 1u);
    TempDir cache;
    const std::string target = cache.str("synchronized");
    std::unique_ptr<syncdir::SyncDir> sync = syncdir::createSyncDir(hosts[0], syncdir::fileUriFromPath(target));
    ASSERT_TRUE(sync);
    const syncdir::SyncInfo manifest = sync->connect();
    ASSERT_EQ(manifest.status, 0) << manifest.message;
    EXPECT_EQ(manifest.files, webgate::testing::sampleDataFiles().size());
    const syncdir::SyncInfo plan = sync->plan();
    ASSERT_EQ(plan.status, 0) << plan.message;
    EXPECT_EQ(plan.upToDateFiles, 0u);
    const syncdir::SyncResult result = sync->sync();
    ASSERT_EQ(result.status, 0) << result.message;
    for (const auto& file : webgate::testing::sampleDataFiles())
        EXPECT_EQ(webgate::testing::readFile(std::filesystem::path(target) / file.first), file.second) << file.first;

    // A second plan finds everything up to date.
    std::unique_ptr<syncdir::SyncDir> again = syncdir::createSyncDir(hosts[0], syncdir::fileUriFromPath(target));
    ASSERT_EQ(again->connect().status, 0);
    EXPECT_EQ(again->plan().upToDateFiles, webgate::testing::sampleDataFiles().size());
}

TEST_F(EmbeddedHost, SignUpLoginAndLogout)
{
    start();
    Services& services = Services::instance();
    ASSERT_TRUE(services.registerUser("ann@example.org", Credentials("ann", "s3cret pass")).good());
    EXPECT_EQ(services.getStoredUserName(), "ann");

    const Status taken = services.registerUser("ann@example.org", Credentials("ann", "other"));
    EXPECT_EQ(taken.code(), Status::kUserNameTaken | Status::kEmailTaken);
    EXPECT_EQ(taken.toString(), "The user name is already taken.");
    EXPECT_EQ(services.registerUser("bob@nowhere", Credentials("bob", "pw")).code(), Status::kInvalidEmail);

    ASSERT_TRUE(services.logout().good());
    EXPECT_EQ(services.getStoredUserName(), "");

    EXPECT_EQ(services.login(Credentials("ann", "wrong")).code(), Status::kInvalidCredentials);
    EXPECT_EQ(services.login(Credentials("nobody", "s3cret pass")).code(), Status::kInvalidCredentials);
    EXPECT_EQ(services.getStoredUserName(), "");
    ASSERT_TRUE(services.login(Credentials("ann", "s3cret pass")).good());
    EXPECT_EQ(services.getStoredUserName(), "ann");

    // Neither the accounts nor the remembered name keep the password.
    EXPECT_TRUE(webgate::testing::anyFileContains(appData_.path(), "ann@example.org"));
    EXPECT_FALSE(webgate::testing::anyFileContains(appData_.path(), "s3cret"));
}

TEST_F(EmbeddedHost, RemembersTheUserNameAcrossARestart)
{
    start();
    Services& services = Services::instance();
    ASSERT_TRUE(services.registerUser("ann@example.org", Credentials("ann", "pw")).good());

    services.shutdown();
    EXPECT_FALSE(services.initialized());
    EXPECT_EQ(services.getStoredUserName(), "");

    start();
    EXPECT_EQ(services.getStoredUserName(), "ann");
    EXPECT_TRUE(services.login(Credentials("ann", "pw")).good());  // the account outlived the host
    ASSERT_TRUE(services.logout().good());

    services.shutdown();
    start();
    EXPECT_EQ(services.getStoredUserName(), "");
}

TEST_F(EmbeddedHost, RecordsTestBeginAndEnd)
{
    start();
    Services& services = Services::instance();
    ASSERT_TRUE(services.testBegin("{\"test_id\": \"cl_dermis_1cam\"}").good());
    ASSERT_TRUE(services.endTest("{\"results\": [{\"status\": \"OK\"}]}").good());

    std::istringstream lines(webgate::testing::readFile(appData_.path() / "datahost" / "test_notices.jsonl"));
    std::vector<lx::JsonValue> notices;
    for (std::string line; std::getline(lines, line);) {
        lx::JsonValue notice;
        lx::Result result;
        ASSERT_TRUE(notice.fromString(line, result)) << line;
        notices.push_back(notice);
    }
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0]["event"].str(), "begin");
    EXPECT_EQ(notices[0]["descriptor"]["test_id"].str(), "cl_dermis_1cam");
    EXPECT_EQ(notices[1]["event"].str(), "end");
    EXPECT_EQ(notices[1]["result"]["results"][0]["status"].str(), "OK");
}

TEST_F(EmbeddedHost, MissingDataFolderFailsTheManifestNotTheStart)
{
    ScopedEnv missing("CALCUVIA_DATAHOST_ROOT", dataRoot_.str("no such folder"));
    start();
    const std::vector<std::string> hosts = handshake();
    ASSERT_EQ(hosts.size(), 1u);
    TempDir cache;
    std::unique_ptr<syncdir::SyncDir> sync = syncdir::createSyncDir(hosts[0], syncdir::fileUriFromPath(cache.str()));
    EXPECT_NE(sync->connect().status, 0);
}
