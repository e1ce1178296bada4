// The runtime an emulated module's kernels call into: the indices of the thread running now,
// the block barrier, and texture and surface access through the objects of the launch.
#pragma once

#include <cstddef>

#include "qb/cu/emu/emu_types.h"

namespace qb_emu {

// The thread of the block that runs now.
struct ThreadState {
    uint3 thread{0, 0, 0};
    uint3 block{0, 0, 0};
    dim3 blockSize;
    dim3 gridSize;
};

// Set by the runtime as it switches threads (a plain thread-local pointer: no wrapper call
// on each read).
extern __thread ThreadState* currentThread;
inline ThreadState& current() { return *currentThread; }

// Waits until every thread of the block has reached it.
void syncThreads();

// A texture fetch at (x, y, z) of a dims-dimensional texture object: four words into out.
void fetch(unsigned long long object, int dims, float x, float y, float z, float* out);
// A surface store of bytes at byte offset xBytes of row y of slice z; mode is a
// cudaSurfaceBoundaryMode (trap only).
void store(unsigned long long object, int dims, int xBytes, int y, int z, const void* value, std::size_t bytes, int mode);

}  // namespace qb_emu
