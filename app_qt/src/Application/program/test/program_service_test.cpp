#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <ostream>

#include "application/testing/program_run.h"
#include "lx/testing/hostile_xml.h"
#include "service/benchmark_service_factory.h"

using namespace bsvc;

namespace {

// The program with the real service and its embedded data host, which publishes the
// fixture data folder.
class ServiceRun : public ProgramRun {
protected:
    void SetUp() override
    {
        ProgramRun::SetUp();
        qunsetenv("CALCUVIA_SERVER");
        qputenv("CALCUVIA_DATAHOST_ROOT", CALCUVIA_DATAHOST_FIXTURE);
    }
    void TearDown() override
    {
        qunsetenv("CALCUVIA_DATAHOST_ROOT");
        ProgramRun::TearDown();
    }
    ServiceFactory factory()
    {
        return [this](BenchmarkServiceCallback* callback, tfw::RuntimeInfo* runtimeInfo) {
            service_ = createBenchmarkService(callback, runtimeInfo);
            return service_;
        };
    }

    BenchmarkService* service_ = nullptr;
};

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
    ASSERT_EQ(answers_->titles, (QStringList{"Download test data", "Close"}));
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
    qunsetenv("LC_ALL");

    EXPECT_EQ(code, 0);
    EXPECT_TRUE(steps_->done());
    EXPECT_EQ(resultsText, "Ergebnisse");
    auto warned = [this](const std::string& prefix) {
        return std::any_of(sink_.messages.begin(), sink_.messages.end(), [&](const auto& message) {
            return message.first == lx::log::kWarning && message.second.rfind(prefix, 0) == 0;
        });
    };
    EXPECT_TRUE(warned("Error parsing localization XML: "));
    EXPECT_TRUE(warned("Skipping dictionary file "));
}

namespace {

// A loopback port that refuses connections while the socket lives: bound, never listening.
class RefusingPort {
public:
    RefusingPort()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            ADD_FAILURE() << "no loopback port to refuse";
        port_ = ntohs(address.sin_port);
    }
    ~RefusingPort() { ::close(fd_); }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A start that fails for good, and the title of the box that says so.
struct FatalStart {
    const char* name;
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

void PrintTo(const FatalStart& start, std::ostream* out) { *out << start.name; }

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
    EXPECT_EQ(answers_->titles.join(" | ").toStdString(), GetParam().title)
        << answers_->texts.join(" | ").toStdString();
    ASSERT_FALSE(answers_->texts.isEmpty());
    EXPECT_FALSE(answers_->texts[0].isEmpty());
    EXPECT_FALSE(windowShown);
}

INSTANTIATE_TEST_SUITE_P(ServiceRun, FatalStartRun, testing::ValuesIn(kFatalStarts),
                         [](const testing::TestParamInfo<FatalStart>& info) { return info.param.name; });
