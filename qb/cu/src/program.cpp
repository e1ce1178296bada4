#include "qb/cu/program.h"

#include "qb/cu/base.h"
#include "qb/cu/memory.h"

namespace qb {
namespace cu {

Kernel::Kernel(CUfunction function, const std::string& name)
    : function_(function), name_(name), arguments_(kArgumentBlock, nullptr)
{
}

void Kernel::setArgPointer(std::size_t index, const void* value)
{
    while (index + 1 >= arguments_.size()) arguments_.resize(arguments_.size() + kArgumentBlock, nullptr);
    arguments_[index] = const_cast<void*>(value);
}

void Kernel::setArg(std::size_t index, Buffer* buffer, bool track)
{
    setArgPointer(index, &buffer->devicePointer);
    if (track) tracked_.push_back(buffer);
}

KernelArgs& KernelArgs::arg(Buffer* buffer)
{
    kernel_->setArg(next_, buffer, track);
    return advance();
}

KernelArgs& KernelArgs::advance()
{
    ++next_;
    track = false;
    return *this;
}

Program::Program(const std::vector<std::string>& files)
{
    try {
        for (const std::string& file : files) {
            CUmodule module = nullptr;
            QB_CU_CHECK(cudaw::cuModuleLoad(&module, file.c_str()));
            modules_.push_back(module);
        }
    } catch (...) {
        unloadModules();
        throw;
    }
}

Program::~Program()
{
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
        if (result == CUDA_ERROR_NOT_FOUND) continue;
        QB_CU_CHECK(result);
        return kernels_.emplace(name, std::make_unique<Kernel>(function, name)).first->second.get();
    }
    return nullptr;
}

}  // namespace cu
}  // namespace qb
