/*
 * Generates the complete input folder of four demo scenes from code. Each scene writer first opens
 * a SceneFolder and then fills it with the settings file, a fallback material, textured materials,
 * geometry lists where the scene has any, and camera tracks. Shapes come from the QuadMesh
 * builders, pass through Triangulate and end as mesh files whose names are repeated in rooms.txt
 * or actors.txt, so a name has to match in both places. The only state shared by the steps is the
 * folder. WriteSceneFor picks the writer from the settings file's name.
 */
#include "scenes.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "scene_files.h"
#include "shapes.h"

namespace pxlgen {

namespace {

using PXL::Matrix4x4;
using PXL::Vector3D;
using PXL::Vector4D;

constexpr float kPi = 3.14159265358979f;
constexpr unsigned kTextureSize = 64;

// Each %g gives at most six significant digits and about a dozen characters, so three numbers and
// two spaces fit well within the 96 bytes.
std::string Vec(const Vector3D& v)
{
    char text[96];
    std::snprintf(text, sizeof text, "%g %g %g", v.x, v.y, v.z);
    return text;
}

Matrix4x4 At(const Vector3D& p)
{
    Matrix4x4 m;
    m.Translate(p);
    return m;
}

// Camera 0 circling target at radius and height over the play time, field of view 45.
void WriteOrbitCamera(const SceneFolder& scene, const Vector3D& target, float radius, float height)
{
    std::vector<PXL::_key_data> position, orientation, fov;
    // The bound is inclusive, which gives 61 keys one second and 6 degrees apart. The last key
    // closes the circle at the first position, so a repeated playback doesn't jump. At s = 15 the
    // angle is 90 degrees and the eye stands at target + (radius, height, 0).
    for (int s = 0; s <= static_cast<int>(kPlaySeconds); ++s) {
        const float a = 2 * kPi * float(s) / kPlaySeconds;
        const Vector3D eye = target + Vector3D(radius * std::sin(a), height, radius * std::cos(a));
        position.push_back(Key(float(s), PXL::KEY_VECTOR_LINEAR, Vector4D(eye, 1)));
        orientation.push_back(Key(float(s), PXL::KEY_QUATERNION, CameraOrientation(eye, target)));
    }
    // Two equal keys hold the angle constant over the whole play time. The value sits in x, and
    // the other components are filler for a scalar key.
    fov.push_back(Key(0, PXL::KEY_SCALAR_LINEAR, Vector4D(45, 0, 0, 1)));
    fov.push_back(Key(kPlaySeconds, PXL::KEY_SCALAR_LINEAR, Vector4D(45, 0, 0, 1)));
    scene.Track("cam0_position_track", position);
    scene.Track("cam0_orientation_track", orientation);
    scene.Track("cam0Shape_fov_track", fov);
}

void WriteSettings(const SceneFolder& scene, const std::string& file, const Vector3D& eye)
{
    // The play time is written in milliseconds, so 60 seconds becomes "60000". The eye here is a
    // fixed position; the moving camera comes from the tracks.
    scene.Settings(file, {{"camera_position", Vec(eye)},
                          {"light_dir", "0.3 1 0.2"},
                          {"light_color", "1 1 1"},
                          {"background_color", "0.1 0.1 0.15"},
                          {"animation_multiplier", "1"},
                          {"play_time", std::to_string(static_cast<int>(kPlaySeconds * 1000))}});
}

// The stand-in of materials that cannot be read; the material reader needs it.
void WriteMissingMaterial(const SceneFolder& scene)
{
    scene.Texture("missing.png", kTextureSize, kTextureSize, PatternTexture(kTextureSize, kTextureSize, 0));
    scene.Material("missing_mat", "missing.png");
}

// The seed affects the colour pattern alone. The normal map is the same for every material that
// asks for one, and its file is written under the same condition that names it in the material, so
// the two can't disagree.
void WriteTexturedMaterial(const SceneFolder& scene, const std::string& name, unsigned seed, bool normalMap)
{
    scene.Texture(name + "_albedo.png", kTextureSize, kTextureSize, PatternTexture(kTextureSize, kTextureSize, seed));
    if (normalMap) scene.Texture(name + "_normal.png", kTextureSize, kTextureSize, NormalTexture(kTextureSize, kTextureSize));
    scene.Material(name, name + "_albedo.png", normalMap ? name + "_normal.png" : "");
}

// A static mesh: its geometry file and a rooms.txt line.
struct RoomMesh {
    std::string node, room, mesh, material;
    QuadMesh shape;
    bool soup = false;
};

// Writes one mesh file and one line per entry, in the order given. Every placement matrix is the
// identity because the shapes are already built in world coordinates. No space is added between
// the material and the matrix, so the line relies on MatrixWords to begin with one.
void WriteRooms(const SceneFolder& scene, const std::vector<RoomMesh>& meshes)
{
    std::string rooms;
    for (const RoomMesh& m : meshes) {
        const Geometry g = Triangulate(m.shape, "meshes/" + m.mesh, {}, m.soup);
        scene.Mesh(m.mesh, *g.mesh);
        rooms += m.node + " " + m.room + " " + m.mesh + " " + m.material + MatrixWords(Matrix4x4()) + "\n";
    }
    scene.Text("rooms.txt", rooms);
}

// Swapping the second and fourth corners turns a, b, c, d into a, d, c, b: the same quad with the
// opposite winding, so its front faces the inside. The shape is taken by value, which leaves the
// caller's mesh unchanged. Writing the test as f + 3 < size avoids unsigned wraparound on an empty
// list.
QuadMesh Inward(QuadMesh shape)
{
    for (std::size_t f = 0; f + 3 < shape.quads.size(); f += 4) std::swap(shape.quads[f + 1], shape.quads[f + 3]);
    return shape;
}

// Two digits give joint00 to joint15. The mesh's joint list, the actor lines, the parent links and
// the track names all get their text here, which keeps them matching.
std::string JointName(int k)
{
    char name[16];
    std::snprintf(name, sizeof name, "joint%02d", k);
    return name;
}

}  // namespace

void WriteSnakeScene(const std::string& folder)
{
    const SceneFolder scene(folder);
    WriteSettings(scene, "scene_snake.xml", Vector3D(3.75f, 3, 9));
    WriteMissingMaterial(scene);
    WriteTexturedMaterial(scene, "snake", 1, true);
    WriteTexturedMaterial(scene, "trunk", 2, true);
    WriteTexturedMaterial(scene, "sky", 3, false);

    std::vector<std::string> joints;
    for (int k = 0; k < kSnakeJoints; ++k) joints.push_back(JointName(k));
    const Geometry snake = Triangulate(SnakeControlMesh(), "meshes/snake_meshShape", joints);
    scene.Mesh("snake_meshShape", *snake.mesh);

    const Matrix4x4 identity;
    std::string actors = "xActor_snake _ _ 0\n";
    // The root is listed before the joints, and each joint before its child, so a parent's name is
    // known by the time a line refers to it.
    actors += "snake_root xActor_snake _" + MatrixWords(identity) + MatrixWords(identity) + "\n";
    for (int k = 0; k < kSnakeJoints; ++k) {
        const float x = float(k) * kSnakeJointSpacing;
        const std::string parent = k == 0 ? "snake_root" : JointName(k - 1);
        // The first matrix places the joint relative to its parent, the second undoes its rest
        // position in the mesh. For k = 3 the parents' steps of 0.5 add up to 1.5 and the second
        // matrix moves by -1.5, so an unrotated chain leaves the skin where it was modelled.
        // Changing one matrix without the other would shift the mesh.
        actors += JointName(k) + " " + parent + " _" + MatrixWords(At(Vector3D(k == 0 ? 0 : kSnakeJointSpacing, 0, 0))) +
                  MatrixWords(At(Vector3D(-x, 0, 0))) + "\n";
        // a travelling wave of turns about the up axis
        std::vector<PXL::_key_data> keys;
        // Four keys a second give 241 keys. The wave repeats every 4 seconds, so the 60 seconds
        // hold 15 whole periods and the end pose equals the start pose. Each joint lags the one
        // before by 0.6 radians; joint 0 reaches its full 12 degrees at t = 1.
        for (int i = 0; i <= static_cast<int>(kPlaySeconds * 4); ++i) {
            const float t = float(i) * 0.25f;
            const float degrees = 12.0f * std::sin(2 * kPi * t / 4.0f - 0.6f * float(k));
            keys.push_back(Key(t, PXL::KEY_QUATERNION, AxisRotation(Vector3D(0, 1, 0), degrees)));
        }
        scene.Track(JointName(k) + "_orientation_track", keys);
    }
    actors += "snake_meshShape snake_root skinned_mesh snake_meshShape snake" + MatrixWords(identity) +
              MatrixWords(identity) + "\n";
    scene.Text("actors.txt", actors);

    WriteRooms(scene, {{"trunkShape", "xRoom_snake", "trunkShape", "trunk", SnakeTrunkMesh()},
                       {"skydomeShape", "xSky", "skydomeShape", "sky", SnakeSkydomeMesh()}});
    WriteOrbitCamera(scene, Vector3D(3.75f, 0, 0), 9, 3);
}

void WriteBearScene(const std::string& folder)
{
    const SceneFolder scene(folder);
    WriteSettings(scene, "scene_bear.xml", Vector3D(6.75f, 5, 6));
    WriteMissingMaterial(scene);
    // The first letter's character code is the texture seed. The three names start with different
    // letters, so their seeds differ; a new name sharing a letter would get the same pattern.
    for (const char* m : {"skin1", "marble", "floor"}) WriteTexturedMaterial(scene, m, m[0], false);
    // The trailing true asks for triangle soup, where no vertices are shared. The floor's top and
    // the torus's lowest point both lie at y = 0, and the head's bottom at 2.1 dips into the body,
    // whose top is at 2.2.
    WriteRooms(scene, {{"sss_skin1_body", "xRoom_bear", "bear_bodyShape", "skin1", Sphere(Vector3D(0, 1.2f, 0), 1, 24, 12, false), true},
                       {"sss_skin1_head", "xRoom_bear", "bear_headShape", "skin1", Sphere(Vector3D(0, 2.7f, 0), 0.6f, 24, 12, false), true},
                       {"sss_marble_base", "xRoom_bear", "bear_baseShape", "marble", Torus(Vector3D(0, 0.2f, 0), 1.4f, 0.2f, 32, 12), true},
                       {"floorShape", "xRoom_bear", "floorShape", "floor", Box(Vector3D(0, -0.1f, 0), Vector3D(5, 0.1f, 5)), true}});
    scene.Text("actors.txt", "");
    // the subsurface workload's views: eye, target, up, focal distance, lens radius, counter
    for (int c = 0; c < 3; ++c) {
        // The views stand 120 degrees apart on a circle of radius 6 at height 3, starting at (6,
        // 3, 0).
        const float a = 2 * kPi * float(c) / 3;
        const Vector3D eye(6 * std::cos(a), 3, 6 * std::sin(a));
        scene.Text("camera/sss_camera" + std::to_string(c) + ".txt",
                   Vec(eye) + "\n0 1.5 0\n0 1 0\n6\n0\n0\n");
    }
    WriteOrbitCamera(scene, Vector3D(0, 1.5f, 0), 7, 3);
}

void WriteMartiniScene(const std::string& folder)
{
    const SceneFolder scene(folder);
    WriteSettings(scene, "scene_martini.xml", Vector3D(0, 2, 5));
    WriteMissingMaterial(scene);
    const char* materials[] = {"matte_walls", "marble_floor", "glass_martini", "liquid_martini", "cherry_red",
                               "mirror_ball", "metal_stand", "plastic_toy", "roughg_block", "shinygl_ring"};
    unsigned seed = 10;
    // Seeds run from 10 to 19, one per material in array order, so reordering the names changes
    // their textures.
    for (const char* m : materials) WriteTexturedMaterial(scene, m, seed++, false);
    // the ceiling at 6 keeps the path tracer's default lamp (0, 5, -2) inside the room
    WriteRooms(scene, {{"wallsShape", "xRoom_bar", "wallsShape", "matte_walls", Inward(Box(Vector3D(0, 3, 0), Vector3D(4, 3, 4)))},
                       {"floorShape", "xRoom_bar", "floorShape", "marble_floor", Box(Vector3D(0, 0.05f, 0), Vector3D(3.9f, 0.05f, 3.9f))},
                       {"glassShape", "xRoom_bar", "glassShape", "glass_martini", Torus(Vector3D(0, 1.2f, 0), 0.35f, 0.04f, 32, 8)},
                       {"liquidShape", "xRoom_bar", "liquidShape", "liquid_martini", Sphere(Vector3D(0, 1.1f, 0), 0.3f, 16, 8, false)},
                       {"cherryShape", "xRoom_bar", "cherryShape", "cherry_red", Sphere(Vector3D(0.1f, 1.15f, 0), 0.06f, 12, 6, false)},
                       {"standShape", "xRoom_bar", "standShape", "metal_stand", Box(Vector3D(0, 0.5f, 0), Vector3D(0.04f, 0.45f, 0.04f))},
                       {"ballShape", "xRoom_bar", "ballShape", "mirror_ball", Sphere(Vector3D(1.5f, 0.6f, -1), 0.5f, 24, 12, false)},
                       {"toyShape", "xRoom_bar", "toyShape", "plastic_toy", Box(Vector3D(-1.5f, 0.3f, 1), Vector3D(0.3f, 0.2f, 0.3f))},
                       {"blockShape", "xRoom_bar", "blockShape", "roughg_block", Box(Vector3D(-1.5f, 0.4f, -1.5f), Vector3D(0.4f, 0.3f, 0.4f))},
                       {"ringShape", "xRoom_bar", "ringShape", "shinygl_ring", Torus(Vector3D(1.5f, 0.15f, 1.5f), 0.4f, 0.1f, 24, 8)}});
    scene.Text("actors.txt", "");
    // The eye circles at height 2.5 and radius 3, which keeps it within the walls at 4 and below
    // the ceiling at 6.
    WriteOrbitCamera(scene, Vector3D(0, 1, 0), 3, 1.5f);
}

void WriteNbodyScene(const std::string& folder)
{
    const SceneFolder scene(folder);
    WriteSettings(scene, "scene_nbody.xml", Vector3D(0, 0, 10));
    WriteMissingMaterial(scene);
    // With height 0 the orbit starts at (0, 0, 10), the same point as the settings' camera
    // position. No meshes are listed, so this scene consists of settings, fallback material and
    // camera.
    WriteOrbitCamera(scene, Vector3D(0, 0, 0), 10, 0);
}

// Only the last path component selects the scene; the rest becomes the output folder.
// "media/20/sss/scene_bear.xml" writes the bear scene into "media/20/sss". An unknown name returns
// false before anything is written.
bool WriteSceneFor(const std::string& settingsFile)
{
    const std::filesystem::path path(settingsFile);
    const std::string name = path.filename().string();
    const std::string folder = path.parent_path().string();
    if (name == "scene_snake.xml") WriteSnakeScene(folder);
    else if (name == "scene_bear.xml") WriteBearScene(folder);
    else if (name == "scene_martini.xml") WriteMartiniScene(folder);
    else if (name == "scene_nbody.xml") WriteNbodyScene(folder);
    else return false;
    return true;
}

}  // namespace pxlgen
