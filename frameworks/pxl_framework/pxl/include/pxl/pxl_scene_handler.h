#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "pxl/pxl_aabb.h"
#include "pxl/pxl_factory.h"
#include "pxl/pxl_math.h"
#include "pxl/pxl_track.h"

namespace PXL {

class Actor;
struct AnimParams;
class Camera2;
class DefaultMeshNodeFactory;
class Image2D;
class Light;
class LightShape;
class Material;
class Mesh;
class Mesh3;
class Mesh3Factory;
class ListWords;
class MeshInstanceOwner2;
struct MeshToActorRef;
class Node;
class TextureFactory;
class Texture;
class XPortal;
class XRoom;
class XRoomConnection;

// Status of a load; 0 is success. Other readers, renderers and hosts raise the codes
// without a name here; the handler passes them through.
enum Status : int {
    STATUS_OK = 0,
    STATUS_FILE_NOT_FOUND = 3,
    STATUS_LOADING_CANCELLED = 24,
    STATUS_INVALID_SCENE_VERSION = 25,
    STATUS_GPU_CONTEXT_FAILED = 26,
};
// The text a host prints for a status ("" for 0 and 24, "UNDEFINED_ERROR" for a code
// without a text).
const char* StatusText(int status);

// Conversion that the texture compression type records: (source, target) image format
// codes, (0, 0) for none. The image loaders do not consult it.
struct TextureConversionMode {
    std::int32_t source = 0;
    std::int32_t target = 0;
};
void SetTextureConversionMode(std::int32_t source, std::int32_t target);
TextureConversionMode GetTextureConversionMode();

// An environment map: name, position and six face colours.
class CubeEnvMapDescriptor {
public:
    CubeEnvMapDescriptor() = default;
    CubeEnvMapDescriptor(const CubeEnvMapDescriptor&) = default;
    CubeEnvMapDescriptor& operator=(const CubeEnvMapDescriptor&) = default;
    virtual ~CubeEnvMapDescriptor() = default;

    std::string m_name;
    Vector3D m_position;
    Vector3D m_colors[6];
};

// An environment probe of the scene; no reader of the framework makes one.
class EnvProbe {
public:
    virtual ~EnvProbe() = default;
};

// A scene: its settings, cameras and camera tracks, every list of scene objects and the
// factories that make them. A host derives from it, supplies the texture and geometry
// factories (and registers its material factory under object type 3 in GetFactories()),
// then loads once with Process_Load or Process_LoadEngine and animates once per frame.
// Owns the objects in its lists and deletes them in a fixed order; owns neither the image
// cache (m_images) nor the factories registered by the host. Used by one thread at a
// time; loading writes process-wide state (g_max_bones, the read paths), so two handlers
// must not load at the same time.
class SceneHandler {
public:
    static constexpr int kCameraTracks = 32;
    // Rooms a scene may have: the visibility table holds rooms x rooms cells (16 MiB here).
    static constexpr std::size_t kMaxRooms = 4096;
    // Levels below an actor's root that a joint may lie: every node holds the names of all
    // the levels above it.
    static constexpr int kMaxJointDepth = 256;

    // Free camera active (field of view 60, 512 x 512, near 0.001, far 100), version 11,
    // the default mesh-node factory registered under object type 0.
    SceneHandler();
    SceneHandler(const SceneHandler&) = delete;
    SceneHandler& operator=(const SceneHandler&) = delete;

    virtual TextureFactory* GetTextureFactory() = 0;
    virtual Mesh3Factory* GetMesh3Factory() = 0;
    // The factory of object type 0, or null.
    virtual FactoryBase* GetMeshNodeFactory();
    virtual ~SceneHandler();
    // Per-frame update at m_animation_time: cameras, actors, skinning, emitters, videos.
    // Without m_animated_camera the track-driven branch poses the free camera instead.
    virtual void Animate();
    // Right after the settings file has been read; non-zero ends the load with it.
    virtual int OnSceneXmlLoaded() { return STATUS_OK; }
    // At the end of Process_LoadEngine.
    virtual void OnProcessLoaded() {}

    // The tests' load sequence: version by the short name rule, settings, content in
    // `mode` (1: stop after the actors). An unrecognised name is logged and loading goes
    // on with the earlier version. The first argument is not used.
    int Process_Load(int maxUniforms, const char* sceneFile, int mode);
    // The engine load sequence: the host sets the version first (SetSceneVersionFromName);
    // 25 while it is still 11. Creates the built-in engine materials of the version.
    int Process_LoadEngine(unsigned maxUniforms, const char* sceneFile);
    // Second stage of both sequences: the scene's lists, tracks and rooms. 0, 3 for a
    // missing required track, or the cancel status.
    int LoadContent(int mode);

    // The full version table; false, logged, version unchanged, when nothing matches.
    bool SetSceneVersionFromName(const std::string& fileName);
    // "SV_25" and so on; "invalid", logged, for a version without a name.
    std::string GetVersionStr() const;
    // Raises *m_progress to p (never lowers it) and logs it; nothing without m_progress.
    void SetProgress(float p);
    // "ETC1to565" and "ETC1to888" store "ETC1" and record their conversion; any other
    // value is stored as given. Logs "Texture type=<type>".
    void SetTextureCompressionType(const std::string& type);
    // "images_" + texture type + "/".
    std::string GetImagesFolder() const;
    std::string GetEnvmapsFolder() const;
    FactoryMap& GetFactories() { return m_factories; }

    // The material of that name from m_materials, or a new one read from its files.
    // When reading fails, the first material of the list (its parameter file reloaded);
    // throws std::logic_error when the list is empty or the material factory is missing.
    Material* FindOrLoadMaterial(const std::string& name);

    // Material files (pxl_scene_material.cpp). ReadMaterial: false when not even
    // "materials/missing_mat" opens, or (logged) when the name leaves the data folder. ReadMaterialSetup: false when "<file>.cfg" is absent.
    bool ReadMaterial(Material* material, const std::string& name);
    bool ReadMaterialSetup(Material* material, const std::string& materialFile);
    // What a texture line did.
    enum TextureLine {
        TEXTURE_LINE_NOT_A_SLOT,  // word 0 names no slot: the caller's "Parse error"
        TEXTURE_LINE_SET,         // the slot holds the texture, shared or made
        TEXTURE_LINE_SLOT_KEPT,   // the slot was already filled; nothing changed
        TEXTURE_LINE_NO_TEXTURE,  // no texture could be had (or loading is off); slot empty
    };
    // Throws std::out_of_range for a line of fewer than six words for an empty slot.
    TextureLine ReadMaterialTexture(Material* material, const std::vector<std::string>& words);
    // folder + name with its last three characters replaced by "pvr"; always true.
    static bool ResolveTextureFile(const std::string& name, const std::string& folder, std::string& out);
    // The cached image of images folder + name, loaded on first use; null for "-".
    Image2D* ReadImage2D(const std::string& name);
    // Type, switches, defines and factors of a material by the fragments of its name.
    void ApplyMaterialNameRules(Material* material);

    // Built-in engine materials (pxl_scene_engine_materials.cpp); each appended to
    // m_materials. Null where the settings or version give none.
    Material* CreateGlowMaterial();
    Material* CreateShadowCasterMaterial();
    Material* CreateShadowReceiverMaterial();
    Material* CreateTorchMaterial();
    Material* CreateOmniLightMaterial();
    Material* CreatePlanarReflectionMaterial();
    Material* CreateLensFlareMaterial();
    Material* CreateEnvMapGenMaterial();
    Material* CreateSmokeMaterial();
    Material* CreateSteamMaterial();
    // The glow quad of a glowing light, parented to the light.
    void CreateGlowMesh(Light* light, Actor* actor);

    // Per-frame camera (pxl_scene_camera.cpp, pxl_scene_animation.cpp). The caller passes the identity in M.
    void UpdateCamera(std::uint32_t time, Matrix4x4& M, float& fov, Vector3D& focus);
    void MoveFreeCamera(float d);
    void StrafeFreeCamera(float d);
    void MoveFreeCameraAlongUp(float d);
    void LiftFreeCamera(float d);
    void YawFreeCamera(float degrees);
    void PitchFreeCamera(float degrees);
    void ToggleFreeCamera(bool* state = nullptr);
    // m_camera_position and m_camera_target from the four free-camera matrices.
    void UpdateFreeCameraFrame();

    // Scene lists (pxl_scene_lists.cpp). A list that does not open gives nothing and 0; the
    // readers poll the cancel check before every line and return its status.
    // rooms.txt: room, sky, irradiance and occluder meshes, the visibility matrix and (v6)
    // the instance groups; a line without geometry or mesh node is logged and dropped.
    int ReadRooms();
    // actors.txt: actors with their node trees, completed by FinishActor.
    int ReadActors();
    int ReadCubeLinks();
    int ReadMeshFlags();
    // Joins an instance group of the mesh's geometry and material (a new one when none has
    // fewer than limit meshes; no limit when limit <= 0); only for shared geometry.
    void AddMeshToInstanceGroup(Mesh* mesh, int limit);
    // Room meshes with their subtrees, then the actors' trees; null when none.
    Node* FindNodeByName(const std::string& name);
    Node* FindNodeByNamePart(const std::string& text);
    void ConnectRoomsByName(const std::string& a, const std::string& b);
    XRoom* FindRoomContaining(const Vector3D& point);
    XRoom* FindRoomByVolume(const Vector3D& point);
    bool IsBoxVisibleFromRoom(XRoom* room, const AABB& box);
    // LinkRoomsByName of pxl_room.h on the scene's rooms, links and portals.
    void LinkRoomsByName(const std::string& a, const std::string& b, const char* portalName);

    // Actor parts (pxl_scene_actors.cpp): the readers of pxl_mesh_file.h and pxl_actor_parts.h on
    // the scene's lists, factories and version.
    Mesh3* FindOrLoadMesh3(const std::string& name, Node* parent, Actor* actor, bool bezier, bool report);
    Light* ReadLight(const std::string& lightName, Node* parent, Actor* actor);
    Light* ReadShapedLight(const std::string& nodeName, const std::string& lightName, Node* parent, Actor* actor);
    Node* ReadEmitter(const std::string& name, Node* parent, Actor* actor);
    // Loads the meshes and materials of the actor's mesh lines, treats skinned meshes and
    // files the actor (m_actors takes it) or deletes it when it has no root. Takes the actor
    // (deleted with its loose meshes when a step throws); clears entries.
    void FinishActor(Actor* actor, std::vector<MeshToActorRef>& entries);

    bool m_soft_shadow_enabled = false;
    std::string m_shadow_method;
    bool m_tessellation_enabled = true;
    bool m_free_camera_enabled = false;
    std::int32_t m_play_time = 0;
    std::uint32_t m_animation_time = 0;  // ms, set by the host before Animate
    Camera2* m_active_camera = nullptr;  // not owned
    Camera2* m_free_camera = nullptr;    // owned
    Camera2* m_animated_camera = nullptr;  // owned; the host supplies it
    float m_near = 0.001f;
    float m_far = 100.0f;
    std::uint32_t m_viewport_width = 512;
    std::uint32_t m_viewport_height = 512;
    float m_focus_distance = 0;
    Vector3D m_background_color{0, 0, 0};
    float m_fog_density = 0;
    Vector3D m_light_dir{0, 1, 0};
    Vector3D m_light_dir_initial{0, 1, 0};
    Vector3D m_light_color{0, 0, 0};
    float m_camera_near = 1.0f;
    float m_animation_multiplier = 1.0f;
    std::int32_t m_frame_counter = 0;
    bool m_color_texture_is_srgb = false;
    bool m_depth_of_field_enabled = false;
    bool m_torches_enabled = false;
    Matrix4x4 m_free_camera_translation;
    Matrix4x4 m_camera_orientation;
    Matrix4x4 m_free_camera_pitch;
    Matrix4x4 m_free_camera_yaw;
    Vector3D m_camera_position{0, 0, 0};
    Vector3D m_camera_target{0, 0, 0};
    std::vector<LightShape*> m_light_shapes;
    std::vector<CubeEnvMapDescriptor> m_envmap_descriptors;
    std::vector<Mesh3*> m_mesh3s;
    std::vector<Material*> m_materials;
    std::vector<Texture*> m_textures;
    std::vector<Image2D*> m_images;  // not owned
    std::vector<Mesh*> m_sky_meshes;
    std::vector<Mesh*> m_irradiance_meshes;
    std::vector<XRoom*> m_rooms;
    std::vector<XRoomConnection*> m_room_connections;
    std::vector<XPortal*> m_portals;
    std::vector<Actor*> m_actors;
    std::vector<MeshInstanceOwner2*> m_instance_groups;
    std::vector<Mesh*> m_occluders;
    std::vector<EnvProbe*> m_env_probes;
    bool** m_room_visibility = nullptr;  // m_room_visibility_rooms rows of as many cells
    Mesh* m_lens_flare_mesh = nullptr;
    // Built-in engine materials; m_materials owns them.
    Material* m_torch_material = nullptr;
    Material* m_glow_material = nullptr;
    Material* m_shadow_caster_material = nullptr;
    Material* m_shadow_receiver_material = nullptr;
    Material* m_planar_reflection_material = nullptr;
    Material* m_lens_flare_material = nullptr;
    Material* m_env_map_gen_material = nullptr;
    Material* m_smoke_material = nullptr;
    Material* m_steam_material = nullptr;
    Material* m_mblurMaterial = nullptr;
    Material* m_instanced_fire_material = nullptr;
    Material* m_instanced_smoke_material = nullptr;
    Material* m_instanced_spark_material = nullptr;
    Actor* m_crosshair_actor = nullptr;  // not owned
    std::string m_texture_type;
    float m_fps_cam_fov = 60.0f;
    std::int32_t m_envmap_size = 64;
    std::int32_t m_shadowmap_size = 1024;
    std::int32_t m_num_shadows = 0;
    std::string m_tier;
    TrackTree m_hdr_exposure_track;
    TrackTree m_camera_index_track;
    TrackTree m_camera_position_tracks[kCameraTracks];
    TrackTree m_camera_orientation_tracks[kCameraTracks];
    TrackTree m_camera_fov_tracks[kCameraTracks];
    TrackTree m_camera_focus_tracks[kCameraTracks];
    Mesh3* m_spark_geometry = nullptr;  // these three also stand in m_mesh3s
    Mesh3* m_billboard_geometry = nullptr;
    Mesh3* m_particle_geometry = nullptr;
    AABB m_scene_aabb;
    Matrix4x4 m_scene_box_matrix;
    std::int32_t m_scene_version = 11;
    bool m_load_textures = true;
    Matrix4x4 m_prev_view_projection;
    bool m_mblur_enabled = false;
    std::int32_t m_bone_limit = 32;
    std::set<Material*> m_video_materials;
    FactoryMap m_factories;
    float* m_progress = nullptr;  // the host's; not owned
    std::string m_secondary_datapath;
    DefaultMeshNodeFactory* m_default_mesh_node_factory = nullptr;  // owned

private:
    // One line of a setup file (throws what fails the line); typeAccepted tells whether a
    // "material_type" line of the file was taken.
    void ReadSetupLine(Material* material, const std::string& setupName, const std::string& line,
                       const std::vector<std::string>& words, bool& typeAccepted);
    void ApplyOpacityMode(Material& material, const std::string& mode);
    // Sampler flags of a texture line (six words and its options) for the slot.
    std::uint32_t TextureFlags(const Material& material, int slot, const std::vector<std::string>& words) const;
    // The actor being read from actors.txt and its mesh lines (pxl_scene_lists.cpp).
    struct ActorReading;
    void ReadActorLine(ActorReading& reading, const char* text);
    void StartActor(ActorReading& reading, const std::string& name, ListWords& words);
    // The node becomes the root; a second root replaces the first (logged), dropping the
    // mesh lines of the old tree.
    void SetActorRoot(ActorReading& reading, Node* node, const std::string& joint);
    // Files a rooms.txt mesh by its material and room name (taking it), or deletes it; the
    // rooms by name, the first of each name, as the read goes. A room beyond kMaxRooms is
    // refused (logged).
    using RoomsByName = std::unordered_map<std::string, XRoom*>;
    void FileRoomMesh(Mesh* mesh, const std::string& roomName, RoomsByName& rooms);
    // Identity matrix of m_rooms.size() rows (read after the last room); grown, its cells
    // kept, when a later read added rooms.
    void CreateRoomVisibility();
    std::size_t m_room_visibility_rooms = 0;  // rows and columns of m_room_visibility
    // Version 6 instance groups of the room meshes; groups of one mesh dissolved.
    void GroupRoomInstances();
    // The first node that find(root) gives over the room meshes, then the actors' roots.
    template <class Find>
    Node* FindInScene(Find find);
    // Content loading steps (pxl_scene_content.cpp). LoadContent turns an exception of a
    // step into status 4 (logged).
    int LoadContentSteps(int mode);
    // Exposure, camera-index and camera tracks; 3 for a missing required track.
    int LoadSceneTracks();
    // portals.txt; portals of fewer than three corners are dropped (logged).
    int ReadPortals();
    void ReadEnvMaps();
    void ReadCubemapColors();
    // Torch actors of the lights.txt lights (version 1) when torches are enabled.
    void CreateTorches();
    void CreateTorch(const Light& light);
    // UV set 0 of every geometry times its m_uv_scale.
    void ScaleTextureCoordinates();
    // World positions to the top view of the box: u, v in [0, 1] over x and -z, w over y.
    static Matrix4x4 SceneBoxMatrix(const AABB& box);
    // One actor's frame (pxl_scene_animation.cpp): material set, both poses, box, bones,
    // emitters of kinds 6 and 7.
    void AnimateActor(Actor& actor, AnimParams& now, AnimParams& before);
    // Replaces the entry's skinned mesh node by part nodes of at most m_bone_limit bones
    // (its children go to the first part); the first part node, or the node itself when
    // nothing could be split.
    Mesh* SplitSkinnedMesh(Actor* actor, const MeshToActorRef& entry);
    // Deletes the rooms, then the portals, then the room connections, and clears the
    // lists (with the room types, pxl_scene_content.cpp).
    void DeleteRoomGraph();
    // A material from the factory of object type 3; throws std::logic_error naming
    // `what` when the factory is missing or returns nothing.
    Material* CreateFactoryMaterial(const std::string& name, const char* what);
    // A built-in material: name rules applied, appended to m_materials.
    Material* AddEngineMaterial(const std::string& name, const char* what);
    // CreateAndSetup (kind 2, flags 0) through the texture factory, appended to
    // m_textures when made.
    Texture* CreateEngineTexture(const std::string& fileName);
    // A mesh node from the factory of object type 0; throws std::logic_error without one.
    Mesh* CreateMeshNode(const char* name, Node* parent, Actor* actor);
    // A built-in geometry through the geometry factory, appended to m_mesh3s.
    Mesh3* CreateEngineGeometry(const char* name);
    void CreateEngineMaterials();
    // The free camera at the settings' eye ("camera_position"), looking down -z, its frame
    // recomputed.
    void ResetFreeCamera();
};

}  // namespace PXL
