/*
 * Checks the translation of a test's graphics description into a QGLFormat. Only format objects
 * are compared; no widget or OpenGL context is made, so the tests say what is asked of Qt and not
 * what a driver would grant. One test covers version and profile, the other the buffer sizes.
 */
#include <gtest/gtest.h>

#include "hostapp/gl_widget_format.h"

using tfw::ApiDefinition;

namespace {

// Calls without a second argument run on the defaults of tfw::Config.
tfw::Graphics graphics(const std::vector<ApiDefinition>& versions, const tfw::Config& config = tfw::Config())
{
    tfw::Graphics g;
    g.setVersions(versions);
    g.setConfig(config);
    return g;
}

}  // namespace

TEST(GlWidgetFormat, VersionFromTheLastGlDefinitionAndProfileByMajor)
{
    // Where no GL definition exists, the format must report the version an untouched QGLFormat
    // reports, so the expected value is read from Qt and not written down as a number.
    const QGLFormat defaults;
    struct Case {
        const char* what;
        std::vector<ApiDefinition> versions;
        int major, minor;
        QGLFormat::OpenGLContextProfile profile;
    } cases[] = {
        {"last GL wins",
         {ApiDefinition(ApiDefinition::GL, 3, 3), ApiDefinition(ApiDefinition::ES, 3, 0), ApiDefinition(ApiDefinition::GL, 4, 3)},
         4, 3, QGLFormat::CoreProfile},
        {"below 4: compatibility", {ApiDefinition(ApiDefinition::GL, 3, 3)}, 3, 3, QGLFormat::CompatibilityProfile},
        {"4.0 is core", {ApiDefinition(ApiDefinition::GL, 4, 0)}, 4, 0, QGLFormat::CoreProfile},
        {"no GL: no version", {ApiDefinition(ApiDefinition::ES, 3, 1)}, defaults.majorVersion(), defaults.minorVersion(),
         QGLFormat::CompatibilityProfile},
    };
    for (const Case& c : cases) {
        const QGLFormat format = glWidgetFormat(graphics(c.versions));
        EXPECT_EQ(format.majorVersion(), c.major) << c.what;
        EXPECT_EQ(format.minorVersion(), c.minor) << c.what;
        EXPECT_EQ(format.profile(), c.profile) << c.what;
    }
}

TEST(GlWidgetFormat, BufferSizesFromTheConfiguration)
{
    // No size is set here, so 5, 6, 5 and 16 are the defaults of tfw::Config passing through.
    const QGLFormat byDefault = glWidgetFormat(graphics({ApiDefinition(ApiDefinition::GL, 4, 5)}));
    EXPECT_EQ(byDefault.redBufferSize(), 5);
    EXPECT_EQ(byDefault.greenBufferSize(), 6);
    EXPECT_EQ(byDefault.blueBufferSize(), 5);
    EXPECT_TRUE(byDefault.depth());
    EXPECT_EQ(byDefault.depthBufferSize(), 16);
    EXPECT_FALSE(byDefault.alpha());
    EXPECT_EQ(byDefault.samples(), QGLFormat().samples());

    tfw::Config config;
    config.setRedSize(8);
    config.setGreenSize(8);
    config.setBlueSize(8);
    config.setDepthSize(-1);
    config.setAlphaSize(8);
    config.setSamples(4);
    config.setStencilSize(8);
    const QGLFormat set = glWidgetFormat(graphics({ApiDefinition(ApiDefinition::GL, 4, 5)}, config));
    EXPECT_EQ(set.redBufferSize(), 8);
    EXPECT_FALSE(set.depth());
    EXPECT_TRUE(set.alpha());
    EXPECT_EQ(set.alphaBufferSize(), 8);
    EXPECT_EQ(set.samples(), 4);
    EXPECT_EQ(set.stencilBufferSize(), QGLFormat().stencilBufferSize());  // stencil plays no part

    // Zero samples is a real setting: it passes the >= 0 check and reaches setSamples, unlike a
    // negative count.
    config.setSamples(0);
    EXPECT_EQ(glWidgetFormat(graphics({}, config)).samples(), 0);
}
