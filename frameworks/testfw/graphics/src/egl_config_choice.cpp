/*
 * Decides which EGL configuration fits a requested format, which context attributes to ask for and
 * whether the version obtained will do. It works on plain values already read from EGL and makes
 * no EGL calls itself. Both choosers return an index into the vector they were given, or -1, so
 * the caller must keep its handles in the same order.
 */
#include "graphics/egl_config_choice.h"

#include <epoxy/egl.h>

#include <sstream>

namespace {

bool isWindowEs2Config(const EglConfigAttributes& c)
{
    return (c.surfaceType & EGL_WINDOW_BIT) && (c.renderableType & EGL_OPENGL_ES2_BIT) &&
           c.caveat != EGL_SLOW_CONFIG;
}

}  // namespace

// Takes the earliest configuration that is large enough, preferring one without alpha whatever
// alpha the format asks for. One with alpha is the answer only if no other fits.
int chooseFirstFitConfig(const std::vector<EglConfigAttributes>& configs, const GraphicsFormat& format)
{
    int withoutAlpha = -1;
    int withAlpha = -1;
    for (int i = 0; i < static_cast<int>(configs.size()); ++i) {
        const EglConfigAttributes& c = configs[i];
        if (!isWindowEs2Config(c)) continue;
        if (c.red < format.red || c.green < format.green || c.blue < format.blue || c.depth < format.depth ||
            c.stencil < format.stencil)
            continue;
        // A positive sample count must match exactly; with 0 or less, multisampled configurations
        // are accepted too.
        if (format.samples > 0 && (c.sampleBuffers != 1 || c.samples != format.samples)) continue;
        if (c.alpha == 0) {
            if (withoutAlpha < 0) withoutAlpha = i;
        } else if (withAlpha < 0) {
            withAlpha = i;
        }
        if (withoutAlpha >= 0 && withAlpha >= 0) break;
    }
    return withoutAlpha >= 0 ? withoutAlpha : withAlpha;
}

int chooseBestMatchingConfig(const std::vector<EglConfigAttributes>& configs, const GraphicsFormat& format)
{
    int best = -1;
    // A configuration has to score below this limit to be chosen at all.
    long bestScore = 0xFFFF;
    for (int i = 0; i < static_cast<int>(configs.size()); ++i) {
        const EglConfigAttributes& c = configs[i];
        if (!isWindowEs2Config(c)) continue;
        const std::int32_t sizes[][2] = {
            {c.red, format.red},     {c.green, format.green}, {c.blue, format.blue},
            {c.alpha, format.alpha}, {c.depth, format.depth}, {c.stencil, format.stencil},
        };
        long score = 0;
        bool fits = true;
        for (const auto& size : sizes) {
            if (size[0] < size[1]) {
                fits = false;
                break;
            }
            // The score is the sum of surplus bits, and a negative request means don't care.
            // Asking for 8/8/8/0 with depth 16 and stencil 0, an 8/8/8/8 configuration with 24/8
            // scores 8+8+8=24 and loses to an exact match at 0.
            if (size[1] >= 0) score += size[0] - size[1];
        }
        if (!fits) continue;
        if (c.sampleBuffers != (format.samples > 0 ? 1 : 0)) continue;
        if (format.samples > 0 && c.samples != format.samples) continue;
        if (format.samples >= 0) score += c.samples - format.samples;
        // Strictly less, so the earlier of two equal scores wins.
        if (score < bestScore) {
            best = i;
            bestScore = score;
        }
    }
    return best;
}

std::int32_t pbufferRenderableType(int major)
{
    switch (major) {
    case 1: return EGL_OPENGL_ES_BIT;
    case 2:
    case 3: return EGL_OPENGL_ES2_BIT;  // ES 3 contexts come from ES 2 configurations too
    default: return 0;
    }
}

std::vector<std::int32_t> eglContextAttributes(int eglMajor, int eglMinor, const std::string& extensions,
                                               int major, int minor)
{
    std::vector<std::int32_t> attributes;
    if ((eglMajor == 1 && eglMinor >= 5) || extensions.find("EGL_KHR_create_context") != std::string::npos) {
        attributes = {EGL_CONTEXT_MAJOR_VERSION_KHR, major, EGL_CONTEXT_MINOR_VERSION_KHR, minor};
    } else {
        // The older attribute carries no minor version: a request for 3.1 asks just for 3.
        attributes = {EGL_CONTEXT_CLIENT_VERSION, major};
    }
    attributes.push_back(EGL_NONE);
    return attributes;
}

bool parseGlesVersion(const std::string& text, int& major, int& minor)
{
    std::istringstream in(text);
    std::string api, es;
    char dot = 0;
    int parsedMajor = 0;
    int parsedMinor = 0;
    // "OpenGL ES 3.2 Mesa" gives 3 and 2. On failure the outputs stay untouched.
    if (!(in >> api >> es >> parsedMajor >> dot >> parsedMinor) || dot != '.') return false;
    major = parsedMajor;
    minor = parsedMinor;
    return true;
}

bool glesVersionCompatible(int requestedMajor, int requestedMinor, int major, int minor)
{
    // ES 1 is satisfied by ES 1 alone, as later versions dropped its fixed-function API. Otherwise
    // a higher major version will do: 2.0 accepts 3.2, but 3.1 rejects 3.0.
    if (requestedMajor == 1) return major == 1;
    if (requestedMajor != major) return requestedMajor < major;
    return minor >= requestedMinor;
}
