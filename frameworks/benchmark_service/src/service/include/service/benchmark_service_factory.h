#pragma once

namespace tfw {
class RuntimeInfo;
}

namespace bsvc {

class BenchmarkService;
class BenchmarkServiceCallback;

// The service over this machine; both arguments must outlive it. Ended only through
// BenchmarkService::release.
BenchmarkService* createBenchmarkService(BenchmarkServiceCallback* callback, tfw::RuntimeInfo* runtimeInfo);
// The deleter of the shared pointer that holds the service: release unless null.
void destroyBenchmarkService(BenchmarkService* service);

}  // namespace bsvc
