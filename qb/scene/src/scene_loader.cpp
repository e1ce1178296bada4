/*
 * Loads a scene through the PXL framework and turns it into the flat arrays and the description
 * that make up the cache. In its cached mode loadScene loads the actors, tries the cache in the
 * scene folder and then the one in the cache folder, and rebuilds it when neither fits. The build
 * appends to geometry_, so clearFlatScene must run before buildMeshList, and appendSkinningData
 * needs both a loaded handler_ and a filled mesh list. Steps report trouble through fail or a
 * returned text, and asFatal turns what reaches it into a logged SceneError.
 */
#include "qb/scene/scene_loader.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include "lx/log.h"
#include "pxl/pxl_actor.h"
#include "pxl/pxl_io.h"
#include "pxl/pxl_mesh.h"
#include "pxl/pxl_os.h"
#include "pxl/pxl_room.h"
#include "qb/scene/rgb_texels.h"
#include "scene_fingerprint.h"

namespace qb {

namespace {

struct Media {
    const char* name;
    const char* sceneFile;
    const char* folder;
};
// The position in this table is the id that selectScene takes.
const Media kMedia[] = {
    {"PXLMEDIA_MARTINI", "scene_martini.xml", "media/20/vcm/gummybear/"},
    {"PXLMEDIA_SNAKE", "scene_snake.xml", "media/20/subdiv/"},
    {"PXLMEDIA_BEAR", "scene_bear.xml", "media/20/sss/"},
    {"PXLMEDIA_BRIDGE", "scene_bridge.xml", "media/20/tone_map/"},
    {"PXLMEDIA_NBODY", "scene_nbody.xml", "media/2015/nbody/"},
    {"PXLMEDIA_BOWL", "scene_bowl.xml", "media/2015/bowl/"},
};

// A tenth of a degree about z: where the static geometry is stored.
constexpr float kStaticRotation = 0.0017453294f;

// Geometry names whose meshes are not flattened.
const char* const kSkippedStaticGeometry[] = {"vollight2Shape", "vollight1", "decal"};

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The material slot a texture kind is packed from.
int slotOf(TextureType kind)
{
    return kind == kTextureDiffuse ? PXL::Material::SLOT_COLOR
           : kind == kTextureMask  ? PXL::Material::SLOT_MASK
                                   : PXL::Material::SLOT_NORMAL;
}

// What a step cannot do; the public operations turn it into a logged SceneError.
[[noreturn]] void fail(const std::string& text) { throw std::runtime_error(text); }

// Runs a public operation: an error ends it as one SceneError, logged once.
template <class Operation>
void asFatal(Operation operation)
{
    try {
        operation();
    } catch (const SceneError&) {
        // Operations nest: loadScene runs loadPxlScene inside its own asFatal. An error from the
        // inner one is already logged and prefixed, so it passes unchanged.
        throw;
    } catch (const std::exception& e) {
        const std::string text = std::string("FATAL ERROR: ") + e.what();
        lx::log::Logger::log(lx::log::kError, text);
        throw SceneError(text);
    }
}

std::string meshLabel(const PXL::Mesh& mesh) { return "mesh '" + mesh.m_name + "'"; }

// A mesh without geometry ends the operation here, so callers use the reference without a test of
// their own.
const PXL::Mesh3& geometryOf(const PXL::Mesh& mesh)
{
    if (!mesh.m_mesh) fail("" + meshLabel(mesh) + " has no geometry");
    return *mesh.m_mesh;
}

// The OS object this process's loaders installed, and how many loaders are alive.
PXL::OS* g_loaderOS = nullptr;

}  // namespace

// Running totals of one buildMeshList pass. The offsets say where the next mesh's or image's data
// will start, which matches the array sizes only if the arrays were empty at the start. ofType and
// triangles are indexed by mesh type, textureCount and byteOffset by texture kind.
struct SceneLoader::BuildCounters {
    int mesh = 0;
    int ofType[3] = {0, 0, 0};
    int triangles[3] = {0, 0, 0};
    // Offsets are kept in 64 bits so that they can be tested against INT32_MAX before they are
    // narrowed into a key.
    std::int64_t vertexOffset = 0;
    std::int64_t indexOffset = 0;
    std::int64_t skinnedOffset = 0;
    int textureCount[4] = {0, 0, 0, 0};
    std::int64_t byteOffset[4] = {0, 0, 0, 0};
};

SceneLoader::SceneLoader() = default;

SceneLoader::~SceneLoader()
{
    // The handler goes first, while the OS object it was loaded under still exists. That object is
    // then destroyed only if it is still the one a loader installed.
    handler_.reset();
    if (g_loaderOS && PXL::g_os == g_loaderOS) {
        PXL::DestroyOS(&PXL::g_os);
        g_loaderOS = nullptr;
    }
}

void SceneLoader::selectScene(int mediaId)
{
    mediaId_ = mediaId;
    // An id outside the table is still kept in mediaId_, but the name, file and folder stay as
    // they were.
    if (mediaId < 0 || mediaId >= static_cast<int>(std::size(kMedia))) return;
    mediaName_ = kMedia[mediaId].name;
    sceneFile_ = kMedia[mediaId].sceneFile;
    mediaFolder_ = kMedia[mediaId].folder;
}

void SceneLoader::setPaths(const std::string& readPath, const std::string& writePath)
{
    readPath_ = readPath;
    writePath_ = writePath;
}

void SceneLoader::loadPxlScene(int actorsOnly)
{
    // Dropping the old handler before making the new one keeps two scenes from being in memory
    // together.
    handler_.reset();
    handler_ = std::make_unique<CLPXLSceneHandler>();
    if (g_loaderOS && PXL::g_os == g_loaderOS) PXL::DestroyOS(&PXL::g_os);
    PXL::g_os = g_loaderOS = PXL::CreateOS("ZERA");

    PXL::File::SetDataPath(sceneFolder());
    PXL::File::SetWritePath(sceneFolder());
    handler_->SetTextureCompressionType(textureType_);
    lx::log::logf(lx::log::kInfo, "%s ,,,,, %s", sceneFolder(), sceneFile_);
    // The framework takes a missing scene file for an empty scene.
    if (!std::filesystem::is_regular_file(sceneFolder() + sceneFile_))
        asFatal([&] { fail("Could not load " + sceneFolder() + sceneFile_); });
    // Counted before the load, so a load that fails in the framework counts as well.
    ++frameworkLoads_;
    const int status = handler_->Process_Load(1024, sceneFile_.c_str(), actorsOnly);
    if (status != 0)
        asFatal([&] { fail(std::string("Faild to load PXL scene. Error code : ") + pxlStatusName(status)); });
}

// The full and actors-only modes load just the framework's objects and leave the flat arrays
// alone; another mode goes through the cache. Failure comes as an exception, so the return value
// is true whenever there is one.
bool SceneLoader::loadScene(int mode)
{
    sceneDesc_.reset();
    if (mode == kFullScene) {
        loadPxlScene(0);
        return true;
    }
    if (mode == kActorsOnlyScene) {
        loadPxlScene(1);
        return true;
    }
    asFatal([&] {
        // The actors are needed even when the cache is good, because the bone data is read from
        // them and not from the cache files.
        loadPxlScene(1);
        const std::string fingerprint = sceneFingerprint();
        std::string why = loadCache(sceneFolder(), fingerprint);
        // The second folder is tried only if it is a different one. Success there empties why and
        // so skips the rebuild; otherwise both reasons are logged.
        if (!why.empty() && cacheFolder() != sceneFolder()) {
            const std::string second = loadCache(cacheFolder(), fingerprint);
            why = second.empty() ? second : why + "; " + second;
        }
        if (!why.empty()) {
            lx::log::Logger::log(lx::log::kWarning, "Reload the scene");
            lx::log::Logger::log(lx::log::kWarning, why);
            rebuildCache(fingerprint);
        }
    });
    return true;
}

// Returns an empty string once the cache is in place, otherwise the reason it was refused. The
// description is read into a local first, so an unreadable or outdated one leaves sceneDesc_ and
// the arrays untouched.
std::string SceneLoader::loadCache(const std::string& base, const std::string& fingerprint)
{
    const std::string jsonPath = base + "scene.json";
    SceneDesc desc;
    std::string error;
    if (!readMeshJsonFile(jsonPath, desc, &error)) return jsonPath + ": " + error;
    if (desc.sceneFingerprint != fingerprint) return jsonPath + " was built from other scene files";
    // This must come before appendSkinningData, which walks the meshes of sceneDesc_.
    sceneDesc_ = std::move(desc);
    std::string fault;
    try {
        // Leftover weights would make the first skinned mesh fail, since its offset of 0 has to
        // equal the current size of boneWeights.
        geometry_.clearSkinning();
        appendSkinningData();
        loadSceneDat(geometry_, base);
        fault = checkSceneArrays(sceneDesc_, geometry_);
    } catch (const std::exception& e) {
        // A damaged cache is a reason to rebuild, not a fatal error, so the exception becomes a
        // returned text.
        fault = e.what();
    }
    if (!fault.empty()) {
        // Some arrays may be filled by now; clearing them keeps a half-read cache from being taken
        // for a scene.
        clearFlatScene();
        return base + "scene_dat/: " + fault;
    }
    return "";
}

void SceneLoader::rebuildCache(const std::string& fingerprint)
{
    // loadScene has loaded with actorsOnly set, but buildMeshList walks the rooms too, so the
    // scene is loaded again in full.
    loadPxlScene(0);
    // Cleared after the load because imagePrimitives_ may still hold image pointers from the
    // previous handler, which must not be matched against the new images.
    clearFlatScene();
    buildMeshList();
    appendSkinningData();
    sceneDesc_.sceneFingerprint = fingerprint;
    // Checked before writing, so arrays that do not fit their description never reach the disk
    // from here.
    const std::string fault = checkSceneArrays(sceneDesc_, geometry_);
    if (!fault.empty()) fail("the scene's meshes do not flatten: " + fault);
    lx::log::Logger::log(lx::log::kInfo, "Save scene to dat files");
    writeCache(cacheFolder());
}

// The arrays first, the description last: a cache cut short by a failure has no
// description that names it.
void SceneLoader::writeCache(const std::string& base)
{
    std::error_code error;
    std::filesystem::create_directories(base + "scene_dat/", error);
    if (error) fail("Could not create " + base + "scene_dat/: " + error.message());
    saveSceneDat(geometry_, base + "scene_dat/");
    const std::string text = writeMeshJson(sceneDesc_);
    saveFile(text.data(), text.size(), base + "scene.json");
}

// Flattens the scene that handler_ already holds, without loading it again; with no handler,
// buildMeshList fails and nothing is written.
bool SceneLoader::saveScene()
{
    asFatal([&] {
        clearFlatScene();
        buildMeshList();
        sceneDesc_.sceneFingerprint = sceneFingerprint();
        writeCache(cacheFolder());
    });
    return true;
}

bool SceneLoader::loadKdTree()
{
    loadKdTreeDat(geometry_, sceneFolder() + "kdtree/");
    return true;
}

void SceneLoader::loadAmbientOcclusion(bool dynamic)
{
    loadAmbientOcclusionDat(geometry_, sceneFolder() + "ambocc_dat/", dynamic);
}

std::string SceneLoader::sceneFingerprint() const { return sceneFilesFingerprint(sceneFolder(), sceneFile_); }

void SceneLoader::computeSceneSizes() { qb::computeSceneSizes(sizes_, geometry_); }

void SceneLoader::printSceneInfo() const { qb::printSceneInfo(sizes_, sceneDesc_); }

void SceneLoader::clearFlatScene()
{
    sceneDesc_.reset();
    geometry_.clearSceneArrays();
    geometry_.clearSkinning();
    // These entries hold offsets into the texel arrays just cleared. If they stayed, a later mesh
    // would be given a key to texels that are no longer there.
    for (std::vector<ImagePrimitive>& list : imagePrimitives_) list.clear();
}

// Lists the rooms' meshes as static first, then those of the actors. checkSceneArrays insists on
// that split, and appendSkinningData starts at the first mesh after the static ones.
bool SceneLoader::buildMeshList()
{
    if (!handler_) fail("no scene loaded to flatten");
    BuildCounters c;
    // The list is built aside and moved into sceneDesc_ at the end, so a failure midway leaves no
    // partial mesh list there.
    std::vector<MeshDesc> list;
    // A null key means a skinned mesh, whose key is made here and takes its share of the bone
    // data; static and rigid meshes bring a ready key.
    const auto add = [&](const PXL::Mesh& mesh, MeshType type, const SkinnedKey* key, int actorIndex, int meshIndex) {
        MeshDesc d = createMeshDesc(mesh, c, type);
        d.vertexKey = createVertexKey(mesh, c, type);
        if (key) d.skinnedKey = *key;
        else d.skinnedKey = createSkinnedKey(mesh, c, actorIndex, meshIndex);
        d.textureKeys = createTextureKeyList(mesh, c);
        list.push_back(std::move(d));
    };

    const SkinnedKey none;
    for (const PXL::XRoom* room : handler_->m_rooms)
        for (const PXL::Mesh* mesh : room->m_meshes) {
            const std::string& name = geometryOf(*mesh).m_name;
            bool skipped = false;
            // The test is on the geometry's name, not the mesh's, and matches any part of it:
            // "vollight1" also leaves out "vollight10".
            for (const char* part : kSkippedStaticGeometry) skipped = skipped || contains(name, part);
            if (!skipped) add(*mesh, kStaticMesh, &none, -1, -1);
        }
    for (std::size_t a = 0; a < handler_->m_actors.size(); ++a) {
        const PXL::Actor& actor = *handler_->m_actors[a];
        if (contains(actor.GetName(), "decal")) continue;
        // Two passes put an actor's skinned meshes before its rigid ones. With mesh 1 skinned and
        // meshes 0 and 2 rigid, the list gets 1, 0, 2, and each keeps its index within the actor.
        for (int skinnedPass = 1; skinnedPass >= 0; --skinnedPass)
            for (std::size_t m = 0; m < actor.m_meshes.size(); ++m) {
                const PXL::Mesh& mesh = *actor.m_meshes[m];
                const bool skinned = !geometryOf(mesh).m_vertex_matrix_indices.empty();
                if (skinned != bool(skinnedPass)) continue;
                if (skinned) {
                    add(mesh, kSkinnedMesh, nullptr, int(a), int(m));
                } else {
                    // A rigid mesh has no bone data, but appendSkinningData still looks it up by
                    // actor and mesh index.
                    const SkinnedKey rigid{-1, -1, int(a), int(m)};
                    add(mesh, kRigidMesh, &rigid, -1, -1);
                }
            }
    }

    sceneDesc_.staticOffset = 0;
    sceneDesc_.rigidOffset = c.ofType[kStaticMesh];
    sceneDesc_.skinnedOffset = c.ofType[kStaticMesh] + c.ofType[kRigidMesh];
    // The three vertexCount fields receive triangle counts, which is also how checkSceneArrays
    // compares them.
    sceneDesc_.vertexCountStatic = c.triangles[kStaticMesh];
    sceneDesc_.vertexCountSkinned = c.triangles[kSkinnedMesh];
    sceneDesc_.vertexCountRigid = c.triangles[kRigidMesh];
    sceneDesc_.meshes = std::move(list);
    sceneDesc_.textureCountDiffuse = c.textureCount[kTextureDiffuse];
    sceneDesc_.textureCountNormal = c.textureCount[kTextureNormal];
    sceneDesc_.textureCountMask = c.textureCount[kTextureMask];
    sceneDesc_.meshCountStatic = c.ofType[kStaticMesh];
    sceneDesc_.meshCountRigid = c.ofType[kRigidMesh];
    sceneDesc_.meshCountSkinned = c.ofType[kSkinnedMesh];
    return true;
}

// The counters are copied before they advance, so they tell how many meshes came earlier. A rigid
// mesh after two static ones gets ID 2, staticCounter 2 and rigidCounter 0.
MeshDesc SceneLoader::createMeshDesc(const PXL::Mesh& mesh, BuildCounters& c, MeshType type)
{
    MeshDesc d;
    d.name = mesh.m_name;
    d.ID = c.mesh;
    d.meshType = type;
    d.staticCounter = c.ofType[kStaticMesh];
    d.rigidCounter = c.ofType[kRigidMesh];
    d.skinnedCounter = c.ofType[kSkinnedMesh];
    ++c.mesh;
    ++c.ofType[type];
    return d;
}

// Validates the mesh, reserves its ranges in the counters and then appends its data. The checks
// come first, so a refused mesh adds nothing to the arrays.
VertexKey SceneLoader::createVertexKey(const PXL::Mesh& mesh, BuildCounters& c, MeshType type)
{
    const PXL::Mesh3& g = geometryOf(mesh);
    const std::vector<std::uint16_t>& indices = g.m_vertex_indices[0];
    const std::size_t v = g.GetVertexCount();
    // One offset and count serve positions, normals, tangents and texture coordinates, so a
    // shorter stream would shift the data of the meshes that follow.
    const std::size_t streams[] = {g.m_vertex_attribs3[PXL::Mesh3::NORMAL].size(),
                                   g.m_vertex_attribs3[PXL::Mesh3::TANGENT].size(),
                                   g.m_vertex_attribs2[PXL::Mesh3::UV0].size()};
    for (std::size_t n : streams)
        if (n != v)
            fail("" + meshLabel(mesh) + " has " + std::to_string(v) + " positions but " + std::to_string(n) +
                 " normals, tangents or texture coordinates");
    for (std::uint16_t i : indices)
        if (i >= v) fail("" + meshLabel(mesh) + " indexes vertex " + std::to_string(i) + " of " + std::to_string(v));
    if (c.indexOffset + indices.size() > INT32_MAX || c.vertexOffset + v > INT32_MAX)
        fail("the scene has more vertices than its description can count");

    VertexKey key;
    key.indicesCount = static_cast<std::int32_t>(indices.size());
    key.indicesOffset = static_cast<std::int32_t>(c.indexOffset);
    key.count = static_cast<std::int32_t>(v);
    key.offset = static_cast<std::int32_t>(c.vertexOffset);
    c.indexOffset += indices.size();
    c.vertexOffset += v;
    c.triangles[type] += key.indicesCount / 3;

    // Indices are stored as they are, relative to the mesh; a reader adds key.offset to reach the
    // shared vertex arrays.
    appendArray(geometry_.vertexIndices, indices);
    if (type == kStaticMesh) {
        // Static meshes are stored in world space, while the moving ones below keep the positions
        // of their own geometry.
        std::vector<PXL::Vector3D> positions, normals, tangents;
        mesh.GetWorldPositions(positions);
        mesh.GetWorldNormals(normals);
        mesh.GetWorldTangents(tangents);
        const float cs = std::cos(kStaticRotation), sn = std::sin(kStaticRotation);
        // A turn about z leaves z alone: (100, 0, 5) becomes about (99.99985, 0.1745, 5).
        for (PXL::Vector3D& p : positions) p = PXL::Vector3D(cs * p.x - sn * p.y, sn * p.x + cs * p.y, p.z);
        appendArray(geometry_.vertexPoints, positions);
        appendArray(geometry_.vertexNormals, normals);
        appendArray(geometry_.tangentCoordinates, tangents);
    } else {
        appendArray(geometry_.vertexPoints, g.m_vertex_attribs3[PXL::Mesh3::POSITION]);
        appendArray(geometry_.vertexNormals, g.m_vertex_attribs3[PXL::Mesh3::NORMAL]);
        appendArray(geometry_.tangentCoordinates, g.m_vertex_attribs3[PXL::Mesh3::TANGENT]);
    }
    appendArray(geometry_.textureCoordinates, g.m_vertex_attribs2[PXL::Mesh3::UV0]);
    return key;
}

// Offsets count weight entries, not bytes: after meshes with 500 and 200 entries the next one
// starts at 700. appendSkinningData later expects the same order and the same sums.
SkinnedKey SceneLoader::createSkinnedKey(const PXL::Mesh& mesh, BuildCounters& c, int actorIndex, int meshIndex)
{
    SkinnedKey key;
    key.count = static_cast<std::int32_t>(geometryOf(mesh).m_vertex_attribs4.size());
    key.offset = static_cast<std::int32_t>(c.skinnedOffset);
    key.actorIndex = actorIndex;
    key.meshIndex = meshIndex;
    c.skinnedOffset += key.count;
    return key;
}

std::vector<TextureKey> SceneLoader::createTextureKeyList(const PXL::Mesh& mesh, BuildCounters& c)
{
    std::vector<TextureKey> keys;
    for (TextureType kind : {kTextureDiffuse, kTextureNormal, kTextureMask}) {
        // Geometry with "parallax" in its name gets an empty mask key, whatever its material
        // holds. The key is still added, so a mesh has one for each of the three kinds.
        const bool skipped = kind == kTextureMask && contains(geometryOf(mesh).m_name, "parallax");
        keys.push_back(skipped ? TextureKey{-1, 0, -1, -1, kTextureRGB888, kind} : createTextureKey(mesh, kind, c));
    }
    return keys;
}

// Gives an image its place in the texel array of its kind, packing it on first use. A first image
// of 64x64 gets offset 0 and number 1 and takes 12288 bytes; the next gets offset 12288 and number
// 2. Another mesh with the first image gets 0 and 1 again.
TextureKey SceneLoader::createTextureKey(const PXL::Mesh& mesh, TextureType kind, BuildCounters& c)
{
    TextureKey key;
    key.textureType = kind;
    const PXL::Texture* texture = mesh.m_material ? mesh.m_material->m_textures[slotOf(kind)] : nullptr;
    const PXL::Image* image = texture ? texture->m_image : nullptr;
    // A missing material, texture or image is no error; the key goes back with only its type set.
    if (!image) return key;

    std::vector<ImagePrimitive>& packed = imagePrimitives_[kind];
    const ImagePrimitive* found = nullptr;
    // Images are matched by address and within one kind, so an image used both as diffuse and as
    // mask is packed once in each array.
    for (const ImagePrimitive& p : packed)
        if (p.image == image) found = &p;
    if (found) {
        key.offset = found->offset;
        key.count = found->count;
    } else {
        const std::int64_t bytes = std::int64_t(image->GetWidth()) * image->GetHeight() * 3;
        if (c.byteOffset[kind] + bytes > INT32_MAX) fail("the scene's textures do not fit its description");
        // appendTexture throws on an image it cannot pack, so the number and offset advance only
        // for texels that are really there.
        appendTexture(*image, kind);
        key.offset = static_cast<std::int32_t>(c.byteOffset[kind]);
        // Numbers start at 1, which leaves 0 to mean no image, as checkTextures reads it.
        key.count = ++c.textureCount[kind];
        packed.push_back({key.offset, key.count, image});
        c.byteOffset[kind] += bytes;
    }
    key.textureFormat = kTextureRGB888;
    key.width = static_cast<std::int32_t>(image->GetWidth());
    key.height = static_cast<std::int32_t>(image->GetHeight());
    return key;
}

void SceneLoader::appendTexture(const PXL::Image& image, TextureType kind)
{
    std::vector<std::uint8_t>* texels = kind == kTextureDiffuse ? &geometry_.textureDiffuse
                                        : kind == kTextureMask  ? &geometry_.textureMask
                                                                : &geometry_.textureNormal;
    const std::string fault = appendRgbTexels(image, *texels);
    if (!fault.empty()) fail("" + fault);
}

// Copies the bone data of the skinned meshes from the loaded actors, in list order. It also
// compares each moving mesh with its actor's, because a description read from a cache may not fit
// the scene that is loaded.
void SceneLoader::appendSkinningData()
{
    if (!handler_) fail("no scene loaded for the skinning data");
    const std::vector<PXL::Actor*>& actors = handler_->m_actors;
    // loadCache calls this before checkSceneArrays, so the static count is not yet verified and is
    // clamped to the list: -3 becomes 0, and 10 in a list of 7 becomes 7.
    const auto moving = sceneDesc_.meshes.begin() + std::min<std::size_t>(sceneDesc_.meshes.size(), std::max(0, sceneDesc_.meshCountStatic));
    for (auto it = moving; it != sceneDesc_.meshes.end(); ++it) {
        const MeshDesc& d = *it;
        const SkinnedKey& k = d.skinnedKey;
        const std::string label = "the scene has no mesh " + std::to_string(k.meshIndex) + " of actor " +
                                  std::to_string(k.actorIndex) + " for '" + d.name + "'";
        // The bounds are tested before the index is used, and the name must match as well, since
        // an index alone could hit another mesh.
        if (k.actorIndex < 0 || k.actorIndex >= static_cast<int>(actors.size())) fail(label);
        const PXL::Actor& actor = *actors[k.actorIndex];
        if (k.meshIndex < 0 || k.meshIndex >= static_cast<int>(actor.m_meshes.size()) ||
            actor.m_meshes[k.meshIndex]->m_name != d.name || !actor.m_meshes[k.meshIndex]->m_mesh)
            fail(label);
        const PXL::Mesh3& g = *actor.m_meshes[k.meshIndex]->m_mesh;
        if (static_cast<std::int64_t>(g.GetVertexCount()) != d.vertexKey.count)
            fail("mesh '" + d.name + "' has " + std::to_string(g.GetVertexCount()) + " vertices, its description " +
                             std::to_string(d.vertexKey.count));
        if (d.meshType != kSkinnedMesh) continue;
        // The offset has to be the current end of boneWeights, or the key would point at another
        // mesh's weights. There are four bone indices to a weight entry: 500 entries need 2000.
        if (k.offset != static_cast<std::int64_t>(geometry_.boneWeights.size()) ||
            static_cast<std::int64_t>(g.m_vertex_attribs4.size()) != k.count ||
            g.m_vertex_matrix_indices.size() != 4 * g.m_vertex_attribs4.size())
            fail("mesh '" + d.name + "' has " + std::to_string(g.m_vertex_attribs4.size()) +
                             " bone weights, its description " + std::to_string(k.count));
        appendArray(geometry_.boneWeights, g.m_vertex_attribs4);
        appendArray(geometry_.boneIndices, g.m_vertex_matrix_indices);
    }
}

}  // namespace qb
