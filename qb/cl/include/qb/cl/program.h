#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "clew/clew.h"
#include "qb/cl/base.h"

namespace qb {
namespace cl {

// The data-folder file that makes one kernel text compile as OpenCL C or CUDA C.
inline constexpr const char* kKernelDialect = "src_common/kernel_dialect.h";

// The file list of a program written in the kernel dialect: the dialect, then the files.
inline std::vector<std::string> withKernelDialect(std::vector<std::string> files)
{
    files.insert(files.begin(), kKernelDialect);
    return files;
}

class Context;
class Kernel;

// Build options: a language option, flags and defines, completed by the context before a
// build. toString() = language + flags + " " + defines; each define ends with a blank.
class BuildOptions {
public:
    // "-cl-std=CL<major>.<minor> ", replacing an earlier one.
    void setCLStd(int major, int minor);
    // Appends "-cl-fast-relaxed-math" (no separator).
    void setFastRelaxedMath();
    void define(const std::string& name) { define(name, 1); }
    // "-D <name>=<value> " and "#define <name> <value>\n".
    void define(const std::string& name, std::int32_t value);
    // The value widened to double with 14 decimals: "-D <name>=<value>f ".
    void define(const std::string& name, float value);

    std::string toString() const { return language_ + flags_ + " " + defines_; }
    // The defines as preprocessor lines; no build uses it.
    const std::string& prologue() const { return prologue_; }

private:
    void addDefine(const std::string& name, const std::string& value, const char* suffix);

    std::string language_;
    std::string flags_;
    std::string defines_;
    std::string prologue_;
};

// A program built at construction, owning one Kernel per kernel function. A failed build
// logs each device's build log and throws CLException (CL_BUILD_PROGRAM_FAILURE) whose
// message carries those logs after its first line ("(empty)" for a device that gave none).
class Program {
public:
    Program(Context* context, const std::vector<std::string>& sources, const std::string& options);
    // One binary per device of the context, else qb::Exception before any OpenCL call.
    Program(Context* context, const std::vector<Binary>& binaries);
    // Deletes the kernels, then releases the program; never throws (a failed release is logged).
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Throws std::out_of_range for an unknown name.
    Kernel* kernel(const char* name) const;
    const std::map<std::string, std::unique_ptr<Kernel>>& kernels() const { return kernels_; }
    // One binary per device of the context, in device order.
    std::vector<Binary> binaries() const;

    cl_program handle() const { return program_; }
    Context* context() const { return context_; }
    const std::string& options() const { return options_; }

private:
    void build();
    std::string buildLog(cl_device_id device) const;
    void createKernels();

    std::map<std::string, std::unique_ptr<Kernel>> kernels_;
    cl_program program_ = nullptr;
    Context* context_;
    std::string options_;
};

}  // namespace cl

// Whole text files.
class FileManager {
public:
    // Throws qb::Exception "[FileManager] Cannot open file: <path>" or "File empty: <path>".
    static std::string readFile(const std::string& path);
};

}  // namespace qb
