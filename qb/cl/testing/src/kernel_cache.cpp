/*
 * Sends PoCL's compiled kernels to a temporary folder so that a test can find and disassemble
 * them. A KernelCache must be built before the OpenCL runtime starts, because it works through
 * environment variables; these stay set after the destructor has removed the folder. binaries()
 * locates the shared objects of one kernel, and disassembly() runs objdump on such a file.
 */
#include "qb/cl/testing/kernel_cache.h"

#include <cstdlib>
#include <stdexcept>

#include "lx/testing/command_output.h"

namespace qb {
namespace cl {
namespace testing {

namespace fs = std::filesystem;

KernelCache::KernelCache()
{
    std::string pattern = (fs::temp_directory_path() / "calcuvia-kernel-cache-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern holds the real folder name
    // afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder for the kernel cache");
    folder_ = pattern;
    // read when the runtime starts, which is later in this process
    setenv("POCL_CACHE_DIR", folder_.c_str(), 1);
    setenv("POCL_KERNEL_CACHE", "1", 1);
}

KernelCache::~KernelCache()
{
    // The error_code overload reports a failed removal without throwing, which a destructor must
    // not do.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

std::vector<KernelCache::Binary> KernelCache::binaries(const std::string& kernel) const
{
    // <cache>/<xx>/<program>/<kernel>/<work-group size and options>/<kernel>.so
    std::vector<Binary> found;
    // With an error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder_, error)) {
        const fs::path& path = entry.path();
        // The folder two levels up must also bear the kernel's name; the folder between them
        // supplies the first field of the result.
        if (path.filename() == kernel + ".so" && path.parent_path().parent_path().filename() == kernel)
            found.push_back({path.parent_path().filename().string(), path});
    }
    return found;
}

std::string disassembly(const fs::path& object, const std::string& function)
{
    const std::string only = function.empty() ? std::string() : " --disassemble='" + function + "'";
    const lx::testing::CommandOutput out =
        lx::testing::runCommand("objdump -d --no-show-raw-insn" + only + " '" + object.string() + "'");
    // A failed command gives an empty text, so callers must treat empty as no disassembly.
    return out.ok ? out.text : std::string();
}

}  // namespace testing
}  // namespace cl
}  // namespace qb
