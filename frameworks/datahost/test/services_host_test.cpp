// The network services against a data host on loopback, as the program uses them.
#include <gtest/gtest.h>

#include <sstream>

#include "datahost/testing/served_host.h"
#include "lx/json.h"
#include "lx/result.h"
#include "syncdir/sync_dir.h"
#include "test_support.h"
#include "webgate/services.h"

using datahost::DataHostOptions;
using datahost::testing::ServedHost;
using datahost::testing::TempDir;
using webgate::Credentials;
using webgate::Services;
using webgate::Status;

namespace {

// The result of one handshake: the status, and the three values that Services fills through output
// arguments.
struct Handshake {
    Status status;
    std::string message;
    std::string stamp;
    std::vector<std::string> hosts;
};

Handshake handshake(const std::string& version = "2.0.2")
{
    Handshake h;
    h.status = Services::instance().handshake("linux", "calcuvia", version, "box", "en_US", "store", "store",
                                              "org.calcuvia", h.message, h.stamp, h.hosts);
    return h;
}

// Gives each test its own data folder with the sample files and its own application data folder.
// The fixture does not start the host, so a test can alter the options first. Services is one
// instance shared by the tests, so each start() has to point it at the new host.
class HostedServices : public ::testing::Test {
protected:
    HostedServices() { datahost::testing::writeSampleData(dataRoot_.path()); }

    DataHostOptions options(const std::string& dataRoot = std::string())
    {
        DataHostOptions o;
        o.dataRoot = dataRoot.empty() ? dataRoot_.str() : dataRoot;
        // The host's state lies inside the application data folder, so a host started later in the
        // same test finds the earlier accounts, and a search of appData_ covers both sides.
        o.stateDir = (appData_.path() / "datahost").string();
        return o;
    }
    // Starts the host and points the services at it.
    void start(const DataHostOptions& o)
    {
        // The old host must be gone before the new one is built; assigning alone would construct
        // the second while the first still runs on the same state folder.
        host_.reset();
        host_ = std::make_unique<ServedHost>(o, appData_.str());
        // A failed assertion leaves start() but not the calling test.
        ASSERT_TRUE(host_->connectServices());
    }
    void start() { start(options()); }

    // Syncs the host's first sync host into an empty folder of the test; returns the result.
    syncdir::SyncResult sync(const std::string& target)
    {
        const Handshake h = handshake();
        EXPECT_EQ(h.hosts.size(), 1u);
        // ASSERT macros need a void function, so an empty host list is recorded above and a
        // default result returned before hosts[0] is read.
        if (h.hosts.empty()) return syncdir::SyncResult();
        std::unique_ptr<syncdir::SyncDir> sync = syncdir::createSyncDir(h.hosts[0], syncdir::fileUriFromPath(target));
        const syncdir::SyncInfo manifest = sync->connect();
        EXPECT_EQ(manifest.status, 0) << manifest.message;
        const syncdir::SyncInfo plan = sync->plan();
        EXPECT_EQ(plan.status, 0) << plan.message;
        return sync->sync();
    }

    // host_ is declared last and so destroyed first, while the folders it serves and writes to
    // still exist.
    TempDir dataRoot_, appData_;
    std::unique_ptr<ServedHost> host_;
};

}  // namespace

TEST_F(HostedServices, HandshakeNamesTheHostsManifest)
{
    start();
    Services& services = Services::instance();
    EXPECT_TRUE(services.initialized());
    EXPECT_EQ(services.serverUrl(), host_->url());
    // rfind with start 0 can match only at the front, so this is a prefix test.
    EXPECT_EQ(services.serverUrl().rfind("http://127.0.0.1:", 0), 0u) << services.serverUrl();
    const Handshake h = handshake();
    ASSERT_TRUE(h.status.good()) << h.status.toString();
    EXPECT_EQ(h.hosts, std::vector<std::string>{services.serverUrl() + "data/manifest.json"});

    std::string server;
    ASSERT_TRUE(services.getDeviceInfo("{\"device/name\": \"box\"}", server).good());
    EXPECT_EQ(server, "{}");
    // An array is valid JSON but not an object, and is refused.
    EXPECT_EQ(services.getDeviceInfo("[1, 2]", server).code(), Status::kRefused);
}

TEST_F(HostedServices, HandshakeCarriesTheServerMessage)
{
    DataHostOptions o = options();
    o.message = "Maintenance tonight";
    o.messageTime = "2026-12-18T10:00:00Z";
    start(o);
    const Handshake h = handshake();
    ASSERT_TRUE(h.status.good()) << h.status.toString();
    EXPECT_EQ(h.message, "Maintenance tonight");
    EXPECT_EQ(h.stamp, "2026-12-18T10:00:00Z");
}

TEST_F(HostedServices, OldVersionsAreToldTheyAreOutdated)
{
    DataHostOptions o = options();
    o.minimumVersion = "2.1";
    start(o);
    const Handshake old = handshake("2.0.2");
    EXPECT_EQ(old.status.code(), Status::kOutdated);
    EXPECT_NE(old.status.toString().find("2.1"), std::string::npos);
    // 2.0.2 counts as older than 2.1, while 2.1.0, with one part more, does not.
    EXPECT_TRUE(handshake("2.1.0").status.good());
}

TEST_F(HostedServices, SyncHostsOffTheHostsOriginAreDropped)
{
    DataHostOptions o = options();
    // The first entry has another origin and is dropped; the two paths are resolved against the
    // host's own URL and keep their order.
    o.syncPaths = {"http://203.0.113.7/data/manifest.json", "/first/manifest.json", "/data/manifest.json"};
    start(o);
    const Handshake h = handshake();
    ASSERT_TRUE(h.status.good());
    EXPECT_EQ(h.hosts, (std::vector<std::string>{host_->url() + "first/manifest.json",
                                                  host_->url() + "data/manifest.json"}));
}

TEST_F(HostedServices, DeviceRecordAnswersTheHostsProperties)
{
    DataHostOptions o = options();
    lx::JsonValue properties = lx::JsonValue::object();
    properties["server/restriction_reason/cl_swell"] = "Not on this device";
    o.deviceProperties = properties;
    start(o);
    std::string server;
    ASSERT_TRUE(Services::instance().getDeviceInfo("{\"device/name\": \"box\"}", server).good());
    EXPECT_EQ(server, properties.toString(false));
}

TEST_F(HostedServices, InitializeAgainKeepsTheConnection)
{
    start();
    ASSERT_TRUE(Services::instance().registerUser("ann@example.org", Credentials("ann", "pw")).good());
    EXPECT_TRUE(host_->connectServices());
    EXPECT_EQ(Services::instance().getStoredUserName(), "ann");
    EXPECT_EQ(Services::instance().serverUrl(), host_->url());
}

TEST_F(HostedServices, SyncFillsAnEmptyCacheFolderAndFollowsChanges)
{
    start();
    TempDir cache;
    const std::string target = cache.str("synchronized");
    syncdir::SyncResult result = sync(target);
    ASSERT_EQ(result.status, 0) << result.message;
    for (const auto& file : datahost::testing::sampleDataFiles())
        EXPECT_EQ(datahost::testing::readFile(std::filesystem::path(target) / file.first), file.second) << file.first;

    // A file changed while the host runs is synced with its new checksum.
    const auto changed = datahost::testing::sampleDataFiles()[0];
    // The longer text changes size and digest; the host is not restarted, so the second sync must
    // get a manifest that reflects the folder as it is now.
    datahost::testing::writeFile(dataRoot_.path() / changed.first, changed.second + "changed\n");
    result = sync(target);
    ASSERT_EQ(result.status, 0) << result.message;
    EXPECT_EQ(datahost::testing::readFile(std::filesystem::path(target) / changed.first), changed.second + "changed\n");
}

TEST_F(HostedServices, SignUpLoginAndLogout)
{
    start();
    Services& services = Services::instance();
    ASSERT_TRUE(services.registerUser("ann@example.org", Credentials("ann", "s3cret pass")).good());
    EXPECT_EQ(services.getStoredUserName(), "ann");

    const Status taken = services.registerUser("ann@example.org", Credentials("ann", "other"));
    // The code is a set of flags: both the name and the address are taken, so both bits are set,
    // while the text mentions just the name.
    EXPECT_EQ(taken.code(), Status::kUserNameTaken | Status::kEmailTaken);
    EXPECT_EQ(taken.toString(), "The user name is already taken.");
    EXPECT_EQ(services.registerUser("bob@nowhere", Credentials("bob", "pw")).code(), Status::kInvalidEmail);

    ASSERT_TRUE(services.logout().good());
    EXPECT_EQ(services.getStoredUserName(), "");

    EXPECT_EQ(services.login(Credentials("ann", "wrong")).code(), Status::kInvalidCredentials);
    // An unknown name gets the same code as a wrong password, so the answer does not tell which
    // names exist.
    EXPECT_EQ(services.login(Credentials("nobody", "s3cret pass")).code(), Status::kInvalidCredentials);
    EXPECT_EQ(services.getStoredUserName(), "");
    ASSERT_TRUE(services.login(Credentials("ann", "s3cret pass")).good());
    EXPECT_EQ(services.getStoredUserName(), "ann");

    // Neither the accounts nor the remembered name keep the password.
    EXPECT_TRUE(datahost::testing::anyFileContains(appData_.path(), "ann@example.org"));
    // The address found above shows that the search does reach the account data, so a miss here
    // means something. The first part of the password is enough to catch a partial copy.
    EXPECT_FALSE(datahost::testing::anyFileContains(appData_.path(), "s3cret"));
}

TEST_F(HostedServices, RemembersTheUserNameAcrossARestart)
{
    start();
    Services& services = Services::instance();
    ASSERT_TRUE(services.registerUser("ann@example.org", Credentials("ann", "pw")).good());

    // shutdown() clears the name in memory but not on disk: the next start() uses the same folders
    // and the name is back. logout() does erase it, so the third start() finds none.
    services.shutdown();
    EXPECT_FALSE(services.initialized());
    EXPECT_EQ(services.getStoredUserName(), "");

    start();
    EXPECT_EQ(services.getStoredUserName(), "ann");
    EXPECT_TRUE(services.login(Credentials("ann", "pw")).good());  // the account outlived the host
    ASSERT_TRUE(services.logout().good());

    start();
    EXPECT_EQ(services.getStoredUserName(), "");
}

TEST_F(HostedServices, RecordsTestBeginAndEnd)
{
    start();
    Services& services = Services::instance();
    ASSERT_TRUE(services.testBegin("{\"test_id\": \"cl_dermis_1cam\"}").good());
    ASSERT_TRUE(services.endTest("{\"results\": [{\"status\": \"OK\"}]}").good());

    std::istringstream lines(datahost::testing::readFile(appData_.path() / "datahost" / "test_notices.jsonl"));
    std::vector<lx::JsonValue> notices;
    // One JSON object a line, in order of arrival: the text given to testBegin comes back under
    // "descriptor", the one given to endTest under "result".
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

TEST_F(HostedServices, MissingDataFolderFailsTheManifestNotTheStart)
{
    // The host starts and the handshake still names a manifest; the error appears when connect()
    // asks for it.
    start(options(dataRoot_.str("no such folder")));
    const Handshake h = handshake();
    ASSERT_EQ(h.hosts.size(), 1u);
    TempDir cache;
    std::unique_ptr<syncdir::SyncDir> sync = syncdir::createSyncDir(h.hosts[0], syncdir::fileUriFromPath(cache.str()));
    EXPECT_NE(sync->connect().status, 0);
}
