/*
 * Checks the base renderer, buffer and 2D texture wrappers against a real GL context. Known bytes
 * go in through a wrapper's write or upload and come back through its own read or through plain GL
 * calls, so a transfer is judged by what GL holds. Every test creates its GLTestContext before any
 * wrapper, because locals are destroyed in reverse order and the GL objects must go while the
 * context is still current. Each test also expects glGetError to be clear, which shows that the
 * wrappers consume the errors they cause.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "qb/gl/testing/gl_test_context.h"
#include "lx/testing/log_capture.h"
#include "qb/gl/buffer.h"
#include "qb/gl/gl_error.h"
#include "qb/gl/gl_base_renderer.h"
#include "qb/gl/texture2d.h"

using lx::testing::LogCapture;
using qb::gl::Buffer;
using qb::ImageFormat;
using qb::gl::TexParameters;
using qb::gl::Texture2D;
using qb::testing::GLTestContext;

namespace {

// Goes around Buffer's own read and host copy, so it shows what the GL store really holds.
// GL_COPY_READ_BUFFER is used so that the binding of the buffer's own target stays as it was.
std::vector<std::uint8_t> bufferContents(const Buffer& buffer)
{
    std::vector<std::uint8_t> bytes(buffer.size);
    glBindBuffer(GL_COPY_READ_BUFFER, buffer.handle);
    glGetBufferSubData(GL_COPY_READ_BUFFER, 0, static_cast<GLsizeiptr>(bytes.size()), bytes.data());
    glBindBuffer(GL_COPY_READ_BUFFER, 0);
    return bytes;
}

// The modulo must be from 1 to 256 for the cast to keep the value. Since 37 is odd, 256 bytes with
// modulo 256 hold each byte value once: 11, 48, 85 and so on. Two moduli give different blocks: at
// index 6 the sum is 233, which stays 233 under 256 but becomes 34 under 199.
std::vector<std::uint8_t> pattern(std::size_t n, int modulo)
{
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>((i * 37 + 11) % modulo);
    return bytes;
}

}  // namespace

TEST(GLBaseRenderer, LogsTheContextAndKeepsTheVersions)
{
    for (GLTestContext::Api api : {GLTestContext::DESKTOP_45, GLTestContext::ES_31}) {
        GLTestContext gl(api);
        // In a desktop core profile, binding a name that was never generated raises
        // GL_INVALID_OPERATION. It has to happen before the renderer is built, since the
        // constructor does the draining.
        glBindTexture(GL_TEXTURE_2D, 12345678);  // an error left behind is drained
        LogCapture log;
        qb::gl::GL_BaseRenderer renderer;
        // The expected strings are asked from the running driver, so the test does not depend on
        // one vendor or version.
        const auto text = [](GLenum name) { return std::string(reinterpret_cast<const char*>(glGetString(name))); };
        EXPECT_EQ(log.lines(), (std::vector<std::string>{
                                   "3 ",
                                   "3 GL_VENDOR:\t " + text(GL_VENDOR),
                                   "3 GL_RENDERER:\t " + text(GL_RENDERER),
                                   "3 GL_VERSION:\t " + text(GL_VERSION),
                                   "3 GLSL_VERSION:\t " + text(GL_SHADING_LANGUAGE_VERSION),
                                   "3 ",
                               }));
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(renderer.contextIsES(), api == GLTestContext::ES_31);
        // Construction leaves the versions at 0; they are filled in by setApiVersions, desktop
        // pair first and ES pair second, whatever the context's own version is.
        EXPECT_EQ(renderer.openGlVersion().major, 0);
        EXPECT_EQ(renderer.openGlEsVersion().minor, 0);
        renderer.setApiVersions({4, 1}, {3, 1});
        EXPECT_EQ(renderer.openGlVersion().minor, 1);
        EXPECT_EQ(renderer.openGlEsVersion().major, 3);
        renderer.finish();
    }
}

TEST(GLBuffer, HostCopiesAndRoundTrips)
{
    GLTestContext gl;
    // A caller's block: kept, not freed, the initial contents.
    std::vector<std::uint8_t> caller = pattern(256, 256);
    {
        // With false as the last argument the buffer keeps a host copy: the pointer passed in, or
        // a block of its own when that is null.
        Buffer buffer(256, caller.data(), GL_ARRAY_BUFFER, false);
        EXPECT_EQ(buffer.hostData, caller.data());
        EXPECT_FALSE(buffer.ownsHostData);
        EXPECT_EQ(buffer.target(), GLenum(GL_ARRAY_BUFFER));
        EXPECT_NE(buffer.handle, 0u);
        EXPECT_EQ(bufferContents(buffer), caller);
        // write then read through the mapped ranges.
        const std::vector<std::uint8_t> other = pattern(256, 199);
        buffer.write(other.data());
        EXPECT_EQ(bufferContents(buffer), other);
        // hostData is the caller's vector itself, so the download changes caller, which still held
        // the first pattern's source until now.
        buffer.download();
        EXPECT_EQ(caller, other);
    }
    EXPECT_EQ(caller, pattern(256, 199)) << "the caller's block survives the buffer";

    // Its own block: allocated, uploaded, downloaded.
    {
        Buffer buffer(64, nullptr, GL_ELEMENT_ARRAY_BUFFER, false);
        ASSERT_NE(buffer.hostData, nullptr);
        EXPECT_TRUE(buffer.ownsHostData);
        std::memcpy(buffer.hostData, pattern(64, 101).data(), 64);
        // Changing the host block does not touch the GL store; upload carries it over.
        buffer.upload();
        EXPECT_EQ(bufferContents(buffer), pattern(64, 101));
        // 0xEE is 238, above any value the modulo 101 pattern can give, so a byte that read left
        // alone would show up.
        std::vector<std::uint8_t> out(64, 0xEE);
        buffer.read(out.data());
        EXPECT_EQ(out, pattern(64, 101));
    }

    // No host copy: upload and download do nothing; null pointers are no-ops.
    {
        Buffer buffer(32, nullptr, GL_ARRAY_BUFFER, true);
        EXPECT_EQ(buffer.hostData, nullptr);
        EXPECT_FALSE(buffer.ownsHostData);
        buffer.write(pattern(32, 7).data());
        buffer.upload();
        buffer.download();
        buffer.write(nullptr);
        buffer.read(nullptr);
        // The first write reached the GL store without a host copy, and the four calls after it
        // left those bytes alone.
        EXPECT_EQ(bufferContents(buffer), pattern(32, 7));
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(GLTexture2D, ZeroFilledAtCreation)
{
    GLTestContext gl;
    Texture2D texture(ImageFormat::RGBA8, TexParameters(), 256, 128);
    EXPECT_EQ(texture.format, ImageFormat::RGBA8);
    // 256 * 128 texels of 4 bytes each make 131072.
    EXPECT_EQ(texture.byteCount(), 131072u);
    // Filled with a nonzero value so that the zeros counted below must come from the texture.
    std::vector<std::uint8_t> bytes(131072, 0xAB);
    texture.read(bytes.data());
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), 131072);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(GLTexture2D, RoundTripOfEveryFormat)
{
    GLTestContext gl;
    // The odd widths of the one-byte formats give rows that are no multiple of 4, which is where
    // row alignment matters. A modulo of 0 selects float data instead of a byte pattern.
    const struct {
        const char* name;
        ImageFormat code;
        std::uint32_t width, height;
        int modulo;  // byte values below it (signed formats: positive values)
    } cases[] = {
        {"RGBA32F", ImageFormat::RGBA32F, 5, 3, 0},  {"R32F", ImageFormat::R32F, 5, 3, 0},
        {"RGBA8", ImageFormat::RGBA8, 5, 3, 256},    {"R8 of odd width", ImageFormat::R8, 5, 3, 256},
        {"RGBA8I", ImageFormat::RGBA8I, 5, 3, 128},  {"R8I of odd width", ImageFormat::R8I, 3, 2, 128},
        {"RGBA8UI", ImageFormat::RGBA8UI, 5, 3, 256}, {"R8UI of odd width", ImageFormat::R8UI, 7, 2, 256},
    };
    for (const auto& c : cases) {
        Texture2D texture(c.code, TexParameters(), c.width, c.height);
        std::vector<std::uint8_t> data;
        if (c.modulo == 0) {
            // Counting up from -2.75 in steps of 1 gives exact floats, so bytes can be compared; a
            // byte pattern might form NaNs. RGBA32F at 5 by 3 has 240 bytes, hence 60 floats.
            std::vector<float> floats(texture.byteCount() / 4);
            std::iota(floats.begin(), floats.end(), -2.75f);
            data.resize(texture.byteCount());
            std::memcpy(data.data(), floats.data(), data.size());
        } else {
            data = pattern(texture.byteCount(), c.modulo);
        }
        texture.write(data.data());
        // The 8 extra bytes are a guard. An R8 level of 5 by 3 is 15 bytes, but with rows padded
        // to 4 bytes it would take 8 + 8 + 5 = 21 and run 6 bytes into the guard.
        std::vector<std::uint8_t> back(data.size() + 8, 0xCD);
        texture.read(back.data());
        EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin())) << c.name;
        EXPECT_EQ(std::count(back.end() - 8, back.end(), 0xCD), 8) << c.name << ": read past the level";
        texture.write(nullptr);
        texture.read(nullptr);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << c.name;
    }
    // The caller's pixel-store state is left as it was.
    GLint unpack = 0;
    // 4 is GL's initial value. Tightly packed 5-byte rows need an alignment of 1, so a wrapper
    // that changes it has to put it back.
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
    EXPECT_EQ(unpack, 4);
}

TEST(GLTexture2D, ParametersInListOrder)
{
    GLTestContext gl;
    TexParameters parameters;
    qb::gl::addTexParameter(parameters, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    qb::gl::addTexParameter(parameters, GL_TEXTURE_MIN_FILTER, GL_LINEAR);  // the later one wins
    qb::gl::addTexParameter(parameters, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    // Pushed directly to get a float entry; addTexParameter makes integer entries and leaves
    // floatValue at 0.
    parameters.params.push_back({GL_TEXTURE_MAX_LOD, 2.5f, 0, false});
    // Repeated names are not merged: both minification filters stay in the list.
    ASSERT_EQ(parameters.params.size(), 4u);
    EXPECT_TRUE(parameters.params[0].isInteger);
    EXPECT_EQ(parameters.params[0].floatValue, 0.0f);

    // This constructor takes a raw GL internal format and maps it to the matching ImageFormat.
    Texture2D texture(static_cast<std::uint32_t>(GL_RGBA32F), parameters, 4, 4);
    EXPECT_EQ(texture.format, ImageFormat::RGBA32F);
    // The glGetTexParameter calls below read whichever texture is bound to GL_TEXTURE_2D.
    texture.bind();
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
    EXPECT_EQ(value, GL_LINEAR);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
    EXPECT_EQ(value, GL_CLAMP_TO_EDGE);
    float lod = 0;
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LOD, &lod);
    EXPECT_EQ(lod, 2.5f);
    // A value of 1 means immutable storage with a single level; a texture with mutable storage
    // reports 0.
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_IMMUTABLE_LEVELS, &value);
    EXPECT_EQ(value, 1);
    glBindTexture(GL_TEXTURE_2D, 0);

    // A bad parameter raises at its own check.
    TexParameters bad;
    // GL_RGBA is a valid enum but no minification filter, so GL rejects it with an error that the
    // constructor turns into a GLException.
    qb::gl::addTexParameter(bad, GL_TEXTURE_MIN_FILTER, GL_RGBA);
    EXPECT_THROW(Texture2D(ImageFormat::RGBA8, bad, 4, 4), qb::gl::GLException);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(GLTexture2D, UnknownInternalFormatThrowsBeforeAnyGLCall)
{
    GLTestContext gl;
    GLuint before = 0;
    // Texture names serve as a probe: the check relies on the driver handing them out in sequence,
    // so a name generated by the failed constructor would leave a gap.
    glGenTextures(1, &before);
    try {
        Texture2D texture(static_cast<std::uint32_t>(GL_RGBA16F), TexParameters(), 4, 4);
        FAIL() << "no exception";
    } catch (const qb::Exception& e) {
        EXPECT_EQ(std::string(e.what()).rfind("[ImageFormats] Error: Unknown format.", 0), 0u) << e.what();
    }
    GLuint after = 0;
    glGenTextures(1, &after);
    EXPECT_EQ(after, before + 1) << "no texture name was generated in between";
    // Both names are deleted only after the comparison, since a freed name could be handed out
    // again.
    glDeleteTextures(1, &before);
    glDeleteTextures(1, &after);
    // An ImageFormat enumerator can be refused too, not just an unknown GL value.
    EXPECT_THROW(Texture2D(ImageFormat::RGBA32UI, TexParameters(), 4, 4), qb::Exception);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
