/*
 * Starts from a default QGLFormat and overwrites only what the test's description settles, so
 * whatever is skipped keeps Qt's default.
 */
#include "hostapp/gl_widget_format.h"

QGLFormat glWidgetFormat(const tfw::Graphics& graphics)
{
    int major = -1;
    int minor = -1;
    for (const tfw::ApiDefinition& version : graphics.versions()) {
        if (version.type() != tfw::ApiDefinition::GL) continue;
        major = version.major();
        minor = version.minor();
    }

    QGLFormat format;
    if (major > 0) format.setVersion(major, minor);  // Qt refuses (and warns about) -1.-1
    // With no GL definition major is still -1, so this picks the compatibility profile; 3.3 does
    // too, while 4.0 gets core.
    format.setProfile(major < 4 ? QGLFormat::CompatibilityProfile : QGLFormat::CoreProfile);

    const tfw::Config& config = graphics.config();
    format.setRedBufferSize(config.redSize());
    format.setGreenBufferSize(config.greenSize());
    format.setBlueBufferSize(config.blueSize());
    if (config.depthSize() < 0) {
        format.setDepth(false);
    } else {
        format.setDepthBufferSize(config.depthSize());
    }
    if (config.alphaSize() < 0) {
        format.setAlpha(false);
    } else {
        // A size such as 8 also switches the alpha channel on, so no setAlpha(true) is needed.
        format.setAlphaBufferSize(config.alphaSize());
    }
    if (config.samples() >= 0) format.setSamples(config.samples());
    return format;
}
