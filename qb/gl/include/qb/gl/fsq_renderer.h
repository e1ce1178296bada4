#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qb/api_version.h"
#include "qb/gl/gl_base_renderer.h"
#include "qb/gl/program.h"
#include "qb/gl/texture2d.h"
#include "qb/image.h"

namespace qb {
namespace gl {

// A GL viewport rectangle.
struct Viewport {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const Viewport& o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
};

// The part of a view that shows a source image with its aspect kept (letter- or
// pillar-boxed); orientations 1 and 2 exchange the image's width and height. Values are
// truncated toward zero.
Viewport letterBox(std::int32_t srcWidth, std::int32_t srcHeight, std::int32_t viewWidth, std::int32_t viewHeight,
                   std::int32_t orientation);

// What the full-screen-quad renderers share: the quad program, the linear sampler and the
// host staging buffers of the texture modes.
class FSQBaseRenderer : public GL_BaseRenderer {
public:
    ~FSQBaseRenderer() override;

    void createProgram() override;

    // The host staging buffers.
    std::vector<float>& floatStagingBuffer() { return floatStaging; }
    std::vector<std::uint8_t>& byteStagingBuffer() { return byteStaging; }

protected:
    // The staging buffer of the texture mode into the texture; nothing without one.
    void uploadStaging(Texture2D* texture);
    // Clears to black, sets the viewport and uses the program with the sampler on unit 0.
    void beginDraw(const Viewport& viewport);
    // Leaves the program, finishes and checks for GL errors.
    void endDraw();

    Program program;
    std::int32_t positionLocation = 0;
    std::int32_t texCoordLocation = 0;
    std::int32_t samplerLocation = 0;
    std::uint32_t samplerId = 0;
    std::int32_t vertexStride = 0;
    std::vector<float> floatStaging;
    std::vector<std::uint8_t> byteStaging;
};

// Shows one image in the test's window: a texture on a full-window quad, letter-boxed on
// black and optionally turned a quarter turn. Compute code writes the texture directly
// (outputTexture) or fills the staging buffer of the texture mode, which update uploads.
// Life: setApiVersions, init, per frame update or setData, then render; the GL context of
// the test current throughout. Shaders: "src_gl/common/fsq.vs" and "fsq.fs" below the read
// path (a missing one throws "FILE_OPEN_FAILED" from init).
class FSQRenderer : public FSQBaseRenderer {
public:
    enum TextureMode : std::int32_t { BYTE_RGBA = 1, FLOAT_RGBA = 2 };
    // 0: the first image row at the top; 1: a quarter turn clockwise; 2: counter-clockwise.
    enum Orientation : std::int32_t { UPRIGHT = 0, CLOCKWISE = 1, COUNTER_CLOCKWISE = 2 };

    static constexpr const char* kVertexShader = "src_gl/common/fsq.vs";
    static constexpr const char* kFragmentShader = "src_gl/common/fsq.fs";

    FSQRenderer();
    ~FSQRenderer() override;

    // Uploads the staging buffer of the texture mode.
    void update() override;
    // srcWidth x srcHeight RGBA pixels of the texture's format, written at once.
    void setData(const void* pixels) override;
    // The same from an image, which must be RGBA8 of the source size and the renderer in
    // mode 1: anything else throws qb::Exception and reads nothing.
    void setImage(const Image& image);
    // Clears to black and draws the quad in the letter-box viewport; GL errors pending from
    // earlier code raise here.
    void render() override;
    BaseTexture2D* outputTexture() override { return texture.get(); }
    // The staging buffer of the current mode only; the other stays empty.
    void createTexture() override;
    void createGeometry() override;

private:
    std::unique_ptr<Texture2D> texture;
    std::uint32_t vertexBufferId = 0;
    std::uint32_t vertexArrayId = 0;
};

// The renderer the API test bases show with "noviz": an FSQRenderer in mode 1, upright,
// holding the image (RGBA8; anything else throws) in a view of the window's size.
std::unique_ptr<BaseRenderer> createNoVizRenderer(const Image& image, ApiVersion glVersion, ApiVersion esVersion,
                                                  std::int32_t viewWidth, std::int32_t viewHeight);

}  // namespace gl
}  // namespace qb
