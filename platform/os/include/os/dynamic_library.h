#pragma once

#include <string>

namespace os {

// A shared library opened with dlopen. Closing is explicit or at destruction, unless the
// library was opened to stay (keepLoaded), in which case it is never unloaded.
class DynamicLibrary {
public:
    enum Options {
        kNone = 0,
        kKeepLoaded = 1,  // RTLD_NODELETE: never unmapped, even by close()
        kGlobal = 2,      // RTLD_GLOBAL instead of RTLD_LOCAL
    };

    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;

    // Opens a file name (searched the usual way) or a path; false with error() on failure.
    bool open(const std::string& nameOrPath, int options = kNone);
    void close();
    bool isOpen() const { return handle_ != nullptr; }
    // Keeps the open library mapped until the process ends, also after close() (as if it had
    // been opened with kKeepLoaded). False when nothing is open.
    bool keepLoaded();

    // The address of an exported symbol, or null.
    void* symbol(const char* name) const;
    template <typename F>
    F function(const char* name) const { return reinterpret_cast<F>(symbol(name)); }

    const std::string& error() const { return error_; }
    const std::string& name() const { return name_; }

private:
    void* handle_ = nullptr;
    std::string name_;
    std::string error_;
};

}  // namespace os
