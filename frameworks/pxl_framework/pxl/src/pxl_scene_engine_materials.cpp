// The built-in materials, textures and geometry of the engine load sequence.
#include <memory>
#include <stdexcept>
#include <string>

#include "pxl/pxl_actor.h"
#include "pxl/pxl_light.h"
#include "pxl/pxl_material.h"
#include "pxl/pxl_mesh.h"
#include "pxl/pxl_mesh3.h"
#include "pxl/pxl_scene_handler.h"
#include "pxl/pxl_texture.h"

namespace PXL {

namespace {

constexpr int kGlowTextures = 5;
constexpr std::uint32_t kParticleQuads = 100;
constexpr float kEngineLodThreshold = 100.0f;
constexpr float kGlowLodThreshold = 1.0f;
constexpr float kGlowHalfSize = 1.5f;
// With a key every 5 ms, 22600 keys span 113 seconds.
constexpr std::uint32_t kGlowScaleKeys = 22600;
constexpr int kGlowScaleInterval = 5;  // ms

// Ties a shadow method, as m_shadow_method spells it, to the materials that draw its casters and
// receivers, so that both come from the same row.
struct ShadowNames {
    const char* method;
    const char* caster;
    const char* receiver;
};
const ShadowNames kShadowNames[] = {
    {"depth map(depth)", "shadow_caster_depth_depth", "shadow_receiver_depth_depth"},
    {"depth map(color)", "shadow_caster_depth_color", "shadow_receiver_depth_color"},
    {"simple projective", "shadow_caster_projective", "shadow_receiver_projective"},
};

// Needs an exact match. For any other method it returns null, and the scene then has neither a
// caster nor a receiver material.
const ShadowNames* FindShadowNames(const std::string& method)
{
    for (const ShadowNames& n : kShadowNames)
        if (method == n.method) return &n;
    return nullptr;
}

}  // namespace

// m_materials owns the result; the members that hold it, such as m_glow_material, are borrowed
// pointers. It does not return null, because CreateFactoryMaterial throws when it gets no
// material.
Material* SceneHandler::AddEngineMaterial(const std::string& name, const char* what)
{
    Material* material = CreateFactoryMaterial(name, what);
    ApplyMaterialNameRules(material);
    m_materials.push_back(material);
    return material;
}

// Returns null if the factory makes no texture, which callers store as an empty slot. Otherwise
// m_textures owns it. There is no lookup by name, so each call makes another texture even for the
// same file.
Texture* SceneHandler::CreateEngineTexture(const std::string& fileName)
{
    std::unique_ptr<Texture> texture = GetTextureFactory()->CreateAndSetup(TEXTURE_KIND_2D, fileName, 0);
    if (!texture) return nullptr;
    m_textures.push_back(texture.release());
    return m_textures.back();
}

Mesh3* SceneHandler::CreateEngineGeometry(const char* name)
{
    std::unique_ptr<Mesh3> geometry = GetMesh3Factory()->Create(name);
    // Callers use the geometry at once without a test, so a failure has to throw here, unlike in
    // CreateEngineTexture.
    if (!geometry) throw std::logic_error(std::string("the geometry factory made no ") + name);
    m_mesh3s.push_back(geometry.release());
    return m_mesh3s.back();
}

// Adds the node to no scene list. When both parent and actor are null, the caller must keep the
// pointer and see to its deletion.
Mesh* SceneHandler::CreateMeshNode(const char* name, Node* parent, Actor* actor)
{
    FactoryBase* factory = GetMeshNodeFactory();
    Object* node = factory ? factory->Create(name, parent, actor) : nullptr;
    if (!node) throw std::logic_error(std::string("no mesh-node factory made ") + name);
    // The cast is unchecked: whatever factory is registered for OBJECT_MESH has to produce Mesh
    // objects.
    return static_cast<Mesh*>(node);
}

Material* SceneHandler::CreateGlowMaterial()
{
    Material* m = AddEngineMaterial("glow", "m_glow_material");
    // Every slot gets its own Texture made from the same file.
    for (int slot = 0; slot < kGlowTextures; ++slot) m->m_textures[slot] = CreateEngineTexture("common/glow.png");
    return m;
}

Material* SceneHandler::CreateShadowCasterMaterial()
{
    const ShadowNames* names = FindShadowNames(m_shadow_method);
    return names ? AddEngineMaterial(names->caster, "m_shadow_caster_material") : nullptr;
}

Material* SceneHandler::CreateShadowReceiverMaterial()
{
    const ShadowNames* names = FindShadowNames(m_shadow_method);
    return names ? AddEngineMaterial(names->receiver, "m_shadow_receiver_material") : nullptr;
}

Material* SceneHandler::CreateTorchMaterial()
{
    Material* m = AddEngineMaterial("torch", "m_torch_material");
    m->m_textures[0] = CreateEngineTexture("common/torch.png");
    m->m_textures[1] = CreateEngineTexture("common/noise2d.png");
    return m;
}

Material* SceneHandler::CreateOmniLightMaterial() { return AddEngineMaterial("omni_light_material", "omni_light_material"); }

Material* SceneHandler::CreatePlanarReflectionMaterial()
{
    return AddEngineMaterial("planar_reflection", "m_planar_reflection_material");
}

Material* SceneHandler::CreateLensFlareMaterial()
{
    Material* m = AddEngineMaterial("lens_flare", "m_lens_flare_material");
    m->m_textures[0] = CreateEngineTexture("common/lensflaref.png");
    return m;
}

Material* SceneHandler::CreateEnvMapGenMaterial() { return AddEngineMaterial("env_map_gen", "m_env_map_gen_material"); }

Material* SceneHandler::CreateSmokeMaterial()
{
    Material* m = AddEngineMaterial("smoke", "m_smoke_material");
    m->m_textures[0] = CreateEngineTexture("common/steam_sprite.png");
    // Slot 1 is assigned only when world.png yields a texture; otherwise it keeps what the
    // material already had. The other slots are set to null on failure.
    if (Texture* world = CreateEngineTexture(GetImagesFolder() + "world.png")) m->m_textures[1] = world;
    m->m_textures[2] = CreateEngineTexture("common/smoke_mask.png");
    m->m_textures[3] = CreateEngineTexture("common/smoke_normal.png");
    return m;
}

Material* SceneHandler::CreateSteamMaterial()
{
    Material* m = AddEngineMaterial("steam", "m_steam_material");
    m->m_textures[0] = CreateEngineTexture("common/steam_sprite.png");
    return m;
}

// Process_LoadEngine runs this after the scene XML and before LoadContent, because CreateTorch
// hands m_torch_material and m_glow_material to its meshes. It runs outside LoadContent's try
// block, so an exception from a missing factory leaves Process_LoadEngine.
void SceneHandler::CreateEngineMaterials()
{
    if (m_torches_enabled) m_glow_material = CreateGlowMaterial();
    m_shadow_caster_material = CreateShadowCasterMaterial();
    // Process_LoadEngine switches m_mblur_enabled on for version 2 before this test.
    if (m_scene_version == 2 && m_mblur_enabled) m_mblurMaterial = AddEngineMaterial("mblur", "m_mblurMaterial");
    switch (m_scene_version) {
    case 1:
        m_torch_material = CreateTorchMaterial();
        m_shadow_receiver_material = CreateShadowReceiverMaterial();
        m_planar_reflection_material = CreatePlanarReflectionMaterial();
        break;
    case 2:
        m_shadow_receiver_material = CreateShadowReceiverMaterial();
        m_planar_reflection_material = CreatePlanarReflectionMaterial();
        m_smoke_material = CreateSmokeMaterial();
        m_steam_material = CreateSteamMaterial();
        m_particle_geometry = CreateEngineGeometry("common/particle");
        // The quads are constructed before LoadLOD; the other built-in geometries keep the same
        // order.
        m_particle_geometry->ConstructParticleQuads(kParticleQuads);
        m_particle_geometry->LoadLOD(kEngineLodThreshold);
        break;
    case 3:
    case 4: {
        m_lens_flare_material = CreateLensFlareMaterial();
        m_env_map_gen_material = CreateEnvMapGenMaterial();
        m_instanced_fire_material = AddEngineMaterial("instanced_fire", "m_instanced_fire_material");
        m_instanced_smoke_material = AddEngineMaterial("instanced_smoke", "m_instanced_smoke_material");
        m_instanced_spark_material = AddEngineMaterial("instanced_spark", "m_instanced_spark_material");
        m_instanced_spark_material->m_textures[0] = CreateEngineTexture("common/spark_sprite.png");

        Mesh3* flare = CreateEngineGeometry("common/lens_flare");
        flare->ConstructLensFlare();
        flare->LoadLOD(kEngineLodThreshold);
        // This node has neither parent nor actor, so the scene owns it through m_lens_flare_mesh
        // and deletes it in its destructor.
        Mesh* node = CreateMeshNode("lens_flare_mesh", nullptr, nullptr);
        node->SetMaterials(m_lens_flare_material, m_lens_flare_material);
        node->m_meshes[0] = node->m_mesh = flare;
        m_lens_flare_mesh = node;

        m_spark_geometry = CreateEngineGeometry("common/spark_geom");
        m_spark_geometry->ConstructSparkGeometry();
        m_spark_geometry->LoadLOD(kEngineLodThreshold);
        m_billboard_geometry = CreateEngineGeometry("common/billboard");
        m_billboard_geometry->ConstructQuad(-1, 1, -1, 1, 0);
        m_billboard_geometry->LoadLOD(kEngineLodThreshold);
        break;
    }
    case 6:
    case 7: m_smoke_material = CreateSmokeMaterial(); break;
    // No member refers to this texture; it is reached through m_textures alone.
    case 8: CreateEngineTexture(GetImagesFolder() + "/no_texture.tga"); break;
    default: break;
    }
}

// Hangs a square glow, 3 units a side, under the light, so it belongs to the light's node and
// takes half its colour. Each call adds a new geometry to m_mesh3s. The glow material must exist
// already if the mesh is to have one.
void SceneHandler::CreateGlowMesh(Light* light, Actor* actor)
{
    Mesh* node = CreateMeshNode("glow_mesh", light, actor);
    node->SetMaterials(m_glow_material, m_glow_material);
    Mesh3* geometry = CreateEngineGeometry("common/glow");
    node->m_meshes[0] = node->m_mesh = geometry;
    geometry->ConstructQuad(-kGlowHalfSize, kGlowHalfSize, -kGlowHalfSize, kGlowHalfSize, 0);
    geometry->LoadLOD(kGlowLodThreshold);
    node->m_color = light->m_color * 0.5f;
    node->CreateRandomScaleTrack(kGlowScaleKeys, kGlowScaleInterval, 0);
}

}  // namespace PXL
