// The host-copy path between CUDA objects and real OpenGL buffers and textures (under an X
// server), over the recording fake driver: objects that mirror a GL object without interop.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "qb/cu/image.h"
#include "qb/cu/memory.h"
#include "qb/cu/stream.h"
#include "qb/cu/testing/cuda_fixture.h"
#include "qb/gl/testing/gl_test_context.h"

using namespace qb::cu;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Byte i is i * 13 + seed, cut to 8 bits, so seed 1 gives 1, 14, 27 and seed 99 gives 99, 112,
// 125. Two seeds less than 256 apart differ at each position, which makes stale bytes show up in a
// comparison.
Bytes pattern(std::size_t n, unsigned seed)
{
    Bytes bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 13 + seed);
    return bytes;
}

class StreamGLTest : public cuda_fixture::CudaTest {
protected:
    // The body runs after the member initialisers, so the GL context in gl exists before the CUDA
    // stream is created.
    StreamGLTest()
    {
        stream = firstContext()->createStream(0);
        list = Environment::instance()->memoryObjects();
    }
    ~StreamGLTest() override
    {
        // A test makes just one of the two objects; GL ignores the name 0 that the other still
        // holds.
        glDeleteBuffers(1, &glBuffer);
        glDeleteTextures(1, &glTexture);
    }

    GLuint makeBuffer(const Bytes& bytes)
    {
        glGenBuffers(1, &glBuffer);
        glBindBuffer(GL_ARRAY_BUFFER, glBuffer);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes.size()), bytes.data(), GL_DYNAMIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        return glBuffer;
    }
    Bytes bufferBytes(std::size_t n)
    {
        Bytes bytes(n);
        glBindBuffer(GL_ARRAY_BUFFER, glBuffer);
        // Reads the GL object itself, so a comparison shows what reached GL and not what the
        // mirror's host copy holds.
        glGetBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(n), bytes.data());
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        return bytes;
    }
    // An RGBA8 texture (format code 5).
    GLuint makeTexture(const Bytes& pixels)
    {
        glGenTextures(1, &glTexture);
        glBindTexture(GL_TEXTURE_2D, glTexture);
        // A row is 5 * 4 = 20 bytes, a multiple of GL's default row alignment of 4, so the tight
        // pixels need no glPixelStorei; the read in textureBytes relies on the same.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return glTexture;
    }
    Bytes textureBytes()
    {
        Bytes bytes(kWidth * kHeight * 4);
        glBindTexture(GL_TEXTURE_2D, glTexture);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return bytes;
    }

    static constexpr int kWidth = 5;
    static constexpr int kHeight = 3;
    // Members are destroyed after the destructor's body, so the context is still there for the
    // glDelete calls.
    qb::testing::GLTestContext gl{qb::testing::GLTestContext::DESKTOP_45, 32, 32};
    Stream* stream = nullptr;
    MemoryObjectList* list = nullptr;
    GLuint glBuffer = 0;
    GLuint glTexture = 0;
};

}  // namespace

TEST_F(StreamGLTest, AMirroredBufferGoesThroughItsHostCopyBothWays)
{
    const Bytes initial = pattern(64, 1);
    Buffer* buffer = createBuffer(list, 64, makeBuffer(initial), stream, false, 0);
    ASSERT_FALSE(buffer->interop);
    ASSERT_EQ(stream->uploadBuffer(buffer, false), CUDA_SUCCESS);
    // The fake driver's device memory can be read through its device pointer as host memory.
    const auto* device = reinterpret_cast<const std::uint8_t*>(buffer->devicePointer);
    EXPECT_EQ(Bytes(device, device + 64), initial);

    const Bytes computed = pattern(64, 99);
    // Writing straight to the device leaves the buffer's host copy with the old bytes, so the
    // download has to fetch the new ones before it updates GL.
    ASSERT_EQ(cudaw::cuMemcpyHtoD(buffer->devicePointer, computed.data(), 64), CUDA_SUCCESS);
    ASSERT_EQ(stream->downloadBuffer(buffer, true), CUDA_SUCCESS);
    EXPECT_EQ(bufferBytes(64), computed);
    EXPECT_EQ(driver.callCount("cuMemcpyDtoH"), 1) << "the texture update needs the bytes: a synchronous read";
}

TEST_F(StreamGLTest, AMirroredImageGoesThroughItsHostCopyBothWays)
{
    const Bytes initial = pattern(kWidth * kHeight * 4, 3);
    Image2D* image = createImage2D(list, 5, kWidth, kHeight, makeTexture(initial), stream, false, 0);
    ASSERT_EQ(stream->uploadImage(image, false), CUDA_SUCCESS);
    EXPECT_EQ(driver.arrayBytes(image->array), initial);

    const Bytes computed = pattern(kWidth * kHeight * 4, 200);
    // Zero-initialised, so both offsets start at the origin; the source is 3 tight rows of 20
    // bytes.
    CUDA_MEMCPY2D copy{};
    copy.srcMemoryType = CU_MEMORYTYPE_HOST;
    copy.srcHost = computed.data();
    copy.dstMemoryType = CU_MEMORYTYPE_ARRAY;
    copy.dstArray = image->array;
    copy.WidthInBytes = kWidth * 4;
    copy.Height = kHeight;
    ASSERT_EQ(cudaw::cuMemcpy2D(&copy), CUDA_SUCCESS);
    ASSERT_EQ(stream->downloadImage(image, true), CUDA_SUCCESS);
    EXPECT_EQ(textureBytes(), computed);
}
