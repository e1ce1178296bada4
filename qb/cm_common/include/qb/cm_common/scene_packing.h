#pragma once

// The scene as the ray-casting modules of both compute APIs upload it: the vertex streams
// de-indexed (one element per triangle corner, meshes in description order), the textures
// as four-byte texels with per-mesh records, and the kd-tree arrays as read. Host only.

#include <array>
#include <cstdint>
#include <vector>

#include "qb/scene/mesh_description.h"
#include "qb/scene/scene_arrays.h"

namespace qb {
namespace cm {

struct Float4 {
    float x, y, z, w;
};
struct Float2 {
    float x, y;
};
static_assert(sizeof(Float4) == 16 && sizeof(Float2) == 8, "vertex stream elements are packed");

// Texture kinds of the packed texel arrays.
enum PackedTextureKind : int { kPackedDiffuse = 0, kPackedNormal = 1, kPackedMask = 2, kPackedKinds = 3 };

// One texture of a mesh: its first texel in its kind's texel array, size and presence.
struct TextureSlot {
    std::int32_t texelOffset = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t present = 0;
};

// 64 bytes per mesh: diffuse, mask, an always-empty slot, normal map.
struct MeshTextureRecord {
    TextureSlot diffuse;
    TextureSlot mask;
    TextureSlot unused;
    TextureSlot normal;
};
static_assert(sizeof(MeshTextureRecord) == 64, "mesh texture records are 64 bytes");

struct PackedScene {
    std::vector<Float4> positions;  // (x, y, z, 1)
    std::vector<Float4> normals;    // (x, y, z, 0)
    std::vector<Float4> tangents;   // (x, y, z, 0)
    std::vector<Float2> texCoords;
    // Per kind (PackedTextureKind): texel count, each packed texture's first texel, and the
    // texels (r, g, b, 0 as bytes of a little-endian word).
    std::array<std::int32_t, kPackedKinds> texelCounts = {0, 0, 0};
    std::array<std::vector<std::int32_t>, kPackedKinds> texelOffsets;
    std::array<std::vector<std::uint32_t>, kPackedKinds> texels;
    std::vector<std::int32_t> triangleMeshIds;  // the mesh ID of every triangle
    std::vector<MeshTextureRecord> meshTextures;
    std::int32_t dynamicTriangleCount = 0;  // rigid + skinned triangles
    std::int64_t sceneBytes = 0;            // everything uploaded, kd-tree arrays included
};

// A texel of the packed arrays from its red, green and blue bytes.
inline std::uint32_t packTexel(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return std::uint32_t(r) | (std::uint32_t(g) << 8) | (std::uint32_t(b) << 16);
}

// Packs the scene into `packed` (replacing what it held). Textures, triangle mesh ids and
// mesh records only with packTextures. Throws std::runtime_error naming the mesh when an
// index, vertex or texel lies outside its array. The kd-tree arrays are only counted.
void packScene(const SceneDesc& desc, const SceneGeometry& geometry, bool packTextures, PackedScene& packed);

// The bytes the kd-tree arrays take on the device: the first box, the nodes, the registry
// and per-leaf arrays and the triangle array as it is.
std::int64_t kdTreeBytes(const SceneGeometry& geometry);

// The triangle array with room for the moving triangles: the kd-tree's own triangles (the
// first kdTriangleFloats floats) followed by `zeroFloats` zeros. Repeating it gives the same
// array.
void resizeTriangles(SceneGeometry& geometry, std::size_t kdTriangleFloats, std::size_t zeroFloats);

}  // namespace cm
}  // namespace qb
