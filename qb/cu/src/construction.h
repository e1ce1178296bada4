#pragma once

// What the constructors of the memory objects share.

#include "cudaw/cudaw.h"
#include "qb/cu/stream.h"

namespace qb {
namespace cu {

inline CUstream streamHandle(Stream* stream) { return stream ? stream->handle() : nullptr; }

// Runs the construction steps; on a throw, releases what they took and passes it on.
template <typename Steps, typename Release>
void constructOrRelease(const Steps& steps, const Release& release)
{
    try {
        steps();
    } catch (...) {
        release();
        throw;
    }
}

}  // namespace cu
}  // namespace qb
