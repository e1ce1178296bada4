// The program's start against a bare window: the time from starting a process to its main
// window's first paint on the same display, for the staged program and for a Qt-only program
// (startup_bare_window) that shows an empty QMainWindow, taken in turn after warm-up starts.
// Prints both medians and their ratio with the machine's load average; both must reach their
// first paint.
//
// The program runs in a home of its own whose data folder is synchronised once beforehand
// (the sync question answered in-process), so every measured start is a no-change start.
//
// startup_bench [runs]      (default 9 runs of each, alternating)

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include "application/first_paint.h"
#include "application/main_window.h"
#include "application/program.h"
#include "foundation/testing/message_box_answers.h"
#include "bench/harness.h"
#include "foundation/app_logger.h"
#include "service_factory.h"

namespace {

const char* const kSyncHomeMode = "--sync-home";
constexpr int kStartTimeoutMs = 60000;
constexpr int kWarmups = 2;  // the first starts fill the page cache and the shader caches

// One start of the program in the current home: the sync question is accepted; ends at the
// main window's first paint (the environment asks for that).
int synchroniseHome(const char* program)
{
    AppLogger logger;
    std::string name = program, option = "-b", stage = CALCUVIA_STAGE;
    char* argv[] = {name.data(), option.data(), stage.data(), nullptr};
    return runProgram(logger, 3, argv, createProgramService, [](QtUI::MainWindow& window) {
        auto* answers = new app_test::MessageBoxAnswers;  // the window owns it
        answers->setParent(&window);
        answers->add(true);  // the sync question
    }, startProgramServiceAhead);
}

// Seconds from starting the process to its "first paint" line; throws when it does not paint.
double secondsToFirstPaint(const QString& program, const QStringList& arguments,
                           const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    QByteArray out;
    double elapsed = -1.0;
    while (process.waitForReadyRead(kStartTimeoutMs)) {
        out += process.readAllStandardOutput();
        if (out.contains("first paint")) {
            elapsed = static_cast<double>(timer.nsecsElapsed()) * 1e-9;
            break;
        }
    }
    if (!process.waitForFinished(kStartTimeoutMs)) process.kill();
    if (elapsed < 0) throw std::runtime_error(program.toStdString() + " did not paint: " + out.toStdString());
    return elapsed;
}

// The machine's load average over the last minute, as /proc/loadavg has it.
std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string oneMinute;
    in >> oneMinute;
    return oneMinute.empty() ? "unknown" : oneMinute;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == kSyncHomeMode) return synchroniseHome(argv[0]);

    QCoreApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", home.filePath("data"));
    environment.insert("XDG_CACHE_HOME", home.filePath("cache"));
    environment.insert(kExitAfterFirstPaintVariable, "1");

    const QString self = QCoreApplication::applicationFilePath();
    const QString program = QString(CALCUVIA_STAGE) + "/bin/" + CALCUVIA_PROGRAM_NAME;
    const QString bareWindow = STARTUP_BARE_WINDOW;
    std::printf("ours: %s, the staged program, to its main window's first paint (a synchronised home)\n",
                program.toLocal8Bit().constData());
    std::printf("baseline: %s, Qt alone: an empty QMainWindow of 1280 x 768 to its first paint\n",
                bareWindow.toLocal8Bit().constData());
    try {
        secondsToFirstPaint(self, {kSyncHomeMode}, environment);
        const std::string loadBefore = loadAverage();
        const bench::Pair pair = bench::measureTimedPair(
            kWarmups, runs, [&] { return secondsToFirstPaint(program, {}, environment); },
            [&] { return secondsToFirstPaint(bareWindow, {}, environment); });
        bench::report("start to first paint (baseline: Qt-only QMainWindow)", pair);
        std::printf("start ratio: %.2fx a bare window (%d runs each, load average %s before, %s after)\n",
                    pair.ours.median() / pair.baseline.median(), runs, loadBefore.c_str(), loadAverage().c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
