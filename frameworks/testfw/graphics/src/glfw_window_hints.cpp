/*
 * Translates a pixel format, a list of API versions and a profile name into the GLFW hints for one
 * window. It only builds the list; applying it is left to the caller. The profile name chooses
 * between desktop GL and ES, that choice filters the versions, and the version found decides
 * whether profile hints are added.
 */
#include "graphics/glfw_window_hints.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

GlfwWindowRequest glfwWindowRequest(const GraphicsFormat& format,
                                    const std::vector<tfw::ApiDefinition>& versions,
                                    const std::string& profile, bool hidden, bool debugContext)
{
    GlfwWindowRequest request;
    // Any name containing "desktop" selects GL, but only the exact "desktop_core" asks for a core
    // profile. An empty name gives ES.
    request.desktop = profile.find("desktop") != std::string::npos;
    request.coreProfile = profile == "desktop_core";
    const tfw::ApiDefinition::Type wanted = request.desktop ? tfw::ApiDefinition::GL : tfw::ApiDefinition::ES;
    // The last definition of the wanted type wins, not the highest. Without a match, major and
    // minor keep their initial values.
    for (const tfw::ApiDefinition& version : versions) {
        if (version.type() != wanted) continue;
        request.major = version.major();
        request.minor = version.minor();
    }

    auto& hints = request.hints;
    hints.push_back({GLFW_CONTEXT_VERSION_MAJOR, request.major});
    hints.push_back({GLFW_CONTEXT_VERSION_MINOR, request.minor});
    const std::pair<int, int> sizes[] = {
        {GLFW_RED_BITS, format.red},     {GLFW_GREEN_BITS, format.green},     {GLFW_BLUE_BITS, format.blue},
        {GLFW_ALPHA_BITS, format.alpha}, {GLFW_DEPTH_BITS, format.depth},     {GLFW_STENCIL_BITS, format.stencil},
        {GLFW_SAMPLES, format.samples},
    };
    for (const auto& size : sizes) {
        // Zero is passed on as a request for none; a negative size adds no hint and leaves GLFW's
        // default.
        if (size.second >= 0) hints.push_back(size);
    }
    if (debugContext) hints.push_back({GLFW_OPENGL_DEBUG_CONTEXT, GLFW_TRUE});
    if (hidden) hints.push_back({GLFW_VISIBLE, GLFW_FALSE});

    if (request.desktop) {
        hints.push_back({GLFW_CLIENT_API, GLFW_OPENGL_API});
        // Profiles begin with GL 3.2 and GLFW refuses a profile hint below that, so "desktop_core"
        // at 3.1 gets none.
        const bool profiles = request.major > 3 || (request.major == 3 && request.minor > 1);
        if (profiles && request.coreProfile) {
            hints.push_back({GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE});
            hints.push_back({GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE});
        } else if (profiles) {
            hints.push_back({GLFW_OPENGL_PROFILE, GLFW_OPENGL_COMPAT_PROFILE});
        }
    } else {
        hints.push_back({GLFW_CLIENT_API, GLFW_OPENGL_ES_API});
    }
    hints.push_back({GLFW_RESIZABLE, GLFW_FALSE});
    return request;
}
