#include "application/program.h"

#include <QApplication>
#include <QDir>

#include <clocale>
#include <cstdlib>
#include <exception>
#include <memory>

#include "application/application_identity.h"
#include "application/command_line.h"
#include "application/first_paint.h"
#include "application/main_window.h"
#include "application/program_data_host.h"
#include "lx/log.h"
#include "os/instance_lock.h"
#include "foundation/app_logger.h"
#include "foundation/builtin_resources.h"
#include "foundation/dictionary.h"
#include "service_interface/benchmark_service.h"
#include "tfw/linux_runtime_info.h"
#include "foundation/text_helpers.h"

GUI_BUILTIN_RESOURCES(gui_dictionaries);

using bsvc::BenchmarkService;
using bsvc::ConfigIndex;

namespace {

// One program per user: a second one would open the same results database and log.
QString instanceLockPath() { return writableDataFolder() + "/" + identity::kProductId + ".lock"; }

// Tells the user that the program runs already; the running one keeps its window, database and
// log file.
void refuseSecondInstance(const std::string& reason)
{
    lx::log::logf(lx::log::kWarning, "Not started: %s", reason);
    showStyledMessageBox("AlreadyRunningTitle", translate("AlreadyRunningBody", {QString()}), "OK", nullptr,
                         QMessageBox::NoIcon);
}

}  // namespace

int runProgram(AppLogger& logger, int argc, char** argv, const ServiceFactory& createService,
               const BeforeEventLoop& beforeEventLoop, const StartAhead& startAhead)
{
    try {
        QApplication application(argc, argv);
        initApplicationIdentity();
        QDir().mkpath(writableDataFolder());
        std::setlocale(LC_NUMERIC, "C");

        QtUI::Dictionary& dictionary = QtUI::Dictionary::instance();
        dictionary.load(":/localization");
        dictionary.load(cacheFolder() + "/synchronized/localization");
        lx::log::logf(lx::log::kInfo, "Dictionary loaded");

        // a lock file that cannot be made (no data folder) does not stop the start
        os::InstanceLock instanceLock;
        if (!instanceLock.acquire(instanceLockPath().toStdString()) && instanceLock.heldByAnother()) {
            refuseSecondInstance(instanceLock.error());
            return EXIT_FAILURE;
        }
        // runs beside the window's building; outlives the service
        const std::shared_ptr<void> startedAhead = startAhead ? startAhead() : nullptr;

        QtUI::MainWindow window;
        tfw::WindowsRuntimeInfo runtimeInfo;
        std::unique_ptr<ProgramDataHost> dataHost;  // outlives the service, which talks to it
        const std::shared_ptr<BenchmarkService> service(createService(&window, &runtimeInfo),
                                                        [](BenchmarkService* s) {
                                                            if (s) s->release();
                                                        });
        if (!service) throw std::runtime_error("The benchmark service could not be created");

        configureFromCommandLine(argc, argv, service.get());
        logger.attachLogFile(QString::fromStdString(service->getConfigString(ConfigIndex::AppDataPath)) + "/" +
                             identity::kProductId + ".log");
        lx::log::logf(lx::log::kInfo, "Application started");

        dataHost = std::make_unique<ProgramDataHost>(installationFolder(argc, argv), writableDataFolder());
        // no filter on the graphics and compute APIs
        service->start(512, 512);
        window.setService(service.get());
        window.setWindowTitle(identity::kApplicationName);
        window.showSplash();
        exitAfterFirstPaintWhenAsked(window);
        if (beforeEventLoop) beforeEventLoop(window);
        const int status = application.exec();
        return window.closedByFatalError() ? EXIT_FAILURE : status;
    } catch (const std::exception& e) {
        lx::log::logf(lx::log::kError, "%s", e.what());
        return 1;
    }
}
