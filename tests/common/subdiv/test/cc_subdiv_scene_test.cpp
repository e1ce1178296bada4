/*
 * Tests reading of control mesh files, the on-disk table cache and texture loading, with generated
 * cubes in temporary folders instead of real media. Folders lays down the mesh files, SceneAt
 * points a new scene at them, and tablesFor takes that scene through the cache or a rebuild.
 * Scenes are created anew between steps, so what one run hands to the next travels through the
 * files alone. sameStored then decides whether two runs ended with the same tables.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "qb/image_files.h"
#include "qb/resources.h"
#include "qb/testing/temp_folder.h"
#include "subdiv/cc_subdiv_scene.h"
#include "subdiv/cc_table_builder.h"
#include "subdiv_fixtures.h"
#include "subdiv_meshes.h"

using subdivtest::Cube;

namespace {

namespace fs = std::filesystem;

// The parent folders are created first because ofstream does not create them. The stream is a
// temporary, so it is flushed and closed before the function returns, and a second call on the
// same path replaces the old content.
void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A path that cannot be opened gives an empty vector, not an exception.
std::vector<std::uint8_t> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Overwrites bytes in place and never grows the buffer. The ASSERT returns from poke alone, so on
// a bad offset the copy is skipped while the calling test carries on with unchanged bytes.
template <class T>
void poke(std::vector<std::uint8_t>& bytes, std::size_t at, T value)
{
    ASSERT_LE(at + sizeof value, bytes.size());
    std::memcpy(&bytes.at(at), &value, sizeof value);
}

// A read folder with both control meshes (a shared-corner cube and a split one) and a
// separate write folder, as the host gets them from the environment.
struct Folders {
    qb::testing::TempFolder read{"subdiv read"};
    qb::testing::TempFolder write{"subdiv write"};

    Folders()
    {
        // Mesh 0 is the cube whose faces share 8 vertices. Mesh 1 has separate vertices for each
        // face, 24 in all, so the two meshes cover tables without and with seam twins.
        writeBytes(read.file("media/20/subdiv/meshes/snake_meshShape.sub"), subdivgen::SubFile(Cube(false)));
        writeBytes(read.file("media/20/subdiv/meshes/trunkShape.sub"), subdivgen::SubFile(Cube(true)));
    }
};

// The host's table step: the cache, or on any failure a rebuild that writes it.
bool tablesFor(CCSubdivScene& scene, const Folders& f, CCSubdivTableBuilder& builder)
{
    // The levels are set before anything else since computeLevelSizes at the end derives its sizes
    // from them.
    scene.params()[0].level = 2;
    scene.params()[1].level = 2;
    builder.setScene(&scene);
    bool rebuilt = false;
    try {
        scene.readTableCache();
    } catch (const std::exception&) {
        // Any std::exception from the reader counts as an unusable cache. The return value is what
        // lets a test tell a rebuild from a successful read.
        rebuilt = true;
        // The order matters: the control meshes supply the level-0 arrays, the counts come from
        // those arrays, and the tables must be complete before they are written to the cache.
        scene.loadControlMeshes();
        builder.countElements();
        builder.buildTables();
        scene.writeTableCache();
    }
    // Needed on both paths, as the round-trip test compares levelVertexCount of a rebuilt scene
    // with that of a scene filled from the cache.
    builder.computeLevelSizes();
    (void)f;
    return rebuilt;
}

// The mesh set pointed at the folders without loading textures (they are not needed for
// the tables).
struct SceneAt {
    CCSubdivScene scene;
    CCSubdivTableBuilder builder;
    explicit SceneAt(const Folders& f) { scene.setPaths(f.read.path(), f.write.path()); }
};

// Adds checks to compareMeshes: the two index lists are compared entry by entry, the other arrays
// named here by length only. A change of value inside texCoord or normal is therefore not caught
// by these added checks.
bool sameStored(const CCIndexTable& a, const CCIndexTable& b)
{
    return CCSubdivTableBuilder::compareMeshes(a, b, a.position, b.position) && a.faceOffset.size() == b.faceOffset.size() &&
           a.edgeVertices.size() == b.edgeVertices.size() && a.vertexAdjacency.size() == b.vertexAdjacency.size() &&
           a.edgeVertexList == b.edgeVertexList && a.triangleIndex == b.triangleIndex &&
           a.texCoord.size() == b.texCoord.size() && a.normal.size() == b.normal.size();
}

}  // namespace

TEST(SubDivMesh, UnpacksVerticesFacesAndTriangles)
{
    qb::testing::TempFolder dir;
    writeBytes(dir.file("cube.sub"), subdivgen::SubFile(Cube(false)));
    SubDivMesh m;
    m.readSub(dir.file("cube.sub"));
    CCIndexTable t;
    m.unpack(t);
    const pxlgen::QuadMesh cube = Cube(false);
    ASSERT_EQ(t.position.size(), 8u);
    // The w component is the weight that edge sharpness is averaged from, so zero means a control
    // mesh starts out smooth.
    for (std::size_t v = 0; v < 8; ++v) {
        EXPECT_EQ(t.position[v].x, cube.positions[v].x);
        EXPECT_EQ(t.position[v].z, cube.positions[v].z);
        EXPECT_EQ(t.position[v].w, 0.0f);
        EXPECT_EQ(t.texCoord[v].x, cube.uvs[v].x);
    }
    ASSERT_EQ(t.faceOffset.size(), 6u);
    ASSERT_EQ(t.triangleIndex.size(), 36u);
    // Each quad is split into corners 0, 1, 2 and 2, 3, 0, so six faces give 36 indices and those
    // of face 1 begin at index 6. Testing the second face also covers the use of its offset into
    // faceVertex.
    const int s = t.faceOffset[1];
    const int expected[6] = {t.faceVertex[s], t.faceVertex[s + 1], t.faceVertex[s + 2],
                             t.faceVertex[s + 2], t.faceVertex[s + 3], t.faceVertex[s]};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(t.triangleIndex[6 + k], expected[k]);
}

TEST(SubDivMesh, AFaceOfFiveCornersGivesOneTriangle)
{
    SubDivMesh m;
    m.counts[4] = 5;
    m.texCoords.assign(10, 0.0f);
    m.positions.assign(3, 0.0f);
    m.normals.assign(3, 0.0f);
    m.tangents.assign(3, 0.0f);
    m.faceOffsets = {0};
    m.faceValences = {5};
    // The corners run downwards so that face order and vertex order differ. The expected triangle
    // 4, 3, 2 is the first three corners as listed; corners 1 and 0 add no triangle.
    m.faceVertexIndices = {4, 3, 2, 1, 0};
    CCIndexTable t;
    m.unpack(t);
    EXPECT_EQ(t.triangleIndex, (std::vector<std::int32_t>{4, 3, 2}));
}

TEST(SubDivMesh, MalformedFilesAreRefusedWithTheirPath)
{
    // Each case below damages its own copy of this valid file in one place, so a refusal can be
    // put down to that one change.
    const std::vector<std::uint8_t> good = subdivgen::SubFile(Cube(false));
    // offsets: 5 counts (20 bytes), then 24 corner groups of four 16-bit indices
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"cut in the counts", std::vector<std::uint8_t>(good.begin(), good.begin() + 10)});
    // The counts take 20 bytes and the 24 corner groups 24 * 4 * 2 = 192, so this cut leaves 40
    // bytes of the data that follows them.
    cases.push_back({"cut in the positions", std::vector<std::uint8_t>(good.begin(), good.begin() + 20 + 192 + 40)});
    // The file ends with 16-bit face vertex indices, so dropping two bytes removes exactly the
    // last one.
    cases.push_back({"cut in the face vertices", std::vector<std::uint8_t>(good.begin(), good.end() - 2)});
    std::vector<std::uint8_t> huge = good;
    // The largest signed 32-bit value: a size computed from it in 32 bits would overflow, so the
    // count has to be checked against the file length without wrapping.
    poke<std::int32_t>(huge, 0, 0x7fffffff);
    cases.push_back({"position count beyond the file", huge});
    std::vector<std::uint8_t> negative = good;
    poke<std::int32_t>(negative, 4, -4);
    cases.push_back({"negative corner count", negative});
    std::vector<std::uint8_t> vertex = good;
    // The vertex index is the fourth 16-bit value of a corner group, hence the 6 bytes past the
    // counts. Valid values are 0 to 7, which makes 8 the first bad one.
    poke<std::uint16_t>(vertex, 20 + 6, 8);  // corner 0's vertex index, 8 vertices
    cases.push_back({"corner names a ninth vertex", vertex});
    std::vector<std::uint8_t> position = good;
    poke<std::uint16_t>(position, 20, 9);
    cases.push_back({"corner names a tenth position", position});
    std::vector<std::uint8_t> face = good;
    poke<std::uint16_t>(face, good.size() - 2, 60000);
    cases.push_back({"face vertex out of range", face});
    qb::testing::TempFolder dir;
    for (const Case& c : cases) {
        // The case name doubles as the file name, so the path looked for in the message is
        // different for each case.
        const std::string path = dir.file(std::string(c.name) + ".sub");
        writeBytes(path, c.bytes);
        SubDivMesh m;
        // A plain try block is used because the message has to be inspected as well as the type.
        // An exception of another type is not caught here and fails the test.
        try {
            m.readSub(path);
            ADD_FAILURE() << c.name << ": read";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << c.name << ": " << e.what();
        }
    }
    SubDivMesh m;
    EXPECT_THROW(m.readSub(dir.file("missing.sub")), std::runtime_error);
}

TEST(CCSubdivScene, CacheRoundTripUnderTheWritePath)
{
    Folders f;
    SceneAt first(f);
    // The write folder starts empty, so the first run has to report a rebuild.
    ASSERT_TRUE(tablesFor(first.scene, f, first.builder));
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(fs::exists(f.write.file("media/20/subdiv/subdivMesh" + std::to_string(i) + ".dat")));
        EXPECT_FALSE(fs::exists(f.read.file("media/20/subdiv/subdivMesh" + std::to_string(i) + ".dat")))
            << "the data folder stays as synchronised";
    }
    // This scene starts without tables, so whatever it holds afterwards was read from the cache
    // files.
    SceneAt second(f);
    ASSERT_FALSE(tablesFor(second.scene, f, second.builder)) << "the cache is read";
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(sameStored(first.scene.meshTables(i), second.scene.meshTables(i))) << "mesh " << i;
        EXPECT_TRUE(second.scene.meshTables(i).vertexReserved.empty()) << "mesh " << i;
        const CCSubdivParams &a = first.scene.params()[i], &b = second.scene.params()[i];
        EXPECT_EQ(a.faceCount, b.faceCount);
        EXPECT_EQ(a.cornerCount, b.cornerCount);
        EXPECT_EQ(a.edgeCount, b.edgeCount);
        EXPECT_EQ(a.vertexCount, b.vertexCount);
        EXPECT_EQ(a.levelVertexCount, b.levelVertexCount);
    }
    // The split cube has 12 paired edges and a twin for each, 24 together; a reader that restored
    // only the paired ones would give 12.
    EXPECT_EQ(second.scene.params()[1].edgeCount, 24) << "the split cube's twins come back";
}

TEST(CCSubdivScene, AMissingCacheOfMeshOneRebuildsBoth)
{
    Folders f;
    SceneAt fresh(f);
    ASSERT_TRUE(tablesFor(fresh.scene, f, fresh.builder));
    const std::string cache0 = f.write.file("media/20/subdiv/subdivMesh0.dat");
    const std::string cache1 = f.write.file("media/20/subdiv/subdivMesh1.dat");
    // Both files are kept in memory before one is deleted, for the byte comparison at the end.
    const std::vector<std::uint8_t> bytes0 = readBytes(cache0), bytes1 = readBytes(cache1);
    fs::remove(cache1);

    SceneAt again(f);
    // The cache of mesh 0 is still intact here, yet the read fails as a whole: the two meshes are
    // either both taken from the cache or both rebuilt.
    EXPECT_THROW(again.scene.readTableCache(), std::runtime_error);
    EXPECT_TRUE(again.scene.meshTables(0).position.empty()) << "mesh 0's tables are emptied for the rebuild";
    // The same scene object is used again after its failed read, which shows that the failure
    // leaves it fit for a rebuild.
    ASSERT_TRUE(tablesFor(again.scene, f, again.builder));
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(sameStored(fresh.scene.meshTables(i), again.scene.meshTables(i))) << "mesh " << i;
    // Equal bytes require the table building to be deterministic, with the same order of edges and
    // neighbours on each run.
    EXPECT_EQ(readBytes(cache0), bytes0);
    EXPECT_EQ(readBytes(cache1), bytes1);
}

TEST(CCSubdivScene, MalformedOrStaleCachesAreRebuilt)
{
    // The lambdas capture nothing and so convert to a plain function pointer. Each one damages
    // files on disk only, after a valid cache has been written.
    struct Case {
        const char* name;
        void (*spoil)(const Folders&);
    };
    const Case cases[] = {
        {"truncated", [](const Folders& f) {
             const std::string p = f.write.file("media/20/subdiv/subdivMesh0.dat");
             std::vector<std::uint8_t> b = readBytes(p);
             b.resize(b.size() / 2);
             writeBytes(p, b);
         }},
        {"length beyond the file", [](const Folders& f) {
             const std::string p = f.write.file("media/20/subdiv/subdivMesh1.dat");
             std::vector<std::uint8_t> b = readBytes(p);
             // The first four bytes of the cache hold a length. 1 << 28 is positive, so a check
             // for negative values alone would let it through.
             poke<std::int32_t>(b, 0, 1 << 28);
             writeBytes(p, b);
         }},
        {"face vertex out of range", [](const Folders& f) {
             const std::string p = f.write.file("media/20/subdiv/subdivMesh0.dat");
             std::vector<std::uint8_t> b = readBytes(p);
             // The offset is 16 + 24 + 24 = 64, past 16 bytes and two runs of six 32-bit values.
             // The value 1000 is far beyond the cube's 8 vertices, while all lengths stay correct.
             poke<std::int32_t>(b, 16 + 4 * 6 + 4 * 6, 1000);  // first faceVertex entry
             writeBytes(p, b);
         }},
        {"control mesh changed", [](const Folders& f) {
             // Here the cache is left untouched and its source changes. Counts and indices stay
             // the same, so only a comparison of the stored data with the control mesh can reveal
             // that the cache is stale.
             pxlgen::QuadMesh moved = Cube(false);
             moved.positions[3].x = 1.5f;
             writeBytes(f.read.file("media/20/subdiv/meshes/snake_meshShape.sub"), subdivgen::SubFile(moved));
         }},
    };
    for (const Case& c : cases) {
        Folders f;
        {
            SceneAt first(f);
            ASSERT_TRUE(tablesFor(first.scene, f, first.builder)) << c.name;
        }
        c.spoil(f);
        // The refusal is checked on a scene of its own because tablesFor swallows the exception.
        // Two more scenes then rebuild the cache and read it back.
        SceneAt scene(f);
        EXPECT_THROW(scene.scene.readTableCache(), std::runtime_error) << c.name;
        SceneAt rebuilt(f);
        EXPECT_TRUE(tablesFor(rebuilt.scene, f, rebuilt.builder)) << c.name;
        SceneAt reread(f);
        EXPECT_FALSE(tablesFor(reread.scene, f, reread.builder)) << c.name << ": the rebuilt cache is good";
        EXPECT_TRUE(sameStored(rebuilt.scene.meshTables(0), reread.scene.meshTables(0))) << c.name;
    }
}

TEST(CCSubdivScene, MissingGrayTexturesAreMadeFromTheirColourSource)
{
    qb::testing::TempFolder read;
    const std::string folder = "media/20/subdiv/";
    fs::create_directories(read.file(folder));
    qb::Image rgb(4, 2, qb::Image::RGB8);
    // The image has 4 * 2 * 3 = 24 bytes, so the values run from 0 to 230 without wrapping and no
    // two are equal. A wrong channel or pixel would show up in the comparison below.
    for (std::size_t i = 0; i < rgb.byteCount(); ++i) rgb.data()[i] = std::uint8_t(10 * i);
    for (const char* name : {"albedo_rgb888", "normal_rgb888", "disp", "specular", "ao", "gloss"})
        qb::savePNG(rgb, read.file(folder + "box_" + name + ".png"), false);
    qb::Resources::instance().setReadPath(read.path());
    SubDivMesh m;
    m.loadTextures(read.path(), folder, "box");
    for (const char* name : {"disp", "specular", "ao", "gloss"})
        EXPECT_TRUE(fs::exists(read.file(folder + "box_" + name + "_gray.png"))) << name;
    const qb::Image& disp = m.texture(SubDivMesh::Displacement);
    ASSERT_EQ(disp.format(), qb::Image::GREY8);
    ASSERT_EQ(disp.byteCount(), 8u);
    // The gray value is the first channel of the source pixel, not a mean: pixel 1 is made of 30,
    // 40 and 50 and must give 30, where an average would give 40.
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(disp.data()[i], rgb.data()[3 * i]) << "pixel " << i;
    EXPECT_EQ(m.texture(SubDivMesh::Albedo).format(), qb::Image::RGB8);
    m.releaseTextures();
    EXPECT_EQ(m.texture(SubDivMesh::Albedo).format(), qb::Image::EMPTY);
    // The other textures, including the gray ones made above, are still in the folder, so the
    // second load can fail only for want of the albedo.
    fs::remove(read.file(folder + "box_albedo_rgb888.png"));
    SubDivMesh missing;
    EXPECT_THROW(missing.loadTextures(read.path(), folder, "box"), std::runtime_error) << "the albedo is required";
}
