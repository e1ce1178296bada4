#pragma once

// Whether the OpenCL device's kernels were compiled to packed vector code. The CPU device keeps
// every kernel it builds as a shared object in its kernel cache; a benchmark points that cache at
// a folder of its own before its first OpenCL call, runs, and then reports on each hot kernel.
#include <string>
#include <vector>

namespace bench {

// What one kernel binary holds.
struct PackedCode {
    int instructions = 0;
    int packedArithmetic = 0;  // float or integer arithmetic on ymm/zmm registers
    int gathers = 0;           // vector gathers (per-lane addresses)
};

// Counts the instructions of an `objdump -d` listing.
PackedCode countPackedCode(const std::string& listing);

// One binary the device built for a kernel, per work-group size and launch options.
struct KernelBinary {
    std::string variant;  // e.g. "64-1-1-goffs0-smallgrid"
    PackedCode code;
};

// Points the device's kernel cache at a fresh folder of this process (removed at exit). Call
// before the first OpenCL call.
void captureKernelBinaries();

// The binaries built for `kernel` since captureKernelBinaries, read with objdump.
std::vector<KernelBinary> kernelBinaries(const std::string& kernel);

// Prints one line per binary built for each named kernel (one per work-group size): its packed
// arithmetic, gathers and instruction count, or that none was built.
void reportPackedCode(const std::vector<std::string>& kernels);

// The same for kernels that are functions of a shared object (the test CUDA driver's modules).
void reportPackedCode(const std::string& object, const std::vector<std::string>& functions);

}  // namespace bench
