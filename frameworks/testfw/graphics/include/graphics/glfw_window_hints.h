#pragma once

#include <string>
#include <utility>
#include <vector>

#include "graphics/graphics_context.h"
#include "tfw/api_definition.h"

// The GLFW window hints for a context request, in the order they are given.
struct GlfwWindowRequest {
    bool desktop = false;      // desktop OpenGL; OpenGL ES otherwise
    bool coreProfile = false;  // "desktop_core" asked for
    int major = 0;
    int minor = 0;
    std::vector<std::pair<int, int>> hints;  // {hint, value}
};

// `profile` containing "desktop" selects desktop OpenGL, exactly "desktop_core" the core
// profile; the last definition of the chosen API in `versions` gives the version.
GlfwWindowRequest glfwWindowRequest(const GraphicsFormat& format,
                                    const std::vector<tfw::ApiDefinition>& versions,
                                    const std::string& profile, bool hidden, bool debugContext);
