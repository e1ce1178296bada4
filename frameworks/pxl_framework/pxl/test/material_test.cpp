/*
 * Exercises a material through its public members: the state after construction and after a reset,
 * a JSON save and load, the name lookups, and the passing on of texture commits. One helper holds
 * the expected default values, so construction and reset are measured against the same list. A
 * texture double counts its commits and can report its destruction, which makes call forwarding
 * and ownership visible without a graphics device. The JSON test reads back the file it has just
 * saved, so both path settings must name the same folder before the save.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "pxl/pxl_material.h"
#include "pxl/pxl_parameter_serializer.h"
#include "pxl/pxl_texture.h"
#include "pxl/testing/image_files.h"

using PXL::Material;

namespace {

// Only Commit and the destructor leave a trace a test can read; the other overrides return
// constants.
class CountingTexture : public PXL::Texture {
public:
    // The counter is optional, so textures on the stack need none. When one is given it must
    // outlive the texture, because the destructor writes through the pointer.
    explicit CountingTexture(int* destroyed = nullptr) : m_destroyed(destroyed) {}
    ~CountingTexture() override
    {
        if (m_destroyed) ++*m_destroyed;
    }
    int Bind(int) override { return -1; }
    // The comma operator counts first and then yields -1, so the running count is never the return
    // value.
    int Commit() override { return ++commits, -1; }
    int Release() override { return 0; }
    int Update(float) override { return -1; }
    int GetStatus() override { return 0; }
    int commits = 0;

private:
    int* m_destroyed;
};

// Leaves out the UV scales, repeat flags, fallback defines and render strings, because the reset
// test expects those to survive. EXPECT instead of ASSERT lets one run report each field that
// differs.
void expectDefaults(const Material& m)
{
    EXPECT_EQ(m.m_material_type, Material::TYPE_DEFAULT);
    for (PXL::Texture* t : m.m_textures) EXPECT_EQ(t, nullptr);
    EXPECT_EQ(m.m_texture_array, nullptr);
    EXPECT_EQ(m.m_diffuse_intensity, 1.0f);
    EXPECT_EQ(m.m_specular_intensity, 0.0f);
    EXPECT_EQ(m.m_specular_exponent, 1.0f);
    EXPECT_EQ(m.m_alpha_test_threshold, 0.5f);
    EXPECT_EQ(m.m_gloss, 0.001f);
    EXPECT_EQ(m.m_dither_start_distance, 10.0f);
    EXPECT_EQ(m.m_dither_interval, 1.5f);
    EXPECT_EQ(m.m_tessellation_factors.x, 1.0f);
    EXPECT_EQ(m.m_tessellation_factors.y, 1.0f);
    EXPECT_EQ(m.m_tessellation_factors.z, 0.0f);
    EXPECT_EQ(m.m_tessellation_factors.w, 100000.0f);
    for (int i = 0; i < Material::kShaderSlots; ++i) {
        EXPECT_TRUE(m.m_shaders[i].empty());
        EXPECT_TRUE(m.m_defines[i].empty());
    }
    EXPECT_EQ(m.m_fresnel.x, 0.0f);
    EXPECT_FALSE(m.m_is_transparent);
    EXPECT_FALSE(m.m_two_sided);
    EXPECT_FALSE(m.m_is_occluder);
    EXPECT_FALSE(m.m_dithered);
    EXPECT_EQ(m.m_opacity_mode, Material::OPACITY_OPAQUE);
    EXPECT_EQ(m.m_displacement_mode, Material::DISPLACEMENT_NONE);
    EXPECT_EQ(m.m_u_animation_track, nullptr);
    EXPECT_EQ(m.m_emissive_track, nullptr);
}

}  // namespace

TEST(PxlMaterial, StartsAtTheDefaultsWithUnscaledUvs)
{
    Material m("stone");
    EXPECT_EQ(m.GetType(), PXL::OBJECT_MATERIAL);
    EXPECT_EQ(m.GetParameterFilename(), "materials/stone.json");
    expectDefaults(m);
    // The scales are checked here and not in expectDefaults, since a reset does not restore them.
    for (const PXL::Vector3D& s : m.m_texture_uv_scales) {
        EXPECT_EQ(s.x, 1.0f) << "a material without a colour line keeps its mesh's UVs";
        EXPECT_EQ(s.y, 1.0f);
    }
    EXPECT_FALSE(m.m_texture_repeat[0].first);
}

TEST(PxlMaterial, InitDefaultsResetsAllButTheTextureLineState)
{
    Material m("stone");
    int arrayDestroyed = 0;
    CountingTexture slot;
    // The slot gets the address of a stack object, so the reset has to drop this pointer without
    // deleting it.
    m.m_textures[3] = &slot;
    // The array is held by an owning pointer, and its counter shows when the object is deleted.
    m.m_texture_array.reset(new CountingTexture(&arrayDestroyed));
    m.m_u_animation_track = std::make_unique<PXL::_key_node>();
    m.m_emissive_track = std::make_unique<PXL::_key_node>();
    m.m_material_type = Material::TYPE_GLASS;
    m.m_gloss = 0.7f;
    m.m_shaders[2] = "shader2";
    m.m_defines[1].insert("HAS_X");
    m.m_is_transparent = m.m_two_sided = m.m_dithered = true;
    m.m_tessellation_factors.w = 5;
    m.m_opacity_mode = Material::OPACITY_ALPHA_TEST;
    // From here on the values belong to the group that the reset must leave alone.
    m.m_texture_uv_scales[0] = PXL::Vector3D(2, 3, 0);
    m.m_texture_repeat[0] = {true, true};
    m.m_fallback_defines.insert("FALLBACK");
    m.m_render_strings[1] = "kept";

    m.InitDefaults();
    expectDefaults(m);
    // The count is read while m is still alive, so the deletion came from InitDefaults and not
    // from the material's destructor.
    EXPECT_EQ(arrayDestroyed, 1) << "the texture array is owned";
    EXPECT_EQ(m.m_texture_uv_scales[0].y, 3.0f);
    EXPECT_TRUE(m.m_texture_repeat[0].second);
    EXPECT_EQ(m.m_fallback_defines.count("FALLBACK"), 1u);
    EXPECT_EQ(m.m_render_strings[1], "kept");
}

TEST(PxlMaterial, JsonKeysReadAndWritten)
{
    pxltest::CleanPaths paths;
    pxltest::TempFolder folder;
    pxltest::RecordingOS log;
    // Saving uses the write path and loading the data path; with different folders the load below
    // would not find the saved file.
    PXL::File::SetDataPath(folder.path());
    PXL::File::SetWritePath(folder.path());

    Material saved("glass");
    saved.m_material_type = Material::TYPE_OMILIGHT;
    saved.m_shaders[0] = "glass.shader";
    // Only the mode is set, not m_is_transparent. The flag is therefore still false after saving
    // and can become true only in the loaded copy.
    saved.m_opacity_mode = Material::OPACITY_ALPHA_BLEND;
    // 0.25 is exact in binary, so the exact comparison after the trip through text is fair.
    saved.m_gloss = 0.25f;
    saved.m_two_sided = true;
    ASSERT_TRUE(saved.SaveParameters());
    EXPECT_FALSE(saved.m_is_transparent) << "writing never changes the transparent switch";
    std::ifstream in(folder.path() + "/materials/glass.json");
    std::stringstream text;
    text << in.rdbuf();
    const std::string json = text.str();
    // The quotes belong to the search text, so a key cannot match inside a longer one. The array
    // order is the order required in the file.
    const char* const keys[] = {"\"name\"", "\"material_type\"", "\"material_shader0\"", "\"material_opacity_mode\"",
                                "\"material_emissive_intensity\"", "\"material_has_emissive_channel\"",
                                "\"material_alpha_test_threshold\"", "\"material_gloss\"", "\"material_softness\"",
                                "\"material_two_sided\"", "\"material_dithered\"", "\"material_dither_start_distance\"",
                                "\"material_dither_interval\""};
    // Holds the position of the previous key; a key found before it breaks the order.
    std::size_t at = 0;
    for (const char* key : keys) {
        const std::size_t found = json.find(key);
        ASSERT_NE(found, std::string::npos) << key << " in " << json;
        EXPECT_GE(found, at) << key << " in order";
        at = found;
    }

    // A fresh object with the same name reads the same file, so its non-default values can only
    // come from there.
    Material loaded("glass");
    ASSERT_TRUE(loaded.LoadParameters());
    EXPECT_EQ(loaded.m_material_type, Material::TYPE_OMILIGHT);
    EXPECT_EQ(loaded.m_shaders[0], "glass.shader");
    EXPECT_EQ(loaded.m_gloss, 0.25f);
    EXPECT_TRUE(loaded.m_two_sided);
    EXPECT_TRUE(loaded.m_is_transparent) << "opacity mode 2 reads as transparent";

    // absent keys keep the current values; numbers are truncated to the enumerations
    folder.write("materials/partial.json", R"({"material_opacity_mode": 1.9, "material_type": 16.7})");
    Material partial("partial");
    partial.m_is_transparent = true;
    partial.m_softness = 0.3f;
    ASSERT_TRUE(partial.LoadParameters());
    // 1.9 becomes 1 and 16.7 becomes 16. Rounding would give 2, which reads as transparent, and
    // 17, which is xray.
    EXPECT_EQ(partial.m_opacity_mode, Material::OPACITY_ALPHA_TEST);
    EXPECT_EQ(partial.m_material_type, Material::TYPE_GLASS);
    // The flag was true before the load, so mode 1 actively clears it.
    EXPECT_FALSE(partial.m_is_transparent);
    EXPECT_EQ(partial.m_softness, 0.3f);
    EXPECT_EQ(partial.m_dither_interval, 1.5f);
}

TEST(PxlMaterial, NameLookups)
{
    struct SlotCase {
        const char* name;
        int slot;  // -1: not a slot name
    };
    // Several names share a slot, and aux names count on from 5, so aux7 is 5 + 7 = 12. Matching
    // is case sensitive, and texture13 lies past the last slot.
    const SlotCase slots[] = {{"color", 0}, {"texture0", 0}, {"lightmap", 1}, {"specular", 2}, {"mask", 2},
                              {"texture2", 2}, {"normal", 3}, {"emission", 4}, {"aux0", 5}, {"aux7", 12},
                              {"texture12", 12}, {"Color", -1}, {"texture13", -1}, {"", -1}};
    for (const SlotCase& c : slots) {
        // 99 is no slot, so finding it again proves that a failed lookup leaves the output alone.
        int slot = 99;
        EXPECT_EQ(Material::TextureSlotFromName(c.name, slot), c.slot >= 0) << c.name;
        EXPECT_EQ(slot, c.slot >= 0 ? c.slot : 99) << c.name;
    }
    // The accepted spelling is "omilight"; "omnilight" must fail and leave the preset type in
    // place.
    const std::pair<const char*, int> types[] = {{"default", 0}, {"omilight", 7}, {"shadow_receiver1", 11},
                                                 {"glass", 16}, {"xray", 17}, {"Sky", -1}, {"omnilight", -1}};
    for (const auto& [name, type] : types) {
        Material::MaterialType t = Material::TYPE_FIRE;
        EXPECT_EQ(Material::MaterialTypeFromName(name, t), type >= 0) << name;
        EXPECT_EQ(t, type >= 0 ? type : Material::TYPE_FIRE) << name;
    }
    // These lookups return the index itself, with -1 for failure. A bare "shader" means index 0,
    // and "shader10" fails although it begins with a valid name.
    const std::pair<const char*, int> shaders[] = {{"shader", 0}, {"shader0", 0}, {"shader1", 1}, {"shader2", 2},
                                                   {"shader3", -1}, {"Shader", -1}, {"shader10", -1}};
    for (const auto& [name, index] : shaders) EXPECT_EQ(Material::ShaderIndexFromName(name), index) << name;
    const std::pair<const char*, int> defines[] = {{"define", 0}, {"define0", 0}, {"define2", 2}, {"define3", -1},
                                                   {"shader1", -1}};
    for (const auto& [name, index] : defines) EXPECT_EQ(Material::DefineIndexFromName(name), index) << name;
}

TEST(PxlMaterial, CommitTexturesSkipsFlaggedSlotsAndCommitsTheArray)
{
    Material empty("empty");
    empty.CommitTextures();  // no texture: nothing to call

    Material m("m");
    CountingTexture color, normal, skipped;
    skipped.m_commit_skip = true;
    m.m_textures[Material::SLOT_COLOR] = &color;
    m.m_textures[Material::SLOT_NORMAL] = &normal;
    m.m_textures[Material::SLOT_AUX7] = &skipped;
    // Ownership moves to the material below; the raw pointer is kept only to read the count and is
    // valid as long as m holds the array.
    auto array = std::make_unique<CountingTexture>();
    array->m_commit_skip = true;
    CountingTexture* arrayPtr = array.get();
    m.m_texture_array.reset(array.release());
    m.CommitTextures();
    EXPECT_EQ(color.commits, 1);
    EXPECT_EQ(normal.commits, 1);
    EXPECT_EQ(skipped.commits, 0);
    EXPECT_EQ(arrayPtr->commits, 1) << "the array's own flag is not looked at";
}
