/*
 * Creates and destroys the scene and drives its load. Process_Load takes the version from the file
 * name, while Process_LoadEngine expects m_scene_version to be set; both then load the scene XML,
 * run LoadContent and reset the free camera, returning the first non-zero status.
 * Process_LoadEngine also builds the engine materials before the content, since the content uses
 * them, and poses the actors at time 0 afterwards. The scene's lists own their objects, and the
 * destructor releases them.
 */
#include "pxl/pxl_scene_handler.h"

#include <memory>
#include <stdexcept>

#include "pxl/pxl_actor.h"
#include "pxl/pxl_camera2.h"
#include "pxl/pxl_image2d.h"
#include "pxl/pxl_image_format.h"
#include "pxl/pxl_light.h"
#include "pxl/pxl_material.h"
#include "pxl/pxl_mesh.h"
#include "pxl/pxl_mesh3.h"
#include "pxl/pxl_os.h"
#include "pxl/pxl_scene_xml.h"
#include "pxl/pxl_texture.h"

namespace PXL {

namespace {

// One setting for the whole process: SetTextureCompressionType on one scene changes it for all.
TextureConversionMode g_textureConversion;

// The underscore and dot are part of the tag and keep similar names apart: "_3." does not occur in
// "_31.", nor "_5." in "_5_OVR.".
struct VersionTag {
    const char* tag;
    int version;
};
// The full table, in the order the rules test it.
const VersionTag kVersionTags[] = {
    {"_velmor.", 1}, {"_gravik.", 2}, {"_3.", 3}, {"_31.", 4}, {"_4.", 6},
    {"_41.", 7},     {"_5.", 8},      {"_5_OVR.", 10}, {"_vdb.", 0},
};
// Process_Load's rule: the two oldest tags, then the scenes of the tests.
const VersionTag kLoadTags[] = {
    {"_velmor.", 1}, {"_gravik.", 2}, {"_martini.", 6}, {"_snake.", 6},
    {"_bear.", 6},   {"_bridge.", 6}, {"_nbody.", 6},   {"_bowl.", 6},
};

template <std::size_t N>
const VersionTag* FindTag(const VersionTag (&table)[N], const std::string& name)
{
    // The first tag found anywhere in the name wins, so the order of a table decides when a name
    // contains two.
    for (const VersionTag& t : table)
        if (name.find(t.tag) != std::string::npos) return &t;
    return nullptr;
}

struct StatusEntry {
    int code;
    const char* text;
};
const StatusEntry kStatusTexts[] = {
    {0, ""},
    {1, "OUT_OF_VMEMORY"},
    {2, "SHADER_ERROR"},
    {3, "FILE_NOT_FOUND"},
    {4, "UNKNOWNERROR"},
    {5, "OFFSCREEN_NOT_SUPPORTED"},
    {10, "OUT_OF_MEMORY"},
    {12, "BATTERYTEST_PLUGGED_ON_CHARGER"},
    {13, "VBO_ERROR"},
    {14, "UNSUPPORTED_TC_TYPE"},
    {15, "OFFSCREEN_NOT_SUPPORTED_IN_MSAA"},
    {16, "INVALID_SCREEN_RESOLUTION"},
    {17, "BATTERYTEST_BRIGHTNESS_CHANGED"},
    {18, "MOTIONBLUR_WITH_MSAA_NOT_SUPPORTED"},
    {19, "ES3_NOT_SUPPORTED"},
    {20, "BUILT_WITH_INCOMPATIBLE_ES_VERSION"},
    {21, "GUI_BENCHMARK_NOT_SUPPORTED"},
    {22, "DX_FEATURE_LEVEL"},
    {23, "REQUIRED_FSAA_LEVEL_NOT_SUPPORTED"},
    {24, ""},
    {25, "Invalid scene version"},
    {26, "Unable to initalize GPU context"},
};

template <class T>
void DeleteAll(std::vector<T*>& list)
{
    for (T* p : list) delete p;
    list.clear();
}

}  // namespace

const char* StatusText(int status)
{
    // Codes 0 and 24 give an empty text, and codes without an entry, such as 6, give
    // "UNDEFINED_ERROR".
    for (const StatusEntry& e : kStatusTexts)
        if (e.code == status) return e.text;
    return "UNDEFINED_ERROR";
}

void SetTextureConversionMode(std::int32_t source, std::int32_t target) { g_textureConversion = {source, target}; }

TextureConversionMode GetTextureConversionMode() { return g_textureConversion; }

SceneHandler::SceneHandler()
    : m_free_camera(new Camera2), m_default_mesh_node_factory(new DefaultMeshNodeFactory)
{
    // Makes the free camera active from the start, so m_active_camera is valid before the first
    // Animate.
    m_active_camera = m_free_camera;
    m_free_camera->Perspective(m_fps_cam_fov, 512, 512, 0.001f, 100.0f);
    RegisterFactory(m_factories, m_default_mesh_node_factory, OBJECT_MESH);
}

SceneHandler::~SceneHandler()
{
    if (m_room_visibility) {
        // The table is an array of separately allocated rows, so m_room_visibility_rooms must
        // equal the number of rows allocated.
        for (std::size_t i = 0; i < m_room_visibility_rooms; ++i) delete[] m_room_visibility[i];
        delete[] m_room_visibility;
    }
    delete m_free_camera;
    // The scene owns the track-driven camera too. m_active_camera points to one of these two and
    // is not deleted itself.
    delete m_animated_camera;
    DeleteAll(m_light_shapes);
    DeleteAll(m_irradiance_meshes);
    DeleteAll(m_sky_meshes);
    // The geometry goes before the actors whose meshes point at it, so a Mesh destructor must not
    // touch m_mesh.
    DeleteAll(m_mesh3s);
    DeleteRoomGraph();
    DeleteAll(m_actors);
    DeleteAll(m_materials);
    // A texture's image goes with its Release, not with its destructor.
    for (Texture* texture : m_textures) texture->Release();
    DeleteAll(m_textures);
    DeleteAll(m_occluders);
    DeleteAll(m_instance_groups);
    DeleteAll(m_env_probes);
    m_camera_index_track.reset();
    m_hdr_exposure_track.reset();
    for (TrackTree* tracks : {m_camera_position_tracks, m_camera_orientation_tracks, m_camera_fov_tracks,
                              m_camera_focus_tracks})
        for (int c = 0; c < kCameraTracks; ++c) tracks[c].reset();
    delete m_lens_flare_mesh;
    delete m_default_mesh_node_factory;
}

FactoryBase* SceneHandler::GetMeshNodeFactory() { return FindFactory(m_factories, OBJECT_MESH); }

// A name without a known tag is logged, and the load goes on with the version already set. The
// progress moves to 0.2 even when LoadContent fails, because the status is tested afterwards.
int SceneHandler::Process_Load(int, const char* sceneFile, int mode)
{
    const std::string name = sceneFile ? sceneFile : "";
    g_max_bones = 32;
    if (const VersionTag* t = FindTag(kLoadTags, name))
        m_scene_version = t->version;
    else if (g_os)
        g_os->Log("Process_Load: invalid scene!");
    SceneXML::Load(this, name.c_str());
    if (const int status = OnSceneXmlLoaded()) return status;
    if (const int status = CancelStatus()) return status;
    SetProgress(0.1f);
    const int status = LoadContent(mode);
    SetProgress(0.2f);
    if (status) return status;
    ResetFreeCamera();
    return STATUS_OK;
}

int SceneHandler::Process_LoadEngine(unsigned maxUniforms, const char* sceneFile)
{
    if (m_scene_version == 11) return STATUS_INVALID_SCENE_VERSION;
    if (m_scene_version == 2) m_mblur_enabled = true;
    // Above version 1, fewer than 230 uniforms lower the bone limit to 16: 229 does, 230 leaves it
    // alone.
    if (m_scene_version > 1 && maxUniforms < 230) m_bone_limit = 16;
    g_max_bones = 32;
    SceneXML::Load(this, sceneFile ? sceneFile : "");
    if (const int status = OnSceneXmlLoaded()) return status;
    CreateEngineMaterials();
    if (const int status = CancelStatus()) return status;
    SetProgress(0.1f);
    const int status = LoadContent(0);
    SetProgress(0.2f);
    if (status) return status;
    ResetFreeCamera();
    if (const int cancel = CancelStatus()) return cancel;
    for (Actor* actor : m_actors) {
        if (m_scene_version != 8)
            for (Light* light : std::vector<Light*>(actor->m_lights))
                if (light->m_glow) CreateGlowMesh(light, actor);
        if (!actor->m_root) continue;
        // Poses the actor at time 0, so that its bounding box is computed from a real pose before
        // the first frame.
        AnimParams ap(Matrix4x4(), 0);
        actor->m_root->Animate(false, ap);
        actor->CalculateBoundingBox();
    }
    if (const int cancel = CancelStatus()) return cancel;
    OnProcessLoaded();
    SetProgress(0.3f);
    IncrementLoadingProgress("Scene::Process Loaded");
    return STATUS_OK;
}

// Puts the translation at m_camera_position. The move by 0 goes nowhere; it is there to recompute
// the position and target.
void SceneHandler::ResetFreeCamera()
{
    m_free_camera_translation.Identity();
    m_free_camera_translation.Translate(m_camera_position);
    MoveFreeCamera(0);
}

// On an unknown name it returns false and leaves the version unchanged.
bool SceneHandler::SetSceneVersionFromName(const std::string& fileName)
{
    const VersionTag* t = FindTag(kVersionTags, fileName);
    if (!t) {
        if (g_os) g_os->Log("Process_Load: invalid scene!");
        return false;
    }
    m_scene_version = t->version;
    return true;
}

std::string SceneHandler::GetVersionStr() const
{
    switch (m_scene_version) {
    case 1: return "SV_25";
    case 2: return "SV_27";
    case 3: return "SV_30";
    case 4: return "SV_31";
    case 6: return "SV_40";
    case 0: return "SV_VDB";
    default:
        if (g_os) g_os->Log("GetVersionStr: invalid scene!");
        return "invalid";
    }
}

void SceneHandler::SetProgress(float p)
{
    if (!m_progress) return;
    // Progress never goes back: with 0.3 reached, a call with 0.2 keeps 0.3 and logs 0.30.
    if (p > *m_progress) *m_progress = p;
    if (g_os) g_os->Log("PROGRESS: %.2f", *m_progress);
}

// The two conversion types read the ETC1 image folder, "images_ETC1/", and just set a different
// target format. Any other type clears the conversion, so that a mode set earlier does not linger.
void SceneHandler::SetTextureCompressionType(const std::string& type)
{
    if (type == "ETC1to565") {
        m_texture_type = "ETC1";
        SetTextureConversionMode(IMAGE_FORMAT_ETC1, IMAGE_FORMAT_RGB565);
    } else if (type == "ETC1to888") {
        m_texture_type = "ETC1";
        SetTextureConversionMode(IMAGE_FORMAT_ETC1, IMAGE_FORMAT_RGB888);
    } else {
        m_texture_type = type;
        SetTextureConversionMode(0, 0);
    }
    if (g_os) g_os->Log("Texture type=%s", m_texture_type.c_str());
}

std::string SceneHandler::GetImagesFolder() const { return "images_" + m_texture_type + "/"; }

std::string SceneHandler::GetEnvmapsFolder() const { return GetImagesFolder() + "envmaps/"; }

// The caller owns the returned material, which is never null. The what argument serves only the
// error messages.
Material* SceneHandler::CreateFactoryMaterial(const std::string& name, const char* what)
{
    FactoryBase* factory = FindFactory(m_factories, OBJECT_MATERIAL);
    if (!factory) throw std::logic_error(std::string("no material factory for ") + what);
    Object* object = factory->Create(name, nullptr, nullptr);
    if (!object) throw std::logic_error(std::string("the material factory made no ") + what);
    return static_cast<Material*>(object);
}

// Looks for the name among the loaded materials first, so a material that was read is not read
// twice. If reading fails, the scene's first material stands in; the failed name is not
// remembered, so the next request tries the file again. m_materials owns the result in either
// case.
Material* SceneHandler::FindOrLoadMaterial(const std::string& name)
{
    IncrementLoadingProgress(nullptr);
    for (Material* m : m_materials)
        if (m->GetName() == name) return m;
    std::unique_ptr<Material> material(CreateFactoryMaterial(name, "material"));
    if (ReadMaterial(material.get(), name)) {
        m_materials.push_back(material.release());
        m_materials.back()->LoadParameters();
        return m_materials.back();
    }
    material.reset();
    if (m_materials.empty())
        throw std::logic_error("material " + name + " cannot be read and the scene has no material to stand in");
    m_materials.front()->LoadParameters();
    return m_materials.front();
}

}  // namespace PXL
