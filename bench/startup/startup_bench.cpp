// The program's start against a bare window: the time from starting a process to its main
// window's first paint on the same display, for the staged program and for a process that
// shows an empty QMainWindow. Prints both medians and their ratio.
//
// The program runs in a home of its own whose data folder is synchronised once beforehand
// (the sync question answered in-process), so every measured start is a no-change start.
//
// startup_bench [runs]      (default 9 runs of each, alternating)

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "application/first_paint.h"
#include "application/main_window.h"
#include "application/program.h"
#include "application/testing/message_box_answers.h"
#include "presentation/app_logger.h"
#include "service_factory.h"

namespace {

const char* const kBareWindowMode = "--bare-window";
const char* const kSyncHomeMode = "--sync-home";
constexpr int kStartTimeoutMs = 60000;

int showBareWindow(int argc, char** argv)
{
    QApplication application(argc, argv);
    QMainWindow window;
    window.resize(1280, 768);  // the main window's size
    exitAfterFirstPaint(window);
    window.show();
    return application.exec();
}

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
    });
}

// Milliseconds from starting the process to its "first paint" line; negative on a failure.
double millisecondsToFirstPaint(const QString& program, const QStringList& arguments,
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
            elapsed = static_cast<double>(timer.nsecsElapsed()) * 1e-6;
            break;
        }
    }
    if (!process.waitForFinished(kStartTimeoutMs)) process.kill();
    if (elapsed < 0) std::fprintf(stderr, "%s did not paint: %s\n", qPrintable(program), out.constData());
    return elapsed;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

QString range(const std::vector<double>& values)
{
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return QString("%1-%2").arg(*low, 0, 'f', 0).arg(*high, 0, 'f', 0);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == kBareWindowMode) return showBareWindow(argc, argv);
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
    if (millisecondsToFirstPaint(self, {kSyncHomeMode}, environment) < 0) return EXIT_FAILURE;

    std::vector<double> bare, started;
    for (int run = 0; run < runs; ++run) {
        const double window = millisecondsToFirstPaint(self, {kBareWindowMode}, environment);
        const double full = millisecondsToFirstPaint(program, {}, environment);
        if (window < 0 || full < 0) return EXIT_FAILURE;
        bare.push_back(window);
        started.push_back(full);
    }
    const double bareMedian = median(bare), programMedian = median(started);
    std::printf("bare QMainWindow: median %.0f ms (%s ms, %d runs)\n", bareMedian, qPrintable(range(bare)), runs);
    std::printf("calcuvia:         median %.0f ms (%s ms, %d runs)\n", programMedian, qPrintable(range(started)),
                runs);
    std::printf("start ratio: %.2fx a bare window\n", programMedian / bareMedian);
    return EXIT_SUCCESS;
}
