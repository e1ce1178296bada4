#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cudaw/cudaw.h"
#include "qb/cu/kernel.h"

namespace qb {
namespace cu {

// The PTX modules loaded from files under one name, and the kernels looked up in them.
class Program {
public:
    // cuModuleLoad of every file in order (checked). When one fails, the modules loaded
    // before it are unloaded again and the CUException passes on.
    explicit Program(const std::vector<std::string>& files);
    explicit Program(const std::string& file) : Program(std::vector<std::string>{file}) {}
    // Deletes the kernels, then unloads the modules (failures logged, never thrown).
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The kernel of the entry name from the first module that has it, looked up once; null
    // when no module has it (searched again next time). Other lookup failures throw.
    Kernel* getKernel(const std::string& name);
    Kernel* kernel(const std::string& name) { return getKernel(name); }

    const std::vector<CUmodule>& modules() const { return modules_; }

private:
    void unloadModules() noexcept;

    std::vector<CUmodule> modules_;
    std::map<std::string, std::unique_ptr<Kernel>> kernels_;
};

// The program's kernel of the entry name; when no module has it, throws qb::Exception
// "kernel <name> missing from module <module>" (module: the name the program is cached
// under) with the given call site, which QB_CU_KERNEL takes from its caller.
Kernel* requireKernel(Program* program, const std::string& module, const std::string& name, const char* file,
                      int line);

}  // namespace cu
}  // namespace qb

// The kernel of the program cached as module, or a failure naming both at the call site.
#define QB_CU_KERNEL(program, module, name) ::qb::cu::requireKernel((program), (module), (name), __FILE__, __LINE__)
