/*
 * Loads a set of modules and looks up kernels across them, keeping each Kernel it finds. The
 * pointers returned belong to the Program and end with it.
 */
#include "qb/cu/program.h"

#include "qb/cu/base.h"

namespace qb {
namespace cu {

Program::Program(const std::vector<std::string>& files)
{
    try {
        for (const std::string& file : files) {
            CUmodule module = nullptr;
            QB_CU_CHECK(cudaw::cuModuleLoad(&module, file.c_str()));
            modules_.push_back(module);
        }
    } catch (...) {
        // The destructor does not run after a throw here, so the modules loaded so far are
        // unloaded by hand.
        unloadModules();
        throw;
    }
}

Program::~Program()
{
    // The kernels hold functions of the modules, so they go first.
    kernels_.clear();
    unloadModules();
}

void Program::unloadModules() noexcept
{
    for (CUmodule module : modules_) QB_CU_RELEASE(cudaw::cuModuleUnload(module));
    modules_.clear();
}

Kernel* Program::getKernel(const std::string& name)
{
    auto found = kernels_.find(name);
    if (found != kernels_.end()) return found->second.get();
    for (CUmodule module : modules_) {
        CUfunction function = nullptr;
        const CUresult result = cudaw::cuModuleGetFunction(&function, module, name.c_str());
        // Only "not found" moves on to the next module; other errors throw. The first module with
        // the name wins.
        if (result == CUDA_ERROR_NOT_FOUND) continue;
        QB_CU_CHECK(result);
        return kernels_.emplace(name, std::make_unique<Kernel>(function, name)).first->second.get();
    }
    // A miss is not stored, so asking again searches again.
    return nullptr;
}

Kernel* requireKernel(Program* program, const std::string& module, const std::string& name, const char* file,
                      int line)
{
    Kernel* kernel = program->getKernel(name);
    if (!kernel) fail("kernel " + name + " missing from module " + module, file, line);
    return kernel;
}

}  // namespace cu
}  // namespace qb
