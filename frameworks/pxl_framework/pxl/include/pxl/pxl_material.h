#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "pxl/pxl_factory.h"
#include "pxl/pxl_math.h"
#include "pxl/pxl_object.h"
#include "pxl/pxl_texture.h"
#include "pxl/pxl_track.h"

namespace PXL {

class Actor;
class Node;
class Texture;

// How a surface is drawn: textures in named slots, shaders with their defines, lighting
// factors and switches. Filled by the material files and the JSON parameter file; read by
// the host's renderer. Owns its texture array and its tracks, not the slot textures (the
// scene handler's texture list owns those). One thread at a time.
class Material : public Object {
public:
    static constexpr int kTextureSlots = 13;
    static constexpr int kShaderSlots = 3;

    enum MaterialType : std::int32_t {
        TYPE_DEFAULT = 0,
        TYPE_SKY,
        TYPE_WATER,
        TYPE_LIGHTSHAFT,
        TYPE_FOLIAGE,
        TYPE_FLAME,
        TYPE_FIRE,
        TYPE_OMILIGHT,
        TYPE_SHADOW_CASTER0,
        TYPE_SHADOW_RECEIVER0,
        TYPE_SHADOW_CASTER1,
        TYPE_SHADOW_RECEIVER1,
        TYPE_PLANAR_REFLECTION,
        TYPE_SMOKE,
        TYPE_DECAL,
        TYPE_STEAM,
        TYPE_GLASS,
        TYPE_XRAY,
    };
    enum TextureSlot : std::int32_t {
        SLOT_COLOR = 0,
        SLOT_LIGHTMAP,
        SLOT_MASK,
        SLOT_NORMAL,
        SLOT_EMISSION,
        SLOT_AUX0,
        SLOT_AUX7 = SLOT_AUX0 + 7,
    };
    enum OpacityMode : std::int32_t { OPACITY_OPAQUE = 0, OPACITY_ALPHA_TEST = 1, OPACITY_ALPHA_BLEND = 2 };
    enum DisplacementMode : std::int32_t { DISPLACEMENT_NONE = 0, DISPLACEMENT_LOCAL = 1, DISPLACEMENT_ABSOLUTE = 2 };

    // Object type 3, every field at its initial value.
    explicit Material(const std::string& name);
    ~Material() override;
    Material(const Material&) = delete;
    Material& operator=(const Material&) = delete;

    // The object's keys, then the "material_*" keys; reading also sets the transparent
    // switch from the opacity mode.
    void Serialize(ParameterSerializer& s) override;
    // "materials/" + name + ".json".
    std::string GetParameterFilename() override;
    // Renderer hooks; the framework calls OnVideoClip (a "theora" line, with "videos/" +
    // clip) and OnVideoTime (each frame, seconds) and does nothing in either.
    virtual void OnRenderSetup(void* context, int a, int b);
    virtual void OnRenderBegin();
    virtual void OnVideoClip(const char* clipPath);
    virtual void OnVideoTime(float seconds);
    virtual void OnRenderEnd();
    // Resets the parameters; the per-slot UV scales and repeat flags, the render-side
    // strings and vector and the fallback defines keep their values.
    virtual void InitDefaults();

    // Commit of every slot texture without the commit-skip flag, then of the texture array.
    void CommitTextures();

    // Exact, case-sensitive names; false or -1, out value untouched, for another name.
    static bool TextureSlotFromName(const std::string& name, int& slot);
    static bool MaterialTypeFromName(const std::string& name, MaterialType& type);
    static int ShaderIndexFromName(const std::string& name);
    static int DefineIndexFromName(const std::string& name);

    MaterialType m_material_type = TYPE_DEFAULT;
    Texture* m_textures[kTextureSlots] = {};
    // (u scale, v scale, unused); 1 until a texture line sets them, so a material without a
    // colour line keeps its mesh's UVs.
    Vector3D m_texture_uv_scales[kTextureSlots];
    std::pair<bool, bool> m_texture_repeat[kTextureSlots] = {};  // u, v
    std::string m_render_name;
    OwnedTexture m_texture_array;  // released and deleted with the material
    float m_diffuse_intensity = 1;
    float m_specular_intensity = 0;
    float m_reflect_intensity = 0;
    float m_specular_exponent = 1;
    float m_transparency = 0;
    float m_emissive_intensity = 0;
    float m_alpha_test_threshold = 0.5f;
    float m_gloss = 0.001f;
    float m_softness = 0;
    float m_dither_start_distance = 10;
    float m_dither_interval = 1.5f;
    Vector4D m_tessellation_factors{1, 1, 0, 100000};  // y scale, z bias, w max distance
    std::string m_shaders[kShaderSlots];
    std::set<std::string> m_defines[kShaderSlots];
    Vector3D m_fresnel;  // intensity, exponent, colour boost
    bool m_billboard = false;
    float m_translucent_lighting_strength = 0;
    bool m_two_sided = false;
    bool m_render_flags[2] = {};
    bool m_shadow_caster = false;
    bool m_reflection_caster = false;
    bool m_shadow_only = false;
    bool m_is_transparent = false;
    bool m_decal_list = false;
    bool m_is_reflective = false;
    bool m_anisotropic = false;
    bool m_tessellated = false;
    bool m_has_emissive = false;
    bool m_is_car_paint = false;
    bool m_use_world_ao = false;
    bool m_has_car_ao = false;
    bool m_is_occluder = false;
    bool m_dithered = false;
    DisplacementMode m_displacement_mode = DISPLACEMENT_NONE;
    OpacityMode m_opacity_mode = OPACITY_OPAQUE;
    std::string m_render_strings[2];
    TrackTree m_u_animation_track;
    TrackTree m_v_animation_track;
    TrackTree m_emissive_track;
    std::int32_t m_render_int = 0;
    float m_render_floats[2] = {};
    Vector2D m_render_vector;
    std::set<std::string> m_fallback_defines;
};

// The host's maker of materials, kept in the scene handler's factory map under object
// type 3. Create (name, parent, owner) returns a new material of the host's class, owned
// by the caller; the handler passes null parent and owner.
class MaterialFactory : public FactoryBase {
public:
    ~MaterialFactory() override;
};

}  // namespace PXL
