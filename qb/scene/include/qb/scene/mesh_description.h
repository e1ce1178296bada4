#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lx/json.h"
#include "qb/scene/scene_arrays.h"

namespace qb {

// Where a mesh's indices and vertices lie in the flat arrays. Its 16-bit indices count from
// its own first vertex.
struct VertexKey {
    std::int32_t indicesOffset = -1;
    std::int32_t indicesCount = -1;
    std::int32_t offset = -1;  // first vertex in the four per-vertex arrays
    std::int32_t count = -1;   // vertices
};

// Moving meshes: the framework actor and mesh they come from and, for skinned ones, their
// entries in the bone arrays (offset in boneWeights; four times that in boneIndices).
struct SkinnedKey {
    std::int32_t offset = -1;
    std::int32_t count = -1;
    std::int32_t actorIndex = -1;
    std::int32_t meshIndex = -1;
};

enum MeshType : std::int32_t { kStaticMesh = 0, kRigidMesh = 1, kSkinnedMesh = 2 };
enum TextureFormat : std::int32_t { kTextureRGB888 = 0, kTextureRGBA8888 = 1 };
// The framework's material slots the loader packs.
enum TextureType : std::int32_t { kTextureDiffuse = 0, kTextureMask = 2, kTextureNormal = 3 };

// An image in the texel array of its kind: width x height x 3 bytes from offset on; count is
// its 1-based number within the kind. A key without an image keeps the defaults.
struct TextureKey {
    std::int32_t offset = -1;
    std::int32_t count = 0;
    std::int32_t width = -1;
    std::int32_t height = -1;
    std::int32_t textureFormat = kTextureRGB888;
    std::int32_t textureType = kTextureDiffuse;
};

struct MeshDesc {
    std::string name;
    std::int32_t ID = -1;  // position in the mesh list
    std::int32_t meshType = kStaticMesh;
    // Meshes of each type before this one; the one of its own type is its index in the type.
    std::int32_t staticCounter = 0;
    std::int32_t rigidCounter = 0;
    std::int32_t skinnedCounter = 0;
    VertexKey vertexKey;
    std::vector<TextureKey> textureKeys;  // diffuse, normal, mask
    SkinnedKey skinnedKey;
};

// Which part of the flat arrays belongs to which mesh: static meshes first, then per actor
// its skinned and then its rigid meshes. The three vertexCount fields hold triangle counts.
struct SceneDesc {
    std::int32_t vertexCountStatic = 0;
    std::int32_t vertexCountSkinned = 0;
    std::int32_t vertexCountRigid = 0;
    std::int32_t staticOffset = -1;
    std::int32_t rigidOffset = -1;
    std::int32_t skinnedOffset = -1;
    std::int32_t meshCountStatic = 0;
    std::int32_t meshCountRigid = 0;
    std::int32_t meshCountSkinned = 0;
    std::int32_t textureCountDiffuse = 0;
    std::int32_t textureCountNormal = 0;
    std::int32_t textureCountMask = 0;
    std::vector<MeshDesc> meshes;
    // The scene files the description was built from ("" when not known); a description
    // whose fingerprint differs from the scene's is stale.
    std::string sceneFingerprint;

    void reset() { *this = SceneDesc(); }
};

// Byte counts of the summary.
struct SceneSizes {
    std::int32_t meshData = 0;
    std::int32_t diffuse = 0;
    std::int32_t normal = 0;
    std::int32_t mask = 0;
};

// "staticMesh", "rigidMesh", "skinnedMesh"; "RGB888", "RGBA8888"; "diffuse", "normal",
// "mask"; "" for any other value.
const char* meshTypeName(std::int32_t meshType);
const char* textureFormatName(std::int32_t format);
const char* textureTypeName(std::int32_t type);

// The text of "scene.json".
std::string writeMeshJson(const SceneDesc& desc);
// Fill the record from a file or a text; false (with the error text when asked for) on a
// file, syntax or field error, the record then partly filled.
bool readMeshJsonFile(const std::string& path, SceneDesc& desc, std::string* error = nullptr);
bool readMeshJsonString(const std::string& text, SceneDesc& desc, std::string* error = nullptr);
// Throws std::runtime_error on the first bad field.
void readMeshJson(const lx::JsonValue& root, SceneDesc& desc);
// A number of at least -1 (truncated toward zero) / a string; otherwise throws
// "Type of required field is null <key>" or "... incorrect <key>".
std::int32_t checkNumberField(const lx::JsonValue& value, const std::string& key);
std::string checkStringField(const lx::JsonValue& value, const std::string& key);

void computeSceneSizes(SceneSizes& sizes, const SceneGeometry& geometry);
// The 22 summary lines, at severity 3.
void printSceneInfo(const SceneSizes& sizes, const SceneDesc& desc);
// The lines printSceneInfo logs.
std::vector<std::string> sceneInfoLines(const SceneSizes& sizes, const SceneDesc& desc);

// Whether the arrays hold what the description says, element for element: the index and
// vertex ranges of every mesh inside the arrays and each index inside its mesh, the four
// per-vertex arrays of one length, every texture inside its texel array, the counts equal
// to the sums of the meshes'. "" when they do, else what does not hold.
std::string checkSceneArrays(const SceneDesc& desc, const SceneGeometry& geometry);

}  // namespace qb
