/*
 * Owns an EGL display, surface and context for OpenGL ES, drawing either to a native window or to
 * an offscreen pbuffer. Version, format and chooser settings must be in place before
 * initialisation, which opens the display, picks a configuration, creates surface and context,
 * makes them current and checks the version obtained. A failure after the display is open tears
 * everything down again. In Vulkan mode no EGL object is created, and the operations that would
 * use one report success without doing anything.
 */
#include "graphics/egl_graphics_context.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <cstdio>

#include "graphics/egl_config_choice.h"
#include "graphics/egl_error_names.h"
#include "lx/log.h"

using namespace lx::log;

namespace {

// eglGetError also resets the stored error, so this must be called once, directly after the failed
// call and before other EGL calls.
std::string eglErrorName()
{
    return enum_names::lookupCodeName(kEglErrorNames, eglGetError());
}

// The format must contain exactly one %s, which receives the error name.
void logEglError(const char* format)
{
    logf(kError, format, eglErrorName());
}

std::vector<EGLConfig> getConfigs(EGLDisplay display)
{
    // The first call, without a buffer, asks only for the number of configurations; the second
    // fills the vector.
    EGLint count = 0;
    if (!eglGetConfigs(display, nullptr, 0, &count) || count <= 0) {
        Logger::log(kError, "eglGetConfigs failed");
        return {};
    }
    std::vector<EGLConfig> configs(count);
    if (!eglGetConfigs(display, configs.data(), count, &count)) {
        Logger::log(kError, "eglGetConfigs failed");
        return {};
    }
    // The second call stores the number actually written, which can be smaller than the size
    // allocated.
    configs.resize(count);
    return configs;
}

void printConfig(EGLDisplay display, EGLConfig config, bool header)
{
    if (header) Logger::log(kInfo, "ID Surface Native Buffer  R  G  B  A  Depth Stencil SampleBuf Samples");
    const EGLint names[] = {EGL_CONFIG_ID,  EGL_SURFACE_TYPE, EGL_NATIVE_VISUAL_ID, EGL_BUFFER_SIZE,
                            EGL_RED_SIZE,   EGL_GREEN_SIZE,   EGL_BLUE_SIZE,        EGL_ALPHA_SIZE,
                            EGL_DEPTH_SIZE, EGL_STENCIL_SIZE, EGL_SAMPLE_BUFFERS,   EGL_SAMPLES};
    EGLint v[12];
    // The count 12 is shared by the name list, the value array and the columns of the format
    // string; change them together. An attribute that cannot be read is printed as -1.
    for (int i = 0; i < 12; ++i) {
        if (!eglGetConfigAttrib(display, config, names[i], &v[i])) v[i] = -1;
    }
    char line[4096];
    std::snprintf(line, sizeof line, "%2d %7d %6d %6d %2d %2d %2d %2d %6d %7d %9d %7d", v[0], v[1], v[2], v[3],
                  v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11]);
    Logger::log(kInfo, line);
}

void printConfigs(EGLDisplay display)
{
    bool header = true;
    for (EGLConfig config : getConfigs(display)) {
        printConfig(display, config, header);
        header = false;
    }
}

// False when any attribute cannot be read: such a configuration cannot be judged.
bool readConfigAttributes(EGLDisplay display, EGLConfig config, EglConfigAttributes& out)
{
    // Pairs each attribute with the field it fills. A failed read leaves the earlier fields
    // written, so the caller must discard the whole structure on false.
    struct {
        EGLint name;
        std::int32_t* value;
    } reads[] = {
        {EGL_SURFACE_TYPE, &out.surfaceType}, {EGL_RENDERABLE_TYPE, &out.renderableType},
        {EGL_CONFIG_CAVEAT, &out.caveat},     {EGL_RED_SIZE, &out.red},
        {EGL_GREEN_SIZE, &out.green},         {EGL_BLUE_SIZE, &out.blue},
        {EGL_ALPHA_SIZE, &out.alpha},         {EGL_DEPTH_SIZE, &out.depth},
        {EGL_STENCIL_SIZE, &out.stencil},     {EGL_SAMPLE_BUFFERS, &out.sampleBuffers},
        {EGL_SAMPLES, &out.samples},
    };
    for (const auto& read : reads) {
        EGLint value = 0;
        if (!eglGetConfigAttrib(display, config, read.name, &value)) return false;
        *read.value = value;
    }
    return true;
}

}  // namespace

EGLGraphicsContext::~EGLGraphicsContext()
{
    // A failed initialisation has already cleaned up after itself, and in Vulkan mode destroy
    // returns at once.
    if (isValid()) destroy();
}

// Only records the request, so it has to come before init or initPbuffer. After a successful start
// the same fields hold the version of the real context.
bool EGLGraphicsContext::setVersion(int major, int minor)
{
    major_ = major;
    minor_ = minor;
    return true;
}

bool EGLGraphicsContext::init(NativeWindowHandle window)
{
    return start(false, window, 0, 0);
}

bool EGLGraphicsContext::initPbuffer(int width, int height)
{
    return start(true, 0, width, height);
}

// With the flag set, isValid is true and the version getters return whatever setVersion stored, as
// there is no context to ask.
bool EGLGraphicsContext::initVulkan(NativeWindowHandle window)
{
    Logger::log(kInfo, "Initializing Vulkan context");
    window_ = window;
    vulkanMode_ = true;
    return true;
}

bool EGLGraphicsContext::openDisplay()
{
    EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display == EGL_NO_DISPLAY) {
        Logger::log(kError, "eglGetDisplay() returned EGL_NO_DISPLAY");
        return false;
    }
    EGLint eglMajor = 0;
    EGLint eglMinor = 0;
    if (!eglInitialize(display, &eglMajor, &eglMinor)) {
        logEglError("eglInitialize() returned error %s");
        return false;  // nothing to terminate: the display was never initialised
    }
    // Stored only after eglInitialize succeeded, so that destroy does not terminate a display that
    // was not initialised.
    display_ = display;
    eglMajor_ = eglMajor;
    eglMinor_ = eglMinor;
    return true;
}

// Shared path of init and initPbuffer. window_ and pbufferMode_ are set at the very end, so a
// failed attempt does not change them.
bool EGLGraphicsContext::start(bool pbuffer, NativeWindowHandle window, int width, int height)
{
    if (pbuffer) {
        Logger::log(kDebug, "Initializing context");
    } else {
        Logger::log(kInfo, "Initializing GLES context");
    }
    if (!openDisplay()) return false;

    // The extension list decides between the two kinds of attribute lists; a null answer counts as
    // no extensions.
    const char* extensions = eglQueryString(display_, EGL_EXTENSIONS);
    contextAttributes_ = eglContextAttributes(eglMajor_, eglMinor_, extensions ? extensions : "", major_, minor_);

    logf(kInfo, "Display is %s, EGL version: %s.%s", display_, eglMajor_, eglMinor_);
    if (pbuffer) {
        // Pbuffers are chosen by surface type and renderable type alone; format_ plays no part
        // here.
        const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                     pbufferRenderableType(major_), EGL_NONE};
        config_ = chooseConfigDefault(attributes);
        if (!config_) {
            destroy();
            return false;
        }
    } else {
        logf(kDebug, "Using default eglChooseConfig: %s", useDefaultChooser_);
        logf(kDebug, "format: rgba: %s %s %s %s depth: %s stencil: %s fsaa: %s", format_.red, format_.green,
             format_.blue, format_.alpha, format_.depth, format_.stencil, format_.samples);
        config_ = chooseConfig();
        if (!config_) {
            Logger::log(kError, "No suitable EGL configuration found!");
            destroy();
            return false;
        }
    }

    if (printConfigs_) {
        printConfigs(display_);
        Logger::log(kInfo, "Selected EGL cofiguration");
        // No header this time, because printConfigs has printed it already.
        printConfig(display_, config_, false);
    }

    if (pbuffer) {
        const EGLint attributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
        surface_ = eglCreatePbufferSurface(display_, config_, attributes);
        if (surface_ == EGL_NO_SURFACE) {
            logEglError("eglCreatePbufferSurface() returned error %s");
            destroy();
            return false;
        }
    } else {
        const EGLint attributes[] = {EGL_NONE};
        surface_ = eglCreateWindowSurface(display_, config_, static_cast<EGLNativeWindowType>(window), attributes);
        if (surface_ == EGL_NO_SURFACE) {
            logEglError("eglCreateWindowSurface() returned error %s");
            destroy();
            return false;
        }
    }

    // EGL_NO_CONTEXT means that no objects are shared with another context.
    context_ = eglCreateContext(display_, config_, EGL_NO_CONTEXT, contextAttributes_.data());
    if (context_ == EGL_NO_CONTEXT) {
        logEglError("eglCreateContext() returned error %s");
        destroy();
        return false;
    }
    // The context must be current before checkVersion, because glGetString answers only for the
    // current context.
    if (!eglMakeCurrent(display_, surface_, surface_, context_)) {
        logEglError("eglMakeCurrent() returned error %s");
        destroy();
        return false;
    }

    // These values are informational: a failed query gives -1 for a size and 0 for the
    // configuration id, and does not stop the start.
    EGLint value = -1;
    surfaceWidth_ = eglQuerySurface(display_, surface_, EGL_WIDTH, &value) ? value : -1;
    surfaceHeight_ = eglQuerySurface(display_, surface_, EGL_HEIGHT, &value) ? value : -1;
    configId_ = eglGetConfigAttrib(display_, config_, EGL_CONFIG_ID, &value) ? value : 0;

    if (!checkVersion()) {
        destroy();
        return false;
    }
    window_ = window;
    pbufferMode_ = pbuffer;
    return true;
}

// The default chooser takes precedence over bestMatch. It passes no attribute list, so EGL's own
// defaults apply and format_ is ignored.
void* EGLGraphicsContext::chooseConfig()
{
    if (useDefaultChooser_) {
        Logger::log(kDebug, "chooseConfigDefault()");
        return chooseConfigDefault(nullptr);
    }
    if (format_.bestMatch) {
        Logger::log(kDebug, "chooseBestMatchingConfig()");
        return chooseFromAll(true);
    }
    Logger::log(kDebug, "chooseConfig()");
    return chooseFromAll(false);
}

// Asks for one configuration, the first in EGL's sort order. The call can succeed with no match,
// so the count is tested as well.
void* EGLGraphicsContext::chooseConfigDefault(const std::int32_t* attributes)
{
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display_, attributes, &config, 1, &count)) {
        logEglError("eglChooseConfig returned error %s");
        return nullptr;
    }
    return count > 0 ? config : nullptr;
}

void* EGLGraphicsContext::chooseFromAll(bool bestMatch)
{
    EGLint count = 0;
    if (!eglGetConfigs(display_, nullptr, 0, &count)) {
        logEglError("eglGetConfigs() returned error %s");
        return nullptr;
    }
    std::vector<EGLConfig> configs(count > 0 ? count : 0);
    if (count > 0 && !eglGetConfigs(display_, configs.data(), count, &count)) {
        logEglError("eglGetConfigs() returned error %s");
        return nullptr;
    }
    configs.resize(count > 0 ? count : 0);

    // Configurations whose attributes cannot be read are left out.
    std::vector<EGLConfig> readable;
    // Grows in step with readable, so an index into one is valid for the other. If the second of
    // three configurations cannot be read, index 1 stands for the third.
    std::vector<EglConfigAttributes> attributes;
    for (EGLConfig config : configs) {
        EglConfigAttributes a;
        if (!readConfigAttributes(display_, config, a)) {
            logEglError("eglGetConfigAttrib() returned error %s");
            continue;
        }
        readable.push_back(config);
        attributes.push_back(a);
    }

    const int chosen = bestMatch ? chooseBestMatchingConfig(attributes, format_)
                                 : chooseFirstFitConfig(attributes, format_);
    // Also reached when the display offers no configurations, since both choosers return -1 for an
    // empty list.
    if (chosen < 0) {
        Logger::log(kError, bestMatch ? "EGLGraphicsContext::chooseBestMatchingConfig failed to select matching config"
                                      : "EGLGraphicsContext::chooseConfig failed to select matching config");
        return nullptr;
    }
    return readable[chosen];
}

// Replaces the requested version with the real one: after asking for 2.0 and getting "OpenGL ES
// 3.2", majorVersion returns 3. A null version string becomes empty, fails to parse and counts as
// incompatible.
bool EGLGraphicsContext::checkVersion()
{
    const GLubyte* text = glGetString(GL_VERSION);
    const std::string version = text ? reinterpret_cast<const char*>(text) : "";
    int major = 0;
    int minor = 0;
    if (!parseGlesVersion(version, major, minor) || !glesVersionCompatible(major_, minor_, major, minor)) {
        logf(kError, "Incompatible context created: %s for request: %s.%s", version, major_, minor_);
        return false;
    }
    major_ = major;
    minor_ = minor;
    return true;
}

void EGLGraphicsContext::destroy()
{
    if (vulkanMode_) return;
    Logger::log(kDebug, "Destroying context");
    // Nothing may be current when context and surface are destroyed, or EGL would put off their
    // deletion. The display comes last because the other calls need it.
    if (display_) eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context_) eglDestroyContext(display_, context_);
    if (surface_) eglDestroySurface(display_, surface_);
    if (display_) eglTerminate(display_);
    // Cleared handles make isValid false and leave a second call nothing to release.
    display_ = config_ = surface_ = context_ = nullptr;
}

// Like the three getters below, returns an empty string when no display is open or EGL gives no
// answer.
std::string EGLGraphicsContext::clientApisString()
{
    const char* text = display_ ? eglQueryString(display_, EGL_CLIENT_APIS) : nullptr;
    return text ? text : "";
}

std::string EGLGraphicsContext::vendorString()
{
    const char* text = display_ ? eglQueryString(display_, EGL_VENDOR) : nullptr;
    return text ? text : "";
}

std::string EGLGraphicsContext::extensionsString()
{
    const char* text = display_ ? eglQueryString(display_, EGL_EXTENSIONS) : nullptr;
    return text ? text : "";
}

std::string EGLGraphicsContext::versionString()
{
    const char* text = display_ ? eglQueryString(display_, EGL_VERSION) : nullptr;
    return text ? text : "";
}

// start destroys the context on every failure after creating it, so a context left in place means
// that initialisation succeeded.
bool EGLGraphicsContext::isValid()
{
    return vulkanMode_ || context_ != nullptr;
}

bool EGLGraphicsContext::makeCurrent()
{
    if (vulkanMode_) return true;
    if (!isValid()) return false;
    return eglMakeCurrent(display_, surface_, surface_, context_) == EGL_TRUE;
}

// Needs just the display, not a context, and affects only the calling thread.
bool EGLGraphicsContext::detachThread()
{
    if (vulkanMode_) return true;
    if (!display_) return false;
    return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT) == EGL_TRUE;
}

bool EGLGraphicsContext::swapBuffers()
{
    // A pbuffer has no window to present to, so submitting the pending GL commands takes the place
    // of a swap.
    if (pbufferMode_ && !vulkanMode_) {
        if (!isValid()) return false;  // no context to flush
        glFlush();
        return true;
    }
    if (vulkanMode_) return true;
    if (!isValid()) return false;
    return eglSwapBuffers(display_, surface_) == EGL_TRUE;
}

// In Vulkan mode this is the requested version, otherwise that of the created context, or -1
// without one.
std::int32_t EGLGraphicsContext::majorVersion()
{
    if (vulkanMode_) return major_;
    return isValid() ? major_ : -1;
}

std::int32_t EGLGraphicsContext::minorVersion()
{
    if (vulkanMode_) return minor_;
    return isValid() ? minor_ : -1;
}
