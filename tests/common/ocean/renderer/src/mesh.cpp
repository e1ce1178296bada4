/*
 * Puts vertex and index data into GL buffers and draws it. A subclass's build makes the data and
 * passes it to upload, which records the buffers and attribute layout in a vertex array; draw then
 * only has to bind that array. The attribute location must therefore be set before build.
 */
#include <GL/glew.h>

#include "ocean/grid_geometry.h"
#include "ocean_renderer/mesh.h"
#include "qb/gl/gl_error.h"

namespace qb {
namespace gl {

Mesh::~Mesh()
{
    if (indexBuffer_) glDeleteBuffers(1, &indexBuffer_);
    if (vertexBuffer_) glDeleteBuffers(1, &vertexBuffer_);
    if (vertexArray_) glDeleteVertexArrays(1, &vertexArray_);
}

void Mesh::upload(std::vector<float> vertices, std::vector<std::uint32_t> indices, std::uint32_t elementCount)
{
    vertices_ = std::move(vertices);
    indices_ = std::move(indices);
    // Bytes over stride: the quad's 24 floats are 96 bytes, so 6 vertices.
    vertexCount_ = static_cast<std::uint32_t>(vertices_.size() * sizeof(float) / kStride);
    elementCount_ = elementCount;

    glGenVertexArrays(1, &vertexArray_);
    glBindVertexArray(vertexArray_);
    glGenBuffers(1, &vertexBuffer_);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices_.size() * sizeof(float)), vertices_.data(),
                 GL_STATIC_DRAW);
    if (!indices_.empty()) {
        glGenBuffers(1, &indexBuffer_);
        // The vertex array must be bound here, since it is what remembers the index buffer for
        // glDrawElements.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices_.size() * sizeof(std::uint32_t)),
                     indices_.data(), GL_STATIC_DRAW);
    }
    // A negative location means that no attribute was set or found, and then none is enabled.
    if (positionAttribute >= 0) {
        glVertexAttribPointer(static_cast<GLuint>(positionAttribute), 4, GL_FLOAT, GL_FALSE, kStride, nullptr);
        glEnableVertexAttribArray(static_cast<GLuint>(positionAttribute));
    }
    // Unbound first, so that later buffer binds cannot alter this vertex array.
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    QB_GL_CHECK();
}

void Mesh::bindVertexArray(bool bind)
{
    glBindVertexArray(bind ? vertexArray_ : 0);
    QB_GL_CHECK();
}

void MeshFSQP::build()
{
    // There are no indices, so the two corners on the diagonal are listed twice. The
    // counter-clockwise order keeps the quad visible under GL's default culling, which drawOcean
    // leaves enabled.
    upload({-1, -1, -1, 1, 1, -1, -1, 1, 1, 1, -1, 1, 1, 1, -1, 1, -1, 1, -1, 1, -1, -1, -1, 1}, {}, 6);
}

void MeshFSQP::draw(std::int32_t mode)
{
    drawTriangles(mode, [this] {
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(elementCount()));
        QB_GL_CHECK();
    });
}

void MeshGridTriList::build()
{
    std::vector<std::uint32_t> indices = ocean::gridTriangleIndices(kCells);
    // Read before the move empties the vector.
    const auto count = static_cast<std::uint32_t>(indices.size());
    upload(ocean::gridVertices(kCells), std::move(indices), count);
}

void MeshGridTriList::draw(std::int32_t mode)
{
    drawTriangles(mode, [this] {
        // With 1025 x 1025 vertices, 16-bit indices would be too small. The null pointer is offset
        // 0 in the bound index buffer.
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(elementCount()), GL_UNSIGNED_INT, nullptr);
        QB_GL_CHECK();
    });
}

}  // namespace gl
}  // namespace qb
