// What an emulated module (one CUDA C source compiled as C++, a shared object in the test
// driver's folder) and the test driver say to each other: the module's entry table and one
// launch. Plain structures with the driver API's enumeration values as integers.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

// A texture or surface object of the launch, over an array's texels.
struct QbEmuImage {
    unsigned long long handle = 0;
    int surface = 0;  // 1: a surface object, 0: a texture object
    unsigned char* texels = nullptr;
    std::size_t width = 0, height = 0, depth = 0;  // height and depth 1 where the array has none
    int dims = 2;                                   // of the array: 1, 2 or 3
    std::size_t rowBytes = 0, sliceBytes = 0;
    int format = 0;  // CUarray_format
    unsigned int channels = 1;
    int addressMode[3] = {0, 0, 0};  // CUaddress_mode
    int filterMode = 0;              // CUfilter_mode
    unsigned int flags = 0;          // CU_TRSF_ flags
    float borderColor[4] = {0, 0, 0, 0};
};

struct QbEmuLaunch {
    unsigned int entry = 0;  // index in the module's entry table
    unsigned int grid[3] = {1, 1, 1};
    unsigned int block[3] = {1, 1, 1};
    void** params = nullptr;
    bool barriers = false;  // the kernel waits at block barriers: its threads run as fibers
    const QbEmuImage* images = nullptr;
    std::size_t imageCount = 0;
    char message[512] = {};  // why the launch failed
};

struct QbEmuEntry {
    const char* name;
    void* function;
    void (*invoke)(void* function, void** params);
    std::size_t parameterCount;
    const std::size_t* parameterBytes;
};

struct QbEmuModule {
    std::size_t entryCount;
    const QbEmuEntry* entries;
    // 0 when every thread ran; otherwise the launch's message says why it failed.
    int (*launch)(QbEmuLaunch* launch);
};

// The module's one exported symbol, defined by QB_EMU_DEFINE_MODULE.
extern "C" const QbEmuModule* qbEmuModule();
extern "C" typedef const QbEmuModule* (*QbEmuModuleFunction)();
#define QB_EMU_MODULE_SYMBOL "qbEmuModule"

namespace qb_emu {

int launch(QbEmuLaunch* launch);

template <typename... A, std::size_t... I>
void invokeWith(void* function, void** params, std::index_sequence<I...>)
{
    reinterpret_cast<void (*)(A...)>(function)(*static_cast<std::remove_cv_t<std::remove_reference_t<A>>*>(params[I])...);
}

template <typename... A>
void invoke(void* function, void** params)
{
    invokeWith<A...>(function, params, std::index_sequence_for<A...>{});
}

template <typename... A>
QbEmuEntry entryOf(const char* name, void (*function)(A...))
{
    static const std::size_t bytes[sizeof...(A) + 1] = {sizeof(std::remove_reference_t<A>)..., 0};
    return {name, reinterpret_cast<void*>(function), &invoke<A...>, sizeof...(A), bytes};
}

}  // namespace qb_emu

// The module's entry table, after the kernels' source:
// QB_EMU_DEFINE_MODULE(QB_EMU_ENTRY_OF(kernelA), QB_EMU_ENTRY_OF(kernelB), ...)
#define QB_EMU_ENTRY_OF(f) ::qb_emu::entryOf(#f, &f)
#define QB_EMU_DEFINE_MODULE(...)                                                                   \
    extern "C" __attribute__((visibility("default"))) const QbEmuModule* qbEmuModule()            \
    {                                                                                              \
        static const QbEmuEntry entries[] = {__VA_ARGS__};                                         \
        static const QbEmuModule module = {sizeof entries / sizeof entries[0], entries, &::qb_emu::launch}; \
        return &module;                                                                            \
    }
