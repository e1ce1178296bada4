#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "pxl/pxl_math.h"
#include "qb/resources.h"

namespace qb {

// One node of the kd-tree files (8 bytes). Interior: the split position, then bits 0-1 the
// split axis and bits 2-31 the index of the left child (the right one follows it). Leaf:
// 0.0, then bits 0-1 = 3 and bits 2-31 the leaf number.
struct KDNode {
    float split = 0.0f;
    std::uint32_t word = 0;

    static constexpr std::uint32_t kLeaf = 3;
    bool isLeaf() const { return (word & 3u) == kLeaf; }
    std::uint32_t axis() const { return word & 3u; }
    std::uint32_t index() const { return word >> 2; }
};
static_assert(sizeof(KDNode) == 8, "kd-tree node records are 8 bytes");

// A box of the kd-tree files (32 bytes): min x, y, z, w then max x, y, z, w.
struct KDAABB {
    float min[4] = {0, 0, 0, 1};
    float max[4] = {0, 0, 0, 1};
};
static_assert(sizeof(KDAABB) == 32, "kd-tree boxes are 32 bytes");

// The flat arrays of a scene: what the scene loader makes of it and the compute tests upload
// in one piece. Every scene and kd-tree array has a cache file that is its raw memory image
// (little-endian elements back to back, no header); its element count is the file size over
// the element size.
struct SceneGeometry {
    // The index lists of all meshes back to back; each index counts from its mesh's first
    // vertex.
    std::vector<std::uint16_t> vertexIndices;
    // One element per vertex, the vertices of all meshes back to back, in the same order in
    // all four.
    std::vector<PXL::Vector3D> vertexPoints;
    std::vector<PXL::Vector3D> vertexNormals;
    std::vector<PXL::Vector2D> textureCoordinates;
    std::vector<PXL::Vector3D> tangentCoordinates;
    // Texels of all images of one kind back to back, three bytes (red, green, blue) each.
    std::vector<std::uint8_t> textureDiffuse;
    std::vector<std::uint8_t> textureNormal;
    std::vector<std::uint8_t> textureMask;
    // Four weights and four bone indices per vertex of each skinned mesh; rebuilt from the
    // loaded scene on every load, never cached.
    std::vector<PXL::Vector4D> boneWeights;
    std::vector<std::uint8_t> boneIndices;
    // The kd-tree of the static triangles (see the kd-tree builder for their meaning).
    std::vector<KDAABB> kdAABB;
    std::vector<std::int32_t> kdTriRegistry;
    std::vector<KDNode> kdNodePool;
    std::vector<std::int32_t> kdNodeTriId;
    std::vector<float> kdNodeAABBpp;
    std::vector<std::int32_t> kdNodeRope;
    std::vector<float> tris;
    // Ambient-occlusion sample data, read but used by no workload.
    std::vector<float> amboccPoints;
    std::vector<float> amboccNormals;

    // Frees (capacity included) the eight scene arrays and the seven kd-tree arrays, once
    // they are on the device; skinning and ambient-occlusion arrays stay.
    void release();
    void clearSkinning();
    // Empties the eight scene arrays.
    void clearSceneArrays();
};

// The array becomes the stream's content: byteSize / sizeof(T) elements (as a 32-bit count;
// trailing bytes that fill no element are ignored) read in one read. The stream is closed.
// A stream that ends early throws std::runtime_error "Could not read <count> bytes".
template <class T>
void readArray(InputStream stream, std::vector<T>& array, std::uint64_t byteSize)
{
    const std::uint32_t count = static_cast<std::uint32_t>(byteSize / sizeof(T));
    array.clear();
    array.resize(count);
    if (count != 0) {
        stream->read(reinterpret_cast<char*>(array.data()), static_cast<std::streamsize>(count * sizeof(T)));
        if (!*stream) {
            array.clear();
            throw std::runtime_error("Could not read " + std::to_string(count * sizeof(T)) + " bytes");
        }
    }
    stream.reset();
}

// Creates or truncates the file and writes all elements in one write. A file that cannot be
// created or written throws std::runtime_error "Could not save <path>: <reason>".
template <class T>
void writeArray(const std::vector<T>& array, const std::string& path)
{
    saveFile(array.data(), static_cast<std::uint64_t>(array.size()) * sizeof(T), path);
}

// The array becomes the whole file: loadFile then readArray ("Could not load <path>" when the
// file cannot be opened).
template <class T>
void loadArrayFile(const std::string& path, std::vector<T>& array)
{
    std::uint64_t size = 0;
    InputStream stream = loadFile(path, size);
    readArray(std::move(stream), array, size);
}

template <class T>
void appendArray(std::vector<T>& field, const std::vector<T>& source)
{
    field.insert(field.end(), source.begin(), source.end());
}

// The eight scene arrays to folder + "<field>.dat" (the folder ends in "scene_dat/" and
// must exist); write failures throw as writeArray.
void saveSceneDat(const SceneGeometry& geometry, const std::string& folder);
// The eight scene arrays from base + "scene_dat/" + "<field>.dat", in field order; a file
// that cannot be opened throws std::runtime_error "Could not load <path>", the arrays read
// before it keeping their new contents.
void loadSceneDat(SceneGeometry& geometry, const std::string& base);
// The seven kd-tree arrays from folder (ending in "kdtree/"): "kdaabb.dat",
// "kdnodeAABBpp.dat", "kdnodepool.dat", "kdnoderope.dat", "kdnodetriid.dat",
// "kdtriregistry.dat", "tris.dat", in that order; a missing file throws as loadSceneDat.
void loadKdTreeDat(SceneGeometry& geometry, const std::string& folder);
// folder (ending in "ambocc_dat/") + "dynamic/" or "static/" + "amboccPoints.dat" and
// "amboccNormals.dat".
void loadAmbientOcclusionDat(SceneGeometry& geometry, const std::string& folder, bool dynamic);

}  // namespace qb
