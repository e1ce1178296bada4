#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "pxl/pxl_image.h"
#include "qb/scene/mesh_description.h"
#include "qb/scene/pxl_adapter.h"
#include "qb/scene/scene_arrays.h"

namespace qb {

// A scene that cannot be loaded, or a cache that cannot be written: the test fails with the
// text (logged at severity 5 first).
class SceneError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum MediaId : int {
    PXLMEDIA_MARTINI = 0,
    PXLMEDIA_SNAKE = 1,
    PXLMEDIA_BEAR = 2,
    PXLMEDIA_BRIDGE = 3,
    PXLMEDIA_NBODY = 4,
    PXLMEDIA_BOWL = 5,
};

// Load modes of SceneLoader::loadScene.
enum SceneLoadMode : int {
    kActorsOnlyScene = 0,  // the framework scene without its rooms
    kFullScene = 1,        // the whole framework scene
    kFlatScene = 3,        // the flat arrays and the mesh description (any other value too)
};

// What a test host uses to get one of the built-in scenes: the framework scene itself, or
// its meshes flattened into shared arrays with a description of where each lies. The flat
// form is cached under the media folder as "scene.json" and the "scene_dat/" files; a cache
// is used only when it was built from the scene's present files and its arrays agree with
// its description, else it is rebuilt and written under the write path.
// Owns the framework's process-wide OS object while it lives: one loader loads at a time, on
// the thread that initialises the test. Errors throw SceneError.
class SceneLoader {
public:
    // An image already packed into the texel array of its kind.
    struct ImagePrimitive {
        int offset = 0;  // byte offset in the texel array
        int count = 0;   // 1-based number within the kind
        const PXL::Image* image = nullptr;
    };

    SceneLoader();
    ~SceneLoader();
    SceneLoader(const SceneLoader&) = delete;
    SceneLoader& operator=(const SceneLoader&) = delete;

    // Ids 0 to 5 set the scene file and media folder; others only the id.
    void selectScene(int mediaId);
    // Both end in "/"; the hosts pass their read path for both.
    void setPaths(const std::string& readPath, const std::string& writePath);

    // The framework scene, rooms included unless actorsOnly.
    void loadPxlScene(int actorsOnly);
    // kActorsOnlyScene / kFullScene: the framework scene only; any other mode: the flat
    // scene from a valid cache or, failing that, built from the full scene and cached.
    // Returns true; errors throw SceneError.
    bool loadScene(int mode);
    // Builds the flat scene from the loaded full framework scene and writes its cache under
    // the write path.
    bool saveScene();
    // The kd-tree files of read path + media folder + "kdtree/"; a missing file throws
    // std::runtime_error "Could not load <path>".
    bool loadKdTree();
    void loadAmbientOcclusion(bool dynamic);
    void computeSceneSizes();
    void printSceneInfo() const;

    SceneGeometry& geometry() { return geometry_; }
    const SceneGeometry& geometry() const { return geometry_; }
    SceneDesc& meshInfo() { return sceneDesc_; }
    const SceneDesc& meshInfo() const { return sceneDesc_; }
    const SceneSizes& sizes() const { return sizes_; }
    // The framework scene of the last load; null before one.
    CLPXLSceneHandler* scene() const { return handler_.get(); }

    int mediaId() const { return mediaId_; }
    const std::string& mediaName() const { return mediaName_; }
    const std::string& sceneFile() const { return sceneFile_; }
    const std::string& mediaFolder() const { return mediaFolder_; }
    // read path + media folder: where the scene and its caches are read.
    std::string sceneFolder() const { return readPath_ + mediaFolder_; }
    // write path + media folder: where rebuilt caches go.
    std::string cacheFolder() const { return writePath_ + mediaFolder_; }
    // How many framework loads this loader made (each replaces the scene).
    int frameworkLoads() const { return frameworkLoads_; }

    // The fingerprint of the scene's own files under the scene folder: the scene file, the
    // list files beside it and the framework's data folders (meshes, materials, images,
    // animations, ...), never the caches or what the workloads write.
    std::string sceneFingerprint() const;

    // Flattening: rebuilds the description and appends every mesh's vertices, indices and
    // texels to the arrays (which the caller emptied). Throws std::runtime_error for a mesh
    // whose streams disagree or an image that cannot be packed.
    bool buildMeshList();
    // The bone weights and indices of every skinned mesh of the description, from the loaded
    // scene's actors; SceneError when the scene does not hold the meshes the description
    // names with as many weights (std::runtime_error).
    void appendSkinningData();

private:
    struct BuildCounters;
    MeshDesc createMeshDesc(const PXL::Mesh& mesh, BuildCounters& c, MeshType type);
    VertexKey createVertexKey(const PXL::Mesh& mesh, BuildCounters& c, MeshType type);
    SkinnedKey createSkinnedKey(const PXL::Mesh& mesh, BuildCounters& c, int actorIndex, int meshIndex);
    std::vector<TextureKey> createTextureKeyList(const PXL::Mesh& mesh, BuildCounters& c);
    TextureKey createTextureKey(const PXL::Mesh& mesh, TextureType kind, BuildCounters& c);
    void appendTexture(const PXL::Image& image, TextureType kind);
    void clearFlatScene();
    // Reads the cache of base; "" when it is used, else why not (the arrays then cleared).
    std::string loadCache(const std::string& base, const std::string& fingerprint);
    void rebuildCache(const std::string& fingerprint);
    void writeCache(const std::string& base);

    std::unique_ptr<CLPXLSceneHandler> handler_;
    int mediaId_ = -1;
    std::string mediaName_;
    std::string sceneFile_;
    std::string mediaFolder_;
    std::string readPath_;
    std::string writePath_;
    std::string textureType_ = "888";
    std::vector<ImagePrimitive> imagePrimitives_[4];  // by texture kind; kind 1 stays empty
    SceneGeometry geometry_;
    SceneDesc sceneDesc_;
    SceneSizes sizes_;
    int frameworkLoads_ = 0;
};

}  // namespace qb
