/*
 * Flattens an indexed scene into plain arrays: one entry per triangle corner for the vertex
 * streams, one 32-bit word per texel, and per-mesh records that point into the texels. packScene
 * clears the result and then runs the steps in a fixed order, because the mesh records look up
 * texel offsets that packTextures has to have stored before. The steps add their sizes to the
 * shared sceneBytes total. A description that points outside its arrays ends in a
 * std::runtime_error, which can leave the result partly filled.
 */
#include "qb/cm_common/scene_packing.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace qb {
namespace cm {

namespace {

[[noreturn]] void fault(const MeshDesc& mesh, const std::string& what)
{
    throw std::runtime_error("scene packing: mesh " + mesh.name + ": " + what);
}

// A kind other than diffuse or normal falls through to the mask bytes.
const std::vector<std::uint8_t>& texelBytes(const SceneGeometry& geometry, int kind)
{
    return kind == kPackedDiffuse ? geometry.textureDiffuse
                                  : kind == kPackedNormal ? geometry.textureNormal : geometry.textureMask;
}

const TextureKey* textureKey(const MeshDesc& mesh, int kind)
{
    // A mesh may carry fewer keys than there are kinds; null then stands for no texture of that
    // kind.
    return std::size_t(kind) < mesh.textureKeys.size() ? &mesh.textureKeys[std::size_t(kind)] : nullptr;
}

void packVertices(const SceneDesc& desc, const SceneGeometry& g, PackedScene& packed)
{
    // A negative sum counts as no meshes, which keeps the cast to an unsigned size from wrapping.
    const std::size_t meshes = std::size_t(std::max(0, desc.meshCountStatic + desc.meshCountRigid + desc.meshCountSkinned));
    if (meshes > desc.meshes.size())
        throw std::runtime_error("scene packing: " + std::to_string(meshes) + " meshes counted, " +
                                 std::to_string(desc.meshes.size()) + " described");
    // The shortest of the four arrays sets the limit, so one comparison per corner covers all four
    // reads.
    const std::size_t vertices =
        std::min({g.vertexPoints.size(), g.vertexNormals.size(), g.textureCoordinates.size(), g.tangentCoordinates.size()});
    for (std::size_t i = 0; i < meshes; ++i) {
        const MeshDesc& mesh = desc.meshes[i];
        const VertexKey& key = mesh.vertexKey;
        if (key.indicesCount <= 0) continue;
        // The signs are tested before the casts, since a negative offset would turn into a huge
        // unsigned number.
        if (key.indicesOffset < 0 || key.offset < 0 ||
            std::size_t(key.indicesOffset) + std::size_t(key.indicesCount) > g.vertexIndices.size())
            fault(mesh, "indices outside the " + std::to_string(g.vertexIndices.size()) + " indices");
        for (std::int32_t j = 0; j < key.indicesCount; ++j) {
            // Indices count from the mesh's first vertex. With an offset of 4, the indices 2 0 1
            // read vertices 6, 4 and 5.
            const std::size_t v = std::size_t(g.vertexIndices[std::size_t(key.indicesOffset + j)]) + std::size_t(key.offset);
            if (v >= vertices) fault(mesh, "vertex " + std::to_string(v) + " past the " + std::to_string(vertices) + " vertices");
            const PXL::Vector3D& p = g.vertexPoints[v];
            const PXL::Vector3D& n = g.vertexNormals[v];
            const PXL::Vector3D& t = g.tangentCoordinates[v];
            const PXL::Vector2D& c = g.textureCoordinates[v];
            // Positions get w = 1 and directions w = 0, so a translation in a 4 x 4 matrix moves
            // the points but not the normals and tangents.
            packed.positions.push_back({p.x, p.y, p.z, 1.0f});
            packed.normals.push_back({n.x, n.y, n.z, 0.0f});
            packed.texCoords.push_back({c.x, c.y});
            packed.tangents.push_back({t.x, t.y, t.z, 0.0f});
        }
    }
    // 56 bytes per corner: three streams of 16 and one of 8.
    packed.sceneBytes += 16 * std::int64_t(packed.positions.size()) + 16 * std::int64_t(packed.normals.size()) +
                         8 * std::int64_t(packed.texCoords.size()) + 16 * std::int64_t(packed.tangents.size());
}

// Each texture once, in the order its number first appears along the meshes.
void packTextures(const SceneDesc& desc, const SceneGeometry& g, PackedScene& packed)
{
    for (int kind = 0; kind < kPackedKinds; ++kind) {
        const std::vector<std::uint8_t>& bytes = texelBytes(g, kind);
        // Texture numbers start at 1 and are separate for each kind.
        std::int32_t expected = 1;
        for (const MeshDesc& mesh : desc.meshes) {
            const TextureKey* key = textureKey(mesh, kind);
            // Skips repeats of a packed texture as well as numbers that come too early. Numbers 1,
            // 1, 2 along the meshes pack two textures; a 3 met before the 2 is passed over at that
            // point.
            if (!key || key->count != expected) continue;
            // Widened before multiplying, because the product of two 32-bit sizes may not fit in
            // 32 bits.
            const std::int64_t texels = std::int64_t(key->width) * std::int64_t(key->height);
            if (key->width < 0 || key->height < 0 || key->offset < 0 ||
                std::uint64_t(key->offset) + 3 * std::uint64_t(texels) > bytes.size())
                fault(mesh, "texture " + std::to_string(key->count) + " of kind " + std::to_string(kind) +
                                " outside the " + std::to_string(bytes.size()) + " texel bytes");
            // The offset is the texel count before this texture is added: textures of 2 and 1
            // texels start at 0 and 2.
            packed.texelOffsets[std::size_t(kind)].push_back(packed.texelCounts[std::size_t(kind)]);
            packed.texelCounts[std::size_t(kind)] += std::int32_t(texels);
            std::vector<std::uint32_t>& out = packed.texels[std::size_t(kind)];
            for (std::int64_t t = 0; t < texels; ++t) {
                // The source has three bytes per texel and the key's offset is in bytes, while the
                // stored offsets above are in texels.
                const std::size_t at = std::size_t(key->offset) + 3 * std::size_t(t);
                out.push_back(packTexel(bytes[at], bytes[at + 1], bytes[at + 2]));
            }
            ++expected;
        }
        packed.sceneBytes += 4 * std::int64_t(packed.texels[std::size_t(kind)].size());
    }
}

TextureSlot slotOf(const MeshDesc& mesh, int kind, const PackedScene& packed)
{
    const TextureKey* key = textureKey(mesh, kind);
    // An offset of -1 marks a mesh without this texture; its slot stays at the defaults.
    if (!key || key->offset == -1) return {};
    const std::vector<std::int32_t>& offsets = packed.texelOffsets[std::size_t(kind)];
    // Also catches a number that packTextures passed over, which would otherwise index past the
    // stored offsets.
    if (key->count < 1 || std::size_t(key->count) > offsets.size())
        fault(mesh, "texture number " + std::to_string(key->count) + " of kind " + std::to_string(kind) +
                        " not among the " + std::to_string(offsets.size()) + " packed");
    // The number is 1-based and the offsets are 0-based. The trailing 1 tells a filled slot from
    // an empty one.
    return {offsets[std::size_t(key->count - 1)], key->width, key->height, 1};
}

void packMeshRecords(const SceneDesc& desc, PackedScene& packed)
{
    for (const MeshDesc& mesh : desc.meshes) {
        MeshTextureRecord record;
        record.diffuse = slotOf(mesh, kPackedDiffuse, packed);
        record.mask = slotOf(mesh, kPackedMask, packed);
        record.normal = slotOf(mesh, kPackedNormal, packed);
        packed.meshTextures.push_back(record);
        // One id per triangle, so a triangle number leads to its mesh; 6 indices give the id
        // twice.
        for (std::int32_t t = 0; t < mesh.vertexKey.indicesCount / 3; ++t) packed.triangleMeshIds.push_back(mesh.ID);
    }
    packed.sceneBytes += 4 * std::int64_t(packed.triangleMeshIds.size()) + 64 * std::int64_t(packed.meshTextures.size());
}

}  // namespace

void packScene(const SceneDesc& desc, const SceneGeometry& geometry, bool withTextures, PackedScene& packed)
{
    // Starting from an empty result lets the same object be packed again without the arrays or the
    // byte total growing.
    packed = PackedScene();
    // These two fields are added up as triangle counts, despite their names.
    packed.dynamicTriangleCount = desc.vertexCountRigid + desc.vertexCountSkinned;
    packVertices(desc, geometry, packed);
    if (withTextures) {
        packTextures(desc, geometry, packed);
        packMeshRecords(desc, packed);
    }
}

std::int64_t kdTreeBytes(const SceneGeometry& g)
{
    // Nodes take 8 bytes; the index arrays and the floats take 4 bytes per element.
    return 32 + 8 * std::int64_t(g.kdNodePool.size()) +
           4 * std::int64_t(g.kdTriRegistry.size() + g.kdNodeTriId.size() + g.kdNodeAABBpp.size() + g.kdNodeRope.size()) +
           4 * std::int64_t(g.tris.size());
}

void resizeTriangles(SceneGeometry& geometry, std::size_t kdTriangleFloats, std::size_t zeroFloats)
{
    // Cutting back to the tree's own floats first drops an earlier tail, so that the second resize
    // fills the whole tail with zeros. With one resize, old values in the tail would survive.
    geometry.tris.resize(kdTriangleFloats);
    geometry.tris.resize(kdTriangleFloats + zeroFloats, 0.0f);
}

}  // namespace cm
}  // namespace qb
