#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "application/main_window.h"
#include "application/program.h"
#include "foundation/testing/message_box_answers.h"
#include "application/testing/steps.h"
#include "lx/log.h"
#include "foundation/app_logger.h"
#include "presentation/splash_screen.h"


inline const char* const kDataFolder = "Orlenz Ltd/Calcuvia 2.0";

class RecordingSink : public lx::log::Sink {
public:
    void write(const lx::log::Message& message) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        messages.emplace_back(message.severity(), message.text());
    }
    std::vector<std::pair<int, std::string>> messages;

private:
    std::mutex mutex_;
};

// The program from its start to its end, in a temporary home (empty data and cache folders),
// with the stage tree as its installation folder.
class ProgramRun : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home_.isValid());
        qputenv("XDG_DATA_HOME", home_.filePath("data").toUtf8());
        qputenv("XDG_CACHE_HOME", home_.filePath("cache").toUtf8());
        previousLogger_ = lx::log::Logger::theGlobal();
        lx::log::Logger::setTheGlobal(&logger_);
        logger_.addSink(&sink_);
    }
    void TearDown() override
    {
        logger_.removeSink(&sink_);
        lx::log::Logger::setTheGlobal(previousLogger_);
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_CACHE_HOME");
    }

    // Runs the program with the service and the driver; the driver's objects live until the
    // event loop ends.
    int run(const ServiceFactory& factory, const std::function<void(QtUI::MainWindow&)>& drive, int timeoutMs = 120000)
    {
        // tests always run full screen: "-w" changes nothing
        std::string program = "calcuvia", option = "-b", stage = CALCUVIA_STAGE, window = "-w";
        char* argv[] = {program.data(), option.data(), stage.data(), window.data(), nullptr};
        return runProgram(logger_, 4, argv, factory, [&](QtUI::MainWindow& window) {
            answers_ = std::make_unique<app_test::MessageBoxAnswers>();
            steps_ = std::make_unique<app_test::Steps>();
            QObject::connect(qApp, &QCoreApplication::aboutToQuit, [this] {
                answers_->stop();
                steps_->stop();
            });
            // a stuck run ends instead of hanging the test
            QTimer::singleShot(timeoutMs, qApp, [] {
                ADD_FAILURE() << "the program did not end";
                QCoreApplication::exit(99);
            });
            drive(window);
        }, startAhead_);
    }

    QString logFileText()
    {
        QFile file(home_.filePath(QString("data/") + kDataFolder + "/calcuvia.log"));
        if (!file.open(QIODevice::ReadOnly)) return QString();
        return QString::fromUtf8(file.readAll());
    }

    static QString splashMessage(QtUI::MainWindow& window)
    {
        return window.splashScreen()->findChild<QLabel*>("messageLabel")->text();
    }

    QTemporaryDir home_;
    AppLogger logger_;
    RecordingSink sink_;
    lx::log::Logger* previousLogger_ = nullptr;
    std::unique_ptr<app_test::MessageBoxAnswers> answers_;
    std::unique_ptr<app_test::Steps> steps_;
    StartAhead startAhead_;  // what run() has the program start ahead; nothing by default
};

