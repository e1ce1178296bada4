#include "service/benchmark_service_factory.h"
#include "service_factory.h"

bsvc::BenchmarkService* createProgramService(bsvc::BenchmarkServiceCallback* callback, tfw::RuntimeInfo* runtimeInfo)
{
    return bsvc::createBenchmarkService(callback, runtimeInfo);
}
