#pragma once

// The machine code the CPU device builds for each kernel: its kernel cache pointed at a folder
// of this process's own, where every kernel binary stays as a shared object, one per
// work-group size, for objdump to read.

#include <filesystem>
#include <string>
#include <vector>

namespace qb {
namespace cl {
namespace testing {

class KernelCache {
public:
    // Construct before the process's first OpenCL call; the folder goes with the object.
    KernelCache();
    ~KernelCache();
    KernelCache(const KernelCache&) = delete;
    KernelCache& operator=(const KernelCache&) = delete;

    struct Binary {
        std::string variant;  // the work-group size and launch options, e.g. "64-1-1-goffs0-smallgrid"
        std::filesystem::path file;
    };
    // The binaries built for `kernel` so far.
    std::vector<Binary> binaries(const std::string& kernel) const;

private:
    std::filesystem::path folder_;
};

// objdump's listing of an object, or of one function of it, without raw bytes; empty when
// objdump cannot read it.
std::string disassembly(const std::filesystem::path& object, const std::string& function = std::string());

}  // namespace testing
}  // namespace cl
}  // namespace qb
