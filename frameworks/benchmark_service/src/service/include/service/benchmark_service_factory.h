#pragma once

class BenchmarkService;
class BenchmarkServiceCallback;
namespace tfw {
class RuntimeInfo;
}

// The service over this machine; both arguments must outlive it. Ended only through
// BenchmarkService::release.
BenchmarkService* createBenchmarkService(BenchmarkServiceCallback* callback, tfw::RuntimeInfo* runtimeInfo);
// The deleter of the shared pointer that holds the service: release unless null.
void destroyBenchmarkService(BenchmarkService* service);
