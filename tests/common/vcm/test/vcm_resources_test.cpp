// The path tracer's scene resources over the generated bar scene and sky: every group rebuilt
// into an empty write path, then read back without a write; a damaged or stale group is
// rebuilt alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "lx/testing/log_capture.h"
#include "qb/scene/scene_loader.h"
#include "qb/testing/folder_snapshot.h"
#include "qb/testing/temp_folder.h"
#include "vcm/rgbe_image.h"
#include "vcm/vcm_calculator.h"

using lx::testing::LogCapture;
using qb::testing::readFile;
using qb::testing::TempFolder;
using qb::testing::writeFile;

namespace {

// Drives the calculator's resource loading through real folders: the stage is read, and a
// temporary folder of the test's own takes the caches. What happened is judged by three traces:
// the log message of each rebuilt group, the files in the cache folder and the calculator's public
// arrays. Tests about reuse or damage first run one complete load, then change files and load
// again with a new calculator. The scene loader is shared by the suite and has to be set up before
// any calculator is pointed at it.
const std::string kStage = VCM_STAGE_DATA;
// One message per group, logged when that group is rebuilt. The tests take a missing message as
// proof that the cache was used, so these texts must stay equal to the logged ones.
const char* const kGroupMessages[] = {"Reloading env image!", "Reloading scene data!", "Reloading textures!",
                                      "Reloading lights!", "Reloading materials!"};
const char* const kCacheFiles[] = {"clEnvTex.dat", "clEnvDistribution.dat", "clMaxAngles.dat", "clTextureSet1.dat",
                                   "clNormalmaps.dat", "clTextureSet2.dat", "clTexOffsetVec0.dat",
                                   "clTexOffsetVec1.dat", "clTexOffsetVec2.dat", "clLights.dat",
                                   "clLightImportance.dat", "clMaterials.dat", "clMatIDs.dat"};

// The output, iteration and buffer steps do nothing, so that loadResources can be run and its
// arrays inspected without a device.
class Calculator : public vcm::QB_VCMCalculator {
public:
    void mapOutput() override {}
    void unmapOutput() override {}
    void warmUp() override {}
    void iterate() override {}
    void readOutput() override {}
    void release() override {}
    void allocateResourceBuffers() override {}
    void allocateComputeBuffers() override {}
};

// The scene loaded once (from the stage's own caches, nothing written); each test writes
// the resource caches into a folder of its own.
class VcmResources : public ::testing::Test {
protected:
    // The scene and both paths are chosen before loadScene, which works from them. Loading once
    // for the suite is enough because the tests only read from the loader.
    static void SetUpTestSuite()
    {
        loader = new qb::SceneLoader;
        loader->selectScene(qb::PXLMEDIA_MARTINI);
        loader->setPaths(kStage, kStage);
        loader->loadScene(qb::kFlatScene);
    }
    static void TearDownTestSuite()
    {
        delete loader;
        loader = nullptr;
    }

    // The file name is joined directly to kCacheFolder, so that constant has to end in a slash.
    // The temporary path has none, which is why one is added here and in load.
    std::string cache(const char* file) const { return write.path() + "/" + vcm::kCacheFolder + file; }

    // A fresh calculator over the stage (read) and the test's folder (write).
    void load(Calculator& c)
    {
        c.setPaths(kStage, write.path() + "/", loader);
        c.loadResources();
    }

    static qb::SceneLoader* loader;
    // The test framework makes a new fixture object for each test, so each one starts with an
    // empty write folder.
    TempFolder write{"vcm resources"};
};

qb::SceneLoader* VcmResources::loader = nullptr;

TEST_F(VcmResources, AnEmptyWritePathGetsEveryGroupAndASecondLoadWritesNothing)
{
    {
        // The block ends the first capture and the first calculator, so that the second log holds
        // the messages of the second load alone.
        LogCapture log;
        Calculator c;
        load(c);
        EXPECT_TRUE(log.contains(3, "Loading resources!"));
        for (const char* m : kGroupMessages) EXPECT_TRUE(log.contains(3, m)) << m;
        for (const char* f : kCacheFiles) EXPECT_TRUE(std::filesystem::is_regular_file(cache(f))) << f;
    }
    // Taken after the first load has filled the folder; an equal snapshot after the second load
    // shows that nothing was added, removed or changed.
    const qb::testing::FolderSnapshot before = qb::testing::snapshotFolder(write.path());
    LogCapture log;
    Calculator c;
    load(c);
    for (const char* m : kGroupMessages) EXPECT_FALSE(log.contains(3, m)) << m;
    EXPECT_EQ(qb::testing::snapshotFolder(write.path()), before);
    EXPECT_EQ(c.lights.size(), 2u);
    EXPECT_EQ(c.envLightIndex, 0);
    EXPECT_EQ(c.lightCount, 2.0f);
}

TEST_F(VcmResources, DeletingTheLightWeightsRebuildsBothLightFilesOnly)
{
    {
        Calculator first;
        load(first);
    }
    // a stand-in light file: one point light, so a rebuild is visible
    std::vector<vcm::LightRecord> one(1);
    // The file is well formed by itself, one whole record. If the loader kept it when the weights
    // are gone, there would be one light for two weights, and the size check below would see it.
    one[0].type = vcm::kPointLight;
    vcm::QB_VCMCalculator::dumpArray(one, cache("clLights.dat"));
    std::filesystem::remove(cache("clLightImportance.dat"));
    // Kept to show that rebuilding the lights leaves the materials file alone, byte for byte.
    const std::string materials = readFile(cache("clMaterials.dat"));

    LogCapture log;
    Calculator c;
    load(c);
    EXPECT_TRUE(log.contains(3, "Reloading lights!"));
    for (const char* m : {"Reloading env image!", "Reloading scene data!", "Reloading textures!", "Reloading materials!"})
        EXPECT_FALSE(log.contains(3, m)) << m;
    ASSERT_EQ(std::filesystem::file_size(cache("clLights.dat")), 2 * sizeof(vcm::LightRecord));
    ASSERT_EQ(std::filesystem::file_size(cache("clLightImportance.dat")), 2 * sizeof(float));
    ASSERT_EQ(c.lights.size(), 2u);
    EXPECT_EQ(c.lights[0].type, vcm::kEnvironmentLight);
    EXPECT_EQ(c.lights[1].type, vcm::kPointLight);
    EXPECT_EQ(c.lightImportance, (std::vector<float>{0.1f, 1.0f}));
    // The scene's radius travels in the fourth colour component of the environment light, as
    // defaultLights puts it there.
    EXPECT_FLOAT_EQ(c.lights[0].colour[3], c.sceneRadius);
    // Compared inside EXPECT_TRUE so that a failure prints the short message and not two binary
    // files.
    EXPECT_TRUE(readFile(cache("clMaterials.dat")) == materials) << "the materials were rewritten";
    // the selection distribution of the two weights
    ASSERT_EQ(c.lightDistribution.size(), 6u);
    // Six floats for two weights: the count, the two values divided by their mean 0.55, and three
    // cdf entries from index 3 on.
    EXPECT_EQ(vcm::intOf(c.lightDistribution[0]), 2);
    EXPECT_NEAR(c.lightDistribution[1], 0.1818f, 1e-4);
    EXPECT_NEAR(c.lightDistribution[2], 1.8182f, 1e-4);
    EXPECT_NEAR(c.lightDistribution[4], 0.0909f, 1e-4);
    EXPECT_NEAR(c.lightDistribution[5], 1.0f, 1e-6);
}

TEST_F(VcmResources, TheEnvironmentRecordIsTheSkyRaisedWithItsSize)
{
    Calculator c;
    load(c);
    const vcm::HdrImage sky = vcm::readRgbe(kStage + vcm::kSkyFile);
    const std::size_t texels = std::size_t(sky.width) * sky.height;
    // The width and the height are kept in the fourth floats of the first two texels, so a sky of
    // a single texel would have no place for its height.
    ASSERT_GT(texels, 1u);
    ASSERT_EQ(c.envTexels.size(), texels * 4);
    EXPECT_EQ(std::filesystem::file_size(cache("clEnvTex.dat")), texels * 16);
    EXPECT_EQ(vcm::intOf(c.envTexels[3]), sky.width);
    EXPECT_EQ(vcm::intOf(c.envTexels[7]), sky.height);
    // From the third texel on the fourth float is unused and stays 0. The stride samples the
    // picture instead of checking each texel.
    for (std::size_t i = 2; i < texels; i += 97) EXPECT_EQ(c.envTexels[i * 4 + 3], 0.0f) << i;
    for (std::size_t i = 0; i < texels; i += 331)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(c.envTexels[i * 4 + k], std::pow(5 * sky.pixels[i * 4 + k], 1.6f), 1e-4) << i;
    // The size of a 2D distribution record, 2h(w + 2) + 4, with one value for each texel of the
    // sky.
    ASSERT_EQ(c.envDistribution.size(), 2 * std::size_t(sky.height) * (sky.width + 2) + 4);
    EXPECT_EQ(std::filesystem::file_size(cache("clEnvDistribution.dat")), c.envDistribution.size() * 4);
    EXPECT_EQ(vcm::intOf(c.envDistribution[0]), sky.width);
    EXPECT_EQ(vcm::intOf(c.envDistribution[1]), sky.height);
    // the marginal cdf ends at 1; a bright sun makes its rows weigh more than the ground's
    EXPECT_NEAR(c.envDistribution[2 + 1 + 2 * std::size_t(sky.height)], 1.0f, 1e-5);
}

TEST_F(VcmResources, MaterialsFollowTheSceneMeshesAndTheirTextures)
{
    Calculator c;
    load(c);
    const qb::SceneDesc& desc = loader->meshInfo();
    // One record per mesh in the order of the description, so a mesh index is also a material id.
    ASSERT_EQ(c.materials.size(), desc.meshes.size());
    std::size_t triangles = 0;
    for (const qb::MeshDesc& m : desc.meshes) triangles += std::size_t(m.vertexKey.indicesCount / 3);
    ASSERT_EQ(c.materialIds.size(), triangles);
    // ids run mesh by mesh in description order
    std::size_t t = 0;
    for (std::size_t m = 0; m < desc.meshes.size(); ++m)
        for (int k = 0; k < desc.meshes[m].vertexKey.indicesCount / 3; ++k, ++t)
            ASSERT_EQ(c.materialIds[t], std::int32_t(m)) << desc.meshes[m].name;
    // Finds a record by the mesh's name through that shared index. An unknown name throws, so a
    // changed scene fails with the name instead of reading a wrong record.
    const auto byMesh = [&](const std::string& mesh) -> const vcm::MaterialRecord& {
        for (std::size_t m = 0; m < desc.meshes.size(); ++m)
            if (desc.meshes[m].name == mesh) return c.materials[m];
        throw std::runtime_error("no mesh " + mesh);
    };
    EXPECT_EQ(byMesh("wallsShape").type, vcm::kMatte);
    EXPECT_EQ(byMesh("standShape").type, vcm::kMetal);
    EXPECT_FLOAT_EQ(byMesh("glassShape").ior, 1.6f);
    EXPECT_FLOAT_EQ(byMesh("cherryShape").ior, 1.44f);
    // "liquid_martini" names no keyword: zero but for its normal map
    const vcm::MaterialRecord& liquid = byMesh("liquidShape");
    EXPECT_EQ(liquid.type, 0);
    EXPECT_EQ(liquid.ior, 0.0f);
    EXPECT_EQ(liquid.colourWidth, 0);
    // every texture reference lies inside its set, the colour sets gamma-decoded
    for (const vcm::MaterialRecord& m : c.materials) {
        EXPECT_LE(std::size_t(m.normalOffset) + std::size_t(m.normalWidth) * m.normalHeight, c.textureSets[1].size());
        // In a metal record the colour fields hold the bytes of floats, which make no sense as an
        // offset and a size. The normal map reference stays valid for each type and is checked
        // above without this condition.
        if (m.type != vcm::kMetal) {
            EXPECT_LE(std::size_t(m.colourOffset) + std::size_t(m.colourWidth) * m.colourHeight, c.textureSets[0].size());
        }
    }
    const vcm::MaterialRecord& walls = byMesh("wallsShape");
    // Without a texture on the walls, the texel comparison below would read at an offset that
    // means nothing.
    ASSERT_GT(walls.colourWidth * walls.colourHeight, 0);
    const std::vector<std::uint8_t>& diffuse = loader->geometry().textureDiffuse;
    const qb::TextureKey& key = desc.meshes[0].textureKeys[0];
    // The key above is taken from the first mesh, while the record was found by name; both have to
    // be the walls for the texels to match.
    ASSERT_EQ(desc.meshes[0].name, "wallsShape");
    const std::uint32_t texel = c.textureSets[0][std::size_t(walls.colourOffset)];
    const float red = float(diffuse[std::size_t(key.offset)]);
    // Red sits in the low byte, decoded with gamma 2.2 and cut to a whole number, not rounded: 128
    // gives (128 / 255)^2.2 x 255 = 55.98, stored as 55.
    EXPECT_EQ(texel & 0xff, std::uint32_t(std::clamp(std::pow(red / 255.0f, 2.2f) * 255.0f, 0.0f, 255.0f)));
}

TEST_F(VcmResources, AnglesAreZeroForFaceNormalsAndCappedForPerpendicularOnes)
{
    // one triangle in the xy plane: face normal along -z or +z
    const std::vector<qb::cm::Float4> positions = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}};
    const std::vector<qb::cm::Float4> normals = {{0, 0, 1, 0}, {0, 0, -1, 0}, {1, 0, 0, 0}};
    Calculator c;
    // The calculator is given pointers to these vectors, so they have to be set before the load
    // and outlive it.
    c.setCornerGeometry(&positions, &normals);
    load(c);
    ASSERT_EQ(c.maxAngles.size(), 3u);
    EXPECT_NEAR(c.maxAngles[0], 0.0f, 1e-3);
    // A normal pointing exactly away from the other one also gives 0, so the sign of its cosine
    // with the face normal doesn't count.
    EXPECT_NEAR(c.maxAngles[1], 0.0f, 1e-3);
    EXPECT_FLOAT_EQ(c.maxAngles[2], 3.14159265f / 2);  // acos(0) x 1.03632 is capped
    // a normal 60 degrees off the face: acos(0.5) x (1 + 0.03632 x 0.25)
    const std::vector<qb::cm::Float4> tilted = {{0, 0.8660254f, 0.5f, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}};
    Calculator d;
    d.setCornerGeometry(&positions, &tilted);
    // The first calculator left a file with three angles, the right number for this triangle too.
    // Left in place, it would be read back and the tilted normal would never be used.
    std::filesystem::remove(cache("clMaxAngles.dat"));
    load(d);
    EXPECT_NEAR(d.maxAngles[0], 1.0471976f * 1.00908f, 1e-4);
}

// A damaged or stale group is read from neither folder and rebuilt alone.
TEST_F(VcmResources, DamagedOrStaleGroupsAreRebuilt)
{
    {
        // A complete load gives each case an intact file to damage.
        Calculator first;
        load(first);
    }
    // The result ignores the good content and is n zero bytes. The sizes stand for small but whole
    // arrays where needed: 8 bytes are two ids, 12 are three angles, 64 are four sky texels.
    const auto cut = [](std::size_t n) { return [n](const std::string&) { return std::string(n, '\0'); }; };
    const struct {
        const char* label;
        const char* file;
        std::function<std::string(const std::string&)> damage;
        const char* message;
    } cases[] = {
        {"ids with two bytes over", "clMatIDs.dat", [](const std::string& g) { return g + "xx"; }, "Reloading materials!"},
        {"ids for fewer triangles", "clMatIDs.dat", cut(8), "Reloading materials!"},
        {"an id past the materials", "clMatIDs.dat",
         [](std::string g) {
             // Overwrites the first id with 1048576 and leaves the file's size as it was, so only
             // a check of the ids against the number of materials can find it.
             const std::int32_t huge = 1 << 20;
             std::memcpy(g.data(), &huge, sizeof huge);
             return g;
         },
         "Reloading materials!"},
        {"a texture past its set", "clMaterials.dat",
         [](std::string g) {
             // The offset 2^28 is placed in the first record alone; again the size stays right,
             // and the reference has to be compared with the texture set.
             const std::int32_t huge = 1 << 28;
             std::memcpy(g.data() + offsetof(vcm::MaterialRecord, normalOffset), &huge, sizeof huge);
             return g;
         },
         "Reloading materials!"},
        {"angles of another scene", "clMaxAngles.dat", cut(12), "Reloading scene data!"},
        {"texture set of another scene", "clTextureSet1.dat", cut(16), "Reloading textures!"},
        {"sky texels disagreeing with their size", "clEnvTex.dat", cut(64), "Reloading env image!"},
        {"sky distribution cut short", "clEnvDistribution.dat",
         [](const std::string& g) { return g.substr(0, g.size() - 4); }, "Reloading env image!"},
        {"one weight for two lights", "clLightImportance.dat", cut(4), "Reloading lights!"},
        {"a light record cut short", "clLights.dat", cut(200), "Reloading lights!"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.label);
        // Cases share one folder, so each relies on the one before it having restored its file.
        // That is also why the rebuilt file is compared with the good one at the end.
        const std::string good = readFile(cache(k.file));
        const std::string bad = k.damage(good);
        writeFile(cache(k.file), bad);
        LogCapture log;
        Calculator c;
        load(c);
        // Compares two truth values for each message, so the expected group must be rebuilt and
        // the other four must not.
        for (const char* m : kGroupMessages) EXPECT_EQ(log.contains(3, m), std::string(m) == k.message) << m;
        // A rebuild has to give the same bytes as the first load, so cached files can't hold
        // anything that changes from run to run.
        EXPECT_TRUE(readFile(cache(k.file)) == good) << "not rewritten with the rebuilt group";
    }
}

}  // namespace
