// Loads every generated scene with the framework, as the workloads' scene loader does.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "pxl/pxl_actor.h"
#include "pxl/pxl_camera2.h"
#include "pxl/pxl_material.h"
#include "pxl/pxl_mesh.h"
#include "pxl/pxl_mesh3.h"
#include "pxl/pxl_room.h"
#include "pxl/pxl_scene_handler.h"
#include "pxl/pxl_texture.h"
#include "pxl/testing/file_layer.h"
#include "pxl/testing/scene_folder.h"
#include "shapes.h"

namespace {

// The workloads' handler, with the track-driven camera a host supplies.
class ProbeHandler : public pxltest::TestSceneHandler {
public:
    ProbeHandler() { m_animated_camera = new PXL::Camera2; }
};

// Points the framework at one staged scene folder and records what it logs. The handler is a local
// of each test, so it is destroyed before the fixture's paths, temporary folder and recorder,
// which go in reverse order of declaration.
class SceneProbe : public ::testing::Test {
protected:
    // Loads folder/file from the staged data folder; the status.
    int load(ProbeHandler& scene, const std::string& folder, const std::string& file, int mode = 0)
    {
        // The paths are set before loading because Process_Load receives just the bare file name.
        PXL::File::SetDataPath(std::string(PXL_STAGE_DATA) + "/" + folder);
        PXL::File::SetWritePath(writable.path());
        scene.SetTextureCompressionType("888");
        return scene.Process_Load(1024, file.c_str(), mode);
    }
    std::size_t errorLines() const
    {
        std::size_t n = 0;
        // Adds 1 for a line that contains "!!!error" or starts with "Error"; a line matching both
        // still counts once.
        for (const std::string& line : os.lines) n += line.find("!!!error") != std::string::npos || line.find("Error") == 0;
        return n;
    }

    pxltest::CleanPaths paths;
    pxltest::TempFolder writable;
    pxltest::RecordingOS os;
};

std::vector<std::string> MeshNodeNames(const PXL::XRoom& room)
{
    std::vector<std::string> names;
    for (const PXL::Mesh* m : room.m_meshes) names.push_back(m->m_name);
    return names;
}

}  // namespace

// Covers the snake scene from load counts through skinning to the camera. The three geometries are
// snake, trunk and sky. The five textures are a colour and a normal map for snake and trunk plus a
// colour map for the sky, so the fallback texture isn't part of the count.
TEST_F(SceneProbe, SnakeIsSkinnedAnimatedAndMatchesItsControlMesh)
{
    ProbeHandler scene;
    ASSERT_EQ(load(scene, "media/20/subdiv", "scene_snake.xml"), 0);
    EXPECT_EQ(scene.m_scene_version, 6);
    EXPECT_EQ(errorLines(), 0u);
    ASSERT_EQ(scene.m_actors.size(), 1u);
    ASSERT_EQ(scene.m_mesh3s.size(), 3u);
    EXPECT_EQ(scene.m_materials.size(), 3u);
    EXPECT_EQ(scene.m_textures.size(), 5u);
    ASSERT_EQ(scene.m_rooms.size(), 1u);
    // The sky mesh is held apart from the rooms, which is why two rooms.txt entries with different
    // room names leave one room.
    EXPECT_EQ(scene.m_sky_meshes.size(), 1u);

    PXL::Mesh3& snake = *scene.m_mesh3s.front();
    EXPECT_EQ(snake.m_name, "meshes/snake_meshShape");
    ASSERT_FALSE(snake.m_vertex_matrix_indices.empty());
    EXPECT_EQ(snake.m_joints.size(), static_cast<std::size_t>(pxlgen::kSnakeJoints));
    EXPECT_LE(snake.m_joints.size(), 32u);
    const pxlgen::QuadMesh control = pxlgen::SnakeControlMesh();
    const auto& positions = snake.m_vertex_attribs3[PXL::Mesh3::POSITION];
    // The sizes have to match before the memcmp, which would otherwise read past the shorter
    // array. Comparing bytes instead of using a tolerance means that even a rounding difference in
    // the positions fails the test.
    ASSERT_EQ(positions.size(), control.positions.size());
    EXPECT_EQ(0, std::memcmp(positions.data(), control.positions.data(), positions.size() * sizeof positions[0]));
    for (const PXL::Vector4D& w : snake.m_vertex_attribs4) EXPECT_FLOAT_EQ(w.x + w.y + w.z + w.w, 1.f);

    scene.m_animation_time = 0;
    scene.Animate();
    // A copy is needed, since the next Animate refreshes the matrices held by the mesh. Joint 0
    // starts at 0 degrees, so a later pose has to differ if the tracks drive the bones.
    const std::vector<float> atZero = snake.m_bone_matrices_packed;
    scene.m_animation_time = 1000;
    scene.Animate();
    EXPECT_NE(snake.m_bone_matrices_packed, atZero);

    // the animated camera looks at the snake along its orbit
    for (std::uint32_t t : {0u, 15000u, 59000u}) {
        PXL::Matrix4x4 M;
        float fov = 0;
        PXL::Vector3D focus;
        scene.UpdateCamera(t, M, fov, focus);
        // Elements 12 to 14 hold the eye position, and the negated third axis in 8 to 10 is the
        // viewing direction. A dot product above 0.999 allows about 2.5 degrees between that
        // direction and the target, room for interpolation between keys.
        const PXL::Vector3D eye(M[12], M[13], M[14]);
        PXL::Vector3D toTarget = PXL::Vector3D(3.75f, 0, 0) - eye;
        toTarget.normalize();
        EXPECT_GT(PXL::Vector3D::dot(PXL::Vector3D(-M[8], -M[9], -M[10]), toTarget), 0.999f) << t;
        // An exact comparison works here because both keys of the track hold 45.
        EXPECT_EQ(fov, 45.f) << t;
    }
}

// Mode 1 loads the actor and its one geometry but no rooms, so trunk and sky are absent and the
// mesh count falls from 3 to 1.
TEST_F(SceneProbe, SnakeInActorModeStopsAfterTheActors)
{
    ProbeHandler scene;
    ASSERT_EQ(load(scene, "media/20/subdiv", "scene_snake.xml", 1), 0);
    EXPECT_EQ(scene.m_actors.size(), 1u);
    EXPECT_EQ(scene.m_mesh3s.size(), 1u);
    EXPECT_TRUE(scene.m_rooms.empty());
    EXPECT_EQ(scene.m_room_visibility, nullptr);
}

TEST_F(SceneProbe, BearHasTriangleSoupSubsurfaceMeshes)
{
    ProbeHandler scene;
    ASSERT_EQ(load(scene, "media/20/sss", "scene_bear.xml"), 0);
    EXPECT_EQ(errorLines(), 0u);
    ASSERT_EQ(scene.m_rooms.size(), 1u);
    // The comparison includes order, so the room has to keep its meshes in the sequence of the
    // rooms.txt lines.
    EXPECT_EQ(MeshNodeNames(*scene.m_rooms[0]),
              (std::vector<std::string>{"sss_skin1_body", "sss_skin1_head", "sss_marble_base", "floorShape"}));
    EXPECT_EQ(scene.m_mesh3s.size(), 4u);
    EXPECT_EQ(scene.m_materials.size(), 3u);
    EXPECT_EQ(scene.m_textures.size(), 3u);
    for (const PXL::Mesh3* g : scene.m_mesh3s) {
        // Equal vertex and index counts are the mark of triangle soup: a mesh with shared vertices
        // would have more indices than vertices.
        EXPECT_EQ(g->GetVertexCount(), g->m_vertex_indices[0].size()) << g->m_name;
        EXPECT_EQ(g->m_vertex_attribs3[PXL::Mesh3::TANGENT].size(), g->GetVertexCount()) << g->m_name;
    }
    for (const PXL::Texture* t : scene.m_textures) EXPECT_EQ(t->m_image->format, 5) << "RGB888";
    EXPECT_TRUE(scene.m_actors.empty());
}

TEST_F(SceneProbe, MartiniMaterialsCarryThePathTracerKeywords)
{
    ProbeHandler scene;
    ASSERT_EQ(load(scene, "media/20/vcm/gummybear", "scene_martini.xml"), 0);
    EXPECT_EQ(errorLines(), 0u);
    ASSERT_EQ(scene.m_rooms.size(), 1u);
    EXPECT_EQ(scene.m_rooms[0]->m_meshes.size(), 10u);
    EXPECT_EQ(scene.m_materials.size(), 10u);
    std::string names;
    for (const PXL::Material* m : scene.m_materials) names += m->GetName() + " ";
    // Each keyword is searched as a substring of the joined names, so "marble_floor" satisfies
    // "marble". Renaming a material in the scene writer can break this test.
    for (const char* keyword : {"matte", "mirror", "glass", "liquid", "roughg", "cherry", "plastic", "metal", "marble", "shinygl"})
        EXPECT_NE(names.find(keyword), std::string::npos) << keyword;
    // closed: the walls enclose every other mesh
    const PXL::AABB& walls = scene.m_rooms[0]->m_meshes[0]->m_world_aabb;
    // Mesh 0 is the walls because their line comes first in rooms.txt. The floor and +x sides are
    // compared, with 0.02 of slack, and the walls pass against themselves.
    for (const PXL::Mesh* m : scene.m_rooms[0]->m_meshes) {
        EXPECT_GE(m->m_world_aabb.min.y, walls.min.y - 0.02f) << m->m_name;
        EXPECT_LE(m->m_world_aabb.max.x, walls.max.x + 0.02f) << m->m_name;
    }
}

// A scene without geometry still has to load with status 0 and no error lines, and its camera
// track has to be found.
TEST_F(SceneProbe, NbodyIsAMinimalValidScene)
{
    ProbeHandler scene;
    ASSERT_EQ(load(scene, "media/2015/nbody", "scene_nbody.xml"), 0);
    EXPECT_EQ(errorLines(), 0u);
    EXPECT_TRUE(scene.m_mesh3s.empty());
    EXPECT_TRUE(scene.m_actors.empty());
    EXPECT_NE(scene.m_camera_position_tracks[0], nullptr);
}
