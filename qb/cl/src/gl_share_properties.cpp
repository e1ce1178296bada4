/*
 * Reads the OpenGL context current on the calling thread, asking GLX first and EGL only when GLX
 * has none. The result has no closing zero, so the caller has to add it.
 */
#include "gl_share_properties.h"

#include <EGL/egl.h>
#include <GL/glx.h>

namespace qb {
namespace cl {

namespace {

template <typename Handle>
cl_context_properties property(Handle handle)
{
    return reinterpret_cast<cl_context_properties>(handle);
}

}  // namespace

std::vector<cl_context_properties> currentGLContextProperties()
{
    if (GLXContext glx = glXGetCurrentContext())
        return {CL_GL_CONTEXT_KHR, property(glx), CL_GLX_DISPLAY_KHR, property(glXGetCurrentDisplay())};
    if (EGLContext egl = eglGetCurrentContext(); egl != EGL_NO_CONTEXT)
        return {CL_GL_CONTEXT_KHR, property(egl), CL_EGL_DISPLAY_KHR, property(eglGetCurrentDisplay())};
    return {};
}

}  // namespace cl
}  // namespace qb
