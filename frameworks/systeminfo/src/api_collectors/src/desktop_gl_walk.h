#pragma once

// The version walk of the OpenGL collector, apart from the window system, so that the walk's
// rules can be checked with contexts that fail.

#include <functional>
#include <memory>

#include "sysinf/system_info.h"

namespace sysinf {

// A window with an OpenGL context of at least the version it was opened for.
class GlRowContext {
public:
    virtual ~GlRowContext() = default;
    // Makes the context current on the calling thread; false when it did not become current.
    virtual bool makeCurrent() = 0;
};

// Opens the window of one row; throws an exception derived from std::exception when the
// version cannot be had.
using GlRowOpener = std::function<std::unique_ptr<GlRowContext>(int major, int minor)>;

// Walks the desktop versions from 4.4 down to 1.0 until one row fills the record, unless
// hasGl is already set. A row that throws or whose context cannot be made current is dropped.
void walkDesktopGlVersions(GlInfo& gl, bool& hasGl, const GlRowOpener& open);

// The hidden 256x256 GLFW window "glinfocollector" for one row.
std::unique_ptr<GlRowContext> openGlfwRow(int major, int minor);

// Whether the OpenGL library exports glGetString at all.
bool glEntryPointAvailable(const char* library);

}  // namespace sysinf
