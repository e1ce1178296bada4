/*
 * Runs the program with the service that createBenchmarkService returns, against a data host
 * serving the fixture folder, and checks exit codes, message boxes, log lines and synchronised
 * files. A test queues answers for the message boxes and steps made of a condition and an action,
 * then calls run(), which returns the exit code. What must be read while the program is running is
 * copied into locals and checked afterwards. Environment variables choose the data host and the
 * certificates, so they have to be set before run() and removed in TearDown. Two parameterised
 * suites repeat the start with causes of failure and with different certificate settings.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>

#include "application/testing/program_run.h"
#include "datahost/data_host.h"
#include "http_client/testing/loopback_listener.h"
#include "http_client/testing/tls_front.h"
#include "lx/testing/hostile_xml.h"
#include "service/benchmark_service_factory.h"

using namespace bsvc;

namespace {

// The program with the real service and its embedded data host, which publishes the
// fixture data folder.
class ServiceRun : public ProgramRun {
protected:
    // A CALCUVIA_SERVER inherited from the shell would send the program to another host, so it is
    // removed before the fixture folder is named.
    void SetUp() override
    {
        ProgramRun::SetUp();
        qunsetenv("CALCUVIA_SERVER");
        qputenv("CALCUVIA_DATAHOST_ROOT", CALCUVIA_DATAHOST_FIXTURE);
    }
    void TearDown() override
    {
        // The environment belongs to the process, not to the fixture; a value left here would
        // reach the tests that run later in the same binary.
        qunsetenv("CALCUVIA_DATAHOST_ROOT");
        ProgramRun::TearDown();
    }
    // The service is made when the returned function is called, not here. The function stores the
    // pointer in the fixture on its way through, so that a step can question the service the
    // program is using.
    ServiceFactory factory()
    {
        return [this](BenchmarkServiceCallback* callback, tfw::RuntimeInfo* runtimeInfo) {
            service_ = createBenchmarkService(callback, runtimeInfo);
            return service_;
        };
    }

    // Null until the factory function has been called. The fixture never deletes it, and it is
    // read only in a step, while the program is running.
    BenchmarkService* service_ = nullptr;
};

// Creates missing parent folders, because opening a QFile does not, and replaces an existing file.
// The file is closed on return, so the bytes are written before the program starts. A failed
// ASSERT leaves only this function; the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

}  // namespace

TEST_F(ServiceRun, SynchronisesThroughTheDataHostAndShutsDown)
{
    QString homeText;
    std::string corporate, syncEnabled, windowed;
    const int code = run(factory(), [&](QtUI::MainWindow& window) {
        // Answers are queued in the order the boxes are expected: the sync question during the
        // start, then the close question that the quit action raises.
        answers_->add(true, [](QMessageBox& box) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&box));
            app_test::screenshot("calcuvia-service-2-sync-question", &box);
        });
        answers_->add(true, [](QMessageBox& box) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&box));
            app_test::screenshot("calcuvia-service-4-close-confirmation", &box);
        });
        steps_->add([&] { return window.splashScreen()->isVisible(); },
                    [&] {
                        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.splashScreen()));
                        app_test::screenshot("calcuvia-service-1-splash", window.splashScreen());
                    });
        steps_->add([&] { return window.isVisible(); },
                    [&] {
                        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
                        // Button text and settings are copied here because the window and the
                        // service are in use now; the checks wait until run() has returned.
                        homeText = window.findChild<QPushButton*>("homeButton")->text();
                        corporate = service_->getConfigString(ConfigIndex::Corporate);
                        syncEnabled = service_->getConfigString(ConfigIndex::SyncEnabled);
                        windowed = service_->getConfigString(ConfigIndex::Windowed);
                        app_test::screenshot("calcuvia-service-3-main-window", &window);
                        window.findChild<QAction*>("quitAction")->trigger();
                    });
    });

    EXPECT_EQ(code, 0);
    EXPECT_TRUE(steps_->done());
    // Fatal on a mismatch, because the next check indexes the first text.
    ASSERT_EQ(answers_->titles, (QStringList{"Download test data", "Close"}));
    // Only the unit and the wording are compared, so the fixture may change in size as long as the
    // amount is still shown in kB.
    EXPECT_TRUE(answers_->texts[0].contains(" kB of test data")) << answers_->texts[0].toStdString();
    // the downloaded dictionary is in the synchronised folder and on screen
    const QString synced = home_.filePath(QString("cache/") + kDataFolder + "/synchronized/localization/strings_en.xml");
    EXPECT_TRUE(QFile::exists(synced)) << synced.toStdString();
    EXPECT_EQ(homeText, "Start");
    // values never pushed keep their defaults; "window" has no effect
    EXPECT_EQ(corporate, "false");
    EXPECT_EQ(syncEnabled, "true");
    EXPECT_EQ(windowed, "false");

    const QStringList lines = logFileText().split('\n');
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines[0].endsWith("Application started")) << lines[0].toStdString();
}

// The planted file lies where a synchronised German dictionary would be, and its 30000 nested
// levels make it unusable. With a German locale the button must still read "Ergebnisse", which can
// then only come from the built-in texts, and the program must start and close normally.
TEST_F(ServiceRun, ADeeplyNestedSyncedDictionaryLeavesTheBuiltInTexts)
{
    // left by an earlier sync: both dictionary readers refuse it
    writeFile(home_.filePath(QString("cache/") + kDataFolder + "/synchronized/localization/strings_de.xml"),
              QByteArray::fromStdString(lx::testing::nestedDictionary("TabResults", 30000)));
    qputenv("LC_ALL", "de_DE.UTF-8");
    QString resultsText;
    const int code = run(factory(), [&](QtUI::MainWindow& window) {
        answers_->add(true);  // the sync question
        answers_->add(true);  // the close question
        steps_->add([&] { return window.isVisible(); },
                    [&] {
                        resultsText = window.findChild<QPushButton*>("resultsButton")->text();
                        window.findChild<QAction*>("quitAction")->trigger();
                    });
    });
    // Removed straight after the run, since TearDown does not know about this variable.
    qunsetenv("LC_ALL");

    EXPECT_EQ(code, 0);
    EXPECT_TRUE(steps_->done());
    EXPECT_EQ(resultsText, "Ergebnisse");
    // rfind with start position 0 can match only at the beginning, so this is a "starts with"
    // test: a message that has the prefix further along gives npos, not 0. The details after the
    // prefix are left open.
    auto warned = [this](const std::string& prefix) {
        return std::any_of(sink_.messages.begin(), sink_.messages.end(), [&](const auto& message) {
            return message.first == lx::log::kWarning && message.second.rfind(prefix, 0) == 0;
        });
    };
    EXPECT_TRUE(warned("Error parsing localization XML: "));
    EXPECT_TRUE(warned("Skipping dictionary file "));
}

namespace {

using http_client::testing::RefusingPort;

// A start that fails for good, and the title of the box that says so.
struct FatalStart {
    // Becomes the last part of the test name and of the screenshot name, so it must be unique and
    // made of letters, digits or underscores.
    const char* name;
    // Called after SetUp and before run(). It gets the path of the program's data folder and a
    // port, and a case uses just the one it needs.
    std::function<void(const QString& dataFolder, RefusingPort& port)> prepare;
    const char* title;
};

const FatalStart kFatalStarts[] = {
    {"UnreadableDatabase",
     [](const QString& data, RefusingPort&) { writeFile(data + "/results.sqlite", QByteArray(4096, 'x')); },
     "Internal error"},
    {"DataHostUnreachable",
     [](const QString&, RefusingPort& port) {
         qputenv("CALCUVIA_SERVER", QString("http://127.0.0.1:%1/").arg(port.port()).toUtf8());
     },
     "Network error"},
    // the writable data folder cannot be made: a file holds its place
    {"DataFolderBlocked", [](const QString& data, RefusingPort&) { writeFile(data, "not a folder"); },
     "Internal error"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FatalStart. Failures then show the case name instead of raw bytes.
void PrintTo(const FatalStart& start, std::ostream* out) { *out << start.name; }

// The parameter comes from WithParamInterface because ServiceRun is already a test fixture;
// TestWithParam would bring in a second testing::Test base.
class FatalStartRun : public ServiceRun, public testing::WithParamInterface<FatalStart> {
protected:
    void TearDown() override
    {
        qunsetenv("CALCUVIA_SERVER");
        ServiceRun::TearDown();
    }
};

}  // namespace

TEST_P(FatalStartRun, ShowsTheErrorAndEndsWithAFailure)
{
    // Declared in the test so that it outlives run(), during which the address built from its
    // number is used.
    RefusingPort port;
    GetParam().prepare(home_.filePath(QString("data/") + kDataFolder), port);

    bool windowShown = false;
    const int code = run(factory(), [&](QtUI::MainWindow& window) {
        answers_->add(true, [&](QMessageBox& box) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&box));
            windowShown = window.isVisible();
            app_test::screenshot(QString("calcuvia-service-fatal-") + GetParam().name, &box);
        });
        answers_->add(true);  // a second box (a close question) would be counted
    });

    EXPECT_EQ(code, EXIT_FAILURE);
    // Joining the titles also checks their number: a close question after the error would give
    // "Internal error | Close" and fail.
    EXPECT_EQ(answers_->titles.join(" | ").toStdString(), GetParam().title)
        << answers_->texts.join(" | ").toStdString();
    ASSERT_FALSE(answers_->texts.isEmpty());
    EXPECT_FALSE(answers_->texts[0].isEmpty());
    EXPECT_FALSE(windowShown);
}

// The generator yields names such as
// ServiceRun/FatalStartRun.ShowsTheErrorAndEndsWithAFailure/UnreadableDatabase in place of a
// running index.
INSTANTIATE_TEST_SUITE_P(ServiceRun, FatalStartRun, testing::ValuesIn(kFatalStarts),
                         [](const testing::TestParamInfo<FatalStart>& info) { return info.param.name; });

namespace {

// The certificates the program is told to trust (CALCUVIA_CA_FILE) for its data host.
enum class Trust { kTheHostsCa, kAnotherCa, kTheSystemStore };

struct HttpsStart {
    const char* name;
    // kTheSystemStore leaves CALCUVIA_CA_FILE unset; the other two set it to the CA file of one of
    // the fixture's certificate sets.
    Trust trust;
};

const HttpsStart kHttpsStarts[] = {
    {"TheHostsCa", Trust::kTheHostsCa},
    {"AnotherCa", Trust::kAnotherCa},
    {"TheSystemStore", Trust::kTheSystemStore},
};

void PrintTo(const HttpsStart& start, std::ostream* out) { *out << start.name; }

// A file that cannot be opened gives the same empty array as an empty file, so a caller that
// compares contents must first rule out empty ones.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The files below a folder, by their paths relative to it.
QStringList filesBelow(const QDir& folder)
{
    // A folder that does not exist gives an empty list, so "nothing was synchronised" holds
    // whether or not the folder was created.
    QStringList files;
    QDirIterator it(folder.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) files << folder.relativeFilePath(it.next());
    return files;
}

// The program pointed at a data host that serves the fixture data folder behind a TLS endpoint
// and names its sync host by the endpoint's https address.
class HttpsServiceRun : public ServiceRun, public testing::WithParamInterface<HttpsStart> {
protected:
    // The order matters: the TLS endpoint's port gives the address, the address goes into the
    // host's options, and the host's own port is known for forwarding only after start().
    void SetUp() override
    {
        ServiceRun::SetUp();
        // If this fails, SetUp returns early with host_ still null, and TearDown runs all the
        // same; hence its null check.
        ASSERT_TRUE(state_.isValid());
        url_ = "https://127.0.0.1:" + std::to_string(front_.port()) + "/";
        datahost::DataHostOptions options;
        options.dataRoot = CALCUVIA_DATAHOST_FIXTURE;
        options.stateDir = state_.path().toStdString();
        // Names the TLS endpoint rather than the host's own port, so that the files are fetched
        // over https too.
        options.syncPaths = {url_ + "data/manifest.json"};
        host_ = std::make_unique<datahost::DataHost>(options);
        host_->start();
        front_.forwardTo(host_->port());
        qputenv("CALCUVIA_SERVER", QByteArray::fromStdString(url_));
        if (GetParam().trust == Trust::kTheHostsCa)
            qputenv("CALCUVIA_CA_FILE", QByteArray::fromStdString(certificates_.files().caFile));
        if (GetParam().trust == Trust::kAnotherCa)
            qputenv("CALCUVIA_CA_FILE", QByteArray::fromStdString(otherCa_.files().caFile));
    }
    void TearDown() override
    {
        qunsetenv("CALCUVIA_SERVER");
        qunsetenv("CALCUVIA_CA_FILE");
        if (host_) host_->stop();
        ServiceRun::TearDown();
    }

    // Declaration order counts: front_ is built from certificates_, so certificates_ must come
    // first.
    http_client::testing::TemporaryCertificates certificates_, otherCa_;
    http_client::testing::TlsFront front_{0, certificates_.files()};
    QTemporaryDir state_;
    std::unique_ptr<datahost::DataHost> host_;
    std::string url_;
};

}  // namespace

TEST_P(HttpsServiceRun, SynchronisesOnlyFromAHostWhoseCertificateItTrusts)
{
    const bool trusted = GetParam().trust == Trust::kTheHostsCa;
    const int code = run(factory(), [&](QtUI::MainWindow& window) {
        // the sync question, or the error
        answers_->add(true, [&](QMessageBox& box) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&box));
            app_test::screenshot(QString("calcuvia-service-https-") + GetParam().name, &box);
        });
        // Stays unused when the certificate is refused, as does the step below: the error ends the
        // program before the window appears.
        answers_->add(true);  // the close question
        steps_->add([&] { return window.isVisible(); }, [&] { window.findChild<QAction*>("quitAction")->trigger(); });
    });

    const QDir synced(home_.filePath(QString("cache/") + kDataFolder + "/synchronized"));
    const std::string texts = answers_->texts.join(" | ").toStdString();
    if (!trusted) {
        EXPECT_EQ(code, EXIT_FAILURE);
        EXPECT_EQ(answers_->titles, QStringList{"Network error"}) << texts;
        // the address is shown as a link
        const std::string link = "<A href=\"" + url_ + "\">" + url_ + "</A>";
        // Compared up to the opening bracket, which leaves the reason that follows it free.
        EXPECT_NE(texts.find("The certificate of the data host " + link + " is not trusted ("), std::string::npos)
            << texts;
        // Waits up to 20 seconds for the endpoint to record the failure on its side of the
        // connection.
        EXPECT_TRUE(front_.waitForAFailedHandshake(std::chrono::seconds(20)));
        EXPECT_EQ(filesBelow(synced), QStringList());
        return;
    }
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(steps_->done());
    EXPECT_EQ(answers_->titles, (QStringList{"Download test data", "Close"})) << texts;
    const QDir served(CALCUVIA_DATAHOST_FIXTURE);
    const QStringList servedFiles = filesBelow(served);
    // Guards the loop below, which would check nothing if the fixture folder were empty or
    // misplaced.
    EXPECT_TRUE(servedFiles.contains("localization/strings_en.xml")) << servedFiles.join(" ").toStdString();
    for (const QString& file : servedFiles) {
        SCOPED_TRACE(file.toStdString());
        const QByteArray bytes = fileBytes(served.filePath(file));
        // Without this, a missing synchronised file would compare equal to an empty served one.
        ASSERT_FALSE(bytes.isEmpty());
        EXPECT_EQ(fileBytes(synced.filePath(file)), bytes);
    }
    EXPECT_EQ(front_.failedHandshakes(), 0);
}

INSTANTIATE_TEST_SUITE_P(ServiceRun, HttpsServiceRun, testing::ValuesIn(kHttpsStarts),
                         [](const testing::TestParamInfo<HttpsStart>& info) { return info.param.name; });
