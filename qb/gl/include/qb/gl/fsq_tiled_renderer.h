#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "qb/gl/fsq_renderer.h"
#include "qb/gl/texture2d.h"

namespace qb {
namespace gl {

// Shows two images of the source size as two tiles of one picture: side by side
// (orientation 0: left tile on the left, first row at the top) or stacked, each tile turned
// a quarter turn (1: left tile above, 2: left tile below). The picture keeps its aspect in
// the window, black around. Compute code writes the two textures (textureA, textureB) or
// the staging buffers of the texture mode (1 RGBA8, 2 RGBA32F). Life and shaders as
// FSQRenderer.
class FSQTiledRenderer : public FSQBaseRenderer {
public:
    FSQTiledRenderer();
    ~FSQTiledRenderer() override;

    // The viewport of the two tiles in a view.
    static Viewport tiledViewport(std::int32_t srcWidth, std::int32_t srcHeight, std::int32_t viewWidth,
                                  std::int32_t viewHeight, std::int32_t orientation);

    void render() override;
    // The staging buffer of the texture mode into the left (A) or right (B) texture.
    void updateTextureA() override;
    void updateTextureB() override;
    // srcWidth x srcHeight pixels of the texture's format into the left or right texture.
    void setTextureAData(const void* pixels) override;
    void setTextureBData(const void* pixels) override;
    BaseTexture2D* textureA() override { return left.get(); }
    BaseTexture2D* textureB() override { return right.get(); }
    void createGeometry() override;
    void createTexture() override;

private:
    std::unique_ptr<Texture2D> left;
    std::unique_ptr<Texture2D> right;
    std::uint32_t leftVertexBuffer = 0, leftVertexArray = 0;
    std::uint32_t rightVertexBuffer = 0, rightVertexArray = 0;
};

}  // namespace gl
}  // namespace qb
