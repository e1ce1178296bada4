// The calcuvia program.

#include "application/program.h"
#include "lx/log.h"
#include "foundation/app_logger.h"
#include "service_factory.h"

int main(int argc, char** argv)
{
    // the process-wide logger, never deleted
    auto* logger = new AppLogger;
    lx::log::Logger::setTheGlobal(logger);
    return runProgram(*logger, argc, argv, createProgramService, BeforeEventLoop(), startProgramServiceAhead);
}
