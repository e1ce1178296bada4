// The network services against the program calcuvia-datahost.
#include <gtest/gtest.h>

#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>

#include <thread>

#include "syncdir/sync_dir.h"
#include "test_support.h"
#include "webgate/services.h"

using datahost::testing::TempDir;
using webgate::Credentials;
using webgate::Services;
using webgate::Status;

namespace {

// calcuvia-datahost on an ephemeral port, stopped with SIGTERM.
class HostProcess {
public:
    HostProcess(const std::string& root, const std::string& state)
    {
        Poco::Pipe out;
        handle_ = std::make_unique<Poco::ProcessHandle>(Poco::Process::launch(
            DATAHOST_PROGRAM, {"--root", root, "--state", state, "--port", "0"}, nullptr, &out, nullptr));
        stream_ = std::make_unique<Poco::PipeInputStream>(out);
        const std::string prefix = "listening on ";
        for (std::string line; url_.empty() && std::getline(*stream_, line);)
            if (line.rfind(prefix, 0) == 0) url_ = line.substr(prefix.size());
        // Keep reading so that the host never blocks on a full pipe.
        drain_ = std::thread([this] {
            for (std::string line; std::getline(*stream_, line);) {
            }
        });
    }
    ~HostProcess() { stop(); }

    int stop()
    {
        if (!handle_) return exitCode_;
        Poco::Process::requestTermination(handle_->id());
        exitCode_ = handle_->wait();
        drain_.join();
        handle_.reset();
        return exitCode_;
    }
    const std::string& url() const { return url_; }

private:
    std::unique_ptr<Poco::ProcessHandle> handle_;
    std::unique_ptr<Poco::PipeInputStream> stream_;
    std::thread drain_;
    std::string url_;
    int exitCode_ = -1;
};

class StandaloneHost : public ::testing::Test {
protected:
    StandaloneHost() { datahost::testing::writeSampleData(dataRoot_.path()); }
    ~StandaloneHost() override { Services::instance().shutdown(); }

    void connect(const HostProcess& host)
    {
        ASSERT_FALSE(host.url().empty());
        Services::instance().shutdown();
        ASSERT_TRUE(Services::instance().initialize(host.url(), appData_.str(), appData_.str(), webgate::Proxy()));
    }

    TempDir dataRoot_, state_, appData_;
};

}  // namespace

TEST_F(StandaloneHost, ServesHandshakeSyncAndAccounts)
{
    HostProcess host(dataRoot_.str(), state_.str());
    connect(host);
    Services& services = Services::instance();
    EXPECT_EQ(services.serverUrl(), host.url());

    std::string message, stamp;
    std::vector<std::string> hosts;
    ASSERT_TRUE(services.handshake("linux", "calcuvia", "2.0.2", "box", "en_US", "s", "s", "b", message, stamp, hosts)
                    .good());
    ASSERT_EQ(hosts, std::vector<std::string>{host.url() + "data/manifest.json"});

    TempDir cache;
    std::unique_ptr<syncdir::SyncDir> sync = syncdir::createSyncDir(hosts[0], syncdir::fileUriFromPath(cache.str()));
    ASSERT_EQ(sync->connect().status, 0);
    ASSERT_EQ(sync->plan().status, 0);
    const syncdir::SyncResult result = sync->sync();
    ASSERT_EQ(result.status, 0) << result.message;
    for (const auto& file : datahost::testing::sampleDataFiles())
        EXPECT_EQ(datahost::testing::readFile(cache.path() / file.first), file.second) << file.first;

    ASSERT_TRUE(services.registerUser("ann@example.org", Credentials("ann", "pa55word")).good());
    EXPECT_EQ(services.login(Credentials("ann", "wrong")).code(), Status::kInvalidCredentials);
    EXPECT_EQ(services.login(Credentials("bob", "pa55word")).code(), Status::kInvalidCredentials);
    EXPECT_TRUE(services.logout().good());
    EXPECT_EQ(host.stop(), 0);

    // The accounts stay with the host's state folder, never with a password in clear.
    EXPECT_TRUE(datahost::testing::anyFileContains(state_.path(), "ann@example.org"));
    EXPECT_FALSE(datahost::testing::anyFileContains(state_.path(), "pa55word"));
    EXPECT_FALSE(datahost::testing::anyFileContains(appData_.path(), "pa55word"));
}

TEST_F(StandaloneHost, AccountsAndRememberedNameSurviveRestarts)
{
    {
        HostProcess host(dataRoot_.str(), state_.str());
        connect(host);
        ASSERT_TRUE(Services::instance().registerUser("ann@example.org", Credentials("ann", "pw")).good());
    }
    HostProcess again(dataRoot_.str(), state_.str());
    connect(again);
    Services& services = Services::instance();
    EXPECT_EQ(services.serverUrl(), again.url());
    EXPECT_EQ(services.getStoredUserName(), "ann");
    EXPECT_TRUE(services.login(Credentials("ann", "pw")).good());
    EXPECT_EQ(services.registerUser("ann@example.org", Credentials("ann", "pw")).code(),
              Status::kUserNameTaken | Status::kEmailTaken);
}
