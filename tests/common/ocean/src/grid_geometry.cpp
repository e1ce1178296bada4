/*
 * Generates a flat square grid as positions and triangle indices. Both functions number vertices
 * row by row with cells + 1 per row, so they must be called with the same cell count.
 */
#include "ocean/grid_geometry.h"

namespace ocean {

std::vector<float> gridVertices(std::uint32_t cells)
{
    const std::uint32_t side = cells + 1;
    std::vector<float> vertices;
    vertices.reserve(static_cast<std::size_t>(side) * side * 4);
    const float count = static_cast<float>(cells);
    for (std::uint32_t i = 0; i < side; ++i)
        for (std::uint32_t j = 0; j < side; ++j) {
            // For 2 cells the coordinates are -0.5, 0 and 0.5; cells must not be 0.
            vertices.push_back(static_cast<float>(j) / count - 0.5f);
            vertices.push_back(0.0f);
            vertices.push_back(static_cast<float>(i) / count - 0.5f);
            vertices.push_back(1.0f);
        }
    return vertices;
}

std::vector<std::uint32_t> gridTriangleIndices(std::uint32_t cells)
{
    const std::uint32_t side = cells + 1;
    std::vector<std::uint32_t> indices;
    indices.reserve(static_cast<std::size_t>(cells) * cells * 6);
    for (std::uint32_t k = 0; k < cells; ++k)
        for (std::uint32_t l = 0; l < cells; ++l) {
            const std::uint32_t a = k * side + l;
            // Both triangles share a diagonal and wind the same way, which face culling relies on.
            // With 2 cells, the first cell gives 0, 4, 3 and 0, 1, 4.
            const std::uint32_t cell[6] = {a, a + side + 1, a + side, a, a + 1, a + side + 1};
            indices.insert(indices.end(), cell, cell + 6);
        }
    return indices;
}

}  // namespace ocean
