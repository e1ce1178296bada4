/*
 * Builds mesh files byte by byte in a temporary data folder, reads them back and checks the vertex
 * streams, the skin binding and the error reports. Content comes from a chained byte builder,
 * usually starting with a common one-triangle prefix, and reaches the reader either directly
 * through the fixture or by name through a shared geometry list. Bones are looked up by name in
 * the actor's node tree, so a test must build that tree before it reads a skinned mesh. Log lines
 * are recorded, since some problems are only reported while others also make the read fail.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pxl/pxl_actor.h"
#include "pxl/pxl_io.h"
#include "pxl/pxl_mesh3.h"
#include "pxl/pxl_mesh_file.h"
#include "pxl/pxl_node.h"
#include "pxl/testing/factory_doubles.h"
#include "pxl/testing/file_layer.h"

using PXL::Mesh3;
using PXL::Vector3D;

namespace {

// Mesh file bytes built field by field.
class Bytes {
public:
    // Numbers are appended as they lie in memory, so the files use the byte order of the machine
    // running the test. Each call returns the builder for chaining.
    Bytes& u32(std::uint32_t v) { return raw(&v, 4); }
    Bytes& u16(std::uint16_t v) { return raw(&v, 2); }
    Bytes& f32(float v) { return raw(&v, 4); }
    // Consecutive values let a float reveal its position: in a stream starting at 0, the z of
    // vertex 2 is 3 * 2 + 2 = 8.
    Bytes& floats(std::size_t count, float first)
    {
        for (std::size_t i = 0; i < count; ++i) f32(first + float(i));
        return *this;
    }
    Bytes& text(const std::string& s) { return raw(s.data(), s.size()); }
    // A bone is stored as name length, name bytes without a terminator, then the weight.
    Bytes& influence(const std::string& bone, float weight) { return u32(std::uint32_t(bone.size())).text(bone).f32(weight); }
    const std::string& str() const { return m_bytes; }

private:
    Bytes& raw(const void* p, std::size_t n)
    {
        m_bytes.append(static_cast<const char*>(p), n);
        return *this;
    }
    // Holds binary data; zero bytes are fine because append is given a length.
    std::string m_bytes;
};

// Fields 1 to 8 of a one-triangle mesh with 3 vertices.
Bytes Triangle(std::uint32_t skinned)
{
    Bytes b;
    // Vertex count, index count, then three 16-bit indices: 14 bytes before the first stream.
    b.u32(3).u32(3).u16(0).u16(1).u16(2);
    // Positions, normals, tangents and first UV set start at 0, 100, 200 and 300, so a mixed-up
    // stream shows in its values. Together they take 44 bytes per vertex.
    b.floats(9, 0).floats(9, 100).floats(9, 200).floats(6, 300);
    // Ends with the skin flag; the caller appends influences for 1 or the second UV set for 0.
    b.u32(skinned);
    return b;
}

class MeshFileFixture : public ::testing::Test {
protected:
    void SetUp() override { PXL::File::SetDataPath(dir.path()); }

    // Reads meshes/<name> written with content into a new geometry.
    std::unique_ptr<Mesh3> read(const std::string& name, const std::string& content, int version, bool* ok = nullptr)
    {
        dir.write("meshes/" + name, content);
        auto geometry = std::make_unique<Mesh3>("meshes/" + name);
        PXL::AssetFile file("meshes/" + name, true);
        const bool read = PXL::ReadMesh(*geometry, &actor, file, version);
        // The geometry is returned even when the read fails; callers that care pass ok.
        if (ok) *ok = read;
        return geometry;
    }
    PXL::Node* joint(const std::string& name, PXL::Node* parent)
    {
        // Returns a plain pointer. The test itself must store the root in actor.m_root, while
        // children are linked through the parent argument.
        return new PXL::Node(name, PXL::OBJECT_NODE, parent, &actor);
    }
    int count(const std::string& line) const
    {
        int n = 0;
        for (const std::string& l : os.lines) n += l == line;
        return n;
    }

    // Members are destroyed in reverse order, so this one outlives the folder, the log and the
    // actor.
    pxltest::CleanPaths paths;
    pxltest::TempFolder dir;
    pxltest::RecordingOS os;
    PXL::Actor actor{"xActor_snake", true};
    pxltest::QBMeshFactory factory;
};

}  // namespace

TEST_F(MeshFileFixture, StreamsOfAPlainMeshAndItsOptionalColours)
{
    Bytes nine = Triangle(0);
    // Without skin data the second UV set follows the flag. The file then ends, which is valid and
    // means no colours.
    nine.floats(6, 400);
    auto plain = read("plain", nine.str(), 8);
    EXPECT_EQ(plain->m_vertex_indices[0], (std::vector<std::uint16_t>{0, 1, 2}));
    EXPECT_EQ(plain->m_vertex_indices[1], plain->m_vertex_indices[0]);  // version 6 to 9: copied
    EXPECT_EQ(plain->m_vertex_attribs3[Mesh3::POSITION][2].z, 8.f);
    EXPECT_EQ(plain->m_vertex_attribs3[Mesh3::NORMAL][0].x, 100.f);
    EXPECT_EQ(plain->m_vertex_attribs3[Mesh3::TANGENT][1].y, 204.f);
    EXPECT_EQ(plain->m_vertex_attribs2[Mesh3::UV0][1].x, 302.f);
    EXPECT_EQ(plain->m_vertex_attribs2[Mesh3::UV1][2].y, 405.f);
    EXPECT_TRUE(plain->m_vertex_attribs3[Mesh3::COLOR].empty());
    EXPECT_TRUE(plain->m_vertex_matrix_indices.empty());

    Bytes colored = nine;
    colored.floats(9, 500);
    auto withColors = read("colored", colored.str(), 8);
    ASSERT_EQ(withColors->m_vertex_attribs3[Mesh3::COLOR].size(), 3u);
    EXPECT_EQ(withColors->m_vertex_attribs3[Mesh3::COLOR][2].z, 508.f);

    // below version 8 the companion gives colours, which trailing colours then replace
    dir.write("meshes/plain_color", Bytes().floats(9, 700).str());
    // Both meshes get a companion file, named after the mesh with "_color" added; its values start
    // at 700 and trailing colours at 500, so the source can be told apart.
    dir.write("meshes/colored_color", Bytes().floats(9, 700).str());
    EXPECT_EQ(read("plain", nine.str(), 6)->m_vertex_attribs3[Mesh3::COLOR][0].x, 700.f);
    EXPECT_EQ(read("colored", colored.str(), 6)->m_vertex_attribs3[Mesh3::COLOR][0].x, 500.f);
    // The companion still exists here, but version 8 does not use it.
    EXPECT_TRUE(read("plain", nine.str(), 8)->m_vertex_attribs3[Mesh3::COLOR].empty());
}

TEST_F(MeshFileFixture, SkinBindsBonesByNameInTreeOrder)
{
    PXL::Node* root = joint("root", nullptr);
    actor.m_root.reset(root);
    PXL::Node* hip = joint("hip", root);
    joint("knee", hip);

    Bytes b = Triangle(1);
    // Each vertex has an influence count followed by its bones. The knee comes first in the file,
    // so a joint list in file order would differ from the expected tree order.
    b.u32(2).influence("knee", 0.75f).influence("hip", 0.25f);
    b.u32(1).influence("nobody", 1.f);
    b.u32(3).influence("nobody", 0.5f).influence("root", 0.25f).influence("knee", 0.25f);
    bool ok = false;
    auto g = read("skinned", b.str(), 6, &ok);
    // An unknown bone is logged but does not fail the read.
    ASSERT_TRUE(ok);

    ASSERT_EQ(g->m_joints.size(), 3u);  // root, hip, knee: pre-order, each once
    EXPECT_EQ(g->m_joints[0], root);
    EXPECT_EQ(g->m_joints[1], hip);
    EXPECT_EQ(g->m_joints[2]->m_name, "knee");
    EXPECT_EQ(g->m_vertex_attribs4[0], PXL::Vector4D(0.75f, 0.25f, 0, 0));
    // Four indices per vertex point into m_joints: knee is 2, hip is 1, and unused places are 0.
    // Vertex 2 gives 0 for the unknown bone, 0 for root and 2 for knee.
    EXPECT_EQ(g->m_vertex_matrix_indices,
              (std::vector<std::uint8_t>{2, 1, 0, 0, /*missing: root*/ 0, 0, 0, 0, 0, 0, 2, 0}));
    EXPECT_TRUE(g->m_vertex_attribs2[Mesh3::UV1].empty());
    // Room is made for the maximum number of bones, 12 floats each, not just for the three joints
    // in use.
    EXPECT_EQ(g->m_bone_matrices_packed.size(), 12u * PXL::g_max_bones);
    // Two vertices name the unknown bone, yet it is reported once.
    EXPECT_EQ(count("Error! Can not find bone: nobody for actor: xActor_snake mesh: meshes/skinned"), 1);
}

TEST_F(MeshFileFixture, TooManyBonesIsReportedWithTheCount)
{
    PXL::Node* root = joint("root", nullptr);
    actor.m_root.reset(root);
    // 32 children plus the root make 33 bones.
    for (int i = 1; i < 33; ++i) joint("b" + std::to_string(i), root);
    Bytes b;
    // 33 vertices without indices, then 11 floats per vertex and the skin flag.
    b.u32(33).u32(0).floats(33 * 3 * 3 + 33 * 2, 0).u32(1);
    // One bone per vertex brings each of the 33 joints into use.
    for (int i = 0; i < 33; ++i) b.u32(1).influence(i ? "b" + std::to_string(i) : "root", 1);
    bool ok = false;
    auto g = read("many", b.str(), 6, &ok);
    EXPECT_TRUE(ok);  // reading goes on
    EXPECT_EQ(g->m_joints.size(), 33u);
    EXPECT_TRUE(os.logged("Error! To many bones (33) in meshes/many"));
}

TEST_F(MeshFileFixture, HostileAndTruncatedFilesEndInAnError)
{
    // A real root lets the bone names resolve, so the five-influence case can fail only for its
    // count.
    actor.m_root.reset(joint("root", nullptr));
    Bytes plain = Triangle(0);
    plain.floats(6, 0);
    const std::string& whole = plain.str();
    Bytes fiveInfluences = Triangle(1);
    fiveInfluences.u32(5);
    for (int i = 0; i < 5; ++i) fiveInfluences.influence("root", 0.2f);
    Bytes longName = Triangle(1);
    longName.u32(1).influence(std::string(512, 'x'), 1);
    Bytes badIndex;
    // Index 3 is one past the last of three vertices; the rest of the file is complete.
    badIndex.u32(3).u32(3).u16(0).u16(1).u16(3).floats(33, 0).u32(0).floats(6, 0);
    Bytes tooManyVertices;
    // 16-bit indices reach 65536 vertices, so this is one too many.
    tooManyVertices.u32(65537).u32(0);
    Bytes hugeCounts;
    // The counts promise far more than the two bytes that follow, so they must be checked against
    // the file before they are believed.
    hugeCounts.u32(0xffffffffu).u32(0xffffffffu).u16(0);
    Bytes halfInfluence = Triangle(1);
    // The name claims four bytes, but only two follow.
    halfInfluence.u32(1).u32(4).text("ro");

    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"empty", ""},
        {"counts cut", whole.substr(0, 6)},
        {"indices cut", whole.substr(0, 10)},
        {"positions cut", whole.substr(0, 8 + 6 + 20)},
        {"skin flag missing", whole.substr(0, 8 + 6 + 3 * 44)},
        {"second UV set cut", whole.substr(0, whole.size() - 4)},
        {"trailing colours cut", whole + std::string(12, '\0')},
        {"five influences", fiveInfluences.str()},
        {"bone name of 512 bytes", longName.str()},
        {"influences cut", halfInfluence.str()},
        {"index past the vertices", badIndex.str()},
        {"more vertices than 16 bits", tooManyVertices.str()},
        {"counts past the file", hugeCounts.str()},
    };
    for (const auto& c : cases) {
        // Clearing the log ties the last line to the current case, and ok starts as true so that
        // only the reader can make it false.
        os.lines.clear();
        bool ok = true;
        read("hostile", c.content, 8, &ok);
        EXPECT_FALSE(ok) << c.name;
        // Stops here on an empty log, because back() on an empty vector is undefined.
        ASSERT_FALSE(os.lines.empty()) << c.name;
        // rfind with position 0 can match only at the start, so this tests for a prefix.
        EXPECT_EQ(os.lines.back().rfind("!!!error: ", 0), 0u) << c.name << ": " << os.lines.back();
    }

    PXL::Actor rootless("xActor_none", true);
    // A well-formed skinned mesh whose vertices have no influences; it still fails, because
    // neither owner offers a root to search.
    dir.write("meshes/skin", (Triangle(1).u32(0).u32(0).u32(0)).str());
    for (PXL::Actor* owner : {&rootless, static_cast<PXL::Actor*>(nullptr)}) {
        Mesh3 g("meshes/skin");
        PXL::AssetFile file("meshes/skin", true);
        EXPECT_FALSE(PXL::ReadMesh(g, owner, file, 6));
    }
}

TEST_F(MeshFileFixture, WrittenMeshesReadBackBitForBit)
{
    PXL::Node* root = joint("root", nullptr);
    actor.m_root.reset(root);
    PXL::Node* tail = joint("tail", root);
    Mesh3 source("meshes/snake");
    for (int i = 0; i < 4; ++i) {
        // 0.1 and 1/3 have no exact binary form, so a detour through shortened text would change
        // their bits.
        source.m_vertex_attribs3[Mesh3::POSITION].emplace_back(0.1f * i, 1.f / 3 + i, -7.25f);
        source.m_vertex_attribs3[Mesh3::NORMAL].emplace_back(0, 1, 0);
        source.m_vertex_attribs3[Mesh3::TANGENT].emplace_back(1, 0, 0);
        source.m_vertex_attribs2[Mesh3::UV0].emplace_back(0.5f * i, 0.25f);
        source.m_vertex_attribs4.emplace_back(i == 0 ? 1.f : 0.6f, i == 0 ? 0.f : 0.4f, 0, 0);
        // Vertex 0 gets index 1 in its second place although that weight is 0, which matters for
        // the comparison after loading.
        source.m_vertex_matrix_indices.insert(source.m_vertex_matrix_indices.end(), {std::uint8_t(i % 2), 1, 0, 0});
    }
    source.m_vertex_indices[0] = {0, 1, 2, 2, 1, 3};
    source.m_joints = {root, tail};
    {
        // The block closes the output file before it is loaded again.
        PXL::File::SetWritePath(dir.path());
        PXL::File out("meshes/snake", PXL::File::OPEN_WRITE, PXL::File::PATH_WRITE, false);
        ASSERT_TRUE(PXL::WriteMesh(source, out));
    }
    std::vector<Mesh3*> list;
    Mesh3* g = PXL::FindOrLoadMesh3(list, factory, "snake", &actor, false, true, 6);
    ASSERT_NE(g, nullptr);
    // The list keeps plain pointers and frees nothing, so the test takes ownership.
    std::unique_ptr<Mesh3> owned(g);
    for (int s : {Mesh3::POSITION, Mesh3::NORMAL, Mesh3::TANGENT})
        EXPECT_EQ(0, std::memcmp(g->m_vertex_attribs3[s].data(), source.m_vertex_attribs3[s].data(), 4 * 12)) << s;
    EXPECT_EQ(0, std::memcmp(g->m_vertex_attribs2[0].data(), source.m_vertex_attribs2[0].data(), 4 * 8));
    EXPECT_EQ(g->m_vertex_indices[0], source.m_vertex_indices[0]);
    // Vertex 0 returns as 0, 0 instead of 0, 1: an influence of zero weight is not kept. The other
    // vertices have two real weights and match the source.
    EXPECT_EQ(g->m_vertex_matrix_indices, (std::vector<std::uint8_t>{0, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0}));
    EXPECT_EQ(g->m_vertex_attribs4[3], source.m_vertex_attribs4[3]);
    // The names resolve to the very same nodes, since the same actor is searched.
    EXPECT_EQ(g->m_joints, source.m_joints);
}

TEST_F(MeshFileFixture, GeometryIsSharedByNameAndNamesStayInTheDataFolder)
{
    dir.write("meshes/rock", (Triangle(0).floats(6, 0)).str());
    std::vector<Mesh3*> list;
    // The first call loads the file; the second finds it by name and only raises the instance
    // count.
    Mesh3* first = PXL::FindOrLoadMesh3(list, factory, "rock", nullptr, false, true, 6);
    Mesh3* second = PXL::FindOrLoadMesh3(list, factory, "rock", nullptr, false, true, 6);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->m_name, "meshes/rock");
    EXPECT_EQ(first->m_instance_count, 2);
    EXPECT_EQ(list.size(), 1u);

    EXPECT_EQ(PXL::FindOrLoadMesh3(list, factory, "lost", nullptr, false, true, 6), nullptr);
    EXPECT_TRUE(os.logged("!!!error: mesh not found for meshes/lost\n"));
    os.lines.clear();
    // With the sixth argument false, a mesh that does not exist is passed over without a log line.
    EXPECT_EQ(PXL::FindOrLoadMesh3(list, factory, "lost", nullptr, false, false, 6), nullptr);
    EXPECT_TRUE(os.lines.empty());

    // The content is a valid mesh, so the null result comes from the name leaving the mesh folder
    // and not from bad data.
    dir.write("secret", (Triangle(0).floats(6, 0)).str());
    EXPECT_EQ(PXL::FindOrLoadMesh3(list, factory, "../secret", nullptr, false, true, 6), nullptr);
    EXPECT_EQ(list.size(), 1u);

    // The second UV set is absent, so the read fails, and the failed geometry must not stay in the
    // list.
    dir.write("meshes/cut", Triangle(0).str());
    EXPECT_EQ(PXL::FindOrLoadMesh3(list, factory, "cut", nullptr, false, true, 6), nullptr);
    EXPECT_EQ(list.size(), 1u);
    for (Mesh3* g : list) delete g;
}

TEST_F(MeshFileFixture, BezierMeshesHaveSixteenControlPointsPerPrimitive)
{
    Bytes b;
    b.u32(16).u32(16);
    // Indices run from 15 down to 0, so a loader that made up its own ascending order would be
    // caught.
    for (std::uint16_t i = 0; i < 16; ++i) b.u16(15 - i);
    // 16 positions of 3 floats end the file; this format has no normals and no skin flag.
    b.floats(48, 0);
    dir.write("bezier_meshes/patch", b.str());
    std::vector<Mesh3*> list;
    // The fifth argument selects the bezier folder and format.
    Mesh3* g = PXL::FindOrLoadMesh3(list, factory, "patch", nullptr, true, true, 6);
    ASSERT_NE(g, nullptr);
    std::unique_ptr<Mesh3> owned(g);
    EXPECT_EQ(g->m_name, "bezier_meshes/patch");
    EXPECT_EQ(g->m_vertices_per_primitive, 16);
    EXPECT_EQ(g->m_vertex_indices[0].front(), 15);
    EXPECT_EQ(g->m_vertex_indices[1], g->m_vertex_indices[0]);
    // The last float is number 3 * 15 + 2 = 47, so the whole stream was read.
    EXPECT_EQ(g->m_vertex_attribs3[Mesh3::POSITION][15].z, 47.f);
    EXPECT_TRUE(g->m_vertex_attribs3[Mesh3::NORMAL].empty());

    // One byte short is enough to refuse the file.
    dir.write("bezier_meshes/cut", b.str().substr(0, b.str().size() - 1));
    EXPECT_EQ(PXL::FindOrLoadMesh3(list, factory, "cut", nullptr, true, true, 6), nullptr);
}
