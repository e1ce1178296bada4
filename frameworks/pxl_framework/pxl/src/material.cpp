/*
 * Holds the state of a material: its defaults, the part of it kept in a parameter file, and the
 * lookups that turn names into slots, types and indexes. The constructor and later resets share
 * InitDefaults, and Serialize then moves selected fields through a serializer that either reads or
 * writes. Plain texture pointers are borrowed, while the texture array and animation tracks are
 * let go by reset. The lookups match names exactly, including case, and report a miss by their
 * return value.
 */
#include "pxl/pxl_material.h"

#include <cstring>

#include "pxl/pxl_parameter_serializer.h"
#include "pxl/pxl_texture.h"

namespace PXL {

namespace {

// Several names may lead to one slot: "mask", "specular" and "texture2" all mean slot 2. The aux
// names start at slot 5, so "aux3" is slot 8.
struct SlotName {
    const char* name;
    int slot;
};
const SlotName kSlotNames[] = {
    {"color", 0},    {"texture0", 0},   {"lightmap", 1},   {"texture1", 1},   {"mask", 2},      {"specular", 2},
    {"texture2", 2}, {"normal", 3},     {"texture3", 3},   {"emission", 4},   {"texture4", 4},  {"aux0", 5},
    {"texture5", 5}, {"aux1", 6},       {"texture6", 6},   {"aux2", 7},       {"texture7", 7},  {"aux3", 8},
    {"texture8", 8}, {"aux4", 9},       {"texture9", 9},   {"aux5", 10},      {"texture10", 10}, {"aux6", 11},
    {"texture11", 11}, {"aux7", 12},    {"texture12", 12},
};

// In enumeration order.
const char* const kTypeNames[] = {"default",          "sky",          "water",           "lightshaft",
                                  "foliage",          "flame",        "fire",            "omilight",
                                  "shadow_caster0",   "shadow_receiver0", "shadow_caster1", "shadow_receiver1",
                                  "planar_reflection", "smoke",       "decal",           "steam",
                                  "glass",            "xray"};

// Accepts the bare word as index 0, or the prefix with one digit from 0 to 2: "shader" gives 0,
// "shader2" gives 2, while "shader3" and "shader10" give -1. The digit limit is written out here,
// separately from kShaderSlots.
int indexFromName(const std::string& name, const char* bare, const char* prefix)
{
    if (name == bare) return 0;
    const std::size_t n = std::strlen(prefix);
    if (name.size() == n + 1 && name.compare(0, n, prefix) == 0 && name[n] >= '0' && name[n] <= '2') return name[n] - '0';
    return -1;
}

}  // namespace

Material::Material(const std::string& name) : Object(name, OBJECT_MATERIAL)
{
    // Set here and not in InitDefaults, so a later reset to defaults leaves the texture scales as
    // they are.
    for (Vector3D& scale : m_texture_uv_scales) scale = Vector3D(1, 1, 1);
    InitDefaults();
}

// Releases the array and the tracks; the textures in m_textures are not deleted here.
Material::~Material()
{
    m_texture_array.reset();
    m_emissive_track.reset();
    m_u_animation_track.reset();
    m_v_animation_track.reset();
}

void Material::InitDefaults()
{
    m_material_type = TYPE_DEFAULT;
    // The pointers are only cleared, not freed, so whoever supplied the textures still has to look
    // after them.
    for (Texture*& texture : m_textures) texture = nullptr;
    m_diffuse_intensity = 1;
    m_specular_intensity = 0;
    m_reflect_intensity = 0;
    m_specular_exponent = 1;
    m_transparency = 0;
    m_emissive_intensity = 0;
    m_alpha_test_threshold = 0.5f;
    m_gloss = 0.001f;
    m_softness = 0;
    m_dither_start_distance = 10;
    m_dither_interval = 1.5f;
    m_billboard = m_two_sided = m_render_flags[0] = m_render_flags[1] = false;
    m_shadow_caster = m_reflection_caster = m_shadow_only = m_is_transparent = m_decal_list = false;
    m_is_reflective = m_anisotropic = m_tessellated = m_has_emissive = m_is_car_paint = false;
    m_use_world_ao = m_has_car_ao = m_is_occluder = m_dithered = false;
    m_translucent_lighting_strength = 0;
    m_render_int = 0;
    m_render_floats[0] = m_render_floats[1] = 0;
    m_tessellation_factors = Vector4D(1, 1, 0, 100000);
    for (int i = 0; i < kShaderSlots; ++i) {
        m_shaders[i].clear();
        m_defines[i].clear();
    }
    m_fresnel = Vector3D(0, 0, 0);
    m_displacement_mode = DISPLACEMENT_NONE;
    m_opacity_mode = OPACITY_OPAQUE;
    m_texture_array.reset();
    m_u_animation_track.reset();
    m_v_animation_track.reset();
    m_emissive_track.reset();
}

// One list of fields serves both directions, so reading and writing cannot drift apart. The key
// strings are the file's field names: renaming one cuts it off from values already saved. Of the
// shader names only the first is kept, and the defines are not.
void Material::Serialize(ParameterSerializer& s)
{
    Object::Serialize(s);
    s.SerializeEnum("material_type", m_material_type);
    s.SerializeString("material_shader0", m_shaders[0]);
    s.SerializeEnum("material_opacity_mode", m_opacity_mode);
    s.SerializeFloat("material_emissive_intensity", m_emissive_intensity);
    s.SerializeBool("material_has_emissive_channel", m_has_emissive);
    s.SerializeFloat("material_alpha_test_threshold", m_alpha_test_threshold);
    s.SerializeFloat("material_gloss", m_gloss);
    s.SerializeFloat("material_softness", m_softness);
    s.SerializeBool("material_two_sided", m_two_sided);
    s.SerializeBool("material_dithered", m_dithered);
    s.SerializeFloat("material_dither_start_distance", m_dither_start_distance);
    s.SerializeFloat("material_dither_interval", m_dither_interval);
    // Transparency is not stored but derived from the opacity mode, so this has to follow the call
    // that reads the mode. When writing, the flag is left alone.
    if (!s.IsWriting()) m_is_transparent = m_opacity_mode == OPACITY_ALPHA_BLEND;
}

// A material named "glass" gives "materials/glass.json".
std::string Material::GetParameterFilename() { return "materials/" + m_name + ".json"; }

// These steps have empty bodies, so a plain Material does nothing at them.
void Material::OnRenderSetup(void*, int, int) {}
void Material::OnRenderBegin() {}
void Material::OnVideoClip(const char*) {}
void Material::OnVideoTime(float) {}
void Material::OnRenderEnd() {}

// Empty slots and textures that ask to be skipped are passed over. A texture placed in two slots
// is committed twice, and the array is committed without the skip test.
void Material::CommitTextures()
{
    for (Texture* texture : m_textures)
        if (texture && !texture->SkipsCommit()) texture->Commit();
    if (m_texture_array) m_texture_array->Commit();
}

// On a miss it returns false and slot keeps its earlier value, so a caller may preset a default.
bool Material::TextureSlotFromName(const std::string& name, int& slot)
{
    for (const SlotName& s : kSlotNames)
        if (name == s.name) {
            slot = s.slot;
            return true;
        }
    return false;
}

bool Material::MaterialTypeFromName(const std::string& name, MaterialType& type)
{
    for (std::size_t i = 0; i < sizeof kTypeNames / sizeof kTypeNames[0]; ++i)
        if (name == kTypeNames[i]) {
            // The cast relies on kTypeNames following the enum's order from 0: "water", the third
            // name, becomes the value 2.
            type = static_cast<MaterialType>(i);
            return true;
        }
    return false;
}

int Material::ShaderIndexFromName(const std::string& name) { return indexFromName(name, "shader", "shader"); }

int Material::DefineIndexFromName(const std::string& name) { return indexFromName(name, "define", "define"); }

MaterialFactory::~MaterialFactory() = default;

}  // namespace PXL
