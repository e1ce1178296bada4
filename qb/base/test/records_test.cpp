/*
 * Checks the small value types and the base renderer: exception text, work sizes, image byte
 * counts, the timer and the order of creation calls. These cases use no files. The renderer is
 * observed through a subclass that records which hooks run.
 */
#include <gtest/gtest.h>

#include "qb/base_renderer.h"
#include "qb/exception.h"
#include "qb/image.h"
#include "qb/timer.h"
#include "qb/work_size.h"

TEST(QbException, MessageEndsWithTheCallSite)
{
    const qb::Exception e("CL_OUT_OF_RESOURCES", "calculator.cpp", 7);
    EXPECT_STREQ(e.what(), "CL_OUT_OF_RESOURCES\nfile: calculator.cpp, line: 7\n");
    // The copy must carry the complete message, since exceptions may be copied while being thrown
    // or caught.
    const qb::Exception copy(e);
    EXPECT_STREQ(copy.what(), e.what());
    // Caught as a standard exception at the test boundary.
    try {
        throw qb::Exception("m", "f", 1);
    } catch (const std::exception& caught) {
        EXPECT_STREQ(caught.what(), "m\nfile: f, line: 1\n");
    }
}

TEST(QbWorkSize, ConstructorsSetTheInactiveComponentsToOne)
{
    const qb::WorkSize none;
    EXPECT_EQ(none.dims(), 0);
    EXPECT_EQ(none.product(), 1u);
    const qb::WorkSize one(8);
    EXPECT_EQ(one.dims(), 1);
    EXPECT_EQ(one.y(), 1u);
    EXPECT_EQ(one.z(), 1u);
    const qb::WorkSize two(16, 8);
    EXPECT_EQ(two.dims(), 2);
    EXPECT_EQ(two.z(), 1u);
    // The first argument is the number of dimensions, so the product is 3 * 4 = 12 and leaves out
    // the 5.
    const qb::WorkSize general(2, 3, 4, 5);  // kept as given, the third component too
    EXPECT_EQ(general.z(), 5u);
    EXPECT_EQ(general.product(), 12u);
}

TEST(QbImage, BytesFollowTheFormatCode)
{
    struct Case {
        const char* name;
        std::int32_t format;
        std::size_t bytes;
    };
    // 640 * 480 is 307200 pixels, times 4, 3 or 1 byte. An unknown code counts as one byte per
    // pixel, while the empty format has none.
    const Case cases[] = {{"RGBA", 0, 1228800}, {"RGB", 1, 921600}, {"grey", 2, 307200},
                          {"empty", 3, 0},      {"unknown code", 9, 307200}};
    for (const Case& c : cases) {
        const qb::Image image(640, 480, c.format);
        EXPECT_EQ(image.byteCount(), c.bytes) << c.name;
    }
    const qb::Image empty;
    EXPECT_EQ(empty.format(), qb::Image::EMPTY);
    EXPECT_EQ(empty.byteCount(), 0u);
    // A negative side gives no bytes instead of a huge unsigned product.
    EXPECT_EQ(qb::Image(-3, 4, 0).byteCount(), 0u);
}

TEST(QbTimer, SumsTheClosedIntervalsOnly)
{
    qb::Timer timer;
    EXPECT_EQ(timer.elapsedMs(), 0);
    EXPECT_EQ(timer.elapsedUs(), 0);
    timer.start();
    qb::sleepMs(5);
    timer.stop();
    const auto firstUs = timer.elapsedUs();
    // Only lower bounds are tested, since a sleep may last longer than asked but not shorter.
    EXPECT_GE(firstUs, 5000);
    timer.start();
    qb::sleepMs(7);
    EXPECT_EQ(timer.elapsedUs(), firstUs);  // the open interval does not count yet
    timer.stop();
    EXPECT_GE(timer.elapsedUs(), firstUs + 7000);
    // Both values truncate the same total, and cutting to microseconds first does not change the
    // milliseconds.
    EXPECT_EQ(timer.elapsedUs() / 1000, timer.elapsedMs());
    timer.reset();
    EXPECT_EQ(timer.elapsedMs(), 0);
}

namespace {

class CountingRenderer : public qb::BaseRenderer {
public:
    void createProgram() override { order += "p"; }
    void createGeometry() override { order += "g"; }
    void createTexture() override
    {
        order += "t";
        // The base version creates the output texture that the test inspects, so this override has
        // to pass the call on.
        BaseRenderer::createTexture();
    }
    std::string order;
};

}  // namespace

TEST(QbBaseRenderer, InitCreatesTextureProgramGeometryInOrder)
{
    CountingRenderer renderer;
    EXPECT_EQ(renderer.outputTexture(), nullptr);
    renderer.init(100, 50, 1920, 1080, 1, 0);
    // The texture comes first, then the program, then the geometry; changing the sequence in init
    // fails here.
    EXPECT_EQ(renderer.order, "tpg");
    const qb::BaseTexture2D* texture = renderer.outputTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->format, qb::ImageFormat::RGBA8);
    EXPECT_EQ(texture->width, 100u);
    EXPECT_EQ(texture->height, 50u);
    // Both accessors return the very same texture object, not copies of it.
    EXPECT_EQ(renderer.textureA(), texture);
    EXPECT_EQ(renderer.textureB(), texture);

    int host[40] = {};
    renderer.createInputBuffer(0, 0, 10, 0, host);
    ASSERT_NE(renderer.inputBuffer(), nullptr);
    // The 160 bytes match the host array: 40 ints of 4 bytes.
    EXPECT_EQ(renderer.inputBuffer()->size, 160u);
    EXPECT_EQ(renderer.inputBuffer()->hostData, host);
    // The array lives on this test's stack, so the buffer must refer to it without taking
    // ownership.
    EXPECT_FALSE(renderer.inputBuffer()->ownsHostData);
    EXPECT_EQ(renderer.inputBufferB(), renderer.inputBuffer());
}
