// The scene handler's text lists: rooms.txt, actors.txt, cubelinks.txt, mesh_flags.txt, and
// the room lookups built on them.

#include <algorithm>
#include <memory>
#include <set>

#include "pxl/pxl_actor.h"
#include "pxl/pxl_actor_parts.h"
#include "pxl/pxl_io.h"
#include "pxl/pxl_light.h"
#include "pxl/pxl_material.h"
#include "pxl/pxl_mesh.h"
#include "pxl/pxl_mesh3.h"
#include "pxl/pxl_os.h"
#include "pxl/pxl_room.h"
#include "pxl/pxl_scene_handler.h"
#include "pxl_text_list.h"

namespace PXL {

namespace {

// Reads the text lists that fill a scene with rooms, actors, environment-map links and mesh flags,
// and answers lookups over the result. A room line becomes a mesh that goes to a room, the
// occluders, the sky or the irradiance list, or is deleted; once the lines are done, the
// visibility table is sized to the rooms. Actor lines build one joint tree at a time in an
// ActorReading, which the next actor line or the end of the list passes to FinishActor. Cube links
// and mesh flags search m_rooms and m_actors, so they affect only what is already filed there.
bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Null means either no factory or a product that is not a Mesh; such a product is discarded here,
// so the caller has nothing to clean up.
Mesh* MakeMeshNode(FactoryBase* factory, const std::string& name, Node* parent, Actor* actor)
{
    if (!factory) return nullptr;
    Object* made = factory->Create(name, parent, actor);
    if (Mesh* mesh = dynamic_cast<Mesh*>(made)) return mesh;
    DiscardActorObject(made);
    return nullptr;
}

// One list file read line by line; nothing when it does not open.
template <class Line>
int ReadListFile(const char* name, Line line)
{
    AssetFile file(name, true);
    // A list that does not open counts as success, which makes the lists optional.
    if (!file.Opened()) return STATUS_OK;
    ListLines lines(file);
    while (true) {
        // Cancellation is tested between lines, so a line that has begun is always handled in
        // full.
        if (const int cancelled = CancelStatus()) return cancelled;
        const char* text = lines.Next();
        if (!text) return STATUS_OK;
        line(text);
    }
}

bool IsBlank(const char* text)
{
    ListWords words(text);
    std::string word;
    return !words.Word(word);
}

}  // namespace

// The actor under construction and its mesh lines, which wait for FinishActor. The entries point
// at nodes of the unfinished tree without owning them, so dropping nodes means dropping their
// entries too.
struct SceneHandler::ActorReading {
    std::unique_ptr<Actor> actor;
    std::vector<MeshToActorRef> entries;
};

// ---- rooms.txt

int SceneHandler::ReadRooms()
{
    AssetFile file("rooms.txt", true);
    if (!file.Opened()) return STATUS_OK;
    RoomsByName rooms;
    // Rooms that exist already are indexed first, so lines naming them add to them instead of
    // making a second room; among equal names the first one is kept.
    for (XRoom* room : m_rooms) rooms.emplace(room->m_name, room);
    ListLines lines(file);
    while (const char* text = lines.Next()) {
        if (const int cancelled = CancelStatus()) return cancelled;
        if (IsBlank(text)) continue;
        ListWords words(text);
        std::string name, roomName, meshName, materialName;
        // The words are taken in file order, and the matrix read further down starts right after
        // the fourth one.
        if (!words.Word(name) || !words.Word(roomName) || !words.Word(meshName) || !words.Word(materialName)) {
            if (g_os) g_os->Log("!!!error: rooms.txt line of fewer than four words: %s", name.c_str());
            continue;
        }
        Mesh* mesh = MakeMeshNode(GetMeshNodeFactory(), name, nullptr, nullptr);
        if (!mesh) {
            if (g_os) g_os->Log("!!!error: no mesh node factory for %s", name.c_str());
            continue;
        }
        // Holds the mesh until FileRoomMesh takes over, so the skip for missing geometry below
        // frees it.
        std::unique_ptr<Mesh> owned(mesh);
        words.Matrix(mesh->m_local);
        // One file name serves three folders: "wall" is also looked up as "lod/wall" and
        // "lod2/wall". Only the first is required, since the check for missing geometry looks at
        // m_mesh alone.
        mesh->m_meshes[0] = FindOrLoadMesh3(meshName, nullptr, nullptr, false, true);
        mesh->m_meshes[1] = FindOrLoadMesh3("lod/" + meshName, nullptr, nullptr, false, false);
        mesh->m_meshes[2] = FindOrLoadMesh3("lod2/" + meshName, nullptr, nullptr, false, false);
        mesh->m_mesh = mesh->m_meshes[0];
        Material* material = FindOrLoadMaterial(materialName);
        mesh->SetMaterials(material, FindOrLoadMaterial(materialName));
        // A different name on the returned material shows that another one was supplied; the mesh
        // keeps it and the mismatch is only logged.
        if (material && material->m_name != materialName && g_os)
            g_os->Log("!!!error: material not found for %s\n", meshName.c_str());
        if (!mesh->m_mesh) {
            if (g_os) g_os->Log("!!!error: a model is referencing a mesh file that is not found (pls check /meshes dir): %s\n", meshName.c_str());
            continue;  // a mesh without geometry is not filed
        }
        // the colour line's scale; a material without one keeps the geometry's UVs
        const Vector3D& uvScale = material ? material->m_texture_uv_scales[0] : Vector3D();
        // Both factors must be non-zero, so (2, 0) changes nothing. The scale is stored in the
        // geometry, so every mesh pointing at that geometry sees the latest value.
        if (uvScale.x != 0 && uvScale.y != 0) mesh->m_mesh->m_uv_scale = uvScale;
        FileRoomMesh(owned.release(), roomName, rooms);
    }
    // Has to follow the last line, because the table's size comes from the final number of rooms.
    CreateRoomVisibility();
    if (m_scene_version == 6) GroupRoomInstances();
    return STATUS_OK;
}

// Takes ownership of the mesh: it ends in one list or is deleted. The occluder test comes first,
// so a mesh with an occluder material never creates or joins a room, whatever its room name. The
// names are matched by substring in the order shown.
void SceneHandler::FileRoomMesh(Mesh* mesh, const std::string& roomName, RoomsByName& rooms)
{
    const auto placeAtLocal = [mesh] {
        // These meshes have no parent, so local and world placement are equal. The previous matrix
        // is set as well, so that the two start without a difference.
        mesh->m_world = mesh->m_prev_world = mesh->m_local;
        mesh->CalculateWorldBounds();
    };
    if (mesh->m_material && mesh->m_material->m_is_occluder) {
        mesh->m_world = mesh->m_local;
        mesh->CalculateWorldBounds();
        m_occluders.push_back(mesh);
    } else if (Contains(roomName, "xRoom")) {
        // The lookup inserts a null entry for an unknown name, and the reference lets the new room
        // be stored straight into it.
        XRoom*& room = rooms[roomName];
        if (!room && m_rooms.size() >= kMaxRooms) {
            // Removes the null entry just inserted. The reference dies with it, so room must not
            // be used after this.
            rooms.erase(roomName);
            if (g_os) g_os->Log("!!!error: more than %zu rooms: %s refused", kMaxRooms, roomName.c_str());
            delete mesh;
            return;
        }
        if (!room) {
            m_rooms.push_back(room = new XRoom(roomName));
            // The index equals the position in m_rooms and serves as row and column in the
            // visibility table, so reordering m_rooms would break both.
            room->m_index = static_cast<int>(m_rooms.size()) - 1;
        }
        mesh->m_room = room;
        mesh->SetOwner(room);
        placeAtLocal();
        room->m_meshes.push_back(mesh);
        // Needs the world box that placeAtLocal has just calculated; the scene box then grows with
        // the room's box.
        room->m_box.Merge(mesh->m_world_aabb);
        m_scene_aabb.Merge(room->m_box);
    } else if (Contains(roomName, "xSky")) {
        // Sky meshes are filed without setting their world matrix or bounds here.
        m_sky_meshes.push_back(mesh);
    } else if (Contains(roomName, "xIrradiance")) {
        placeAtLocal();
        m_irradiance_meshes.push_back(mesh);
    } else {
        delete mesh;  // in no list: nothing would ever reach it
    }
}

// Rebuilds the square table when the number of rooms changes and keeps the links made before.
// Going from two rooms to three, rows 0 and 1 copy their two old cells and get false in column 2,
// while row 2 is true only at [2][2]. Each row copies the old width, so the room count must not
// have shrunk.
void SceneHandler::CreateRoomVisibility()
{
    const std::size_t n = m_rooms.size(), old = m_room_visibility_rooms;
    if (m_room_visibility && n == old) return;
    bool** cells = new bool*[n];
    for (std::size_t a = 0; a < n; ++a) {
        cells[a] = new bool[n]();
        // A room always sees itself.
        cells[a][a] = true;
        if (a < old) std::copy(m_room_visibility[a], m_room_visibility[a] + old, cells[a]);
    }
    for (std::size_t a = 0; a < old; ++a) delete[] m_room_visibility[a];
    delete[] m_room_visibility;
    m_room_visibility = cells;
    m_room_visibility_rooms = n;
}

// Groups first and prunes afterwards, since a group's final size is known only when all rooms have
// been walked. With 129 equal meshes the limit gives groups of 128 and 1, and the single mesh goes
// back to having no group; with 130 the second group holds 2 and stays.
void SceneHandler::GroupRoomInstances()
{
    for (XRoom* room : m_rooms)
        for (Mesh* mesh : room->m_meshes) AddMeshToInstanceGroup(mesh, 128);
    std::vector<MeshInstanceOwner2*> kept;
    for (MeshInstanceOwner2* group : m_instance_groups) {
        if (group->m_group_meshes.size() > 1) {
            kept.push_back(group);
            continue;
        }
        // Cleared before the group is deleted, or the mesh would keep a dangling owner.
        for (Mesh* mesh : group->m_group_meshes) mesh->m_instance_owner = nullptr;
        delete group;
    }
    m_instance_groups.swap(kept);
}

// Puts the mesh in the first group with the same geometry and material that has space, and opens a
// new one if there is none. A limit of zero or less means no limit.
void SceneHandler::AddMeshToInstanceGroup(Mesh* mesh, int limit)
{
    // Geometry with an instance count of one or less has nothing to share and gets no group.
    if (!mesh->m_mesh || mesh->m_mesh->m_instance_count <= 1) return;
    MeshInstanceOwner2* group = nullptr;
    for (MeshInstanceOwner2* g : m_instance_groups) {
        if (g->m_geometry == mesh->m_mesh && g->m_material == mesh->m_material &&
            (limit <= 0 || g->m_group_meshes.size() < static_cast<std::size_t>(limit))) {
            group = g;
            break;
        }
    }
    if (!group) m_instance_groups.push_back(group = new MeshInstanceOwner2(mesh->m_mesh, mesh->m_material));
    group->m_group_meshes.push_back(mesh);
    mesh->m_instance_owner = group;
}

// ---- actors.txt

namespace {

// Levels between the node and its root, counted up to kMaxJointDepth.
int DepthBelowRoot(const Node& node)
{
    int depth = 0;
    // The root itself gives 0. Stopping at the limit is enough for the caller, which only asks
    // whether it was reached.
    for (const Node* n = node.m_parent; n && depth < SceneHandler::kMaxJointDepth; n = n->m_parent) ++depth;
    return depth;
}

}  // namespace

int SceneHandler::ReadActors()
{
    AssetFile file("actors.txt", true);
    if (!file.Opened()) return STATUS_OK;
    ListLines lines(file);
    ActorReading reading;
    int status = STATUS_OK;
    while (true) {
        if ((status = CancelStatus()) != 0) break;
        const char* text = lines.Next();
        if (!text || !*text) break;  // an empty read ends the file
        if (text[0] == '\n' || IsBlank(text)) continue;
        ReadActorLine(reading, text);
    }
    // No further actor line follows to finish the last actor, so it is done here, also after a
    // cancellation with the joints read so far.
    if (reading.actor) FinishActor(reading.actor.release(), reading.entries);
    return status;
}

// A line holds joint, parent and entity, then the words of that entity, then two matrices. Each
// branch must consume exactly its own words, or the matrices would be read from the wrong place.
void SceneHandler::ReadActorLine(ActorReading& reading, const char* text)
{
    ListWords words(text);
    const std::string joint = words.Word(), parentName = words.Word(), entity = words.Word();
    if (Contains(joint, "xActor") && parentName == "_") {
        StartActor(reading, joint, words);
        return;
    }
    Actor* actor = reading.actor.get();
    if (!actor) {
        if (g_os) g_os->Log("!!!error: joint %s before any actor line skipped", joint.c_str());
        return;
    }
    // The joint name is refused before a node exists, because the animation tracks are loaded for
    // the node under this name.
    if (!IsContainedRelativePath("animations/" + joint)) {
        if (g_os) g_os->Log("!!!error: joint name leaves the data folder: %s", joint.c_str());
        return;
    }
    // a root hangs below nothing, even when its tree holds a node of the actor's name
    const bool root = parentName == actor->m_name;
    // Searches only the tree built so far, so a parent has to be listed before its children.
    Node* parent = !root && actor->m_root ? actor->m_root->FindNode(parentName) : nullptr;
    // The new joint lies one level below its parent, so a parent at the limit is refused while one
    // just above it still accepts.
    if (parent && DepthBelowRoot(*parent) >= kMaxJointDepth) {
        if (g_os) g_os->Log("!!!error: joint %s lies more than %d levels below its root", joint.c_str(), kMaxJointDepth);
        return;
    }
    Node* node = nullptr;
    if (entity == "mesh" || entity == "skinned_mesh" || entity == "bezier_mesh") {
        std::string meshFile, material;
        if (!words.Word(meshFile) || !words.Word(material)) {
            if (g_os) g_os->Log("!!!error: mesh line without mesh file and material: %s", joint.c_str());
        } else if (Mesh* mesh = MakeMeshNode(GetMeshNodeFactory(), joint, parent, actor)) {
            mesh->SetFullName(meshFile);
            // Geometry and material are only noted here as names; the entry carries them to
            // FinishActor.
            reading.entries.push_back({parent, mesh, meshFile, material, entity == "bezier_mesh"});
            node = mesh;
        }
    } else if (entity == "light") {
        const std::string light = words.Word();
        node = m_scene_version == 8 || m_scene_version == 10 ? ReadShapedLight(joint, light, parent, actor)
                                                             : ReadLight(light, parent, actor);
    } else if (entity == "emitter") {
        node = ReadEmitter(words.Word(), parent, actor);
    }
    // True just when this line added the newest entry, as that entry then holds this very node.
    const bool isMeshEntry = !reading.entries.empty() && reading.entries.back().mesh == node;
    // Unknown entities and failed meshes, lights or emitters become plain nodes, so joints below
    // them still find a parent.
    if (!node) node = new Node(joint, OBJECT_NODE, parent, actor);
    if (!parent && !root) {
        if (g_os) g_os->Log("!!!error: Memory Leak! parent %s for joint %s doesn't exist.", parentName.c_str(), node->m_name.c_str());
        if (!isMeshEntry) {  // parentless mesh nodes wait for FinishActor (skinned meshes join the root)
            DiscardActorObject(node);
            return;
        }
    }
    if (root) SetActorRoot(reading, node, joint);
    words.Matrix(node->m_local);
    words.Matrix(node->m_inverse_bind_pose);
    // ReadLight and ReadEmitter are not given the joint name, so it is set here, ahead of the
    // track loading.
    node->SetName(joint);
    node->LoadPositionTrack();
    node->LoadOrientationTrack();
    node->LoadVisibilityTrack();
    node->LoadAlphaTrack();
    node->LoadSecondaryAnimControlTrack();
}

void SceneHandler::StartActor(ActorReading& reading, const std::string& name, ListWords& words)
{
    // words: after the third word, which takes part in nothing
    if (reading.actor) FinishActor(reading.actor.release(), reading.entries);
    reading.actor = std::make_unique<Actor>(name, true);
    // The number is part of the line only in versions above 5.
    if (m_scene_version > 5) words.U32(reading.actor->m_value);
    if (IsContainedRelativePath("animations/" + name)) LoadTrack(reading.actor->m_shader_track, name + "_shader_track");
    // A non-owning pointer; with several such actors the last one read wins.
    if (Contains(name, "crosshair")) m_crosshair_actor = reading.actor.get();
}

// The last root wins. Entries whose mesh or parent belongs to the old tree are removed with it; a
// parentless mesh is in neither role there and keeps its entry.
void SceneHandler::SetActorRoot(ActorReading& reading, Node* node, const std::string& joint)
{
    Actor& actor = *reading.actor;
    if (actor.m_root) {
        if (g_os) g_os->Log("!!!error: multiple root joints of %s - %s\n", actor.m_name.c_str(), joint.c_str());
        // the old tree goes, and with it the mesh lines that point into it
        std::vector<Node*> old;
        Node::CollectNodes(old, actor.m_root.get());
        const std::set<Node*> gone(old.begin(), old.end());
        auto& e = reading.entries;
        e.erase(std::remove_if(e.begin(), e.end(), [&](const MeshToActorRef& r) { return gone.count(r.mesh) || gone.count(r.parent); }), e.end());
        // Released first, so that the tree goes through DiscardActorObject and not the smart
        // pointer's own deleter.
        DiscardActorObject(actor.m_root.release());
    }
    actor.m_root.reset(node);
}

// ---- cubelinks.txt, mesh_flags.txt

int SceneHandler::ReadCubeLinks()
{
    ReadListFile("cubelinks.txt", [this](const char* text) {
        ListWords words(text);
        const std::string envmap = words.Word(), meshName = words.Word();
        // Takes the first node whose name matches the part. If that node is not a mesh, the line
        // is dropped without trying later matches.
        Mesh* mesh = dynamic_cast<Mesh*>(FindNodeByNamePart(meshName));
        if (!mesh) return;
        // Runs backwards so that the last of several equal names wins; the test before the
        // decrement lets the unsigned counter stop after 0.
        for (std::size_t i = m_envmap_descriptors.size(); i-- > 0;)
            if (m_envmap_descriptors[i].m_name == envmap) {
                mesh->m_envmap_index = static_cast<std::int32_t>(i);
                return;
            }
    });
    return STATUS_OK;
}

int SceneHandler::ReadMeshFlags()
{
    ReadListFile("mesh_flags.txt", [this](const char* text) {
        ListWords words(text);
        const std::string meshName = words.Word();
        std::uint32_t flags = 0;
        words.U32(flags);
        // Versions above 7 replace the flags and older ones add to them: 4 on a mesh holding 1
        // gives 4 in version 8 and 5 in version 7.
        if (Mesh* mesh = dynamic_cast<Mesh*>(FindNodeByName(meshName)))
            mesh->m_flags = m_scene_version > 7 ? flags : mesh->m_flags | flags;
    });
    return STATUS_OK;
}

// ---- lookups

template <class Find>
Node* SceneHandler::FindInScene(Find find)
{
    // Rooms come before actors and the first hit ends the search. Occluder, sky and irradiance
    // meshes are not walked, so name lookups do not reach them.
    for (XRoom* room : m_rooms)
        for (Mesh* mesh : room->m_meshes)
            if (Node* n = find(mesh)) return n;
    for (Actor* actor : m_actors)
        if (actor->m_root)
            if (Node* n = find(actor->m_root.get())) return n;
    return nullptr;
}

Node* SceneHandler::FindNodeByName(const std::string& name)
{
    return FindInScene([&](Node* root) { return root->FindNode(name); });
}

Node* SceneHandler::FindNodeByNamePart(const std::string& text)
{
    return FindInScene([&](Node* root) { return root->FindNodeByNamePart(text); });
}

// Sets one direction only: a sees b, not the reverse. The table must exist, and rooms added since
// it was sized are ignored.
void SceneHandler::ConnectRoomsByName(const std::string& a, const std::string& b)
{
    const XRoom* ra = FindLastRoom(m_rooms, a);
    const XRoom* rb = FindLastRoom(m_rooms, b);
    if (!ra || !rb || !m_room_visibility) return;
    const auto i = static_cast<std::size_t>(ra->m_index), j = static_cast<std::size_t>(rb->m_index);
    if (i < m_room_visibility_rooms && j < m_room_visibility_rooms) m_room_visibility[i][j] = true;
}

// Searches from the back, so where room boxes overlap the room added last is returned.
XRoom* SceneHandler::FindRoomContaining(const Vector3D& point)
{
    for (auto it = m_rooms.rbegin(); it != m_rooms.rend(); ++it)
        if ((*it)->m_box.Contains(point)) return *it;
    return nullptr;
}

// Tests the rooms' planes instead of their boxes, front to back. A room without planes is passed
// over, and -1 counts as outside.
XRoom* SceneHandler::FindRoomByVolume(const Vector3D& point)
{
    for (XRoom* room : m_rooms)
        if (!room->m_planes.empty() &&
            PointInConvexVolume(room->m_planes.data(), static_cast<int>(room->m_planes.size()), point) != -1)
            return room;
    return nullptr;
}

// Answers true when it can't tell: without a room, or when the box reaches none. Otherwise one
// visible room among those reached is enough.
bool SceneHandler::IsBoxVisibleFromRoom(XRoom* room, const AABB& box)
{
    if (!room) return true;
    Vector3D half, center;
    box.CalculateHalfExtentCenter(half, center);
    std::vector<XRoom*> reached;
    CollectRoomsInBox(reached, FindRoomContaining(center), box);
    if (reached.empty()) return true;
    const RoomVisibility visibility{m_room_visibility, m_room_visibility ? m_room_visibility_rooms : 0};
    return std::any_of(reached.begin(), reached.end(), [&](const XRoom* r) {
        return visibility.At(static_cast<std::size_t>(room->m_index), static_cast<std::size_t>(r->m_index));
    });
}

void SceneHandler::LinkRoomsByName(const std::string& a, const std::string& b, const char* portalName)
{
    // The qualifier picks the free function; unqualified, the name would find this member.
    PXL::LinkRoomsByName(m_rooms, m_room_connections, m_portals, a, b, portalName);
}

}  // namespace PXL
