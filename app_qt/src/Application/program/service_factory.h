#pragma once

class BenchmarkService;
class BenchmarkServiceCallback;
namespace tfw {
class RuntimeInfo;
}

// The benchmark service of this build.
BenchmarkService* createProgramService(BenchmarkServiceCallback* callback, tfw::RuntimeInfo* runtimeInfo);
