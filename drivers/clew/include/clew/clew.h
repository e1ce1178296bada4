#pragma once

// OpenCL driver loader: loads the ICD loader library at run time and resolves the OpenCL
// entry points by name. Each program and plug-in links its own copy, with its own state.
// Include this header before any other OpenCL header: it selects the OpenCL 2.0 declarations
// with the deprecated ones, whose types the entry points take.

#include <cstdint>
#include <string>

#ifndef CL_TARGET_OPENCL_VERSION
#define CL_TARGET_OPENCL_VERSION 200
#endif
#if CL_TARGET_OPENCL_VERSION < 200
#error "clew needs the OpenCL 2.0 declarations"
#endif
#ifndef CL_USE_DEPRECATED_OPENCL_1_0_APIS
#define CL_USE_DEPRECATED_OPENCL_1_0_APIS
#endif
#ifndef CL_USE_DEPRECATED_OPENCL_1_1_APIS
#define CL_USE_DEPRECATED_OPENCL_1_1_APIS
#endif
#ifndef CL_USE_DEPRECATED_OPENCL_1_2_APIS
#define CL_USE_DEPRECATED_OPENCL_1_2_APIS
#endif
#include <CL/cl.h>
#include <CL/cl_egl.h>
#include <CL/cl_gl.h>

namespace clew {

// The table's groups in lookup order.
enum class Group { CL10, CL11, CL12, CL20, GLSharing, GLContextQuery, GLTexture, EGLSharing };

// Entry points with the Khronos function types: clew::clGetPlatformIDs(...), ...
#define CLEW_ENTRY(group, name) using PFN_##name = decltype(&::name);
#include "clew/cl_entry_points.inc"
#undef CLEW_ENTRY
#define CLEW_ENTRY(group, name) extern PFN_##name name;
#include "clew/cl_entry_points.inc"
#undef CLEW_ENTRY

}  // namespace clew

// The default library; a path is given only by tests.
inline constexpr const char* kClewDefaultLibrary = "libOpenCL.so.1";

// Levels: 0 OpenCL 1.0, 1 OpenCL 1.1, 2 OpenCL 1.2, 3 OpenCL 2.0, 4 none (initial value).
// GL-sharing levels: 0 the GL-sharing group, 2 clCreateFromGLTexture, 4 none.

// 0 when a library is loaded (now or before), 1 otherwise.
int32_t clewInit(const char* libraryPath = nullptr, std::string* loadedFrom = nullptr);
int32_t clewFree();  // always 0
bool clewIsLoaded();
int32_t clewLevel();
int32_t clewGLLevel();
void clewVersion(int32_t& major, int32_t& minor);
void clewGLVersion(int32_t& major, int32_t& minor);
