// Scene packing: de-indexed vertex streams in mesh order, texels and per-mesh texture
// records, the byte total, and the bounds of what the description names.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "qb/cm_common/scene_packing.h"

namespace {

using qb::cm::PackedScene;

// The offset is in bytes into the kind's texel array, and the count is the 1-based texture number.
qb::TextureKey texture(std::int32_t offset, std::int32_t count, std::int32_t width, std::int32_t height)
{
    qb::TextureKey key;
    key.offset = offset;
    key.count = count;
    key.width = width;
    key.height = height;
    return key;
}

// Three meshes: a static quad (4 vertices, 6 indices), a rigid triangle and a skinned quad.
// The quad and the triangle share diffuse texture 1; the quad has a normal map, the skinned
// quad its own diffuse texture 2 and a mask.
void threeMeshes(qb::SceneDesc& desc, qb::SceneGeometry& g)
{
    // Two triangles that share the edge between corners 1 and 2, so de-indexing turns four
    // vertices into six corners.
    const std::uint16_t quad[] = {0, 1, 2, 2, 1, 3};
    const std::uint16_t tri[] = {2, 0, 1};
    auto addMesh = [&](const char* name, qb::MeshType type, const std::uint16_t* indices, int indexCount, int vertices) {
        qb::MeshDesc m;
        m.name = name;
        m.ID = std::int32_t(desc.meshes.size());
        m.meshType = type;
        // Both offsets are the array sizes before this mesh is appended, so the key has to be
        // filled before the pushes below.
        m.vertexKey = {std::int32_t(g.vertexIndices.size()), indexCount, std::int32_t(g.vertexPoints.size()), vertices};
        // One key each for diffuse, normal and mask; those not set later stand for no texture.
        m.textureKeys.resize(3);
        for (int i = 0; i < indexCount; ++i) g.vertexIndices.push_back(indices[i]);
        for (int v = 0; v < vertices; ++v) {
            // The vertex's number in the whole scene goes into its attributes, so a test can tell
            // from a packed corner which vertex it came from.
            const float n = float(g.vertexPoints.size());
            g.vertexPoints.emplace_back(n, n + 0.25f, n + 0.5f);
            g.vertexNormals.emplace_back(0.0f, n, 1.0f);
            g.tangentCoordinates.emplace_back(n, 0.0f, 2.0f);
            g.textureCoordinates.emplace_back(n * 0.5f, 1.0f);
        }
        desc.meshes.push_back(m);
    };
    addMesh("quad", qb::kStaticMesh, quad, 6, 4);
    addMesh("tri", qb::kRigidMesh, tri, 3, 3);
    addMesh("skinned", qb::kSkinnedMesh, quad, 6, 4);
    desc.meshCountStatic = desc.meshCountRigid = desc.meshCountSkinned = 1;
    // Triangle counts, in spite of the names: the quads have 2 and the single triangle 1.
    desc.vertexCountStatic = 2;
    desc.vertexCountRigid = 1;
    desc.vertexCountSkinned = 2;

    // diffuse: texture 1 is 2 x 1 texels, texture 2 is 1 x 1; normal: 1 x 2; mask: 1 x 1
    g.textureDiffuse = {10, 11, 12, 13, 14, 15, 20, 21, 22};
    g.textureNormal = {30, 31, 32, 33, 34, 35};
    g.textureMask = {40, 41, 42};
    desc.meshes[0].textureKeys[0] = texture(0, 1, 2, 1);
    desc.meshes[0].textureKeys[1] = texture(0, 1, 1, 2);
    desc.meshes[1].textureKeys[0] = texture(0, 1, 2, 1);
    // Texture 1 fills 2 texels of 3 bytes, so texture 2 starts at byte 6.
    desc.meshes[2].textureKeys[0] = texture(6, 2, 1, 1);
    desc.meshes[2].textureKeys[2] = texture(0, 1, 1, 1);
}

TEST(ScenePacking, VertexStreamsAreDeIndexedInMeshOrder)
{
    qb::SceneDesc desc;
    qb::SceneGeometry g;
    threeMeshes(desc, g);
    PackedScene packed;
    qb::cm::packScene(desc, g, false, packed);

    // corners: quad 0 1 2 2 1 3, then the triangle's 2 0 1 over its vertices 4..6, then the
    // skinned quad over 7..10
    const int vertices[] = {0, 1, 2, 2, 1, 3, 6, 4, 5, 7, 8, 9, 9, 8, 10};
    // 6 + 3 + 6 corners. Asserted before the loop, which indexes all four streams.
    ASSERT_EQ(packed.positions.size(), 15u);
    ASSERT_EQ(packed.normals.size(), 15u);
    ASSERT_EQ(packed.tangents.size(), 15u);
    ASSERT_EQ(packed.texCoords.size(), 15u);
    for (std::size_t c = 0; c < 15; ++c) {
        const float n = float(vertices[c]);
        EXPECT_EQ(packed.positions[c].x, n) << c;
        EXPECT_EQ(packed.positions[c].y, n + 0.25f) << c;
        EXPECT_EQ(packed.positions[c].z, n + 0.5f) << c;
        EXPECT_EQ(packed.positions[c].w, 1.0f) << c;
        EXPECT_EQ(packed.normals[c].y, n) << c;
        EXPECT_EQ(packed.normals[c].w, 0.0f) << c;
        EXPECT_EQ(packed.tangents[c].x, n) << c;
        EXPECT_EQ(packed.tangents[c].w, 0.0f) << c;
        EXPECT_EQ(packed.texCoords[c].x, n * 0.5f) << c;
    }
    // One rigid and two skinned triangles; the static quad is left out.
    EXPECT_EQ(packed.dynamicTriangleCount, 3);
    // Packing without textures leaves the per-mesh and per-triangle arrays empty too, not just the
    // texels.
    EXPECT_TRUE(packed.meshTextures.empty());
    EXPECT_TRUE(packed.triangleMeshIds.empty());
    EXPECT_EQ(packed.sceneBytes, 15 * (16 + 16 + 16 + 8));
}

TEST(ScenePacking, TexturesArePackedOnceAndEachMeshRecordPointsAtItsTexels)
{
    qb::SceneDesc desc;
    qb::SceneGeometry g;
    threeMeshes(desc, g);
    PackedScene packed;
    qb::cm::packScene(desc, g, true, packed);

    using qb::cm::packTexel;
    // Three texels and not five: the triangle uses the quad's texture 1, which is stored once.
    EXPECT_EQ(packed.texels[qb::cm::kPackedDiffuse],
              std::vector<std::uint32_t>({packTexel(10, 11, 12), packTexel(13, 14, 15), packTexel(20, 21, 22)}));
    EXPECT_EQ(packed.texels[qb::cm::kPackedNormal], std::vector<std::uint32_t>({packTexel(30, 31, 32), packTexel(33, 34, 35)}));
    EXPECT_EQ(packed.texels[qb::cm::kPackedMask], std::vector<std::uint32_t>({packTexel(40, 41, 42)}));
    EXPECT_EQ(packed.texelCounts, (std::array<std::int32_t, 3>{3, 2, 1}));
    // a texel's bytes in memory: r, g, b, 0
    const std::uint32_t texel = packed.texels[0][0];
    std::uint8_t bytes[4];
    // Copying the bytes out shows the order in memory, which comparing the word's value would not.
    std::memcpy(bytes, &texel, 4);
    EXPECT_EQ(bytes[0], 10);
    EXPECT_EQ(bytes[1], 11);
    EXPECT_EQ(bytes[2], 12);
    EXPECT_EQ(bytes[3], 0);

    ASSERT_EQ(packed.meshTextures.size(), 3u);
    // The records as bytes: diffuse at 0, mask at 16, zero at 32, normal at 48.
    auto words = [&](std::size_t mesh) {
        // Sixteen 4-byte words make up the 64-byte record; a slot is offset, width, height and a
        // presence flag.
        std::vector<std::int32_t> w(16);
        std::memcpy(w.data(), &packed.meshTextures[mesh], 64);
        return w;
    };
    // Diffuse starts at texel 0 and is 2 x 1; the normal map in the last four words starts at 0
    // and is 1 x 2. The mask words are zero because the quad has none.
    EXPECT_EQ(words(0), std::vector<std::int32_t>({0, 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 1}));
    EXPECT_EQ(words(1), std::vector<std::int32_t>({0, 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // The diffuse offset is 2, in texels, after the two of texture 1. The mask offset is 0 because
    // each kind has its own array.
    EXPECT_EQ(words(2), std::vector<std::int32_t>({2, 1, 1, 1, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(packed.triangleMeshIds, std::vector<std::int32_t>({0, 0, 1, 2, 2}));
    // 840 bytes of vertex streams, 24 of texels, 20 of triangle ids and 192 of mesh records, 1076
    // in all.
    EXPECT_EQ(packed.sceneBytes, 15 * (16 + 16 + 16 + 8) + 4 * (3 + 2 + 1) + 4 * 5 + 64 * 3);
}

TEST(ScenePacking, PackingAgainGivesTheSameArrays)
{
    qb::SceneDesc desc;
    qb::SceneGeometry g;
    threeMeshes(desc, g);
    PackedScene first, packed;
    qb::cm::packScene(desc, g, true, first);
    qb::cm::packScene(desc, g, true, packed);
    // The second call on the same object is the point: if results were appended, it would hold 30
    // positions where first has 15.
    qb::cm::packScene(desc, g, true, packed);
    EXPECT_EQ(packed.positions.size(), first.positions.size());
    EXPECT_EQ(packed.texels[0], first.texels[0]);
    EXPECT_EQ(packed.meshTextures.size(), first.meshTextures.size());
    EXPECT_EQ(packed.triangleMeshIds, first.triangleMeshIds);
    EXPECT_EQ(packed.sceneBytes, first.sceneBytes);
}

struct BoundsCase {
    const char* name;
    std::function<void(qb::SceneDesc&, qb::SceneGeometry&)> damage;
};

TEST(ScenePacking, WhatLiesOutsideItsArrayIsAnError)
{
    using D = qb::SceneDesc;
    using G = qb::SceneGeometry;
    // The scene has 11 vertices, 15 indices and 9 diffuse bytes. Index 200 passes the vertices;
    // the skinned mesh starts at index 9, so 9 more end at 18; five normals stop short of vertex
    // 6, the triangle's first corner. A width of 4 needs bytes 6 to 18, and number 5 is never
    // reached because the packed diffuse textures are 1 and 2.
    const BoundsCase cases[] = {
        {"an index past the mesh's vertices", [](D&, G& g) { g.vertexIndices[4] = 200; }},
        {"indices past the index array", [](D& d, G&) { d.meshes[2].vertexKey.indicesCount = 9; }},
        {"a short normal array", [](D&, G& g) { g.vertexNormals.resize(5); }},
        {"more meshes counted than described", [](D& d, G&) { d.meshCountSkinned = 2; }},
        {"a texture past its texels", [](D& d, G&) { d.meshes[2].textureKeys[0].width = 4; }},
        {"a texture number never packed", [](D& d, G&) { d.meshes[1].textureKeys[0].count = 5; }},
    };
    for (const BoundsCase& c : cases) {
        qb::SceneDesc desc;
        qb::SceneGeometry g;
        threeMeshes(desc, g);
        c.damage(desc, g);
        PackedScene packed;
        // Textures are packed as well, since the last two faults lie in the texture keys and would
        // go unnoticed without them.
        EXPECT_THROW(qb::cm::packScene(desc, g, true, packed), std::runtime_error) << c.name;
    }
}

TEST(ScenePacking, TheTriangleArrayGetsRoomForTheMovingTriangles)
{
    qb::SceneGeometry g;
    // A value other than zero, so that the kept floats can be told from the added ones.
    g.tris.assign(24, 1.5f);
    qb::cm::resizeTriangles(g, 24, 120);
    // The second call replaces the tail of the first: 24 + 240 = 264 floats, where adding on would
    // give 384.
    qb::cm::resizeTriangles(g, 24, 240);
    ASSERT_EQ(g.tris.size(), 264u);
    for (std::size_t i = 0; i < 24; ++i) EXPECT_EQ(g.tris[i], 1.5f);
    for (std::size_t i = 24; i < 264; ++i) EXPECT_EQ(g.tris[i], 0.0f);
}

}  // namespace
