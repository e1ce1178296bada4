// The water grid's vertices and indices.
#include <gtest/gtest.h>

#include "ocean/grid_geometry.h"

namespace {

TEST(GridGeometry, TheOceanGridOf1024Cells)
{
    const std::vector<float> vertices = ocean::gridVertices(1024);
    const std::vector<std::uint32_t> indices = ocean::gridTriangleIndices(1024);
    ASSERT_EQ(vertices.size(), 1050625u * 4u);
    ASSERT_EQ(indices.size(), 6291456u);

    const std::vector<std::uint32_t> firstCell(indices.begin(), indices.begin() + 6);
    EXPECT_EQ(firstCell, (std::vector<std::uint32_t>{0, 1026, 1025, 0, 1, 1026}));
    // last cell: row 1023, column 1023, a = 1023 * 1025 + 1023
    const std::vector<std::uint32_t> lastCell(indices.end() - 6, indices.end());
    EXPECT_EQ(lastCell, (std::vector<std::uint32_t>{1049598, 1050624, 1050623, 1049598, 1049599, 1050624}));

    const std::vector<float> first(vertices.begin(), vertices.begin() + 4);
    EXPECT_EQ(first, (std::vector<float>{-0.5f, 0.0f, -0.5f, 1.0f}));
    const std::vector<float> last(vertices.end() - 4, vertices.end());
    EXPECT_EQ(last, (std::vector<float>{0.5f, 0.0f, 0.5f, 1.0f}));
    // vertex (row 1, column 2) at index 1 * 1025 + 2
    EXPECT_FLOAT_EQ(vertices[4 * 1027 + 0], 2.0f / 1024.0f - 0.5f);
    EXPECT_FLOAT_EQ(vertices[4 * 1027 + 2], 1.0f / 1024.0f - 0.5f);
}

TEST(GridGeometry, EveryTriangleHasTheSameWinding)
{
    const std::uint32_t cells = 8;
    const std::vector<float> v = ocean::gridVertices(cells);
    const std::vector<std::uint32_t> indices = ocean::gridTriangleIndices(cells);
    for (std::size_t t = 0; t < indices.size(); t += 3) {
        const float* a = &v[4 * indices[t]];
        const float* b = &v[4 * indices[t + 1]];
        const float* c = &v[4 * indices[t + 2]];
        // (b - a) x (c - a) points to -y for each of them (the first cell's a = (-0.5, -0.5),
        // b = a + (d, d), c = a + (0, d) in x-z give -d^2)
        const float y = (b[2] - a[2]) * (c[0] - a[0]) - (b[0] - a[0]) * (c[2] - a[2]);
        EXPECT_LT(y, 0.0f) << "triangle " << t / 3;
    }
}

}  // namespace
