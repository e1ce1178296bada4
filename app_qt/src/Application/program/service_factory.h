#pragma once

#include <memory>

namespace bsvc {
class BenchmarkService;
class BenchmarkServiceCallback;
}  // namespace bsvc
namespace tfw {
class RuntimeInfo;
}

// The benchmark service of this build.
bsvc::BenchmarkService* createProgramService(bsvc::BenchmarkServiceCallback* callback, tfw::RuntimeInfo* runtimeInfo);

// What the service of this build needs first, started ahead of the window: the machine's
// information (the OpenGL part by the probe program beside the running executable), which the
// service's initialisation takes instead of collecting it then.
std::shared_ptr<void> startProgramServiceAhead();
