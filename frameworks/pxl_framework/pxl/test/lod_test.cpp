/*
 * Tests the reduction of triangle lists and the .lod files that keep its results. One group feeds
 * indices and positions directly to the simplifier and checks that the output stays well formed.
 * The other goes through Mesh3::LoadLOD, which loads a stored list if there is one, and otherwise
 * computes it from index list 0 into list 1 and writes the file. Data and write path are the same
 * folder there, because a file written by one call must be found by the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "pxl/pxl_lod.h"
#include "pxl/pxl_mesh3.h"
#include "pxl/testing/file_layer.h"

using PXL::Mesh3;
using PXL::Vector3D;

namespace {

// An n x n grid of quads in the plane z = 0, two triangles each.
Mesh3 Grid(const std::string& name, int n)
{
    // Vertices are numbered row by row with n + 1 in a row, so for n = 1 the triangles are 0 1 3
    // and 0 3 2. Indices have 16 bits, which limits n to 255, where the last vertex is 65535.
    Mesh3 mesh(name);
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) mesh.m_vertex_attribs3[Mesh3::POSITION].emplace_back(float(x), float(y), 0);
    const auto at = [n](int x, int y) { return static_cast<std::uint16_t>(y * (n + 1) + x); };
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            mesh.m_vertex_indices[0].insert(mesh.m_vertex_indices[0].end(),
                                            {at(x, y), at(x + 1, y), at(x + 1, y + 1), at(x, y), at(x + 1, y + 1), at(x, y + 1)});
    return mesh;
}

Mesh3 Cube(const std::string& name)
{
    Mesh3 mesh(name);
    std::vector<PXL::Vector2D> none;
    // The box's texture coordinates go to a throwaway list, since only positions and indices are
    // used here.
    Mesh3::CreateBox(mesh.m_vertex_attribs3[Mesh3::POSITION], none, mesh.m_vertex_indices[0], nullptr);
    return mesh;
}

std::vector<std::uint16_t> Simplified(const std::vector<std::uint16_t>& indices, const std::vector<Vector3D>& positions, float threshold)
{
    // The simplifier is handed bare pointers with counts, so both vectors have to stay alive and
    // unchanged while it works. Simplify must run before GetIndices for the list to be reduced.
    PXL::LOD2 lod(static_cast<int>(indices.size()), indices.data(), static_cast<int>(positions.size()), positions.data());
    lod.Simplify(threshold);
    std::vector<std::uint16_t> out;
    lod.GetIndices(out);
    return out;
}

std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty string, so a missing file shows up as a failed
    // comparison.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct LodFixture : ::testing::Test {
    LodFixture()
    {
        // The members are already constructed when this body runs, so the folder exists before its
        // path is used.
        PXL::File::SetDataPath(folder.path());
        PXL::File::SetWritePath(folder.path());
    }
    pxltest::CleanPaths paths;
    pxltest::TempFolder folder;
    pxltest::RecordingOS os;
};

}  // namespace

TEST(PxlLod, GridShrinksAndKeepsItsBorder)
{
    const Mesh3 grid = Grid("grid", 6);
    const auto& in = grid.m_vertex_indices[0];
    const auto out = Simplified(in, grid.m_vertex_attribs3[Mesh3::POSITION], 100);
    // The grid starts with 6 * 6 * 2 = 72 triangles, or 216 indices. Some must go, but not all of
    // them.
    EXPECT_LT(out.size(), in.size());
    ASSERT_EQ(out.size() % 3, 0u);
    EXPECT_GT(out.size(), 0u);
    // A triangle that names a vertex twice has no area, so collapsed ones must be dropped from the
    // list and not left in it.
    for (std::size_t t = 0; t < out.size(); t += 3)
        EXPECT_TRUE(out[t] != out[t + 1] && out[t + 1] != out[t + 2] && out[t] != out[t + 2]) << "triangle " << t / 3;
    const std::set<std::uint16_t> used(out.begin(), out.end());
    // With seven vertices in a row, i runs along the first row, 42 + i along the last, 7 * i down
    // the left side and 7 * i + 6 down the right. Losing one of them would change the outline.
    for (int i = 0; i <= 6; ++i)
        for (const std::uint16_t border : {std::uint16_t(i), std::uint16_t(42 + i), std::uint16_t(7 * i), std::uint16_t(7 * i + 6)})
            EXPECT_TRUE(used.count(border)) << "border vertex " << border << " was removed";
}

TEST(PxlLod, ShapesThatDoNotChange)
{
    struct Case {
        const char* name;
        std::vector<Vector3D> positions;
        std::vector<std::uint16_t> indices;
        float threshold;
    };
    const Mesh3 cube = Cube("cube");
    // The output must equal the input index for index, order included. In the single triangle and
    // the pair, all vertices lie on the outline. The coinciding positions give triangles without
    // area, which must not upset the calculation.
    const Case cases[] = {
        {"closed cube, threshold 100", cube.m_vertex_attribs3[0], cube.m_vertex_indices[0], 100},
        {"closed cube, threshold 1", cube.m_vertex_attribs3[0], cube.m_vertex_indices[0], 1},
        {"single triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, 100},
        {"two triangles sharing an edge", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 2, 0, 2, 3}, 100},
        {"coinciding positions", {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, {0, 1, 2, 0, 2, 3}, 100},
    };
    for (const Case& c : cases) EXPECT_EQ(Simplified(c.indices, c.positions, c.threshold), c.indices) << c.name;
}

TEST(PxlLod, IndicesOutsideTrianglesOrVerticesNeverReachTheOutput)
{
    const std::vector<Vector3D> p = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    // Eight indices make two triangles and a rest of two, which is dropped. In the next check
    // index 50 exceeds the four vertices, so its triangle is left out while the valid one
    // survives.
    EXPECT_EQ(Simplified({0, 1, 2, 0, 2, 3, 1, 2}, p, 100), (std::vector<std::uint16_t>{0, 1, 2, 0, 2, 3})) << "trailing";
    EXPECT_EQ(Simplified({0, 1, 2, 0, 2, 50}, p, 100), (std::vector<std::uint16_t>{0, 1, 2})) << "index past the vertices";
    EXPECT_TRUE(Simplified({0, 1, 2}, {}, 100).empty()) << "no vertices";
}

TEST_F(LodFixture, LoadLodWritesTheFileAndLoadsItBack)
{
    Mesh3 grid = Grid("meshes/grid", 4);
    ASSERT_TRUE(grid.LoadLOD(100));
    const std::vector<std::uint16_t> computed = grid.m_vertex_indices[1];
    EXPECT_LT(computed.size(), grid.m_vertex_indices[0].size());
    const std::string bytes = FileBytes(folder.path() + "/meshes/grid.lod");
    // The file is a four-byte count followed by two bytes for each index, with nothing after them.
    ASSERT_EQ(bytes.size(), 4 + 2 * computed.size());
    std::uint32_t n = 0;
    // The count is copied out because the string's bytes need not be aligned for a 32-bit read.
    std::memcpy(&n, bytes.data(), 4);
    EXPECT_EQ(n, computed.size());

    Mesh3 again("meshes/grid");  // no geometry: the list can only come from the file
    ASSERT_TRUE(again.LoadLOD(100));
    EXPECT_EQ(again.m_vertex_indices[1], computed);
}

TEST_F(LodFixture, StoredFilesOfEveryLength)
{
    struct Case {
        const char* name;
        std::string bytes;
        bool ok;
        std::vector<std::uint16_t> list;
    };
    // The lengths are given explicitly because the bytes contain zeros. Count 3 with six bytes of
    // indices is complete; count 5 with only four bytes is not, and loading fails.
    const Case cases[] = {
        {"empty list", std::string("\0\0\0\0", 4), true, {}},
        {"one triangle", std::string("\3\0\0\0\1\0\2\0\3\0", 10), true, {1, 2, 3}},
        {"count past the bytes", std::string("\5\0\0\0\1\0\2\0", 8), false, {9, 9}},
        {"count cut short", std::string("\1\0", 2), false, {9, 9}},
    };
    for (const Case& c : cases) {
        folder.write("stored.lod", c.bytes);
        Mesh3 mesh("stored");
        // The marker values show whether the list was touched: a valid file replaces them, even
        // with nothing, and a broken one leaves them in place.
        mesh.m_vertex_indices[1] = {9, 9};
        EXPECT_EQ(mesh.LoadLOD(100), c.ok) << c.name;
        EXPECT_EQ(mesh.m_vertex_indices[1], c.list) << c.name;
        EXPECT_EQ(FileBytes(folder.path() + "/stored.lod"), c.bytes) << c.name << ": the stored file is never rewritten";
    }
}

TEST_F(LodFixture, OutputStaysBelowTheWritePathAndFailuresDoNotEscape)
{
    // The first two names would both put the file here, next to the temporary folder and not
    // inside it.
    const std::filesystem::path outside = std::filesystem::path(folder.path()).parent_path() / "escaped_grid";
    struct Case {
        const char* name;
        std::string mesh;
    };
    const Case cases[] = {
        {"parent folder", "../escaped_grid"},
        {"absolute name", outside.string()},
        {"backslash root", "\\escaped_grid"},
    };
    for (const Case& c : cases) {
        Mesh3 grid = Grid(c.mesh, 3);
        // Emptied in each round so that lines[0] below is the first message of this mesh.
        os.lines.clear();
        EXPECT_FALSE(grid.LoadLOD(100)) << c.name;
        EXPECT_FALSE(grid.m_vertex_indices[1].empty()) << c.name << ": the list is computed all the same";
        EXPECT_FALSE(std::filesystem::exists(outside.string() + ".lod")) << c.name;
        ASSERT_FALSE(os.lines.empty()) << c.name;
        // rfind with start 0 can match only at the beginning, so this tests for the prefix.
        EXPECT_EQ(os.lines[0].rfind("!!!error:", 0), 0u) << c.name;
    }

    folder.write("blocker", "a file where a folder would be");
    // The write path now leads through an ordinary file, so no folder can be created there and
    // writing has to fail.
    PXL::File::SetWritePath(folder.path() + "/blocker/");
    Mesh3 grid = Grid("grid", 3);
    // Starting from true, the flag becomes false only if LoadLOD returns normally and reports the
    // failure.
    bool result = true;
    EXPECT_NO_THROW(result = grid.LoadLOD(100));
    EXPECT_FALSE(result);
    EXPECT_FALSE(grid.m_vertex_indices[1].empty());
}
