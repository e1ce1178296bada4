#pragma once

#include "application/testing/program_run.h"
#include "service/benchmark_service_factory.h"

// The program with the real service and its embedded data host, which serves the staged data
// folder; PoCL's CPU device counts as a compute device, so the API selector restarts the
// service once after the start.
class StagedServiceRun : public ProgramRun {
protected:
    void SetUp() override
    {
        ProgramRun::SetUp();
        qunsetenv("CALCUVIA_SERVER");
        qunsetenv("CALCUVIA_DATAHOST_ROOT");
        qputenv("CALCUVIA_ALLOW_CPU_DEVICES", "1");
    }
    // Each service it makes becomes service_.
    ServiceFactory factory()
    {
        return [this](bsvc::BenchmarkServiceCallback* callback, tfw::RuntimeInfo* runtimeInfo) {
            service_ = bsvc::createBenchmarkService(callback, runtimeInfo);
            return service_;
        };
    }

    // The service of the latest run; the run releases it when it ends.
    bsvc::BenchmarkService* service_ = nullptr;
};
