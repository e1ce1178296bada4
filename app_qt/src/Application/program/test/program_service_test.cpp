#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPushButton>

#include "program_run.h"
#include "service/benchmark_service_factory.h"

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
                        corporate = service_->getConfigString(7);
                        syncEnabled = service_->getConfigString(15);
                        windowed = service_->getConfigString(6);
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

TEST_F(ServiceRun, UnreadableDatabaseShowsTheErrorAndEnds)
{
    const QString data = home_.filePath(QString("data/") + kDataFolder);
    ASSERT_TRUE(QDir().mkpath(data));
    QFile database(data + "/results.sqlite");
    ASSERT_TRUE(database.open(QIODevice::WriteOnly));
    database.write(QByteArray(4096, 'x'));
    database.close();

    bool windowShown = false;
    const int code = run(factory(), [&](QtUI::MainWindow& window) {
        answers_->add(true, [&](QMessageBox& box) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&box));
            windowShown = window.isVisible();
            app_test::screenshot("calcuvia-service-5-database-error", &box);
        });
        answers_->add(true);  // a second box (a close question) would be counted
    });

    EXPECT_EQ(code, 0);
    ASSERT_EQ(answers_->titles.size(), 1) << answers_->titles.join(" | ").toStdString();
    EXPECT_FALSE(answers_->texts[0].isEmpty());
    EXPECT_FALSE(windowShown);
}
