#pragma once

#include "sysinf/system_info.h"

namespace sysinf {

// Fills the "gl" section from a hidden GLFW window, asking for OpenGL 4.4 and stepping down
// one version at a time until a context can be made current. Runs on the calling thread.
void collectGlInfo(SystemInfo& info);
void collectDesktopGlInfo(GlInfo& gl, bool& hasGl);

// The platform's own step of the collection sequence; nothing on Linux.
void collectPlatformInfo(SystemInfo& info);

}  // namespace sysinf
