#include "service/benchmark_service_factory.h"
#include "service_factory.h"

BenchmarkService* createProgramService(BenchmarkServiceCallback* callback, tfw::RuntimeInfo* runtimeInfo)
{
    return createBenchmarkService(callback, runtimeInfo);
}
