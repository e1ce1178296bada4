#pragma once

#include "qb/test_base_qb.h"

namespace qb {
namespace testing {

// The context of a compute API that does not exist: what a host hands its calculator's init
// in tests over fake calculators.
struct FakeContext {};

// The plain test base with the computeContext() that the OpenCL and CUDA test bases provide,
// so the hosts' templates build over fake calculators. One thread.
class FakeComputeBase : public qb::TestBaseQB {
public:
    // The one context of this base; a calculator can tell it was handed this one.
    FakeContext context;

protected:
    FakeContext& computeContext() { return context; }
};

}  // namespace testing
}  // namespace qb
