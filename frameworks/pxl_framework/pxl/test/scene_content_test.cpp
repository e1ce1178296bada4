/*
 * Loads small scenes from text lists in a temporary folder and checks what the scene handler
 * builds from them: rooms, actor trees, portals, environment maps and tracks. The fixture writes
 * two triangle meshes and two materials, so a test mostly adds its own lists and calls ReadRooms,
 * ReadActors or LoadContent. Bad lines are meant to be logged and skipped while the rest of the
 * list still loads, whereas a cancel or an unusable required file ends the load with a status. The
 * later tests animate a loaded actor and check which nodes survive when a tree is replaced or a
 * load fails.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "pxl/pxl_actor.h"
#include "pxl/pxl_emitter.h"
#include "pxl/pxl_io.h"
#include "pxl/pxl_material.h"
#include "pxl/pxl_mesh.h"
#include "pxl/pxl_mesh3.h"
#include "pxl/pxl_mesh_file.h"
#include "pxl/pxl_room.h"
#include "pxl/pxl_scene_handler.h"
#include "pxl/testing/file_layer.h"
#include "pxl/testing/scene_folder.h"
#include "pxl/testing/tracks.h"

using PXL::Vector4D;

namespace {

using TestScene = pxltest::TestSceneHandler;

// Cancels from the n-th poll on.
class CancellingOS : public pxltest::RecordingOS {
public:
    // Polls are counted even when nothing is cancelled, so a test can compare the count with
    // cancelAt afterwards. Once the limit is reached, each later poll cancels too.
    int IsCancelled(float) override { return ++polls >= cancelAt ? kCancelledStatus : 0; }
    int polls = 0;
    // High enough that no load in these tests gets there.
    int cancelAt = 1 << 30;
};

// Emitters of the version 6 kind, as a host registers them.
class EmitterFactory : public PXL::FactoryBase {
public:
    PXL::Object* Create(const std::string& name, PXL::Node* parent, PXL::Actor* owner) override
    {
        return new PXL::AnimatedEmitter(name, PXL::OBJECT_EMITTER_8, parent, owner);
    }
};

// Begins with a space so it can be appended straight to the words of a line. The last four numbers
// are the translation row, so x ends up in element 12.
const char* const kIdentity = " 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1";

// A room line: mesh node, room, mesh file and material, then one matrix.
std::string Line(const std::string& words, const char* matrix = kIdentity) { return words + matrix + "\n"; }
// An actor line carries two matrices after its words, where a room line has one.
std::string NodeLine(const std::string& words) { return words + kIdentity + kIdentity + "\n"; }

class SceneContent : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both paths name one folder, because the meshes written through PXL::File below have to
        // be found by the loader.
        PXL::File::SetDataPath(dir.path());
        PXL::File::SetWritePath(dir.path());
        dir.write("materials/stone", "");
        dir.write("materials/stone.cfg", "material_type default\n");
        // Differs from stone by the occluder flag, which sends its meshes to the occluder list
        // instead of a room.
        dir.write("materials/occ", "");
        dir.write("materials/occ.cfg", "material_type default\nis_occluder 1\n");
        writeTriangle("tri", 0);
        writeTriangle("tri2", 10);
        // Most tests run at version 6; those about behaviour tied to a version set their own.
        scene.m_scene_version = 6;
    }
    void loadMovingActor(const PXL::_key_node& shaderTrack);
    // Writes a triangle with the corners (x, 0), (x + 1, 0) and (x, 1), so "tri2" reaches x = 11.
    // The ASSERT at the end leaves only this helper, not the test that called it.
    void writeTriangle(const std::string& name, float x)
    {
        PXL::Mesh3 g("meshes/" + name);
        for (int i = 0; i < 3; ++i) {
            g.m_vertex_attribs3[PXL::Mesh3::POSITION].emplace_back(x + float(i == 1), float(i == 2), 0);
            g.m_vertex_attribs3[PXL::Mesh3::NORMAL].emplace_back(0, 0, 1);
            g.m_vertex_attribs3[PXL::Mesh3::TANGENT].emplace_back(1, 0, 0);
            g.m_vertex_attribs2[PXL::Mesh3::UV0].emplace_back(float(i == 1), float(i == 2));
        }
        g.m_vertex_indices[0] = {0, 1, 2};
        dir.write("meshes/" + name, "");
        PXL::File out("meshes/" + name, PXL::File::OPEN_WRITE, PXL::File::PATH_WRITE, false);
        ASSERT_TRUE(PXL::WriteMesh(g, out));
    }
    bool logged(const std::string& line) const { return os.logged(line); }

    // The paths, folder and platform object are declared before the scene, so they still exist
    // while the scene is destroyed.
    pxltest::CleanPaths paths;
    pxltest::TempFolder dir;
    CancellingOS os;
    TestScene scene;
};

}  // namespace

TEST_F(SceneContent, RoomsFileTheirMeshes)
{
    // Of the lines naming xRoom_a, "wall" becomes an occluder and "lost" has no mesh file, which
    // leaves a1, a2 and odd in the room. "loose" names something that is not a room and is filed
    // nowhere, and the blank line is skipped.
    dir.write("rooms.txt", Line("a1 xRoom_a tri stone") + Line("a2 xRoom_a tri stone", " 1 0 0 0 0 1 0 0 0 0 1 0 5 0 0 1") +
                               "\n" + Line("b1 xRoom_b tri2 stone") + Line("sky xSky tri stone") +
                               Line("irr xIrradiance tri stone") + Line("wall xRoom_a tri occ") +
                               Line("loose elsewhere tri stone") + Line("lost xRoom_a nofile stone") +
                               Line("odd xRoom_a tri nomat"));
    ASSERT_EQ(scene.ReadRooms(), 0);

    ASSERT_EQ(scene.m_rooms.size(), 2u);
    PXL::XRoom& a = *scene.m_rooms[0];
    EXPECT_EQ(a.m_name, "xRoom_a");
    EXPECT_EQ(scene.m_rooms[1]->m_index, 1);
    ASSERT_EQ(a.m_meshes.size(), 3u);
    EXPECT_EQ(a.m_meshes[1]->m_name, "a2");
    EXPECT_EQ(a.m_meshes[1]->m_world[12], 5.f);
    EXPECT_EQ(a.m_meshes[0]->m_room, &a);
    EXPECT_EQ(a.m_meshes[0]->GetOwner(), &a);
    // a2 is moved by 5 along x and its triangle is one unit wide, so the room's box ends at 6.
    EXPECT_EQ(a.m_box.max.x, 6.f);
    EXPECT_EQ(scene.m_scene_aabb.max.x, 11.f);  // room b's triangle
    EXPECT_EQ(scene.m_sky_meshes.size(), 1u);
    EXPECT_EQ(scene.m_irradiance_meshes.size(), 1u);
    ASSERT_EQ(scene.m_occluders.size(), 1u);
    EXPECT_EQ(scene.m_occluders[0]->m_name, "wall");
    // Before rooms are connected, a room sees only itself.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) EXPECT_EQ(scene.m_room_visibility[r][c], r == c);

    EXPECT_TRUE(logged("!!!error: a model is referencing a mesh file that is not found (pls check /meshes dir): nofile\n"));
    EXPECT_TRUE(logged("!!!error: material not found for tri\n"));
    // A missing material does not cost the mesh its place in the room.
    EXPECT_EQ(a.m_meshes[2]->m_material->GetName(), "stone");  // the first material stood in

    // version 6: the three room meshes of tri and stone form one group, b1's geometry is
    // not shared and forms none
    ASSERT_EQ(scene.m_instance_groups.size(), 1u);
    EXPECT_EQ(scene.m_instance_groups[0]->m_group_meshes.size(), 3u);
    EXPECT_EQ(scene.m_rooms[1]->m_meshes[0]->m_instance_owner, nullptr);
}

TEST_F(SceneContent, ActorsBuildTheirTrees)
{
    // Node lines belong to the actor header above them, so "stray" has no actor. The parent
    // "nobody" is unknown, and xActor_b names two roots.
    dir.write("actors.txt", NodeLine("stray nowhere _") + "xActor_a _ _ 7\n" + NodeLine("root xActor_a _") + "\n" +
                                NodeLine("arm root mesh tri stone") + NodeLine("orphan nobody _") +
                                NodeLine("lamp root light lampfile") + NodeLine("fire root emitter smoke") +
                                "xActor_b _ _ 3\n" + NodeLine("rootB xActor_b mesh tri stone") +
                                NodeLine("rootB2 xActor_b _"));
    dir.write("lights/lampfile", "type spot\n");
    ASSERT_EQ(scene.ReadActors(), 0);

    ASSERT_EQ(scene.m_actors.size(), 2u);
    PXL::Actor& a = *scene.m_actors[0];
    // The value is the last word of the actor's header line.
    EXPECT_EQ(a.m_value, 7u);
    ASSERT_TRUE(a.m_root);
    std::vector<std::string> children;
    for (PXL::Node* n : a.m_root->m_children) children.push_back(n->m_name);
    // Children keep the order of the list, and "orphan" is not among them.
    EXPECT_EQ(children, (std::vector<std::string>{"arm", "lamp", "fire"}));
    ASSERT_EQ(a.m_meshes.size(), 1u);
    EXPECT_EQ(a.m_meshes[0]->m_mesh, scene.m_mesh3s[0]);
    EXPECT_EQ(a.m_meshes[0]->m_file_name, "tri");
    EXPECT_EQ(a.m_meshes[0]->GetFullName().substr(a.m_meshes[0]->GetFullName().size() - 4), "|tri");
    EXPECT_TRUE(a.m_lights.empty());  // no light factory: a plain node
    EXPECT_TRUE(logged("!!!error: Memory Leak! parent nobody for joint orphan doesn't exist."));
    EXPECT_TRUE(logged("!!!error: multiple root joints of xActor_b - rootB2\n"));
    // The later root replaces the earlier one. The actor's mesh list has to lose the meshes of the
    // deleted tree, or it would hold dangling pointers.
    EXPECT_EQ(scene.m_actors[1]->m_root->m_name, "rootB2");
    EXPECT_TRUE(scene.m_actors[1]->m_meshes.empty());  // the first root's mesh went with it
    // The stray joint comes first in the list, so its message is the first line logged.
    EXPECT_EQ(os.lines.front().rfind("!!!error: joint stray", 0), 0u);
}

TEST_F(SceneContent, HostileListsEndInClearErrors)
{
    // The file ends before the data its counts announce, so the reader must compare the size with
    // the counts before it reads on.
    dir.write("meshes/cut", "\x03\x00\x00\x00\x03\x00");
    // Three lines are unusable, each in its own way: a path out of the data folder, the truncated
    // mesh and a single word. The fourth must load regardless.
    dir.write("rooms.txt", Line("up xRoom_a ../../etc/passwd stone") + Line("short xRoom_a cut stone") +
                               "justoneword\n" + Line("ok xRoom_a tri stone"));
    dir.write("actors.txt", "xActor_a _ _ 1\n" + NodeLine("root xActor_a _") + NodeLine("../../x root _") +
                                NodeLine("m root skinned_mesh ../tri stone") + NodeLine("n root mesh cut stone") + "nameonly root mesh\n");
    // Neither line holds a usable flag value, and that alone must not stop the load.
    dir.write("mesh_flags.txt", "ok\nok notanumber\n");
    // The status stays 0, since a bad line is logged and skipped and not treated as a failed load.
    ASSERT_EQ(scene.LoadContent(0), 0);
    EXPECT_EQ(scene.m_rooms.size(), 1u);
    EXPECT_EQ(scene.m_rooms[0]->m_meshes.size(), 1u);
    EXPECT_TRUE(logged("!!!error: mesh name empty or leaving the data folder: meshes/../../etc/passwd"));
    EXPECT_TRUE(logged("!!!error: rooms.txt line of fewer than four words: justoneword"));
    EXPECT_TRUE(logged("!!!error: mesh file too short for its counts: meshes/cut"));
    EXPECT_TRUE(logged("!!!error: joint name leaves the data folder: ../../x"));
    EXPECT_TRUE(logged("!!!error: mesh line without mesh file and material: nameonly"));
    ASSERT_EQ(scene.m_actors.size(), 1u);
    // Nodes whose mesh file was refused may stay in the tree, but they must have no geometry.
    for (PXL::Mesh* m : scene.m_actors[0]->m_meshes) EXPECT_EQ(m->m_mesh, nullptr) << m->m_name;
}

// The visibility table holds rooms x rooms cells: rooms beyond kMaxRooms are refused.
TEST_F(SceneContent, RoomsBeyondTheLimitAreRefused)
{
    // Two beyond the limit, so that both the first refused room and the one after it are checked.
    // The names count from 0, hence xRoom_4096 is the first to be refused.
    const std::size_t rooms = TestScene::kMaxRooms + 2;
    std::string list;
    for (std::size_t r = 0; r < rooms; ++r) list += Line("m" + std::to_string(r) + " xRoom_" + std::to_string(r) + " tri stone");
    list += Line("again xRoom_7 tri stone");  // a known room still takes meshes
    dir.write("rooms.txt", list);
    ASSERT_EQ(scene.ReadRooms(), 0);
    EXPECT_EQ(scene.m_rooms.size(), TestScene::kMaxRooms);
    // One mesh from its own line and one from the "again" line, read after the limit was reached:
    // the limit applies to new rooms, not to those already known.
    EXPECT_EQ(scene.m_rooms[7]->m_meshes.size(), 2u);
    EXPECT_EQ(scene.m_rooms.back()->m_index, static_cast<int>(TestScene::kMaxRooms) - 1);
    EXPECT_TRUE(logged("!!!error: more than 4096 rooms: xRoom_4096 refused"));
    EXPECT_TRUE(logged("!!!error: more than 4096 rooms: xRoom_4097 refused"));
}

// Every node holds the names of the levels above it: joints deeper than kMaxJointDepth are refused.
TEST_F(SceneContent, JointsBelowTheDepthLimitAreRefused)
{
    std::string list = "xActor_a _ _ 1\n" + NodeLine("j0 xActor_a _");
    // j0 is the root at depth 0, so j256 is the last joint allowed and j257 the first refused.
    // j258 then has no parent to hang from.
    for (int d = 1; d <= TestScene::kMaxJointDepth + 2; ++d)
        list += NodeLine("j" + std::to_string(d) + " j" + std::to_string(d - 1) + " _");
    dir.write("actors.txt", list);
    ASSERT_EQ(scene.ReadActors(), 0);
    ASSERT_EQ(scene.m_actors.size(), 1u);
    std::vector<PXL::Node*> nodes;
    PXL::Node::CollectNodes(nodes, scene.m_actors[0]->m_root.get());
    // 256 levels below the root plus the root itself, 257 nodes in one unbranched chain.
    EXPECT_EQ(nodes.size(), static_cast<std::size_t>(TestScene::kMaxJointDepth) + 1);
    EXPECT_TRUE(logged("!!!error: joint j257 lies more than 256 levels below its root"));
}

TEST_F(SceneContent, CancelsAreHonouredWhereverTheyComeFrom)
{
    dir.write("rooms.txt", Line("a1 xRoom_a tri stone") + Line("a2 xRoom_a tri stone") + Line("a3 xRoom_a tri stone"));
    dir.write("actors.txt", "xActor_a _ _ 1\n" + NodeLine("root xActor_a _"));
    // The very first poll cancels, so the actors are not read at all.
    os.cancelAt = 1;
    EXPECT_EQ(scene.LoadContent(0), 24);
    EXPECT_TRUE(scene.m_actors.empty());

    // a cancel seen at any poll is the load's status; some of them fall inside the rooms
    bool cancelledInsideRooms = false;
    // Moves the cancel one poll later on each pass. Once n exceeds the number of polls a load
    // makes, the load finishes and must return 0.
    for (int n = 1; n < 80; ++n) {
        // A fresh scene for each pass, so meshes filed by the previous one are not counted.
        TestScene rooms;
        rooms.m_scene_version = 6;
        os.polls = 0;
        os.cancelAt = n;
        const int status = rooms.LoadContent(0);
        EXPECT_EQ(status, os.polls >= n ? 24 : 0) << n;
        // One or two meshes out of three show that the load stopped in the middle of the room
        // list, and that what was filed until then stays in the scene.
        const std::size_t filed = rooms.m_rooms.empty() ? 0 : rooms.m_rooms[0]->m_meshes.size();
        cancelledInsideRooms |= filed > 0 && filed < 3;
    }
    EXPECT_TRUE(cancelledInsideRooms);
}

TEST_F(SceneContent, RequiredTracksAndModeOne)
{
    scene.m_scene_version = 2;
    // Version 2 cannot load without the camera index track, and status 3 reports it.
    EXPECT_EQ(scene.LoadContent(0), 3);
    EXPECT_TRUE(logged("Missing file: animations/xCam_control_active_index_track"));

    // The same version loads in other tests without this file, so it is the unreadable content
    // that ends the load here, even though the message calls the file missing.
    dir.write("animations/xHDR_hdr_exposure", "x");  // present but unreadable
    TestScene broken;
    broken.m_scene_version = 6;
    EXPECT_EQ(broken.LoadContent(0), 3);
    EXPECT_TRUE(logged("Missing file: animations/xHDR_hdr_exposure"));

    PXL::File::SetWritePath(dir.path());
    pxltest::WriteTrack(*pxltest::ConstantTrack(Vector4D(2, 0, 0, 1)), "animations/xHDR_hdr_exposure");
    // The digit in the file name selects the slot, so this fills entry 3 and leaves entry 0 null.
    pxltest::WriteTrack(*pxltest::ConstantTrack(Vector4D(1, 2, 3, 1)), "animations/cam3_position_track");
    dir.write("actors.txt", "xActor_a _ _ 1\n" + NodeLine("root xActor_a _"));
    dir.write("rooms.txt", Line("a1 xRoom_a tri stone"));
    TestScene actorsOnly;
    actorsOnly.m_scene_version = 6;
    // Clears the messages of the two failed loads, so the check below sees only this one.
    os.lines.clear();
    // Mode 1 reads the tracks and actors but leaves out rooms and environment maps, although
    // rooms.txt is present.
    EXPECT_EQ(actorsOnly.LoadContent(1), 0);
    EXPECT_NE(actorsOnly.m_hdr_exposure_track, nullptr);
    EXPECT_NE(actorsOnly.m_camera_position_tracks[3], nullptr);
    EXPECT_EQ(actorsOnly.m_camera_position_tracks[0], nullptr);
    EXPECT_TRUE(logged("There aren't any camera tracks! This may lead a crash..."));
    EXPECT_EQ(actorsOnly.m_actors.size(), 1u);
    EXPECT_TRUE(actorsOnly.m_rooms.empty());
    EXPECT_TRUE(actorsOnly.m_envmap_descriptors.empty());
}

TEST_F(SceneContent, PortalsEnvironmentMapsAndFlags)
{
    dir.write("rooms.txt", Line("a1 xRoom_a tri stone") + Line("b1 xRoom_b tri2 stone"));
    // Corner lines are gathered by the portal named in the second word, so the corners of A and B
    // may be interleaved. A gets three and B four; C has two, too few for a plane.
    dir.write("portals.txt", "c0 A 0 0 0\nc1 A 1 0 0\nc0 B 0 0 1\nc2 A 1 1 0\nc1 B 1 0 1\nc2 B 1 1 1\nc3 B 0 1 1\nc0 C 0 0 0\nc1 C 1 0 0\n");
    dir.write("envmaps.txt", "sky 1 0 0 0 0 1 0 0 0 0 1 0 1 2 3 1\nhall 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\nsky 1 0 0 0 0 1 0 0 0 0 1 0 4 5 6 1\n");
    // Six colours of three numbers follow a name. "sky" occurs twice among the maps, and the later
    // entry takes the colours while the earlier one keeps zeros.
    dir.write("cubemap_colors.txt", "sky 1 0 0 0 1 0 0 0 1 1 1 0 1 0 1 0 1 1\nnone 1 1 1\n");
    dir.write("cubelinks.txt", "hall b1\n");
    dir.write("mesh_flags.txt", "a1 4\nb1 2\n");
    scene.m_scene_version = 7;
    ASSERT_EQ(scene.LoadContent(0), 0);

    ASSERT_EQ(scene.m_portals.size(), 2u);  // C has two corners: dropped
    EXPECT_EQ(scene.m_portals[0]->m_corners.size(), 3u);
    EXPECT_EQ(scene.m_portals[1]->m_corners.size(), 4u);
    EXPECT_NEAR(scene.m_portals[0]->m_plane.z, 1.f, 1e-6f);
    // For a point at z = 1 the plane equation gives plane.z + plane.w = 0 when the normal has no x
    // or y part.
    EXPECT_EQ(scene.m_portals[1]->m_plane.w, -scene.m_portals[1]->m_plane.z);  // through z = 1
    ASSERT_EQ(scene.m_envmap_descriptors.size(), 4u);
    // The built-in entry takes index 0 and shifts the listed maps by one, which gives "hall",
    // linked to b1, the index 2.
    EXPECT_EQ(scene.m_envmap_descriptors[0].m_name, "default_skyonly");
    EXPECT_EQ(scene.m_envmap_descriptors[3].m_position.z, 6.f);
    EXPECT_EQ(scene.m_envmap_descriptors[3].m_colors[5].y, 1.f);  // the later "sky"
    EXPECT_EQ(scene.m_envmap_descriptors[1].m_colors[0].x, 0.f);
    EXPECT_TRUE(logged("Error in cubemap_colors.txt! Can not find envmap: none"));
    PXL::Mesh* b1 = scene.m_rooms[1]->m_meshes[0];
    EXPECT_EQ(b1->m_envmap_index, 2);

    // The load has already applied the flags once, so both are set back to a known 2. The list
    // gives a1 the value 4: combined with OR that is 6, while replacing it gives 4.
    b1->m_flags = 2;
    scene.m_rooms[0]->m_meshes[0]->m_flags = 2;
    scene.ReadMeshFlags();
    EXPECT_EQ(scene.m_rooms[0]->m_meshes[0]->m_flags, 6u);  // OR below version 8
    scene.m_scene_version = 8;
    scene.ReadMeshFlags();
    EXPECT_EQ(scene.m_rooms[0]->m_meshes[0]->m_flags, 4u);

    // the box centre top-view matrix maps the scene box onto [0, 1]
    const PXL::AABB& box = scene.m_scene_aabb;
    const PXL::Vector3D corner = scene.m_scene_box_matrix.TransformPoint(PXL::Vector3D(box.max.x, box.min.y, box.min.z));
    EXPECT_FLOAT_EQ(corner.x, 1.f);
    EXPECT_FLOAT_EQ(corner.y, 1.f);
    EXPECT_FLOAT_EQ(corner.z, 0.f);
}

TEST_F(SceneContent, CameraTrackSelection)
{
    // The x of each position equals the camera number, so M[12] tells which camera was chosen.
    // Camera 4 is left without tracks on purpose.
    scene.m_camera_position_tracks[0] = pxltest::ConstantTrack(Vector4D(0, 0, 0, 1));
    scene.m_camera_position_tracks[3] = pxltest::ConstantTrack(Vector4D(3, 0, 0, 1));
    scene.m_camera_position_tracks[5] = pxltest::ConstantTrack(Vector4D(5, 0, 0, 1));
    scene.m_camera_fov_tracks[3] = pxltest::ConstantTrack(Vector4D(30, 0, 0, 1));
    scene.m_camera_focus_tracks[0] = pxltest::ConstantTrack(Vector4D(9, 8, 7, 1));
    scene.m_camera_focus_tracks[3] = pxltest::ConstantTrack(Vector4D(3, 3, 3, 1));
    // The index is cut to a whole number, so 3.7 means 3, and a camera without a position track
    // falls back to camera 0. Focus falls back on its own: camera 5 has none and takes camera 0's,
    // while its field of view, without a track, is 45. Version 1 uses 47.333 even though camera 3
    // has a track of 30.
    const struct {
        const char* name;
        float index;  // < 0: no index track
        int version;
        float x, fov, focusX;
    } cases[] = {
        {"no index track: camera 0", -1, 6, 0, 45, 9},
        {"3.7 selects camera 3", 3.7f, 6, 3, 30, 3},
        {"camera without position track: camera 0", 4.2f, 6, 0, 45, 9},
        {"camera 5 takes camera 0's focus", 5, 6, 5, 45, 9},
        {"version 1 fov", 3, 1, 3, 47.333f, 3},
        {"1e10 is no camera: camera 0", 1e10f, 6, 0, 45, 9},
        {"NaN is no camera: camera 0", NAN, 6, 0, 45, 9},
        {"infinity is no camera: camera 0", INFINITY, 6, 0, 45, 9},
    };
    for (const auto& c : cases) {
        // NaN < 0 is false, so the NaN case does get a track and reaches UpdateCamera as a track
        // value.
        scene.m_camera_index_track = c.index < 0 ? nullptr : pxltest::ConstantTrack(Vector4D(c.index, 0, 0, 1));
        scene.m_scene_version = c.version;
        PXL::Matrix4x4 M;
        float fov = 0;
        PXL::Vector3D focus;
        scene.UpdateCamera(1000, M, fov, focus);
        EXPECT_EQ(M[12], c.x) << c.name;
        EXPECT_EQ(fov, c.fov) << c.name;
        EXPECT_EQ(focus.x, c.focusX) << c.name;
    }
}

// xActor_a: a root moving from x 0 to 1000 in the first second, and its mesh "arm" with
// the material pair stone / stone2, switched by `shaderTrack`.
void SceneContent::loadMovingActor(const PXL::_key_node& shaderTrack)
{
    // The actor list names just "stone"; the loader finds the partner for the second slot by the
    // added 2 in its name.
    dir.write("materials/stone2", "");
    dir.write("materials/stone2.cfg", "material_type default\n");
    // Keys are in seconds, and x rises by 1000 in the first one, so up to there x equals the time
    // in milliseconds. After that it stays at 1000.
    pxltest::WriteTrack(*pxltest::MakeTrack({pxltest::Key(0, PXL::KEY_SCALAR_LINEAR, Vector4D(0, 0, 0, 1)),
                                             pxltest::Key(1, PXL::KEY_SCALAR_LINEAR, Vector4D(1000, 0, 0, 1)),
                                             pxltest::Key(2, PXL::KEY_SCALAR_LINEAR, Vector4D(1000, 0, 0, 1))}),
                        "animations/root_position_track");
    // Has to be written before LoadContent, which picks the track up by the actor's name.
    pxltest::WriteTrack(shaderTrack, "animations/xActor_a_shader_track");
    dir.write("actors.txt", "xActor_a _ _ 1\n" + NodeLine("root xActor_a _") + NodeLine("arm root mesh tri stone"));
    ASSERT_EQ(scene.LoadContent(0), 0);
}

TEST_F(SceneContent, AnimateScalesTimeAndPicksMaterialSets)
{
    // Reads 1 up to 0.4 s and 0 from there on. The material set is the reverse, 1 minus the value.
    loadMovingActor(*pxltest::MakeTrack({pxltest::Key(0, PXL::KEY_CONSTANT, Vector4D(1, 0, 0, 1)),
                                         pxltest::Key(0.4f, PXL::KEY_CONSTANT, Vector4D(0, 0, 0, 1)),
                                         pxltest::Key(2, PXL::KEY_CONSTANT, Vector4D(0, 0, 0, 1))}));
    PXL::Actor& actor = *scene.m_actors[0];
    PXL::Mesh& arm = *actor.m_meshes[0];
    EXPECT_EQ(arm.m_material_pair[1]->GetName(), "stone2");

    scene.m_animation_multiplier = 0.5f;
    // 1000 ms * 0.5 = 500 ms, which the root's track turns into x = 500; the previous pose lies 5
    // ms earlier.
    scene.m_animation_time = 1000;  // poses at 500 ms and 495 ms
    scene.Animate();
    EXPECT_FLOAT_EQ(actor.m_root->m_world[12], 500.f);
    EXPECT_FLOAT_EQ(actor.m_root->m_prev_world[12], 495.f);
    EXPECT_EQ(actor.m_material_set, 1);  // the track reads 0 from 0.4 s
    EXPECT_EQ(arm.m_material, arm.m_material_pair[1]);
    EXPECT_EQ(scene.m_active_camera, scene.m_free_camera);  // no host camera: the free one takes the tracks
    scene.m_animation_time = 600;  // 300 ms: the track reads 1
    scene.Animate();
    EXPECT_EQ(actor.m_material_set, 0);
    EXPECT_EQ(arm.m_material, arm.m_material_pair[0]);
}

// Scaled times and material-set values beyond the int range saturate, NaN counts as 0.
TEST_F(SceneContent, AnimateConvertsValuesBeyondTheIntRange)
{
    loadMovingActor(*pxltest::ConstantTrack(Vector4D(1, 0, 0, 1)));
    PXL::Actor& actor = *scene.m_actors[0];

    // A multiplier of 1e30 gives a time far beyond int, so it is held at the limit of the range
    // and the track answers with its last value. A negative one lands before the first key and
    // gives 0.
    const struct {
        const char* name;
        float multiplier;
        float x;  // of the root: 0 before the track, 1000 at its end
    } times[] = {{"1e30: the track's end", 1e30f, 1000}, {"-1e30: before it", -1e30f, 0}, {"NaN: time 0", NAN, 0},
                 {"infinity: the track's end", INFINITY, 1000}};
    for (const auto& c : times) {
        scene.m_animation_multiplier = c.multiplier;
        scene.m_animation_time = 1000;
        scene.Animate();
        EXPECT_FLOAT_EQ(actor.m_root->m_world[12], c.x) << c.name;
        // The previous pose must stay at the same end: a time already at the limit must not wrap
        // around when the small step back is taken.
        EXPECT_FLOAT_EQ(actor.m_root->m_prev_world[12], c.x) << c.name;
    }

    // The results fit 1 - value computed in floating point and converted afterwards: -1e10 becomes
    // a large positive number and ends at INT_MAX. NaN stays NaN and gives 0, whereas converting
    // it first would give 1 - 0 = 1.
    const struct {
        const char* name;
        float value;
        int set;
    } sets[] = {{"-1e10", -1e10f, INT_MAX}, {"1e10", 1e10f, INT_MIN}, {"NaN", NAN, 0}, {"-infinity", -INFINITY, INT_MAX}};
    // The loop above leaves the multiplier at infinity.
    scene.m_animation_multiplier = 1;
    for (const auto& c : sets) {
        actor.m_shader_track = pxltest::ConstantTrack(Vector4D(c.value, 0, 0, 1));
        scene.Animate();
        EXPECT_EQ(actor.m_material_set, c.set) << c.name;
        // Only the lowest bit selects the material, so even the extreme sets stay within the pair:
        // INT_MAX picks entry 1 and INT_MIN entry 0.
        EXPECT_EQ(actor.m_meshes[0]->m_material, actor.m_meshes[0]->m_material_pair[c.set & 1]) << c.name;
    }
}

TEST_F(SceneContent, RootJointNamedLikeItsActorIsReplacedWithoutDanglingNodes)
{
    // the second root line finds the first root by the actor's name as its parent; a root
    // takes no parent, so the first tree goes and the new root lives on
    dir.write("actors.txt", "xActor_a _ _ 1\n" + NodeLine("xActor_a xActor_a _") + NodeLine("j2 xActor_a _") +
                                NodeLine("arm j2 mesh tri stone"));
    ASSERT_EQ(scene.ReadActors(), 0);
    ASSERT_EQ(scene.m_actors.size(), 1u);
    PXL::Actor& actor = *scene.m_actors[0];
    ASSERT_TRUE(actor.m_root);
    EXPECT_EQ(actor.m_root->m_name, "j2");
    // A parent left here would point into the deleted first tree.
    EXPECT_EQ(actor.m_root->m_parent, nullptr);
    ASSERT_EQ(actor.m_root->m_children.size(), 1u);
    EXPECT_EQ(actor.m_root->m_children[0]->m_name, "arm");
    EXPECT_TRUE(logged("!!!error: multiple root joints of xActor_a - j2\n"));
}

TEST_F(SceneContent, EmittersOfAReplacedTreeLeaveTheActorsList)
{
    EmitterFactory emitters;
    // Must be registered before the actors are read, since emitter nodes are made through the
    // factory.
    PXL::RegisterFactory(scene.GetFactories(), &emitters, PXL::OBJECT_EMITTER_8);
    dir.write("emitters/smoke", "rate 400\n");
    // Three emitters are made: "fire" goes with the first root, "loose" has no parent, and "spark"
    // hangs from the root that stays.
    dir.write("actors.txt", "xActor_a _ _ 1\n" + NodeLine("root xActor_a _") + NodeLine("fire root emitter smoke") +
                                NodeLine("root2 xActor_a _") + NodeLine("spark root2 emitter smoke") +
                                NodeLine("loose nobody emitter smoke"));
    ASSERT_EQ(scene.ReadActors(), 0);
    ASSERT_EQ(scene.m_actors.size(), 1u);
    PXL::Actor& actor = *scene.m_actors[0];
    // the first tree and the parentless emitter are gone: only the live emitter stays listed
    ASSERT_EQ(actor.m_emitters.size(), 1u);
    EXPECT_EQ(actor.m_emitters[0], actor.m_root->m_children.at(0));
    EXPECT_EQ(actor.m_emitters[0]->m_name, "spark");
}

TEST_F(SceneContent, MaterialNamesOfTheListsStayInTheDataFolder)
{
    // The file exists and has a type of its own, so if the name were followed the material would
    // load and show up as water. The checks below would then fail.
    dir.write("secret", "");
    dir.write("secret.cfg", "material_type water\n");
    dir.write("materials/missing_mat", "");
    dir.write("rooms.txt", Line("a1 xRoom_a tri stone") + Line("a2 xRoom_a tri ../secret"));
    ASSERT_EQ(scene.ReadRooms(), 0);
    EXPECT_TRUE(logged("!!!error: material name leaves the data folder: ../secret"));
    // Refusing the material does not drop the mesh; it stays in the room with a substitute.
    ASSERT_EQ(scene.m_rooms.at(0)->m_meshes.size(), 2u);
    EXPECT_EQ(scene.m_rooms[0]->m_meshes[1]->m_material->GetName(), "stone");  // the first material stands in
    for (PXL::Material* m : scene.m_materials) {
        EXPECT_NE(m->GetName(), "../secret");
        EXPECT_NE(m->m_material_type, PXL::Material::TYPE_WATER) << m->GetName();
    }
}

namespace {

// Mesh nodes that count how many of them live.
struct CountedMesh : PXL::Mesh {
    // Counts up here and down in the destructor, so live returns to 0 only if each mesh was
    // deleted once.
    CountedMesh(const std::string& name, PXL::Node* parent, PXL::Actor* owner) : PXL::Mesh(name, parent, owner) { ++live; }
    ~CountedMesh() override { --live; }
    static inline int live = 0;
};
// Registered for OBJECT_MESH, so mesh nodes of the actor list become CountedMesh.
struct CountedMeshFactory : PXL::MeshFactory {
    PXL::Object* Create(const std::string& name, PXL::Node* parent, PXL::Actor* owner) override
    {
        return new CountedMesh(name, parent, owner);
    }
};

}  // namespace

TEST_F(SceneContent, ActorWhoseMaterialEndsTheLoadIsDeletedWithItsMeshes)
{
    // no material can stand in for "nomat": the load ends, and the actor being completed
    // goes with its meshes, those below its root and the parentless one
    CountedMeshFactory meshes;
    {
        // The inner block destroys the scene before the count is checked, while the factory
        // outside it lives longer than the scene that uses it.
        TestScene failing;
        PXL::RegisterFactory(failing.GetFactories(), &meshes, PXL::OBJECT_MESH);
        failing.m_scene_version = 6;
        // No material has been loaded before "nomat", so there is none to stand in as "stone" does
        // for rooms. "loose" has no parent, so deleting the root alone would not reach it.
        dir.write("actors.txt", "xActor_a _ _ 1\n" + NodeLine("root xActor_a _") + NodeLine("arm root mesh tri nomat") +
                                    NodeLine("loose nobody mesh tri nomat"));
        EXPECT_EQ(failing.LoadContent(0), 4);
        EXPECT_TRUE(failing.m_actors.empty());
    }
    EXPECT_EQ(CountedMesh::live, 0);
}

TEST_F(SceneContent, RoomsReadAgainGrowTheVisibilityMatrix)
{
    {
        TestScene twice;
        twice.m_scene_version = 6;
        dir.write("rooms.txt", Line("a1 xRoom_a tri stone"));
        ASSERT_EQ(twice.ReadRooms(), 0);
        // A room already sees itself, so this leaves the single cell true.
        twice.ConnectRoomsByName("xRoom_a", "xRoom_a");
        dir.write("rooms.txt", Line("b1 xRoom_b tri2 stone") + Line("c1 xRoom_c tri2 stone"));
        // The second read appends to the first: a keeps index 0, and b and c get 1 and 2. The
        // matrix therefore has to grow from one cell to 3 x 3 and keep its old content.
        ASSERT_EQ(twice.ReadRooms(), 0);
        ASSERT_EQ(twice.m_rooms.size(), 3u);
        twice.ConnectRoomsByName("xRoom_c", "xRoom_a");
        // Connecting by name works in one direction: from c to a sets row 2, column 0, and leaves
        // row 0, column 2 false.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) EXPECT_EQ(twice.m_room_visibility[r][c], r == c || (r == 2 && c == 0)) << r << c;
    }  // the handler frees every row it made
}
