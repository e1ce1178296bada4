// The second stage of a load: tracks, lists, rooms, portals, environment maps, torches and
// the finishing scales and matrices.

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <unordered_map>

#include "pxl/pxl_actor.h"
#include "pxl/pxl_io.h"
#include "pxl/pxl_light.h"
#include "pxl/pxl_mesh.h"
#include "pxl/pxl_mesh3.h"
#include "pxl/pxl_os.h"
#include "pxl/pxl_room.h"
#include "pxl/pxl_scene_handler.h"
#include "pxl_text_list.h"

namespace PXL {

namespace {

constexpr const char* kExposureTrack = "xHDR_hdr_exposure";
constexpr const char* kCameraIndexTrack = "xCam_control_active_index_track";

void LogMissing(const char* track)
{
    if (g_os) g_os->Log("Missing file: animations/%s", track);
}

// Lines of an optional list until its end or a cancel; blank lines are skipped.
template <class Line>
void ForEachListLine(const char* name, Line line)
{
    // A list that does not open counts as empty, not as an error.
    AssetFile file(name, true);
    if (!file.Opened()) return;
    ListLines lines(file);
    while (CancelStatus() == 0) {
        const char* text = lines.Next();
        if (!text) return;
        ListWords probe(text);
        std::string word;
        if (!probe.Word(word)) continue;
        // The probe has already consumed the first word, so the callback gets a fresh reader that
        // starts at the beginning of the line.
        ListWords words(text);
        line(words);
    }
}

template <class T>
void DeleteAll(std::vector<T*>& list)
{
    for (T* p : list) delete p;
    // Clearing drops the dead pointers, so that DeleteRoomGraph can run again, for instance from
    // the destructor, without a double delete.
    list.clear();
}

}  // namespace

void SceneHandler::DeleteRoomGraph()
{
    DeleteAll(m_rooms);
    DeleteAll(m_portals);
    DeleteAll(m_room_connections);
}

// Turns exceptions from any step into a status, so callers have just one kind of failure to
// handle: 0 is success, anything else stops the load.
int SceneHandler::LoadContent(int mode)
{
    try {
        return LoadContentSteps(mode);
    } catch (const std::exception& e) {
        // a broken data file or host set-up ends the load, never the process
        if (g_os) g_os->Log("!!!error: scene content not loaded: %s", e.what());
        return 4;  // "UNKNOWNERROR"
    }
}

// The order matters. ReadCubemapColors looks up descriptors that ReadEnvMaps adds, and
// CreateTorches appends geometry that ScaleTextureCoordinates must still reach.
int SceneHandler::LoadContentSteps(int mode)
{
    if (const int status = LoadSceneTracks()) return status;
    if (const int status = CancelStatus()) return status;
    if (const int status = ReadActors()) return status;
    // Mode 1 stops once the actors are read: no rooms, portals, environment maps, torches or
    // texture scaling. Process_LoadEngine passes 0 and gets everything.
    if (mode == 1) return STATUS_OK;
    if (const int status = ReadRooms()) return status;
    if (const int status = ReadPortals()) return status;
    ReadMeshFlags();
    if (m_scene_version == 6 || m_scene_version == 7) {
        // Added before envmaps.txt is read, so it precedes the descriptors of that list.
        m_envmap_descriptors.emplace_back();
        m_envmap_descriptors.back().m_name = "default_skyonly";
    }
    ReadEnvMaps();
    ReadCubeLinks();
    ReadCubemapColors();
    // Earlier scene generations (versions 1 to 4) linked their rooms by built-in tables of
    // scenes not shipped here; no link or visibility pair comes from them.
    if (m_torches_enabled) CreateTorches();
    ScaleTextureCoordinates();
    m_scene_box_matrix = SceneBoxMatrix(m_scene_aabb);
    return CancelStatus();
}

int SceneHandler::LoadSceneTracks()
{
    // The exposure track is optional, but one that exists and cannot be loaded fails the load.
    if (File::Exists(std::string("animations/") + kExposureTrack) && !LoadTrack(m_hdr_exposure_track, kExposureTrack)) {
        LogMissing(kExposureTrack);
        return STATUS_FILE_NOT_FOUND;
    }
    const bool indexExists = File::Exists(std::string("animations/") + kCameraIndexTrack);
    // Versions below 6 must have the index track: version 4 without the file stops here, while
    // version 6 goes on and UpdateCamera uses camera 0.
    if ((indexExists && !LoadTrack(m_camera_index_track, kCameraIndexTrack)) || (!indexExists && m_scene_version < 6)) {
        LogMissing(kCameraIndexTrack);
        return STATUS_FILE_NOT_FOUND;
    }
    char name[64];
    // The results are not checked, since a scene need not fill every camera slot; UpdateCamera
    // falls back to camera 0 for an empty one.
    for (int c = 0; c < kCameraTracks; ++c) {
        std::snprintf(name, sizeof name, "cam%u_position_track", c);
        LoadTrack(m_camera_position_tracks[c], name);
        std::snprintf(name, sizeof name, "cam%u_orientation_track", c);
        LoadTrack(m_camera_orientation_tracks[c], name);
        std::snprintf(name, sizeof name, "cam%uShape_fov_track", c);
        LoadTrack(m_camera_fov_tracks[c], name);
        std::snprintf(name, sizeof name, "cam%u_focus_position_track", c);
        if (LoadTrack(m_camera_focus_tracks[c], name) && g_os) g_os->Log("Load camera focus track: %s", name);
    }
    if (!m_camera_position_tracks[0] && g_os) g_os->Log("There aren't any camera tracks! This may lead a crash...");
    return STATUS_OK;
}

// Each line gives a corner name, a portal name and a point. The corner name is read just to step
// over it; points join their portal in file order. A cancel in the second loop still returns
// STATUS_OK, and LoadContentSteps reports it at its end.
int SceneHandler::ReadPortals()
{
    AssetFile file("portals.txt", true);
    if (file.Opened()) {
        std::unordered_map<std::string, XPortal*> byName;  // the first portal of each name
        // emplace ignores a name already present, which keeps the first portal of that name.
        for (XPortal* portal : m_portals) byName.emplace(portal->m_name, portal);
        ListLines lines(file);
        while (CancelStatus() == 0) {
            const char* text = lines.Next();
            if (!text) break;
            ListWords words(text);
            std::string corner, name;
            if (words.Word(corner) && words.Word(name)) {
                Vector3D point;
                words.Vector(point);
                // operator[] inserts a null pointer for a new name. Because portal is a reference
                // into the map, the assignment in the next line also records the new portal for
                // later corners.
                XPortal*& portal = byName[name];
                if (!portal) m_portals.push_back(portal = new XPortal(name));
                portal->m_corners.push_back(point);
            }
            if (const int status = CancelStatus()) return status;
        }
    }
    for (auto it = m_portals.begin(); it != m_portals.end() && CancelStatus() == 0;) {
        if ((*it)->CalculatePlane()) {
            ++it;
            continue;
        }
        if (g_os) g_os->Log("!!!error: portal %s has fewer than three corners", (*it)->m_name.c_str());
        delete *it;
        // erase returns the following element, so the iterator is not advanced on this path.
        it = m_portals.erase(it);
    }
    return STATUS_OK;
}

void SceneHandler::ReadEnvMaps()
{
    ForEachListLine("envmaps.txt", [this](ListWords& words) {
        CubeEnvMapDescriptor map;
        Matrix4x4 placement;
        words.Word(map.m_name);
        words.Matrix(placement);
        // Only the translation of the placement is kept; its rotation and scale have no effect.
        map.m_position = Vector3D(placement[12], placement[13], placement[14]);
        m_envmap_descriptors.push_back(map);
    });
}

void SceneHandler::ReadCubemapColors()
{
    ForEachListLine("cubemap_colors.txt", [this](ListWords& words) {
        const std::string name = words.Word();
        auto& maps = m_envmap_descriptors;
        // Searches from the back, so if a name occurs twice the descriptor added last gets the
        // colours.
        const auto it = std::find_if(maps.rbegin(), maps.rend(), [&](const CubeEnvMapDescriptor& m) { return m.m_name == name; });
        if (it == maps.rend()) {
            if (g_os) g_os->Log("Error in cubemap_colors.txt! Can not find envmap: %s", name.c_str());
            return;
        }
        for (Vector3D& color : it->m_colors) words.Vector(color);
    });
}

// The lights read here serve as templates for the torches and are destroyed on return, so
// CreateTorch must copy what it needs. Versions other than 1 read no lights and therefore make no
// torches.
void SceneHandler::CreateTorches()
{
    std::vector<std::unique_ptr<Light>> lights;
    FactoryBase* lightFactory = FindFactory(m_factories, OBJECT_LIGHT);
    if (m_scene_version == 1 && lightFactory) {
        ForEachListLine("lights.txt", [&](ListWords& words) {
            std::unique_ptr<Object> made(lightFactory->Create("", nullptr, nullptr));
            Light* light = dynamic_cast<Light*>(made.get());
            // A product that is not a Light is still owned by made and is deleted on this return.
            if (!light) return;
            made.release();
            lights.emplace_back(light);
            light->SetName(words.Word());
            words.Matrix(light->m_local);
            light->m_world = light->m_local;
            words.Vector(light->m_color);
        });
    }
    for (const std::unique_ptr<Light>& light : lights) {
        if (CancelStatus() != 0) break;
        const Vector3D& c = light->m_color;
        // Parallel lights, lights of kind 128 and black ones get no torch.
        if (light->m_light_kind == 128 || light->m_light_kind == LIGHT_PARALLEL || (c.x == 0 && c.y == 0 && c.z == 0))
            continue;
        CreateTorch(*light);
    }
}

// Builds an actor with a flame quad 0.3 wide and 0.9 high, standing on the light's position, and a
// glow quad as its child. Does nothing if either factory is absent.
void SceneHandler::CreateTorch(const Light& light)
{
    FactoryBase* nodes = GetMeshNodeFactory();
    Mesh3Factory* geometries = GetMesh3Factory();
    if (!nodes || !geometries) return;
    float w = 0.3f;
    const float h = 0.9f;
    auto actor = std::make_unique<Actor>("torch", false);
    actor->m_root = std::make_unique<Node>("torch", OBJECT_NODE, nullptr, actor.get());
    actor->m_root->m_local.Translate(Vector3D(light.m_world[12], light.m_world[13], light.m_world[14]));
    actor->m_box_margin = Vector3D(w / 2, h / 2, w / 2);
    const auto part = [&](const char* nodeName, Node* parent, Material* material, const char* geometryName, float x0,
                          float x1, float y0, float y1, float z, const Vector3D& color) -> Mesh* {
        Mesh* mesh = dynamic_cast<Mesh*>(nodes->Create(nodeName, parent, actor.get()));
        std::unique_ptr<Mesh3> geometry = geometries->Create(geometryName);
        if (!mesh || !geometry) return nullptr;
        geometry->ConstructQuad(x0, x1, y0, y1, z);
        geometry->LoadLOD(100);
        // The scene's list owns the geometry; the mesh just points at it.
        m_mesh3s.push_back(geometry.release());
        mesh->m_mesh = mesh->m_meshes[0] = m_mesh3s.back();
        mesh->SetMaterials(material, material);
        mesh->m_color = color;
        return mesh;
    };
    Mesh* flame = part("flame_mesh", actor->m_root.get(), m_torch_material, "common/flame", -w / 2, w / 2, 0, h, 0, light.m_color);
    // Half the glow's side: 0.3 * 1.25 = 0.375, so the glow is a square of 0.75.
    w *= 1.25f;
    if (flame)
        if (Mesh* glow = part("glow_mesh", flame, m_glow_material, "common/glow", -w, w, -w, w, -0.4f, light.m_color * 4))
            glow->CreateRandomScaleTrack(22600, 5, 0.1f);
    m_actors.push_back(actor.release());
}

// Multiplies the coordinates in place, so it must run once per geometry; a second run would apply
// the scale again.
void SceneHandler::ScaleTextureCoordinates()
{
    for (Mesh3* geometry : m_mesh3s) {
        if (CancelStatus() != 0) return;
        for (Vector2D& uv : geometry->m_vertex_attribs2[Mesh3::UV0]) {
            uv.x *= geometry->m_uv_scale.x;
            uv.y *= geometry->m_uv_scale.y;
        }
    }
}

Matrix4x4 SceneHandler::SceneBoxMatrix(const AABB& box)
{
    // The top view of the box onto [0, 1]: u from x, v from -z, w (height) from y, in both
    // depth modes. An empty or flat box keeps the identity.
    Matrix4x4 M;
    const Vector3D extent = box.max - box.min;
    // Written as a negated test so that a NaN extent also takes the identity.
    if (!(extent.x > 0 && extent.y > 0 && extent.z > 0)) return M;
    M.Zero();
    M[0] = 1 / extent.x;
    // With x from -2 to 6 the extent is 8, M[0] is 0.125 and M[12] is 0.25: x = -2 maps to 0 and x
    // = 6 to 1.
    M[12] = -box.min.x / extent.x;
    M[9] = -1 / extent.z;
    // With z from -1 to 3, M[9] is -0.25 and M[13] is 0.75, so z = 3 maps to 0 and z = -1 to 1.
    M[13] = box.max.z / extent.z;
    M[6] = 1 / extent.y;
    M[14] = -box.min.y / extent.y;
    M[15] = 1;
    return M;
}

}  // namespace PXL
