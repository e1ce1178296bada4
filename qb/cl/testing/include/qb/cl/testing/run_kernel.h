#pragma once

// Test-only: one kernel launch with its arguments in order, waited for.

#include "qb/cl/base.h"
#include "qb/cl/command_queue.h"
#include "qb/cl/kernel.h"
#include "qb/work_size.h"

namespace qb {
namespace cl {
namespace testing {

// Sets the arguments in order, launches over global with local (an empty one lets the runtime choose) and
// finishes the queue; every status is checked (CLException).
template <typename... Args>
void runKernel(CommandQueue* queue, Kernel* kernel, const WorkSize& global, const WorkSize& local, Args... args)
{
    KernelArgs a(kernel);
    (a.arg(args), ...);
    QB_CL_CHECK(a.status());
    QB_CL_CHECK(queue->enqueueNDRange(kernel, global, local));
    QB_CL_CHECK(queue->finish());
}

}  // namespace testing
}  // namespace cl
}  // namespace qb
