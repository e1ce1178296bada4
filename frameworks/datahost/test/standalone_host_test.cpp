// The network services against the program calcuvia-datahost.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>

#include <chrono>
#include <thread>

#include "datahost/data_host.h"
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
    // Starts the program on port 0 and blocks until it prints its address or closes its output. In
    // the second case url_ stays empty, which connect() checks.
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
            // The lines are thrown away; the loop ends when the program's exit closes the pipe.
            for (std::string line; std::getline(*stream_, line);) {
            }
        });
    }
    ~HostProcess() { stop(); }

    // Ends the program once and keeps its exit status: later calls, such as the destructor's, find
    // no handle and return the stored value.
    int stop()
    {
        if (!handle_) return exitCode_;
        Poco::Process::requestTermination(handle_->id());
        exitCode_ = handle_->wait();
        // The join comes after the wait because the thread leaves its loop at the end of the
        // output, which comes with the end of the process.
        drain_.join();
        handle_.reset();
        return exitCode_;
    }
    const std::string& url() const { return url_; }

private:
    std::unique_ptr<Poco::ProcessHandle> handle_;
    std::unique_ptr<Poco::PipeInputStream> stream_;
    std::thread drain_;
    // Set in the constructor before the drain thread exists and not changed later, so url() needs
    // no lock.
    std::string url_;
    int exitCode_ = -1;
};

class StandaloneHost : public ::testing::Test {
protected:
    StandaloneHost() { datahost::testing::writeSampleData(dataRoot_.path()); }
    // Services outlives the test, so it is shut down here, before the folder members are
    // destroyed.
    ~StandaloneHost() override { Services::instance().shutdown(); }

    void connect(const HostProcess& host)
    {
        ASSERT_FALSE(host.url().empty());
        // Each launch may get another port, so the services drop the old connection before they
        // take the new URL.
        Services::instance().shutdown();
        ASSERT_TRUE(Services::instance().initialize(host.url(), appData_.str(), appData_.str(), webgate::Proxy()));
    }

    // Host state and client data are kept apart, so a test can tell which side stored something.
    TempDir dataRoot_, state_, appData_;
};

struct HostRun {
    int status = -1;  // the exit status; -1 when it did not end in time
    std::string out, err;
};

// Runs calcuvia-datahost with the arguments and waits at most 10 s for its end.
HostRun runHost(const std::vector<std::string>& arguments)
{
    // The argument array is built before fork(), since the child must not allocate. Its pointers
    // lead into `arguments`, which stays alive until the exec.
    std::vector<char*> argv{const_cast<char*>(DATAHOST_PROGRAM)};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int out[2], err[2];
    // Close-on-exec drops the pipe ends the program should not inherit; the copies that dup2 makes
    // on 1 and 2 do not carry the flag and stay open.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return HostRun();
    const pid_t child = ::fork();
    if (child == 0) {  // only async-signal-safe calls until exec
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::execv(DATAHOST_PROGRAM, argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    HostRun run;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Both pipes are watched together: reading one to its end first could leave the program
    // blocked on the other when that is full.
    pollfd pipes[] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* texts[] = {&run.out, &run.err};
    int open = 2;
    // `open` counts the pipes not yet at their end. That end can arrive because the parent has
    // closed its own write ends above; otherwise it would hold the pipes open until the deadline.
    while (open > 0 && std::chrono::steady_clock::now() < deadline) {
        if (::poll(pipes, 2, 100) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            // Any event counts, not just POLLIN: a closed pipe may report POLLHUP alone, and the
            // read that follows returns 0.
            if (!pipes[i].revents) continue;
            char buffer[4096];
            const ssize_t n = ::read(pipes[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                texts[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                pipes[i].fd = -1;  // poll skips it from now on
                --open;
            }
        }
    }
    // A pipe still open at the deadline means a program that has not finished; it is killed so
    // that waitpid does not wait on it for good.
    if (open > 0) ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A program killed here or ended by another signal keeps -1, so it cannot be taken for one of
    // the expected statuses.
    if (open == 0 && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    ::close(out[0]);
    ::close(err[0]);
    return run;
}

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
    // Stopping on request is a normal end with status 0, and the files searched below are read
    // after the host has finished writing.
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
    // The inner block has ended the first process, so the two do not run on the state folder at
    // the same time. The name comes back from appData_, the account from state_.
    HostProcess again(dataRoot_.str(), state_.str());
    connect(again);
    Services& services = Services::instance();
    EXPECT_EQ(services.serverUrl(), again.url());
    EXPECT_EQ(services.getStoredUserName(), "ann");
    EXPECT_TRUE(services.login(Credentials("ann", "pw")).good());
    EXPECT_EQ(services.registerUser("ann@example.org", Credentials("ann", "pw")).code(),
              Status::kUserNameTaken | Status::kEmailTaken);
}

TEST(DataHostProgram, RefusesBadArguments)
{
    TempDir root, state;
    // a port another data host listens on
    datahost::DataHostOptions options;
    options.dataRoot = root.str();
    options.stateDir = state.str();
    datahost::DataHost other(options);
    other.start();
    const std::string busy = std::to_string(other.port());

    const std::string usage = "usage: calcuvia-datahost --root DATA_FOLDER";
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        // 0 for help, 2 for arguments that are refused, 1 when the arguments are well formed but
        // the host cannot start.
        int status;
        std::string out;  // what the output starts with
        std::string err;  // what the error output contains
    };
    // Help is given even when --state is missing. 99999 is a number but above the highest port,
    // 65535, and gets the same message as abc.
    const Case cases[] = {
        {"help", {"--help"}, 0, usage, ""},
        {"short help", {"--root", root.str(), "-h"}, 0, usage, ""},
        {"port not a number", {"--root", root.str(), "--state", state.str(), "--port", "abc"}, 2, "",
         "not a port: abc\n" + usage},
        {"port above 65535", {"--root", root.str(), "--state", state.str(), "--port", "99999"}, 2, "",
         "not a port: 99999\n" + usage},
        {"negative port", {"--root", root.str(), "--state", state.str(), "--port", "-1"}, 2, "", "not a port: -1"},
        {"no root", {"--state", state.str()}, 2, "", "--root is missing\n" + usage},
        {"no state", {"--root", root.str()}, 2, "", "--state is missing\n" + usage},
        {"no value", {"--root", root.str(), "--state"}, 2, "", "--state needs a value\n" + usage},
        {"unknown option", {"--root", root.str(), "--state", state.str(), "--verbose"}, 2, "",
         "unknown option --verbose\n" + usage},
        {"device properties not JSON", {"--root", root.str(), "--state", state.str(), "--device-properties",
                                        root.str("missing.json")}, 2, "", "not a JSON object: "},
        {"root does not exist", {"--root", root.str("missing"), "--state", state.str()}, 1, "",
         "the data folder does not exist: " + root.str("missing")},
        {"port in use", {"--root", root.str(), "--state", state.str(), "--port", busy}, 1, "",
         "cannot listen on 127.0.0.1:" + busy + ": Address already in use"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HostRun run = runHost(c.arguments);
        EXPECT_EQ(run.status, c.status) << run.err;
        // An empty prefix matches whatever was printed, so the cases that expect no output are
        // checked for emptiness separately; the error output is handled alike below.
        EXPECT_EQ(run.out.rfind(c.out, 0), 0u) << run.out;
        if (c.out.empty()) {
            EXPECT_EQ(run.out, "");
        }
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        if (c.err.empty()) {
            EXPECT_EQ(run.err, "");
        }
    }
}
