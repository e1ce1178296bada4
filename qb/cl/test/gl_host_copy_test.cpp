// The host-copy path between OpenCL objects and real OpenGL textures and buffers (run
// under an X server; the device has no OpenCL/OpenGL sharing).
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "qb/cl/buffer.h"
#include "qb/cl/testing/device_context.h"
#include "qb/device_objects.h"
#include "qb/gl/gl_error.h"

using namespace qb::cl;
using qbcl_test::firstLine;
using qbcl_test::thrownText;

namespace {

// Byte i is (i * 13 + seed) & mask. With seed 1, byte 10 is 131, which the default mask 0x7F cuts
// to 3 and 0xFF keeps. As 13 is odd, the values repeat only after 128 bytes under 0x7F and 256
// under 0xFF, so rows shifted by a few bytes do not compare equal.
std::vector<unsigned char> pattern(std::size_t n, unsigned seed, unsigned mask = 0x7F)
{
    std::vector<unsigned char> bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>((i * 13 + seed) & mask);
    return bytes;
}

// An OpenCL context on the device and a hidden GLFW window whose OpenGL context is current.
class GLHostCopyTest : public qbcl_test::DeviceTest {
protected:
    // Each step needs the one before it: GLFW before the window, the window before a current
    // context, and a current context before GLEW can load the OpenGL functions. A failed ASSERT
    // leaves SetUp early; GoogleTest then skips the test body but still runs TearDown.
    void SetUp() override
    {
        DeviceTest::SetUp();
        glfwSetErrorCallback([](int code, const char* text) { std::fprintf(stderr, "GLFW error %d: %s\n", code, text); });
        ASSERT_TRUE(glfwInit()) << "no X server";
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        window = glfwCreateWindow(32, 32, "qb_cl", nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        glfwMakeContextCurrent(window);
        ASSERT_EQ(glewInit(), GLEW_OK);
        // glewInit may itself leave an OpenGL error behind, and glGetError hands out one flag per
        // call, so the loop runs until none is left. Otherwise the first error check in a test
        // would report it.
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    // Deleting textures and buffers needs the OpenGL context, and the memory objects that refer to
    // them go before the window too. The window is tested for null because SetUp may have stopped
    // before creating it.
    void TearDown() override
    {
        for (GLuint t : textures) glDeleteTextures(1, &t);
        for (GLuint b : buffers) glDeleteBuffers(1, &b);
        list.reset();
        if (window) glfwDestroyWindow(window);
        glfwTerminate();
    }

    // Creates a texture from tightly packed pixels and records its name for TearDown. With
    // OpenGL's default alignment of 4, a row of 13 one-byte pixels would be read as 16 bytes, so 7
    // rows would take 109 bytes from a 91-byte vector. The default is put back afterwards, so the
    // code under test cannot lean on a setting left by this helper.
    GLuint texture(GLint internalFormat, GLsizei w, GLsizei h, GLenum format, GLenum type, const void* pixels)
    {
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, w, h, 0, format, type, pixels);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glBindTexture(GL_TEXTURE_2D, 0);
        textures.push_back(name);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        return name;
    }

    // Reads level 0 back without row padding. OpenGL writes the whole level whatever n says, so n
    // must be at least width * height * the pixel size of (format, type).
    std::vector<unsigned char> textureBytes(GLuint name, std::size_t n, GLenum format, GLenum type)
    {
        std::vector<unsigned char> bytes(n);
        glBindTexture(GL_TEXTURE_2D, name);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, format, type, bytes.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glBindTexture(GL_TEXTURE_2D, 0);
        return bytes;
    }

    GLFWwindow* window = nullptr;
    std::vector<GLuint> textures;
    std::vector<GLuint> buffers;
    // Held by pointer so that TearDown can release the memory objects while the OpenGL context
    // still exists; a plain member would live until the fixture is destroyed.
    std::unique_ptr<MemoryObjectList> list = std::make_unique<MemoryObjectList>();
};

}  // namespace

TEST_F(GLHostCopyTest, ImagesMoveBetweenTexturesAndTheDevice)
{
    // The OpenGL form each format code must move in, written out here rather than taken from
    // qb::gl::ImageFormats. The texture is filled in fillType and compared in (format, type):
    // the signed-integer textures hold negative texels, which read as 0 in the unsigned type
    // and would arrive as themselves in a signed one.
    using F = qb::ImageFormat;
    const struct {
        const char* name;
        qb::ImageFormat code;
        GLint internalFormat;
        GLenum format, type, fillType;
        std::size_t pixelSize;
    } cases[] = {{"RGBA32F", F::RGBA32F, GL_RGBA32F, GL_RGBA, GL_FLOAT, GL_FLOAT, 16},
                 {"R32F", F::R32F, GL_R32F, GL_RED, GL_FLOAT, GL_FLOAT, 4},
                 {"RGBA8", F::RGBA8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_UNSIGNED_BYTE, 4},
                 {"R8 of odd width", F::R8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, GL_UNSIGNED_BYTE, 1},
                 {"RGBA8I", F::RGBA8I, GL_RGBA8I, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, GL_BYTE, 4},
                 {"R8I", F::R8I, GL_R8I, GL_RED_INTEGER, GL_UNSIGNED_BYTE, GL_BYTE, 1},
                 {"RGBA8UI", F::RGBA8UI, GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, GL_UNSIGNED_BYTE, 4},
                 {"R8UI", F::R8UI, GL_R8UI, GL_RED_INTEGER, GL_UNSIGNED_BYTE, GL_UNSIGNED_BYTE, 1}};
    // 13 pixels of one byte make a row that is no multiple of 4, which brings out wrong row
    // alignment. Each case has 91 pixels, from 91 bytes for R8 to 1456 for RGBA32F.
    const GLsizei w = 13, h = 7;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t n = static_cast<std::size_t>(w * h) * c.pixelSize;
        // Full byte range (texels past 127 tell signed from unsigned types); the way back
        // stays within 0..127 for the signed-integer textures.
        std::vector<unsigned char> first = pattern(n, 1, 0xFF);
        std::vector<unsigned char> second = pattern(n, 40, c.fillType == GL_BYTE ? 0x7F : 0xFF);
        // Arbitrary bytes could form NaNs, whose bits need not survive a transfer, so float
        // formats get finite values. The two sets differ in sign, which tells the upload from the
        // way back.
        if (c.type == GL_FLOAT) {
            for (std::size_t i = 0; i < n / 4; ++i) reinterpret_cast<float*>(first.data())[i] = float(i) * 0.5f;
            for (std::size_t i = 0; i < n / 4; ++i) reinterpret_cast<float*>(second.data())[i] = -float(i);
        }
        const GLuint name = texture(c.internalFormat, w, h, c.format, c.fillType, first.data());
        qb::BaseTexture2D base(c.code, w, h);
        base.handle = name;
        // Sharing is asked for, but the device has none, so the image must fall back to the host
        // copy that the rest of the loop exercises.
        Image2D* image = createImage2D(*list, context.get(), &base, true, CL_MEM_READ_WRITE);
        ASSERT_FALSE(image->isGLShared());

        // Texture -> host copy -> device.
        ASSERT_EQ(queue->uploadImage(image, false), CL_SUCCESS);
        std::vector<unsigned char> device(n);
        ASSERT_EQ(queue->enqueueReadImage(image, device.data(), false), CL_SUCCESS);
        // The expected bytes come from OpenGL and not from the first pattern: in a signed texture
        // its byte 10, 131, is the texel -125, which reads as 0 in the unsigned type.
        EXPECT_EQ(device, textureBytes(name, n, c.format, c.type));

        // Device -> host copy -> texture, also when asked not to block.
        ASSERT_EQ(queue->enqueueWriteImage(image, static_cast<const void*>(second.data()), false), CL_SUCCESS);
        ASSERT_EQ(queue->synchronize(image, true), CL_SUCCESS);
        EXPECT_EQ(textureBytes(name, n, c.format, c.type), second);
        // The host copy is the stage between device and texture, so after synchronize it must hold
        // the same bytes as both.
        EXPECT_EQ(std::memcmp(image->hostPtr, second.data(), n), 0);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST_F(GLHostCopyTest, BuffersMoveBetweenGLBuffersAndTheDevice)
{
    // 4108 bytes, 12 past a multiple of 4096, so a copy that stopped at the last full 4096 bytes
    // would lose a tail the comparison covers.
    const std::size_t n = 4096 + 12;
    // The seeds are 87 apart and the mask keeps 7 bits, so the two patterns differ at each index
    // and no stale byte can pass for a new one.
    const std::vector<unsigned char> first = pattern(n, 3), second = pattern(n, 90);
    GLuint name = 0;
    glGenBuffers(1, &name);
    buffers.push_back(name);
    glBindBuffer(GL_ARRAY_BUFFER, name);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(n), first.data(), GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    // As with the images, sharing is requested and refused; the OpenGL buffer's name is still
    // needed for the copies in both directions.
    Buffer* buffer = createBuffer(*list, context.get(), n, name, true, CL_MEM_READ_WRITE);
    ASSERT_FALSE(buffer->isGLShared());
    ASSERT_EQ(queue->uploadBuffer(buffer, false), CL_SUCCESS);
    std::vector<unsigned char> device(n);
    ASSERT_EQ(queue->enqueueReadBuffer(buffer, device.data(), false), CL_SUCCESS);
    EXPECT_EQ(device, first);

    ASSERT_EQ(queue->enqueueWriteBuffer(buffer, second.data(), false), CL_SUCCESS);
    ASSERT_EQ(queue->synchronizeBuffer(buffer, true), CL_SUCCESS);
    std::vector<unsigned char> gl(n);
    glBindBuffer(GL_ARRAY_BUFFER, name);
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(n), gl.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    EXPECT_EQ(gl, second);
}

TEST_F(GLHostCopyTest, ObjectsWithoutAGLObjectOnlyMoveTheHostCopy)
{
    // Created without a texture name. The write takes its bytes from data, so the host copy can
    // match them only once synchronize has read the device; the OpenGL half of that call must then
    // do nothing and leave no error.
    Image2D* image = createImage2D(*list, context.get(), qb::ImageFormat::RGBA8, 4, 4, CL_MEM_READ_WRITE);
    const std::vector<unsigned char> data = pattern(64, 5);
    ASSERT_EQ(queue->enqueueWriteImage(image, true, data.data()), CL_SUCCESS);
    ASSERT_EQ(queue->synchronize(image, false), CL_SUCCESS);
    ASSERT_EQ(queue->finish(), CL_SUCCESS);
    EXPECT_EQ(std::memcmp(image->hostPtr, data.data(), 64), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLHostCopyTest, OpenGLErrorsAndMissingHostCopiesAreReported)
{
    const std::vector<unsigned char> pixels = pattern(64, 7);
    const GLuint name = texture(GL_RGBA8, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    Image2D* image = createImage2D(*list, context.get(), qb::ImageFormat::RGBA8, 4, 4, name, false, CL_MEM_READ_WRITE);
    glEnable(0xFFFF);  // leaves GL_INVALID_ENUM pending
    // The error was pending before the call, yet uploadImage throws for it. Reading an OpenGL
    // error clears it, so each of these checks has to raise its own.
    EXPECT_EQ(firstLine(thrownText([&] { queue->uploadImage(image, false); })), "OpenGL error: [GL_INVALID_ENUM]");
    glEnable(0xFFFF);
    EXPECT_THROW(queue->synchronize(image, false), qb::gl::GLException);

    // An error of the transfer itself: normalised pixels into an integer texture.
    const GLuint integer = texture(GL_R8UI, 4, 4, GL_RED_INTEGER, GL_UNSIGNED_BYTE, pixels.data());
    // The image is declared R8, so its pixels move as normalised red, while the texture behind it
    // stores unsigned integers. OpenGL rejects that pairing with GL_INVALID_OPERATION.
    Image2D* mismatched =
        createImage2D(*list, context.get(), qb::ImageFormat::R8, 4, 4, integer, false, CL_MEM_READ_WRITE);
    EXPECT_EQ(firstLine(thrownText([&] { queue->synchronize(mismatched, false); })),
              "OpenGL error: [GL_INVALID_OPERATION]");
    // The same call fails again with no error planted beforehand, since the mismatch itself
    // persists.
    EXPECT_THROW(queue->synchronize(mismatched, false), qb::gl::GLException);

    GLuint glBuffer = 0;
    glGenBuffers(1, &glBuffer);
    buffers.push_back(glBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, glBuffer);
    glBufferData(GL_ARRAY_BUFFER, 64, pixels.data(), GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    Buffer* buffer = createBuffer(*list, context.get(), 64, glBuffer, false, CL_MEM_READ_WRITE);
    glEnable(0xFFFF);
    EXPECT_THROW(queue->uploadBuffer(buffer, false), qb::gl::GLException);

    // Built directly and not through the list, so it ends with the test body, before TearDown. It
    // has a texture name but no host copy to carry the pixels, and the call must be refused for
    // that reason.
    Image2D deviceOnly(context.get(), CL_MEM_READ_WRITE, qb::ImageFormat::RGBA8, 4, 4, nullptr, name, nullptr, false,
                       true);
    EXPECT_EQ(firstLine(thrownText([&] { queue->uploadImage(&deviceOnly, false); })),
              "[CommandQueue] Error: Cannot call this on device only memory object.");

    // A texture format without an OpenGL transfer format.
    Image2D wide(context.get(), CL_MEM_READ_WRITE, qb::ImageFormat::RGBA32UI, 4, 4, nullptr, name, nullptr, false);
    // OpenCL accepts RGBA32UI, so the image can be constructed; the failure comes when synchronize
    // looks up how to move the pixels to OpenGL.
    EXPECT_EQ(firstLine(thrownText([&] { queue->synchronize(&wide, false); })), "[ImageFormats] Error: Unknown format.");
}
