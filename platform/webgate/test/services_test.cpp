// The network services without a data host: what they refuse, and that they start nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "http_client/testing/loopback_listener.h"
#include "webgate/services.h"

namespace fs = std::filesystem;
using webgate::Credentials;
using webgate::Services;
using webgate::Status;

namespace {

// The TCP sockets of this process that listen.
std::size_t listeningSockets()
{
    // Both tables feed one set, and its entries are spelled like the descriptor link targets so
    // that the second loop can compare plain strings.
    std::set<std::string> listening;  // "socket:[inode]"
    for (const char* table : {"/proc/self/net/tcp", "/proc/self/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);  // the column names
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            // The inode is the tenth field; the nine before it are read only to reach it.
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            // 0A is the kernel's hexadecimal code for a TCP socket in the listening state.
            if (state == "0A") listening.insert("socket:[" + inode + "]");
        }
    }
    std::size_t count = 0;
    // The tables list sockets of the whole network namespace, so only an inode that one of this
    // process's own descriptors points to counts.
    for (const fs::directory_entry& fd : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        // A link that cannot be read gives an empty path, which matches no entry, instead of
        // throwing.
        if (listening.count(fs::read_symlink(fd.path(), error).string())) ++count;
    }
    return count;
}

// The environment that once made the services start a data host of their own.
class OldServerEnvironment {
public:
    // With the server variable removed and the data host root set, a start triggered by the
    // environment would show up as a new listening socket.
    OldServerEnvironment()
    {
        ::unsetenv("CALCUVIA_SERVER");
        ::setenv("CALCUVIA_DATAHOST_ROOT", "/", 1);
    }
    ~OldServerEnvironment() { ::unsetenv("CALCUVIA_DATAHOST_ROOT"); }
};

// Passed for both path arguments. The exists() checks hold only while nothing else has left this
// path behind.
const std::string kDataPath = (fs::temp_directory_path() / "webgate services test (never written)").string();

// The services are one process-wide instance, so state would leak from test to test. The
// destructor shuts them down even when an ASSERT has ended the test body early.
class ServicesTest : public ::testing::Test {
protected:
    ~ServicesTest() override { Services::instance().shutdown(); }
};

}  // namespace

// When another test ran earlier, this also needs shutdown() to have dropped that test's address
// and refusal reason, as the general message is expected here.
TEST_F(ServicesTest, CallsBeforeInitializeFailWithoutContact)
{
    Services& services = Services::instance();
    EXPECT_FALSE(services.initialized());
    EXPECT_EQ(services.serverUrl(), "");
    EXPECT_EQ(services.testBegin("{}").code(), Status::kNotInitialized);
    EXPECT_EQ(services.endTest("{}").code(), Status::kNotInitialized);
    const Status login = services.login(Credentials("ann", "pw"));
    EXPECT_EQ(login.code(), Status::kNotInitialized);
    EXPECT_EQ(login.toString(), "The network services are not initialized.");
    EXPECT_EQ(services.getStoredUserName(), "");
}

TEST_F(ServicesTest, InitializeWithoutAnAddressStartsNothingAndSaysWhy)
{
    OldServerEnvironment environment;
    // Counted first, so listeners the process already had do not matter; only a difference fails
    // the test.
    const std::size_t before = listeningSockets();
    Services& services = Services::instance();
    EXPECT_FALSE(services.initialize("", kDataPath, kDataPath, webgate::Proxy()));
    EXPECT_FALSE(services.initialized());
    EXPECT_EQ(services.serverUrl(), "");
    EXPECT_EQ(listeningSockets(), before);
    EXPECT_FALSE(fs::exists(kDataPath));

    std::string message, stamp;
    std::vector<std::string> hosts;
    // A call after a refused initialize reports the reason for that refusal, not the general text
    // of the test above, under the same code.
    const Status status = services.handshake("linux", "calcuvia", "2.0.2", "box", "en_US", "s", "s", "b", message,
                                             stamp, hosts);
    EXPECT_EQ(status.code(), Status::kNotInitialized);
    EXPECT_EQ(status.toString(), "The network services were given no data host address.");
    EXPECT_TRUE(hosts.empty());
}

TEST_F(ServicesTest, TheEnvironmentNamesNoHost)
{
    // Only the caller names the data host.
    ::setenv("CALCUVIA_SERVER", "http://127.0.0.1:9/", 1);
    // EXPECT rather than ASSERT lets the test go on after a failure, so the variable is still
    // removed for later tests.
    EXPECT_FALSE(Services::instance().initialize("", kDataPath, kDataPath, webgate::Proxy()));
    ::unsetenv("CALCUVIA_SERVER");
    EXPECT_FALSE(Services::instance().initialized());
}

TEST_F(ServicesTest, AddressesThatNameNoHttpOrHttpsDataHostAreRefused)
{
    // In order: a foreign scheme, no scheme, an empty host, a port above 65535, a user name in the
    // address and a space in the path.
    for (const char* address : {"ftp://127.0.0.1/", "127.0.0.1:8080", "http:///nohost", "http://host:99999/",
                                "http://user@host/", "http://host/a path"}) {
        EXPECT_FALSE(Services::instance().initialize(address, kDataPath, kDataPath, webgate::Proxy())) << address;
        EXPECT_FALSE(Services::instance().initialized());
        const Status status = Services::instance().testBegin("{}");
        EXPECT_EQ(status.code(), Status::kNotInitialized);
        // Each round must replace the reason of the round before, since the message has to quote
        // the address just refused.
        EXPECT_NE(status.toString().find(address), std::string::npos) << status.toString();
    }
}

TEST_F(ServicesTest, PasswordsAreNotSentToARemoteHostOverPlainHttp)
{
    // Plain http to a remote host is accepted at this point; the refusal comes only with the calls
    // that carry a password. The host lies in a range reserved for documentation.
    ASSERT_TRUE(Services::instance().initialize("http://192.0.2.10:8080/", kDataPath, kDataPath, webgate::Proxy()));
    EXPECT_EQ(Services::instance().serverUrl(), "http://192.0.2.10:8080/");
    // kRefused sets this apart from a failed connection, which the next test sees as
    // kTransportError.
    EXPECT_EQ(Services::instance().login(Credentials("ann", "pw")).code(), Status::kRefused);
    EXPECT_EQ(Services::instance().registerUser("ann@example.org", Credentials("ann", "pw")).code(),
              Status::kRefused);
    EXPECT_EQ(Services::instance().getStoredUserName(), "");
}

TEST_F(ServicesTest, PasswordsGoToARemoteHostOverHttps)
{
    // A proxy that refuses connections: a call let through fails at once, and nothing is sent.
    const http_client::testing::RefusingPort refusing;
    webgate::Proxy proxy;
    proxy.host = "127.0.0.1";
    proxy.port = refusing.port();
    ASSERT_TRUE(Services::instance().initialize("https://192.0.2.10:8443/", kDataPath, kDataPath, proxy));
    EXPECT_EQ(Services::instance().serverUrl(), "https://192.0.2.10:8443/");
    // Both calls finish, login first, before the loop body checks either status. A transport error
    // shows that the call got past the password rule and failed at the proxy.
    for (const Status& status : {Services::instance().login(Credentials("ann", "pw")),
                                 Services::instance().registerUser("ann@example.org", Credentials("ann", "pw"))}) {
        EXPECT_EQ(status.code(), Status::kTransportError) << status.toString();
        EXPECT_NE(status.toString().find("cannot be reached"), std::string::npos) << status.toString();
    }
    // A login that failed must leave no user name behind.
    EXPECT_EQ(Services::instance().getStoredUserName(), "");
    EXPECT_FALSE(fs::exists(kDataPath));
}
