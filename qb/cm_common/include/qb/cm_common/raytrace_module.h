#pragma once

// What the ray-casting modules of both compute APIs share beyond the packing: the settings
// and their check, the scene's device arrays in upload order, the intersection kernels'
// argument order, the local sizes of a pass, the tuning candidates and the choice of the
// fastest.
// Templates take the API's buffer and kernel-argument types.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "qb/cm_common/scene_packing.h"
#include "qb/scene/mesh_description.h"
#include "qb/scene/scene_arrays.h"
#include "qb/work_size.h"

namespace qb {
class SceneLoader;
namespace cm {

struct RaytraceSettings {
    SceneDesc* desc = nullptr;  // borrowed
    SceneGeometry* geometry = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool packTextures = false;
    bool primaryRays = false;
    bool extendedIntersection = false;
    float extendedParameter = 0.0f;
    bool meshUpdate = false;
    bool extraBuffers = false;
    bool secondInput = false;
};

// The settings calls of both ray-casting modules: the scene of a loader, or a description
// and its arrays (borrowed; the triangle array gains room for the moving triangles when the
// module loads), the ray grid and the options. With extendedIntersection, hits where a
// mesh's mask is below extendedParameter are passed through; that needs packTextures.
// meshUpdate also builds the mesh-update program, where a module has one.
class RaytraceParameters {
public:
    void setParameters(qb::SceneLoader* loader, std::int32_t width, std::int32_t height, bool packTextures,
                       bool primaryRays, bool extendedIntersection, float extendedParameter, bool meshUpdate,
                       bool extraBuffers, bool secondInput);
    void setParameters(SceneDesc* desc, SceneGeometry* geometry, std::int32_t width, std::int32_t height,
                       bool packTextures, bool primaryRays, bool extendedIntersection, float extendedParameter,
                       bool meshUpdate, bool extraBuffers, bool secondInput);

protected:
    RaytraceSettings settings_;
};

// Whether a module builds the mesh-update program; one without it cannot serve meshUpdate.
enum class MeshUpdateProgram { Absent, Built };

// "" when a module can serve the settings and the scene's kd-tree arrays hold together, else
// the reason (no scene, mesh update without the program, extended intersection without
// packed textures, a negative grid, the kd-tree's first fault).
std::string settingsFault(const RaytraceSettings& settings, MeshUpdateProgram meshUpdate = MeshUpdateProgram::Absent);

// The device arrays of a scene, made by upload (bytes, host data or null) in this order; an
// empty array as 16 zero bytes.
template <class Buffer>
struct SceneBuffers {
    Buffer* camera = nullptr;
    Buffer* secondInput = nullptr;
    Buffer* positions = nullptr;
    Buffer* normals = nullptr;
    Buffer* texCoords = nullptr;
    Buffer* tangents = nullptr;
    Buffer* diffuseTexels = nullptr;
    Buffer* normalTexels = nullptr;
    Buffer* maskTexels = nullptr;
    Buffer* triangleMeshIds = nullptr;
    Buffer* meshTextures = nullptr;
    Buffer* sceneBox = nullptr;
    Buffer* kdNodes = nullptr;
    Buffer* kdTriRegistry = nullptr;
    Buffer* kdNodeTriIds = nullptr;
    Buffer* kdNodeBoxes = nullptr;
    Buffer* kdRopes = nullptr;
    Buffer* triangles = nullptr;

    template <class Upload>
    void create(const RaytraceSettings& s, const PackedScene& p, const SceneGeometry& g, const void* secondBlock,
                Upload upload)
    {
        // an empty array still gets a buffer (neither API has one of size 0), zero-filled
        auto put = [&upload](std::uint64_t bytes, const void* data) {
            static const std::uint8_t kZeros[16] = {};
            return bytes == 0 ? upload(std::uint64_t(sizeof kZeros), static_cast<const void*>(kZeros))
                              : upload(bytes, data);
        };
        if (s.primaryRays) camera = put(kCameraBlockBytes, nullptr);
        if (s.secondInput) secondInput = put(kSecondBlockBytes, secondBlock);
        positions = put(bytesOf(p.positions), p.positions.data());
        normals = put(bytesOf(p.normals), p.normals.data());
        texCoords = put(bytesOf(p.texCoords), p.texCoords.data());
        tangents = put(bytesOf(p.tangents), p.tangents.data());
        if (s.packTextures) {
            diffuseTexels = put(bytesOf(p.texels[kPackedDiffuse]), p.texels[kPackedDiffuse].data());
            normalTexels = put(bytesOf(p.texels[kPackedNormal]), p.texels[kPackedNormal].data());
            maskTexels = put(bytesOf(p.texels[kPackedMask]), p.texels[kPackedMask].data());
            triangleMeshIds = put(bytesOf(p.triangleMeshIds), p.triangleMeshIds.data());
            meshTextures = put(bytesOf(p.meshTextures), p.meshTextures.data());
        }
        sceneBox = put(sizeof(qb::KDAABB), g.kdAABB.data());
        kdNodes = put(bytesOf(g.kdNodePool), g.kdNodePool.data());
        kdTriRegistry = put(bytesOf(g.kdTriRegistry), g.kdTriRegistry.data());
        kdNodeTriIds = put(bytesOf(g.kdNodeTriId), g.kdNodeTriId.data());
        kdNodeBoxes = put(bytesOf(g.kdNodeAABBpp), g.kdNodeAABBpp.data());
        kdRopes = put(bytesOf(g.kdNodeRope), g.kdNodeRope.data());
        triangles = put(bytesOf(g.tris), g.tris.data());
    }

    // The kd-tree intersection's ten arguments and the extended one's fifteen (its first the
    // mask threshold, as the API passes a value).
    template <class Args>
    void kdArgs(Args& a, Buffer* rayValues, Buffer* rays, Buffer* hits) const
    {
        a.arg(rayValues).arg(rays).arg(triangles).arg(sceneBox).arg(kdNodes);
        a.arg(kdTriRegistry).arg(kdNodeTriIds).arg(kdNodeBoxes).arg(kdRopes).arg(hits);
    }
    template <class Args, class Threshold>
    void kdexArgs(Args& a, Threshold threshold, Buffer* rayValues, Buffer* rays, Buffer* hits) const
    {
        a.arg(threshold).arg(rayValues).arg(rays).arg(triangles).arg(texCoords);
        a.arg(triangleMeshIds).arg(meshTextures).arg(maskTexels).arg(sceneBox);
        a.arg(kdNodes).arg(kdTriRegistry).arg(kdNodeTriIds).arg(kdNodeBoxes).arg(kdRopes);
        a.arg(hits);
    }

    static constexpr std::uint64_t kCameraBlockBytes = 80;
    static constexpr std::uint64_t kSecondBlockBytes = 64;

private:
    template <class T>
    static std::uint64_t bytesOf(const std::vector<T>& array)
    {
        return std::uint64_t(array.size()) * sizeof(T);
    }
};

// The local size of the clear (and camera-ray) launches of a pass over `range`: 64 for a 1-D
// range, 8 x 8 for a 2-D one, else `otherwise`.
qb::WorkSize firstLocalSize(const qb::WorkSize& range, const qb::WorkSize& otherwise);
// The intersection's: x * y of the tuned size for a 1-D range, the tuned size for a 2-D one,
// else `otherwise`.
qb::WorkSize intersectionLocalSize(const qb::WorkSize& range, const qb::WorkSize& tuned,
                                   const qb::WorkSize& otherwise);

// The intersection's tuning candidates for a kernel of that maximum work-group size:
// (16, 8) and (8, 16) from 128, (8, 8) from 64, (8, 4) and (4, 8) from 32.
std::vector<qb::WorkSize> tuningCandidates(std::uint64_t maxWorkGroupSize);

// Times every candidate in order (timeUs runs and measures it), logs "tune <label> X x Y"
// and "\t<ms> ms" per candidate, then "best <label> X x Y" and "\n" (severity 3), and
// returns the fastest, the earliest of equals; `current` when there are none.
qb::WorkSize fastestCandidate(const std::vector<qb::WorkSize>& candidates, const char* label,
                              const std::function<std::uint32_t(const qb::WorkSize&)>& timeUs,
                              const qb::WorkSize& current);

}  // namespace cm
}  // namespace qb
