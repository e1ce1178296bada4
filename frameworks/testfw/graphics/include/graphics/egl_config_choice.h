#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/graphics_context.h"

// The attributes of one EGL framebuffer configuration that the choosers look at.
struct EglConfigAttributes {
    std::int32_t surfaceType = 0;
    std::int32_t renderableType = 0;
    std::int32_t caveat = 0;
    std::int32_t red = 0;
    std::int32_t green = 0;
    std::int32_t blue = 0;
    std::int32_t alpha = 0;
    std::int32_t depth = 0;
    std::int32_t stencil = 0;
    std::int32_t sampleBuffers = 0;
    std::int32_t samples = 0;
};

// Index of the chosen configuration in EGL's order, or -1. Both choosers want window
// surfaces with OpenGL ES 2 rendering, never slow configurations.
// First fit: the first configuration without alpha that meets the sizes, else the first with alpha.
int chooseFirstFitConfig(const std::vector<EglConfigAttributes>& configs, const GraphicsFormat& format);
// Best match: the lowest sum of excess bits over the requested sizes (the earliest of equal sums).
int chooseBestMatchingConfig(const std::vector<EglConfigAttributes>& configs, const GraphicsFormat& format);

// The EGL_RENDERABLE_TYPE a pbuffer start asks for; 0 (no choice possible) outside 1 to 3.
std::int32_t pbufferRenderableType(int major);

// The eglCreateContext attribute list for an OpenGL ES version, ending in EGL_NONE.
std::vector<std::int32_t> eglContextAttributes(int eglMajor, int eglMinor, const std::string& extensions,
                                               int major, int minor);

// Reads "OpenGL ES <major>.<minor> ..."; false for any other text.
bool parseGlesVersion(const std::string& text, int& major, int& minor);
// Whether a context of the obtained version meets the request (ES 1 only accepts ES 1).
bool glesVersionCompatible(int requestedMajor, int requestedMinor, int major, int minor);
