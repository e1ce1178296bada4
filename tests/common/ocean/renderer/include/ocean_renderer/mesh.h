#pragma once

#include <cstdint>
#include <vector>

namespace qb {
namespace gl {

// Static geometry: vertex data built once on the host (kept for the mesh's life), uploaded
// into GL buffers behind a vertex array, drawn per frame. One attribute: the position,
// four floats, stride 16. Created, drawn and destroyed with the GL context current; GL
// errors throw GLException.
class Mesh {
public:
    static constexpr std::int32_t kStride = 16;

    Mesh() = default;
    // Deletes the buffers and the vertex array that were created.
    virtual ~Mesh();
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    virtual void build() = 0;
    // Draws for mode 4 (GL_TRIANGLES); any other mode draws nothing.
    virtual void draw(std::int32_t mode) = 0;

    // The attribute location the positions bind to; before build.
    void setAttribute(std::int32_t location) { positionAttribute = location; }

    std::uint32_t vertexCount() const { return vertexCount_; }
    std::uint32_t elementCount() const { return elementCount_; }
    const std::vector<float>& hostVertices() const { return vertices_; }
    const std::vector<std::uint32_t>& hostIndices() const { return indices_; }

protected:
    // Keeps the data, creates the vertex array with the vertex buffer (and the index
    // buffer when there are indices) and the position attribute.
    void upload(std::vector<float> vertices, std::vector<std::uint32_t> indices, std::uint32_t elementCount);
    // Binds the vertex array around the draw call of the subclass, for mode 4 only.
    template <typename DrawCall>
    void drawTriangles(std::int32_t mode, const DrawCall& call);
    void bindVertexArray(bool bind);

    std::int32_t positionAttribute = -1;
    std::int32_t secondAttribute = -1;
    std::int32_t thirdAttribute = -1;

private:
    std::uint32_t vertexArray_ = 0;
    std::uint32_t vertexBuffer_ = 0;
    std::uint32_t indexBuffer_ = 0;
    std::uint32_t vertexCount_ = 0;
    std::uint32_t elementCount_ = 0;
    std::vector<float> vertices_;
    std::vector<std::uint32_t> indices_;
};

template <typename DrawCall>
void Mesh::drawTriangles(std::int32_t mode, const DrawCall& call)
{
    bindVertexArray(true);
    if (mode == 4) call();
    bindVertexArray(false);
}

// A full-screen quad: two counter-clockwise triangles over clip space at z = -1.
class MeshFSQP : public Mesh {
public:
    void build() override;
    void draw(std::int32_t mode) override;
};

// The water grid: 1024 x 1024 cells in [-0.5, 0.5]^2 of the x-z plane, indexed triangles.
class MeshGridTriList : public Mesh {
public:
    static constexpr std::uint32_t kCells = 1024;

    void build() override;
    void draw(std::int32_t mode) override;
};

}  // namespace gl
}  // namespace qb
