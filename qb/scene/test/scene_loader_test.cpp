/*
 * Runs the scene loader on writable copies of generated scenes and checks how it flattens a scene,
 * caches the result and decides whether a cache can be used. A flat load first brings in the
 * actors alone through the framework, then takes the arrays from the cache if it fits the scene;
 * otherwise it loads the full scene, flattens it and writes the cache. The number of framework
 * loads, 1 or 2, tells which way was taken. Tests change files between loads, so the order of
 * edits, loads and log clearing matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "lx/testing/log_capture.h"
#include "pxl/pxl_actor.h"
#include "pxl/pxl_mesh.h"
#include "pxl/pxl_mesh3.h"
#include "pxl/pxl_room.h"
#include "qb/resources.h"
#include "qb/scene/scene_loader.h"
#include "qb/test_base_qb.h"
#include "qb/testing/folder_snapshot.h"
#include "qb/testing/temp_folder.h"
#include "tfw/descriptor.h"
#include "tfw/result.h"

namespace {

namespace fs = std::filesystem;

// The path is relative and ends in a slash, because it is joined to both the read folder and the
// write folder.
const char* const kBear = "media/20/sss/";
// The cache has no files for bone weights and indices; these come from the loaded actors each
// time.
const char* const kSceneDat[] = {"vertexIndices.dat", "vertexPoints.dat", "vertexNormals.dat", "textureCoordinates.dat",
                                 "tangentCoordinates.dat", "textureDiffuse.dat", "textureNormal.dat", "textureMask.dat"};

// A file that cannot be opened gives an empty string, not an error.
std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

void replaceIn(const std::string& path, const std::string& from, const std::string& to)
{
    std::string text = readText(path);
    const std::size_t at = text.find(from);
    // A failed assertion leaves only this helper, so the calling test goes on with the file
    // unchanged. When the text is found, only its first occurrence is replaced.
    ASSERT_NE(at, std::string::npos) << from << " in " << path;
    writeText(path, text.replace(at, from.size(), to));
}

using qb::testing::FolderSnapshot;
using qb::testing::snapshotFolder;

template <class T>
std::string bytes(const std::vector<T>& a)
{
    // Comparing raw bytes makes the match exact to the bit, with no tolerance for floating-point
    // values.
    return std::string(reinterpret_cast<const char*>(a.data()), a.size() * sizeof(T));
}

// The flat arrays as one text, to compare two loads.
std::string arrays(const qb::SceneGeometry& g)
{
    return bytes(g.vertexIndices) + "|" + bytes(g.vertexPoints) + "|" + bytes(g.vertexNormals) + "|" +
           bytes(g.textureCoordinates) + "|" + bytes(g.tangentCoordinates) + "|" + bytes(g.textureDiffuse) + "|" +
           bytes(g.textureNormal) + "|" + bytes(g.textureMask) + "|" + bytes(g.boneWeights) + "|" + bytes(g.boneIndices);
}

PXL::Vector3D turned(const PXL::Vector3D& p)
{
    // The angle is 0.1 degree in radians. A point at (2, 0, 0) moves to about (1.999997, 0.003491,
    // 0).
    const float a = 0.0017453294f;
    return {std::cos(a) * p.x - std::sin(a) * p.y, std::sin(a) * p.x + std::cos(a) * p.y, p.z};
}

// A writable data folder holding copies of the generated scenes.
class SceneLoaderTest : public ::testing::Test {
protected:
    std::string data() const { return folder.path() + "/data/"; }
    std::string scene(const char* media = kBear) const { return data() + media; }

    // The scene's files, without the caches the build leaves beside them.
    void copyScene(const char* media = kBear)
    {
        fs::create_directories(scene(media));
        fs::copy(std::string(QB_SCENE_STAGE_DATA) + "/" + media, scene(media), fs::copy_options::recursive);
        // Without this removal the first load could find a cache that came with the copy, and
        // tests that expect a build would see only one framework load. Removing a file or folder
        // that does not exist is no error.
        fs::remove(scene(media) + "scene.json");
        fs::remove_all(scene(media) + "scene_dat");
    }

    // A loader of the media id over the data folder, loaded in the mode.
    std::unique_ptr<qb::SceneLoader> load(int mediaId = qb::PXLMEDIA_BEAR, int mode = qb::kFlatScene)
    {
        // The scene is chosen and the paths are set before loading. The result of loadScene is not
        // looked at, since the tests expect failures to arrive as a SceneError. Read and write
        // path are the same folder here, so the cache lands beside the scene files.
        auto loader = std::make_unique<qb::SceneLoader>();
        loader->selectScene(mediaId);
        loader->setPaths(data(), data());
        loader->loadScene(mode);
        return loader;
    }

    // Only the bear scene is copied for each test; a test that uses another scene copies it
    // itself.
    void SetUp() override { copyScene(); }

    qb::testing::TempFolder folder{"qb scene"};
    lx::testing::LogCapture log;
};

TEST(SceneLoaderMedia, IdsSelectTheirSceneAndFolder)
{
    qb::SceneLoader loader;
    loader.selectScene(qb::PXLMEDIA_BRIDGE);
    EXPECT_EQ(loader.sceneFile(), "scene_bridge.xml");
    EXPECT_EQ(loader.mediaFolder(), "media/20/tone_map/");
    // An unknown id is stored, but the scene file stays that of the last known selection.
    loader.selectScene(9);
    EXPECT_EQ(loader.mediaId(), 9);
    EXPECT_EQ(loader.sceneFile(), "scene_bridge.xml");
    loader.selectScene(qb::PXLMEDIA_BEAR);
    EXPECT_EQ(loader.sceneFile(), "scene_bear.xml");
    EXPECT_EQ(loader.mediaFolder(), "media/20/sss/");
}

TEST_F(SceneLoaderTest, FirstLoadFlattensTheSceneAndWritesItsCache)
{
    const auto loader = load();
    EXPECT_EQ(loader->frameworkLoads(), 2) << "actors only, then the full scene";
    EXPECT_TRUE(log.contains(4, "Reload the scene"));
    EXPECT_TRUE(log.contains(3, "Save scene to dat files"));

    const qb::SceneDesc& d = loader->meshInfo();
    ASSERT_EQ(d.meshes.size(), 4u);
    EXPECT_EQ(d.meshCountStatic, 4);
    EXPECT_EQ(d.meshCountRigid + d.meshCountSkinned, 0);
    // Rigid meshes would start behind the four static ones.
    EXPECT_EQ(d.rigidOffset, 4);
    EXPECT_EQ(d.meshes[0].name, "sss_skin1_body");
    EXPECT_EQ(d.meshes[3].name, "floorShape");
    EXPECT_EQ(d.meshes[3].staticCounter, 3);
    // Four meshes need only three diffuse images, because two of them share the skin.
    EXPECT_EQ(d.textureCountDiffuse, 3) << "skin1, marble, floor";
    EXPECT_EQ(d.textureCountNormal, 0);
    EXPECT_EQ(qb::checkSceneArrays(d, loader->geometry()), "");
    // Static geometry has three indices to a triangle, and vertexCountStatic counts triangles.
    EXPECT_EQ(d.vertexCountStatic * 3u, loader->geometry().vertexIndices.size()) << "triangle soups";

    // the cache holds what was built
    qb::SceneDesc written;
    std::string error;
    ASSERT_TRUE(qb::readMeshJsonFile(scene() + "scene.json", written, &error)) << error;
    EXPECT_EQ(qb::writeMeshJson(written), qb::writeMeshJson(d));
    for (const char* file : kSceneDat) EXPECT_TRUE(fs::is_regular_file(scene() + "scene_dat/" + file)) << file;
    qb::SceneGeometry cached;
    qb::loadSceneDat(cached, scene());
    // The cache files hold no bone arrays, so these are taken over from the built scene to let the
    // comparison cover the eight stored arrays only.
    cached.boneWeights = loader->geometry().boneWeights;
    cached.boneIndices = loader->geometry().boneIndices;
    EXPECT_EQ(arrays(cached), arrays(loader->geometry()));

    loader->computeSceneSizes();
    // Three images of 64 x 64 texels at 3 bytes each make 36864 bytes.
    EXPECT_EQ(loader->sizes().diffuse, 3 * 64 * 64 * 3);
    // Clearing here means that the lines found below come from the printing and not from the load.
    log.clear();
    loader->printSceneInfo();
    EXPECT_TRUE(log.contains(3, "Static  mesh count     : 4"));
    EXPECT_TRUE(log.contains(3, "Triangles count        : " + std::to_string(d.vertexCountStatic)));
}

TEST_F(SceneLoaderTest, SecondLoaderReadsTheCacheAndWritesNothing)
{
    const std::string first = arrays(load()->geometry());
    // The snapshot is taken after the first load so that it includes the new cache; a rewritten
    // cache would otherwise go unnoticed.
    const FolderSnapshot before = snapshotFolder(scene());
    log.clear();
    const auto second = load();
    // A single framework load means that the cache was accepted, since a rebuild needs the full
    // scene as a second one.
    EXPECT_EQ(second->frameworkLoads(), 1);
    EXPECT_TRUE(second->scene()->m_rooms.empty()) << "the actors-only scene stays loaded";
    EXPECT_FALSE(log.contains(4, "Reload the scene"));
    EXPECT_EQ(arrays(second->geometry()), first);
    EXPECT_TRUE(snapshotFolder(scene()) == before) << "the second load changed the data folder";
}

TEST_F(SceneLoaderTest, StaticVerticesAreWorldPositionsTurnedATenthOfADegreeAboutZ)
{
    // the floor moved 2 along x in its room line: world and object positions differ
    replaceIn(scene() + "rooms.txt", "floorShape floor 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1",
              "floorShape floor 1 0 0 0 0 1 0 0 0 0 1 0 2 0 0 1");
    const auto flat = load();
    const auto full = load(qb::PXLMEDIA_BEAR, qb::kFullScene);
    // Flattened static meshes keep the order of the room's mesh list, so the same index m serves
    // on both sides.
    const std::vector<PXL::Mesh*>& meshes = full->scene()->m_rooms.at(0)->m_meshes;
    ASSERT_EQ(meshes.size(), flat->meshInfo().meshes.size());
    for (std::size_t m = 0; m < meshes.size(); ++m) {
        std::vector<PXL::Vector3D> world, normals;
        meshes[m]->GetWorldPositions(world);
        meshes[m]->GetWorldNormals(normals);
        const qb::VertexKey& key = flat->meshInfo().meshes[m].vertexKey;
        ASSERT_EQ(static_cast<std::size_t>(key.count), world.size());
        for (std::size_t v = 0; v < world.size(); ++v) {
            const PXL::Vector3D expected = turned(world[v]);
            // The vertices of all meshes lie in one array, so vertex v of a mesh is found at its
            // key's offset plus v.
            const PXL::Vector3D& stored = flat->geometry().vertexPoints[key.offset + v];
            ASSERT_NEAR(stored.x, expected.x, 1e-6f) << meshes[m]->m_name << " " << v;
            ASSERT_NEAR(stored.y, expected.y, 1e-6f);
            // A turn about Z leaves z alone, so it can be compared exactly, while x and y go
            // through sine and cosine and need a tolerance.
            ASSERT_EQ(stored.z, expected.z);
            ASSERT_EQ(std::memcmp(&flat->geometry().vertexNormals[key.offset + v], &normals[v], sizeof normals[v]), 0)
                << "normals are not turned";
        }
    }
    // An object-space x has to gain 2 before the turn. If the flattening used object positions
    // instead, this would be off by about 2.
    const PXL::Vector3D floorStart = flat->geometry().vertexPoints[flat->meshInfo().meshes[3].vertexKey.offset];
    const PXL::Vector3D objectStart = meshes[3]->m_mesh->m_vertex_attribs3[PXL::Mesh3::POSITION][0];
    EXPECT_NEAR(floorStart.x, turned({objectStart.x + 2, objectStart.y, objectStart.z}).x, 1e-5f);
}

TEST_F(SceneLoaderTest, SharedImageIsPackedOnceAsItsOwnTexels)
{
    const auto flat = load();
    // The full mode keeps the framework's own images in memory, which gives an independent source
    // to compare the packed texels with.
    const auto full = load(qb::PXLMEDIA_BEAR, qb::kFullScene);
    const std::vector<qb::MeshDesc>& meshes = flat->meshInfo().meshes;
    const qb::TextureKey& body = meshes[0].textureKeys.at(0);
    const qb::TextureKey& head = meshes[1].textureKeys.at(0);
    EXPECT_EQ(body.count, head.count) << "body and head share the skin image";
    EXPECT_EQ(body.offset, head.offset);
    EXPECT_EQ(meshes[2].textureKeys[0].count, 2);
    // The second image starts right behind the first, at 64 * 64 * 3 = 12288 bytes.
    EXPECT_EQ(meshes[2].textureKeys[0].offset, 64 * 64 * 3);
    EXPECT_EQ(flat->geometry().textureDiffuse.size(), 3u * 64 * 64 * 3);
    for (const qb::MeshDesc& m : meshes) {
        // Each mesh has three keys in the order diffuse, normal, mask, even where an image is
        // absent; number 0 then means that there is none.
        ASSERT_EQ(m.textureKeys.size(), 3u);
        EXPECT_EQ(m.textureKeys[1].textureType, qb::kTextureNormal);
        EXPECT_EQ(m.textureKeys[1].count, 0) << "no normal map";
        EXPECT_EQ(m.textureKeys[1].width, -1);
        EXPECT_EQ(m.textureKeys[2].textureType, qb::kTextureMask);
    }
    const PXL::Image* skin = full->scene()->m_rooms.at(0)->m_meshes[0]->m_material->m_textures[0]->m_image;
    // The byte comparison below holds only for an image already stored as RGB888, since other
    // formats are converted while packing.
    ASSERT_EQ(skin->GetFormat(), PXL::IMAGE_FORMAT_RGB888);
    EXPECT_EQ(std::memcmp(flat->geometry().textureDiffuse.data() + body.offset, skin->GetData(), 64 * 64 * 3), 0);
}

TEST_F(SceneLoaderTest, FrameworkModesLeaveTheCacheAlone)
{
    const FolderSnapshot before = snapshotFolder(scene());
    const auto actors = load(qb::PXLMEDIA_BEAR, qb::kActorsOnlyScene);
    EXPECT_TRUE(actors->scene()->m_rooms.empty());
    const auto full = load(qb::PXLMEDIA_BEAR, qb::kFullScene);
    EXPECT_EQ(full->scene()->m_rooms.size(), 1u);
    // The full mode fills the framework's scene but builds no flat description.
    EXPECT_TRUE(full->meshInfo().meshes.empty());
    EXPECT_TRUE(snapshotFolder(scene()) == before);
    EXPECT_FALSE(fs::exists(scene() + "scene.json"));
}

// A cache that does not belong to the scene's present files, or whose arrays disagree with
// its description, is rebuilt; the rebuilt cache then serves the next load.
TEST_F(SceneLoaderTest, DamagedOrForeignCacheIsRebuilt)
{
    copyScene("media/20/vcm/gummybear/");
    const std::string fresh = arrays(load()->geometry());
    const std::string freshText = readText(scene() + "scene.json");
    // This load is made only for the cache it writes in the martini folder; the loader itself is
    // dropped.
    load(qb::PXLMEDIA_MARTINI);
    const std::string martini = scene("media/20/vcm/gummybear/");

    struct Case {
        const char* name;
        void (*spoil)(const std::string& bear, const std::string& martini);
    } cases[] = {
        {"points cut short", [](const std::string& bear, const std::string&) {
             // A point takes 12 bytes, so 13 fewer cost one whole point and part of another: the
             // file now yields two points less than the description needs.
             fs::resize_file(bear + "scene_dat/vertexPoints.dat", fs::file_size(bear + "scene_dat/vertexPoints.dat") - 13);
         }},
        {"index past its mesh", [](const std::string& bear, const std::string&) {
             // Opening for both input and output keeps the rest of the file, where output alone
             // would empty it. The two bytes turn the first index into 65535.
             std::fstream f(bear + "scene_dat/vertexIndices.dat", std::ios::in | std::ios::out | std::ios::binary);
             f.write("\xff\xff", 2);
         }},
        {"texels missing", [](const std::string& bear, const std::string&) { fs::remove(bear + "scene_dat/textureDiffuse.dat"); }},
        {"texture past its texels", [](const std::string& bear, const std::string&) {
             // 24576 is where the third image starts, 2 * 12288. From 30000 on, its 12288 bytes
             // would end at 42288, past the 36864 bytes stored.
             replaceIn(bear + "scene.json", "\"offset\": 24576", "\"offset\": 30000");
         }},
        {"description unreadable", [](const std::string& bear, const std::string&) { writeText(bear + "scene.json", "{"); }},
        {"cache of another scene", [](const std::string& bear, const std::string& other) {
             fs::copy(other + "scene.json", bear + "scene.json", fs::copy_options::overwrite_existing);
             fs::copy(other + "scene_dat", bear + "scene_dat", fs::copy_options::overwrite_existing);
         }},
    };
    for (const Case& c : cases) {
        // Each round relies on the rebuild of the round before it: the cache is whole again when
        // the next damage is done.
        c.spoil(scene(), martini);
        log.clear();
        const auto loader = load();
        EXPECT_TRUE(log.contains(4, "Reload the scene")) << c.name;
        EXPECT_EQ(arrays(loader->geometry()), fresh) << c.name;
        // The rebuilt description has to equal the first one to the byte, so building must give
        // the same result each time.
        EXPECT_EQ(readText(scene() + "scene.json"), freshText) << c.name;
        // A further load has to accept the new cache, or the loader would rebuild on each start
        // without any visible fault.
        EXPECT_EQ(load()->frameworkLoads(), 1) << c.name << ": the rebuilt cache is not used";
    }
}

TEST_F(SceneLoaderTest, ChangedSceneFilesRebuildTheCache)
{
    const auto before = load();
    ASSERT_EQ(before->meshInfo().meshCountStatic, 4);
    std::string rooms = readText(scene() + "rooms.txt");
    // Cutting at the last match removes the floor's line and whatever follows it, which leaves
    // three static meshes.
    writeText(scene() + "rooms.txt", rooms.substr(0, rooms.rfind("floorShape xRoom_bear")));
    log.clear();
    const auto after = load();
    EXPECT_TRUE(log.contains(4, "Reload the scene"));
    EXPECT_EQ(after->meshInfo().meshCountStatic, 3) << "the cache of the old scene was used";
    EXPECT_EQ(after->frameworkLoads(), 2);

    // files that are not the scene's own do not make it stale
    writeText(scene() + "camera/sss_camera0.txt", "1 2 3\n0 0 0\n0 1 0\n6\n0\n0\n");
    writeText(scene() + "meshes/bear_bodyShape.lod", "derived");
    EXPECT_EQ(load()->frameworkLoads(), 1);
}

TEST_F(SceneLoaderTest, SkinnedMeshesTakeTheirBonesFromTheLoadedActors)
{
    copyScene("media/20/subdiv/");
    const auto built = load(qb::PXLMEDIA_SNAKE);
    const qb::SceneDesc& d = built->meshInfo();
    ASSERT_EQ(d.meshCountSkinned, 1);
    // There is no rigid mesh in this scene, so the first entry behind the static ones is the
    // skinned one.
    const qb::MeshDesc& snake = d.meshes.at(d.meshCountStatic);
    EXPECT_EQ(snake.meshType, qb::kSkinnedMesh);
    EXPECT_EQ(snake.skinnedKey.actorIndex, 0);
    EXPECT_EQ(snake.skinnedKey.offset, 0);
    EXPECT_EQ(snake.skinnedKey.count, snake.vertexKey.count);
    // There is one weight element to a vertex and four bone indices.
    EXPECT_EQ(built->geometry().boneWeights.size(), static_cast<std::size_t>(snake.vertexKey.count));
    EXPECT_EQ(built->geometry().boneIndices.size(), 4u * snake.vertexKey.count);
    const PXL::Mesh3& geometry = *built->scene()->m_actors.at(0)->m_meshes.at(0)->m_mesh;
    // The skinned mesh comes last, so its points run from its offset to the end of the array. They
    // match the actor's object-space points exactly: only static meshes are moved to world space
    // and turned.
    EXPECT_EQ(bytes(std::vector<PXL::Vector3D>(built->geometry().vertexPoints.begin() + snake.vertexKey.offset,
                                               built->geometry().vertexPoints.end())),
              bytes(geometry.m_vertex_attribs3[PXL::Mesh3::POSITION]))
        << "moving meshes keep their object-space vertices";

    const auto cached = load(qb::PXLMEDIA_SNAKE);
    EXPECT_EQ(cached->frameworkLoads(), 1);
    // This comparison includes the bone arrays, which no cache file holds. They can match only
    // because the actors, loaded before the cache is read, supply them again.
    EXPECT_EQ(arrays(cached->geometry()), arrays(built->geometry()));

    // a description naming an actor the scene lacks is rebuilt, not followed
    replaceIn(scene("media/20/subdiv/") + "scene.json", "\"actorIndex\": 0", "\"actorIndex\": 7");
    log.clear();
    const auto rebuilt = load(qb::PXLMEDIA_SNAKE);
    EXPECT_TRUE(log.contains(4, "Reload the scene"));
    EXPECT_EQ(rebuilt->meshInfo().meshes.at(d.meshCountStatic).skinnedKey.actorIndex, 0);
}

TEST_F(SceneLoaderTest, CacheThatCannotBeWrittenFailsWithTheReason)
{
    // A plain file under the folder's name keeps the folder from being created.
    writeText(scene() + "scene_dat", "a file where the folder goes");
    try {
        load();
        FAIL() << "no error";
    } catch (const qb::SceneError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("FATAL ERROR: Could not create " + scene() + "scene_dat/", 0), 0u) << e.what();
        EXPECT_TRUE(log.contains(5, e.what()));
    }
    // The first obstacle has to go, or the second load would stop at it again and never reach the
    // saving of the description.
    fs::remove(scene() + "scene_dat");
    // A folder under the name scene.json can be neither read as a cache nor opened as a file for
    // writing, so the load rebuilds and then fails on saving.
    fs::create_directories(scene() + "scene.json");
    EXPECT_THROW(load(), qb::SceneError) << "a description that cannot be saved";
}

TEST_F(SceneLoaderTest, SceneThatDoesNotLoadFailsWithTheReason)
{
    // a track the framework cannot read: its status
    writeText(scene() + "animations/xHDR_hdr_exposure", "not a track");
    try {
        load();
        FAIL() << "no error";
    } catch (const qb::SceneError& e) {
        EXPECT_STREQ(e.what(), "FATAL ERROR: Faild to load PXL scene. Error code : FILE_NOT_FOUND");
        EXPECT_TRUE(log.contains(5, e.what()));
    }
    // no scene file at all: not an empty scene
    fs::remove(scene() + "scene_bear.xml");
    try {
        load();
        FAIL() << "no error";
    } catch (const qb::SceneError& e) {
        EXPECT_EQ(std::string(e.what()), "FATAL ERROR: Could not load " + scene() + "scene_bear.xml");
    }
}

// A test whose initialisation loads the scene: a scene error ends it as FAILED with the text.
class SceneHost : public qb::TestBaseQB {
protected:
    // A SceneError thrown by the loader leaves this method; the base class has to catch it and
    // turn it into a failed result.
    bool appInitialize() override
    {
        loader.selectScene(qb::PXLMEDIA_BEAR);
        loader.setPaths(qb::Resources::instance().readPath(), qb::Resources::instance().readPath());
        return loader.loadScene(qb::kFlatScene);
    }
    // Running and terminating succeed here, so a failed result can only come from the
    // initialisation.
    bool appRun() override { return true; }
    bool appTerminate() override { return true; }
    std::string resultUnit() override { return "triangles"; }

    qb::SceneLoader loader;
};

TEST_F(SceneLoaderTest, SceneErrorEndsTheTestFailedWithItsText)
{
    fs::remove(scene() + "scene_bear.xml");
    tfw::Descriptor descriptor;
    descriptor.setTestId("scene_host");
    // The host reads its paths from the shared resources, which get them from this environment, so
    // they have to be set before setConfig and init.
    descriptor.environment().setReadPath(data());
    descriptor.environment().setWritePath(folder.path() + "/");
    SceneHost host;
    host.setConfig(descriptor.toJsonString(false));
    // The error must come back as false here; an exception that got through init would end the
    // test at this line.
    EXPECT_FALSE(host.init());
    tfw::ResultGroup group;
    std::string error;
    // The result is read back from its JSON text, so the error message also has to survive being
    // written and parsed.
    ASSERT_TRUE(group.fromJsonString(host.resultJson(), &error)) << error;
    const tfw::Result& result = group.results().at(0);
    EXPECT_EQ(result.status(), tfw::Result::FAILED);
    EXPECT_NE(result.errorString().find("FATAL ERROR: Could not load " + scene() + "scene_bear.xml"), std::string::npos)
        << result.errorString();
}

}  // namespace

namespace {

// Caches go under the write path and are found there by the next load.
TEST_F(SceneLoaderTest, CacheIsWrittenAndFoundUnderTheWritePath)
{
    const std::string writePath = folder.path() + "/written/";
    // The fixture's own load uses one folder for reading and writing, so this test needs a loader
    // with the two kept apart. The write folder does not exist yet, and the loader has to create
    // it.
    const auto loadSplit = [&] {
        auto loader = std::make_unique<qb::SceneLoader>();
        loader->selectScene(qb::PXLMEDIA_BEAR);
        loader->setPaths(data(), writePath);
        loader->loadScene(qb::kFlatScene);
        return loader;
    };
    const std::string built = arrays(loadSplit()->geometry());
    EXPECT_FALSE(fs::exists(scene() + "scene.json")) << "the read path is not written";
    EXPECT_TRUE(fs::is_regular_file(writePath + kBear + "scene.json"));
    const auto cached = loadSplit();
    // One framework load shows that the cache was looked up under the write path, as the read path
    // holds no scene.json.
    EXPECT_EQ(cached->frameworkLoads(), 1);
    EXPECT_EQ(arrays(cached->geometry()), built);
}

}  // namespace
