#pragma once

// CUDA driver loader: loads the driver library at run time and fills the entry-point table.
// Each program and plug-in links its own copy, with its own state.

#include <cstdint>
#include <map>
#include <string>

#include "cudaw/cuda_types.h"

namespace cudaw {

// The table's sections in lookup order; each decides one level when complete.
enum class Section {
    Set30, Set31, Set32, Set40, Set41, Set42, Set50, Set55, Set60, Set65, Set70,
    GL30, WGLDevice, GL41,
};
inline constexpr int kSectionCount = 14;

// Which exported names the versioned lookup tries for an entry point.
enum class Lookup { Versioned, V2Only, PlainOnly };

// Function types and entry points: cudaw::PFN_cuInit, cudaw::cuInit, ...
#define CUDAW_ENTRY(section, lookup, name, params) using PFN_##name = CUresult (*) params;
#include "cudaw/cuda_entry_points.inc"
#undef CUDAW_ENTRY
#define CUDAW_ENTRY(section, lookup, name, params) extern PFN_##name name;
#include "cudaw/cuda_entry_points.inc"
#undef CUDAW_ENTRY

// What the lookup of one name found.
struct BoundFunction {
    std::string resolvedName;  // name_v3, name_v2 or the name (also when nothing was found)
    void* address = nullptr;
};

// Every name looked up so far, with its first lookup's record.
const std::map<std::string, BoundFunction>& resolvedSymbols();

}  // namespace cudaw

// The default library; a path is given only by tests.
inline constexpr const char* kCudawDefaultLibrary = "libcuda.so.1";

// 0 when a library is loaded (now or before), 500 (CUDA_ERROR_NOT_FOUND) otherwise. Says on
// stdout what it loaded, or that it loaded nothing; then, on stderr, the library it tried with the
// system loader's reason (or the first entry point the library lacks) and the result.
int32_t cudawInit(const char* libraryPath = nullptr, std::string* loadedFrom = nullptr);
void cudawFree();
bool cudawIsLoaded();
// 1000 * major + 10 * minor of the highest complete function set, or 0.
uint32_t cudawFunctionSet();
// The same for the CUDA-OpenGL sections: 0, 3000 or 4010.
uint32_t cudawGLFunctionSet();
void cudawVersion(int32_t& major, int32_t& minor);
void cudawGLVersion(int32_t& major, int32_t& minor);
// Diagnostics on stdout: the entry-point table and the resolved-symbol registry.
void cudawPrintFunctions();
void cudawPrintResolvedSymbols();
