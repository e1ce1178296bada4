/*
 * Checks the raw array files that hold a flattened scene, one file to an array. A file is just the
 * elements' bytes, so the element count comes from the file size and no header guards against a
 * wrong type. Load and save errors are thrown as runtime errors that carry the path. All files go
 * into a temporary folder made by each test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "qb/scene/scene_arrays.h"
#include "qb/testing/temp_folder.h"

namespace {

void writeBytes(const std::string& path, std::size_t count, char value = 7)
{
    // The unnamed stream closes at the end of the statement, so the file is complete before the
    // next read. Opening it also empties the old file, which lets one path serve several cases.
    std::ofstream(path, std::ios::binary) << std::string(count, value);
}

template <class T>
std::vector<T> readBack(const std::string& path)
{
    std::vector<T> array(3);  // the read replaces what was there
    qb::loadArrayFile(path, array);
    return array;
}

TEST(SceneArrays, ElementCountIsTheFileSizeOverTheElementSize)
{
    qb::testing::TempFolder folder;
    struct Case {
        const char* name;
        std::size_t bytes;
        std::size_t points;
    } cases[] = {{"empty", 0, 0}, {"one and a byte", 13, 1}, {"two", 24, 2}, {"almost three", 35, 2}};
    // A point takes 12 bytes and a partial one at the end is ignored: 13 / 12 gives 1 and 35 / 12
    // gives 2.
    for (const Case& c : cases) {
        writeBytes(folder.file("points.dat"), c.bytes);
        EXPECT_EQ(readBack<PXL::Vector3D>(folder.file("points.dat")).size(), c.points) << c.name;
    }
}

TEST(SceneArrays, WrittenArraysReadBackElementForElement)
{
    qb::testing::TempFolder folder;
    const std::vector<std::uint16_t> indices{0, 1, 65535, 2};
    const std::vector<PXL::Vector3D> points{{1, 2, 3}, {-4.5f, 1e-30f, 7}};
    const std::vector<PXL::Vector2D> uvs{{0.25f, 0.75f}};
    // The second word packs the index above two low bits: 4 << 2 | 1 is 17, read back as index 4
    // and axis 1. Low bits of 3 mark a leaf.
    const std::vector<qb::KDNode> nodes{{1.5f, 4u << 2 | 1u}, {0, 3}};
    const std::vector<qb::KDAABB> boxes{qb::KDAABB{{-1, -2, -3, 1}, {4, 5, 6, 1}}};

    qb::writeArray(indices, folder.file("i.dat"));
    qb::writeArray(points, folder.file("p.dat"));
    qb::writeArray(uvs, folder.file("t.dat"));
    qb::writeArray(nodes, folder.file("n.dat"));
    qb::writeArray(boxes, folder.file("b.dat"));
    // Two points of 12 bytes make 24, so nothing but the elements is stored.
    EXPECT_EQ(std::filesystem::file_size(folder.file("p.dat")), 24u);
    EXPECT_EQ(readBack<std::uint16_t>(folder.file("i.dat")), indices);
    const auto p = readBack<PXL::Vector3D>(folder.file("p.dat"));
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[1].x, -4.5f);
    EXPECT_EQ(p[1].y, 1e-30f);
    EXPECT_EQ(readBack<PXL::Vector2D>(folder.file("t.dat"))[0].y, 0.75f);
    const auto n = readBack<qb::KDNode>(folder.file("n.dat"));
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(n[0].index(), 4u);
    EXPECT_EQ(n[0].axis(), 1u);
    EXPECT_TRUE(n[1].isLeaf());
    EXPECT_EQ(readBack<qb::KDAABB>(folder.file("b.dat"))[0].max[2], 6.0f);
}

TEST(SceneArrays, WriteFailureIsReportedWithThePath)
{
    qb::testing::TempFolder folder;
    const std::string path = folder.file("missing/vertexPoints.dat");
    try {
        qb::writeArray(std::vector<PXL::Vector3D>(2), path);
        FAIL() << "no error for a file in a missing folder";
    } catch (const std::runtime_error& e) {
        // A reverse search limited to position 0 finds the text only at the very start. What
        // follows the path in the message is left open.
        EXPECT_EQ(std::string(e.what()).rfind("Could not save " + path, 0), 0u) << e.what();
    }
}

TEST(SceneArrays, MissingFileStopsTheSetAfterTheFilesBeforeIt)
{
    qb::testing::TempFolder folder;
    qb::SceneGeometry written;
    written.vertexIndices = {0, 1, 2};
    written.vertexPoints.resize(3);
    written.vertexNormals.resize(3);
    written.textureCoordinates.resize(3);
    written.tangentCoordinates.resize(3);
    written.textureDiffuse.resize(12);
    written.textureNormal.resize(6);
    written.textureMask.resize(9);
    std::filesystem::create_directory(folder.file("scene_dat"));
    // Saving takes the scene_dat folder itself, while loading below takes its parent and adds
    // scene_dat on its own.
    qb::saveSceneDat(written, folder.file("scene_dat/"));
    std::filesystem::remove(folder.file("scene_dat/textureMask.dat"));

    qb::SceneGeometry read;
    // These two bytes mark the array, so it can be seen that a failed read leaves the old content
    // alone.
    read.textureMask = {1, 2};
    try {
        qb::loadSceneDat(read, folder.path() + "/");
        FAIL() << "no error for a missing file";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Could not load " + folder.file("scene_dat/textureMask.dat"));
    }
    // Arrays read before the failure stay filled: a failed load leaves a mixed set that callers
    // must not use as a scene.
    EXPECT_EQ(read.vertexIndices, written.vertexIndices);
    EXPECT_EQ(read.textureNormal.size(), 6u);
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(read.textureMask, (std::vector<std::uint8_t>{1, 2}));
}

TEST(SceneArrays, ReleaseFreesSceneAndTreeArraysOnly)
{
    qb::SceneGeometry g;
    g.vertexPoints.resize(100);
    g.textureDiffuse.resize(300);
    g.kdNodePool.resize(5);
    g.tris.resize(12);
    g.boneWeights.resize(4);
    g.boneIndices.resize(16);
    g.amboccPoints.resize(3);
    g.amboccNormals.resize(3);
    g.release();
    // Capacity is compared because clearing a vector gives size 0 but may keep its memory.
    EXPECT_EQ(g.vertexPoints.capacity(), 0u);
    EXPECT_EQ(g.textureDiffuse.capacity(), 0u);
    EXPECT_EQ(g.kdNodePool.capacity(), 0u);
    EXPECT_EQ(g.tris.capacity(), 0u);
    EXPECT_EQ(g.boneWeights.size(), 4u);
    EXPECT_EQ(g.boneIndices.size(), 16u);
    EXPECT_EQ(g.amboccPoints.size(), 3u);
    EXPECT_EQ(g.amboccNormals.size(), 3u);
}

}  // namespace
