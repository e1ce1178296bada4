/*
 * Finds the test driver's record and messages by symbol lookup in the libcuda.so.1 already in the
 * process, so a missing library or symbol gives the caller null.
 */
#include "qb/cu/testing/exec_driver.h"

#include <dlfcn.h>

namespace qb_cu_testing {

namespace {

void* loadedSymbol(const char* name)
{
    void* library = dlopen("libcuda.so.1", RTLD_NOW | RTLD_NOLOAD);
    if (!library) return nullptr;
    void* symbol = dlsym(library, name);
    // This drops just the reference dlopen added; the symbol stays valid while the library remains
    // loaded.
    dlclose(library);
    return symbol;
}

}  // namespace

FakeCudaDriver* execDriverRecord()
{
    auto record = reinterpret_cast<FakeCudaDriver* (*)()>(loadedSymbol("qbCuExecRecord"));
    return record ? record() : nullptr;
}

const std::vector<std::string>* execDriverMessages()
{
    auto messages = reinterpret_cast<const std::vector<std::string>* (*)()>(loadedSymbol("qbCuExecMessages"));
    return messages ? messages() : nullptr;
}

}  // namespace qb_cu_testing
