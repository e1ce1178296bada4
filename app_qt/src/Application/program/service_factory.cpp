/*
 * Passes service creation straight on and hands out the early machine collection as a
 * shared_ptr<void>, which still destroys the object as a MachineInfoAhead.
 */
#include "service/benchmark_service_factory.h"
#include "service_factory.h"
#include "sysinf/gl_probe.h"
#include "sysinf/machine_collection.h"

bsvc::BenchmarkService* createProgramService(bsvc::BenchmarkServiceCallback* callback, tfw::RuntimeInfo* runtimeInfo)
{
    return bsvc::createBenchmarkService(callback, runtimeInfo);
}

std::shared_ptr<void> startProgramServiceAhead()
{
    return std::make_shared<sysinf::MachineInfoAhead>(sysinf::glProbeBesideThisProgram());
}
