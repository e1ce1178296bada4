/*
 * Checks that a scene description and the flat arrays it points into agree. checkSceneArrays
 * compares array lengths and mesh counts, then walks the meshes in list order, handing each to
 * checkVertices and checkTextures while it adds up totals, and last compares those totals with the
 * arrays and the description. The first mismatch ends the check and comes back as text; an empty
 * string means none was found. One map of images serves the whole walk, so two meshes that place
 * the same image differently are noticed.
 */
#include <cstdint>
#include <map>
#include <string>

#include "qb/scene/mesh_description.h"

namespace qb {

namespace {

std::string meshLabel(std::size_t i, const MeshDesc& m) { return "mesh " + std::to_string(i) + " '" + m.name + "': "; }

// Whether [offset, offset + count) lies in [0, size).
bool inside(std::int64_t offset, std::int64_t count, std::size_t size)
{
    // The sum is made in 64 bits, so offsets and counts near the 32-bit limit do not wrap. An
    // empty range may start at the very end: offset 10, count 0, size 10 passes.
    return offset >= 0 && count >= 0 && offset + count <= static_cast<std::int64_t>(size);
}

const std::vector<std::uint8_t>* texelsOf(const SceneGeometry& g, std::int32_t type)
{
    switch (type) {
    case kTextureDiffuse: return &g.textureDiffuse;
    case kTextureNormal: return &g.textureNormal;
    case kTextureMask: return &g.textureMask;
    default: return nullptr;
    }
}

std::int32_t textureCountOf(const SceneDesc& d, std::int32_t type)
{
    // Types other than diffuse and normal get the mask count, so callers pass a type that texelsOf
    // knows.
    return type == kTextureDiffuse ? d.textureCountDiffuse : type == kTextureNormal ? d.textureCountNormal : d.textureCountMask;
}

std::string checkVertices(std::size_t i, const MeshDesc& m, const SceneGeometry& g)
{
    const VertexKey& k = m.vertexKey;
    if (!inside(k.indicesOffset, k.indicesCount, g.vertexIndices.size()))
        return meshLabel(i, m) + "indices " + std::to_string(k.indicesOffset) + "+" + std::to_string(k.indicesCount) +
               " outside the " + std::to_string(g.vertexIndices.size()) + " stored";
    if (!inside(k.offset, k.count, g.vertexPoints.size()))
        return meshLabel(i, m) + "vertices " + std::to_string(k.offset) + "+" + std::to_string(k.count) +
               " outside the " + std::to_string(g.vertexPoints.size()) + " stored";
    // Indices count from the mesh's own first vertex, not from the start of the array: a mesh with
    // offset 100 and count 4 may use 0 to 3. The reads rely on the index range check above.
    for (std::int32_t j = 0; j < k.indicesCount; ++j)
        if (g.vertexIndices[k.indicesOffset + j] >= k.count)
            return meshLabel(i, m) + "index " + std::to_string(g.vertexIndices[k.indicesOffset + j]) +
                   " past its " + std::to_string(k.count) + " vertices";
    return "";
}

// Distinct images per kind, by their number: where they start and how many bytes they hold.
using PackedImages = std::map<std::int32_t, std::pair<std::int64_t, std::int64_t>>;

std::string checkTextures(std::size_t i, const MeshDesc& m, const SceneDesc& d, const SceneGeometry& g,
                          std::map<std::int32_t, PackedImages>& images)
{
    for (const TextureKey& t : m.textureKeys) {
        const std::vector<std::uint8_t>* texels = texelsOf(g, t.textureType);
        if (!texels) return meshLabel(i, m) + "unknown texture type " + std::to_string(t.textureType);
        if (t.count == 0) continue;  // no image
        const std::int64_t bytes = std::int64_t(t.width) * t.height * 3;
        // Width and height are tested on their own because two negative sizes give a positive
        // product: -10 by -10 would also come to 300 bytes. The key's count is the image's number,
        // from 1 up, not an amount.
        if (t.width <= 0 || t.height <= 0 || t.count < 0 || t.count > textureCountOf(d, t.textureType) ||
            t.textureFormat != kTextureRGB888 || !inside(t.offset, bytes, texels->size()))
            return meshLabel(i, m) + std::string(textureTypeName(t.textureType)) + " image " + std::to_string(t.count) +
                   " (" + std::to_string(t.width) + "x" + std::to_string(t.height) + " at " + std::to_string(t.offset) +
                   ") outside the " + std::to_string(texels->size()) + " texel bytes stored";
        // emplace keeps the entry of the first mesh that names this image. If that was image 2 at
        // offset 300 with 300 bytes, a later mesh must give the same pair; an offset of 600 is
        // refused.
        const auto placed = images[t.textureType].emplace(t.count, std::make_pair(std::int64_t(t.offset), bytes));
        if (placed.first->second != std::make_pair(std::int64_t(t.offset), bytes))
            return meshLabel(i, m) + std::string(textureTypeName(t.textureType)) + " image " + std::to_string(t.count) +
                   " placed differently by another mesh";
    }
    return "";
}

}  // namespace

std::string checkSceneArrays(const SceneDesc& d, const SceneGeometry& g)
{
    // A mesh has one offset and one count for all four per-vertex arrays, so their lengths must
    // match.
    const std::size_t vertices = g.vertexPoints.size();
    if (g.vertexNormals.size() != vertices || g.textureCoordinates.size() != vertices || g.tangentCoordinates.size() != vertices)
        return "per-vertex arrays differ in length: " + std::to_string(vertices) + " points, " +
               std::to_string(g.vertexNormals.size()) + " normals, " + std::to_string(g.textureCoordinates.size()) +
               " texture coordinates, " + std::to_string(g.tangentCoordinates.size()) + " tangents";
    const std::int64_t listed = std::int64_t(d.meshCountStatic) + d.meshCountRigid + d.meshCountSkinned;
    if (listed != static_cast<std::int64_t>(d.meshes.size()))
        return std::to_string(d.meshes.size()) + " meshes listed, " + std::to_string(listed) + " counted";

    std::int64_t indices = 0, points = 0;
    std::int64_t triangles[3] = {0, 0, 0}, meshes[3] = {0, 0, 0};
    std::map<std::int32_t, PackedImages> images;
    for (std::size_t i = 0; i < d.meshes.size(); ++i) {
        const MeshDesc& m = d.meshes[i];
        // The type is an index into triangles and meshes below, so it is bounded first.
        if (m.meshType < kStaticMesh || m.meshType > kSkinnedMesh) return meshLabel(i, m) + "unknown mesh type";
        // static meshes first, the moving ones after them
        if ((m.meshType == kStaticMesh) != (i < static_cast<std::size_t>(d.meshCountStatic)))
            return meshLabel(i, m) + "out of its place in the list";
        std::string fault = checkVertices(i, m, g);
        if (fault.empty()) fault = checkTextures(i, m, d, g, images);
        if (!fault.empty()) return fault;
        indices += m.vertexKey.indicesCount;
        points += m.vertexKey.count;
        triangles[m.meshType] += m.vertexKey.indicesCount / 3;
        ++meshes[m.meshType];
    }
    // Ranges can lie inside the arrays and still leave entries without an owner: meshes of 4 and 3
    // vertices do not account for 10 stored points.
    if (indices != static_cast<std::int64_t>(g.vertexIndices.size()) || points != static_cast<std::int64_t>(vertices))
        return "meshes hold " + std::to_string(indices) + " indices and " + std::to_string(points) + " vertices, arrays " +
               std::to_string(g.vertexIndices.size()) + " and " + std::to_string(vertices);
    // The vertexCount fields are compared as triangle counts: a static mesh of 36 indices adds 12
    // towards vertexCountStatic.
    if (triangles[kStaticMesh] != d.vertexCountStatic || triangles[kRigidMesh] != d.vertexCountRigid ||
        triangles[kSkinnedMesh] != d.vertexCountSkinned || meshes[kStaticMesh] != d.meshCountStatic ||
        meshes[kRigidMesh] != d.meshCountRigid || meshes[kSkinnedMesh] != d.meshCountSkinned)
        return "triangle or mesh counts differ from the meshes listed";
    // A shared image is counted once, as the map is keyed by its number. The numbers lie between 1
    // and the described count, so finding that many distinct ones means none is missing.
    for (std::int32_t type : {kTextureDiffuse, kTextureNormal, kTextureMask}) {
        std::int64_t bytes = 0;
        for (const auto& image : images[type]) bytes += image.second.second;
        const std::size_t stored = texelsOf(g, type)->size();
        if (bytes != static_cast<std::int64_t>(stored) ||
            static_cast<std::int64_t>(images[type].size()) != textureCountOf(d, type))
            return std::string(textureTypeName(type)) + " textures: " + std::to_string(images[type].size()) +
                   " images of " + std::to_string(bytes) + " bytes listed, " + std::to_string(textureCountOf(d, type)) +
                   " images of " + std::to_string(stored) + " bytes stored";
    }
    return "";
}

}  // namespace qb
