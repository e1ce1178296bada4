// Built while the benchmark service is not part of the build: the program starts, logs why
// it cannot go on and exits with 1.

#include <stdexcept>

#include "service_factory.h"

BenchmarkService* createProgramService(BenchmarkServiceCallback*, tfw::RuntimeInfo*)
{
    throw std::runtime_error("This build has no benchmark service");
}
