#pragma once

namespace bsvc {
class BenchmarkService;
class BenchmarkServiceCallback;
}  // namespace bsvc
namespace tfw {
class RuntimeInfo;
}

// The benchmark service of this build.
bsvc::BenchmarkService* createProgramService(bsvc::BenchmarkServiceCallback* callback, tfw::RuntimeInfo* runtimeInfo);
