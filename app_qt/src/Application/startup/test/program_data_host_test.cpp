// The program's choice of data host and the embedded host it starts.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

#include "application/program_data_host.h"
#include "datahost/data_host.h"
#include "http_client/session.h"
#include "webgate/services.h"

using webgate::Services;

namespace {

// The body of a GET of `path` on the host of `url`; empty when it fails.
std::string get(const std::string& url, const std::string& path)
{
    http_client::Request request;
    std::string error, body;
    if (!http_client::parseUrl(url, request.url, error)) return std::string();
    request.url.path = path;
    http_client::Session session;
    // The chain stops at the first failure, so the status is read only after a successful open and
    // the body only after a 200. A 404 and a refused connection therefore both end as an empty
    // string.
    const bool ok = session.open(request, http_client::Limits()) && session.status() == 200 && session.readBody(body);
    return ok ? body : std::string();
}

void writeFile(const QString& file, const QByteArray& content)
{
    // QFile does not create folders, so the parents, such as data/localization, are made first.
    QDir().mkpath(QFileInfo(file).path());
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(content);
}

// Goes through the shared Services instance, so it tests the server that the living
// ProgramDataHost has set there.
bool handshakes()
{
    std::string message, stamp;
    std::vector<std::string> hosts;
    return Services::instance()
        .handshake("linux", "calcuvia", "2.0.2", "box", "en_US", "s", "s", "b", message, stamp, hosts)
        .good();
}

// ProgramDataHost reads both variables when it is constructed, so they are cleared before and
// after each test. The installation and the other folder hold different files, which lets a
// manifest show which of them is served.
class ProgramDataHostTest : public ::testing::Test {
protected:
    ProgramDataHostTest()
    {
        ::unsetenv("CALCUVIA_SERVER");
        ::unsetenv("CALCUVIA_DATAHOST_ROOT");
        writeFile(installation_.filePath("data/localization/strings_en.xml"), "<strings/>");
        writeFile(other_.filePath("other.txt"), "other");
    }
    ~ProgramDataHostTest() override
    {
        ::unsetenv("CALCUVIA_SERVER");
        ::unsetenv("CALCUVIA_DATAHOST_ROOT");
    }

    QTemporaryDir installation_, data_, other_;
};

}  // namespace

TEST_F(ProgramDataHostTest, WithoutAServerItRunsOneOnLoopbackForTheInstallation)
{
    // Declared outside the block so that the address can still be tried once the host is gone.
    std::string url;
    {
        const ProgramDataHost host(installation_.path(), data_.path());
        ASSERT_TRUE(host.embedded());
        url = host.url();
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test that leaves the port open.
        EXPECT_EQ(url.rfind("http://127.0.0.1:", 0), 0u) << url;
        EXPECT_EQ(Services::instance().serverUrl(), url);
        EXPECT_TRUE(handshakes());
        // Manifest paths are relative to the data root, here the installation's "data" folder, so
        // they lack the "data/" part.
        EXPECT_NE(get(url, "/data/manifest.json").find("\"localization/strings_en.xml\""), std::string::npos);
        ASSERT_TRUE(Services::instance().registerUser("ann@example.org", webgate::Credentials("ann", "pw")).good());
        EXPECT_TRUE(QFile::exists(data_.filePath("datahost/accounts.json")));
    }
    // Gone with the object, and the services with it.
    EXPECT_FALSE(Services::instance().initialized());
    EXPECT_EQ(get(url, "/data/manifest.json"), "");
}

TEST_F(ProgramDataHostTest, TheDataFolderCanBeAnother)
{
    ::setenv("CALCUVIA_DATAHOST_ROOT", other_.path().toUtf8().constData(), 1);
    const ProgramDataHost host(installation_.path(), data_.path());
    ASSERT_TRUE(host.embedded());
    // The named folder is itself the root, with no "/data" appended: other.txt lies directly in it
    // and is listed by its bare name.
    const std::string manifest = get(host.url(), "/data/manifest.json");
    EXPECT_NE(manifest.find("\"other.txt\""), std::string::npos) << manifest;
    EXPECT_EQ(manifest.find("strings_en.xml"), std::string::npos) << manifest;
}

TEST_F(ProgramDataHostTest, ANamedServerIsUsedAndNothingStarts)
{
    datahost::DataHostOptions options;
    options.dataRoot = other_.path().toStdString();
    // Kept out of data_, so a "datahost" folder there could not come from this server.
    options.stateDir = other_.filePath("state").toStdString();
    datahost::DataHost standalone(options);
    standalone.start();
    ::setenv("CALCUVIA_SERVER", standalone.url().c_str(), 1);

    // Declared after the standalone server and so destroyed before it: the services shut down
    // while their server still exists.
    const ProgramDataHost host(installation_.path(), data_.path());
    EXPECT_FALSE(host.embedded());
    EXPECT_EQ(host.url(), standalone.url());
    EXPECT_EQ(Services::instance().serverUrl(), standalone.url());
    EXPECT_TRUE(handshakes());
    EXPECT_FALSE(QDir(data_.filePath("datahost")).exists());
}
