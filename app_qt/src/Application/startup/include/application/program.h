#pragma once

#include <functional>
#include <memory>

class AppLogger;
namespace bsvc {
class BenchmarkService;
class BenchmarkServiceCallback;
}  // namespace bsvc

namespace QtUI {
class MainWindow;
}
namespace tfw {
class RuntimeInfo;
}

// Creates the service; the service holder releases it with BenchmarkService::release.
using ServiceFactory = std::function<bsvc::BenchmarkService*(bsvc::BenchmarkServiceCallback*, tfw::RuntimeInfo*)>;
// Called with the window just before the event loop runs (tests drive the program from here).
using BeforeEventLoop = std::function<void(QtUI::MainWindow&)>;
// Starts what the service will need first, once the display connection is open and before the
// window is built; the handle is kept until the service is gone.
using StartAhead = std::function<std::shared_ptr<void>()>;

// The program after its logger exists: the application, identity, folders, dictionaries, the
// one-instance lock, what starts ahead, main window, run-time information and service, the
// configuration values, the log file, the data host (ProgramDataHost), the service's start, the
// splash screen and the event loop. The event loop's result; 1 after a fatal error closed the
// window, or after a standard exception (logged). While another program of the same user holds
// the lock, it says so and returns 1 before it starts anything ahead or opens a window, the
// service or the log file.
int runProgram(AppLogger& logger, int argc, char** argv, const ServiceFactory& createService,
               const BeforeEventLoop& beforeEventLoop = BeforeEventLoop(),
               const StartAhead& startAhead = StartAhead());
