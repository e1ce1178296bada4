/*
 * Owns one dlopen handle, or none while handle_ is null. Opening, move assignment and destruction
 * pass through close(), so a held handle is given back exactly once. Symbol lookups need an open
 * handle and yield null without one.
 */
#include "os/dynamic_library.h"

#include <dlfcn.h>

#include <utility>

namespace os {

DynamicLibrary::~DynamicLibrary() { close(); }

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), name_(std::move(other.name_)),
      error_(std::move(other.error_))
{
}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept
{
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, nullptr);
        name_ = std::move(other.name_);
        error_ = std::move(other.error_);
    }
    return *this;
}

bool DynamicLibrary::open(const std::string& nameOrPath, int options)
{
    // Runs before the new attempt, so a failed open leaves no earlier library held.
    close();
    name_ = nameOrPath;
    int flags = RTLD_NOW | ((options & kGlobal) ? RTLD_GLOBAL : RTLD_LOCAL);
    if (options & kKeepLoaded) flags |= RTLD_NODELETE;
    // Clears any older error, so the dlerror() below describes this dlopen call.
    dlerror();
    handle_ = dlopen(nameOrPath.c_str(), flags);
    if (!handle_) {
        const char* message = dlerror();
        error_ = message ? message : "dlopen failed";
        return false;
    }
    error_.clear();
    return true;
}

void DynamicLibrary::close()
{
    if (handle_) {
        dlclose(handle_);
        handle_ = nullptr;
    }
}

bool DynamicLibrary::keepLoaded()
{
    if (!handle_) return false;
    // RTLD_NOLOAD with RTLD_NODELETE marks the loaded object as never to be unloaded.
    void* again = dlopen(name_.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    if (!again) return false;
    // Gives back the extra reference this dlopen took; the mark stays on the object.
    dlclose(again);
    return true;
}

void* DynamicLibrary::symbol(const char* name) const
{
    if (!handle_ || !name) return nullptr;
    return dlsym(handle_, name);
}

}  // namespace os
