#pragma once

#include <vector>

#include "clew/clew.h"

namespace qb {
namespace cl {

// The context properties that name the OpenGL context current on the calling thread:
// CL_GL_CONTEXT_KHR with CL_GLX_DISPLAY_KHR for a GLX context, else with
// CL_EGL_DISPLAY_KHR for an EGL one; empty when no context is current.
std::vector<cl_context_properties> currentGLContextProperties();

}  // namespace cl
}  // namespace qb
