#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "qb/camera.h"
#include "qb/gl/buffer.h"
#include "qb/gl/gl_base_renderer.h"
#include "qb/gl/program.h"
#include "qb/image.h"
#include "qb/math/matrix44.h"
#include "subdiv/cc_index_table.h"

class CCSubdivScene;

namespace qb {
namespace gl {

// Draws a frame of the subdivision test: the skinned control cages as lines into one image,
// the subdivided meshes with their textures, a shadow map, the environment and lookup images
// over the skydome into a second one, and both merged into the letter box of the window.
// Owns the five buffers of the subdivided meshes that the calculator fills (through interop)
// or uploadSubdivMesh fills from host copies. With the test's GL context current; GL errors
// throw GLException, a shader that does not build throws from Program.
class CCSubdivRenderer : public GL_BaseRenderer {
public:
    static constexpr int kShadowMapSize = 2048;
    static constexpr int kBoneCount = 32;

    CCSubdivRenderer();
    ~CCSubdivRenderer() override;

    void setScene(CCSubdivScene* scene) { scene_ = scene; }
    // Letter box, programs, light matrices, subdivided index count (level sizes known).
    void initPrograms(int renderWidth, int renderHeight, int windowWidth, int windowHeight);
    void uploadSceneMeshes(const std::vector<CCIndexTable>& meshes);
    void uploadSkydome(const CCIndexTable& skydome);
    void createSubdivBuffers(int vertexCount, int faceCount);

    Buffer* positionBuffer() const { return positions_.get(); }
    Buffer* normalBuffer() const { return normals_.get(); }
    Buffer* tangentBuffer() const { return tangents_.get(); }
    Buffer* texCoordBuffer() const { return texCoords_.get(); }
    Buffer* indexBuffer() const { return indices_.get(); }

    // The host copies written whole into the five buffers (interop off).
    void uploadSubdivMesh(const std::vector<math::Vector4>& positions, const std::vector<math::Vector4>& normals,
                          const std::vector<math::Vector4>& tangents, const std::vector<PXL::Vector2D>& texCoords,
                          const std::vector<std::int32_t>& indices);
    // Clears colour and depth of the bound framebuffer.
    void update() override;
    // bones: 32 matrices of 16 floats.
    void draw(const Camera& camera, int animationTimeMs, const float* bones);

    // The viewport of the merged image in the window: x, y, width, height.
    struct Viewport {
        int x = 0, y = 0, width = 0, height = 0;
    };
    const Viewport& letterBox() const { return letterBox_; }
    static Viewport letterBoxOf(int renderWidth, int renderHeight, int windowWidth, int windowHeight);
    int subdivIndexCount() const { return subdivIndexCount_; }
    std::uint64_t textureBytes() const { return textureBytes_; }

    // One attribute of a vertex array: buffer, location, components, type, normalised.
    struct VertexAttrib {
        std::uint32_t buffer;
        std::int32_t location;
        std::int32_t components;
        std::uint32_t type;
        std::uint8_t normalized;
    };

private:
    struct ControlMesh {
        std::uint32_t positions = 0, normals = 0, edges = 0, texCoords = 0, tangents = 0, boneIndices = 0,
                      boneWeights = 0;
        std::int32_t edgeIndexCount = 0;
        std::uint32_t vertexArray = 0;
        std::uint32_t textures[5] = {};  // albedo, normal, specular, ambient occlusion, gloss
    };

    void buildPrograms();
    void drawCages(const Camera& camera, const float* bones);
    void drawShadow();
    void drawSkydome(const Camera& camera);
    void drawSubdivided(const Camera& camera);
    void merge(int animationTimeMs);

    Viewport letterBox_;
    int renderWidth_ = 0, renderHeight_ = 0;
    std::uint64_t textureBytes_ = 0, bufferBytes_ = 0;
    int subdivIndexCount_ = 0;
    float light_[3] = {-0.216353f, -0.835573f, -0.504983f};
    float lightView_[16], lightProjection_[16], depthBias_[16];
    CCSubdivScene* scene_ = nullptr;
    ControlMesh meshes_[2];
    std::unique_ptr<Buffer> positions_, normals_, tangents_, texCoords_, indices_;
    std::uint32_t subdivArray_ = 0;
    std::uint32_t skyPositions_ = 0, skyTexCoords_ = 0, skyIndices_ = 0, skyArray_ = 0;
    std::int32_t skyIndexCount_ = 0;
    std::uint32_t environment_ = 0, lookup_ = 0;
    std::unique_ptr<Program> subdiv_, base_, skydome_, shadow_, merge_;
    std::uint32_t shadowMap_ = 0, shadowTarget_ = 0, shadowArray_ = 0;
    std::uint32_t baseImage_ = 0, baseTarget_ = 0, baseDepth_ = 0;
    std::uint32_t subdivImage_ = 0, subdivTarget_ = 0, subdivDepth_ = 0;
    std::uint32_t mergeArray_ = 0, mergeVertices_ = 0, mergeTexCoords_ = 0, mergeIndices_ = 0;
};

}  // namespace gl
}  // namespace qb
