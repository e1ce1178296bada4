/*
 * Exceptions that carry a dialog key beside their message and can be copied through a base
 * reference without losing their class.
 */
#include "exceptions/benchmark_exception.h"

namespace bsvc {

BenchmarkException::BenchmarkException(const std::string& key, const std::string& message)
    : std::runtime_error(message), key_(key)
{
}

BenchmarkException::~BenchmarkException() = default;

BenchmarkException* BenchmarkException::clone() const { return new BenchmarkException(*this); }

bool BenchmarkException::isFatal() const { return false; }

FatalBenchmarkException::~FatalBenchmarkException() = default;

// The fatal class needs its own clone: the inherited one would copy only the base part, and
// isFatal() would then answer false.
BenchmarkException* FatalBenchmarkException::clone() const { return new FatalBenchmarkException(*this); }

bool FatalBenchmarkException::isFatal() const { return true; }

}  // namespace bsvc
