/*
 * Checks how a scene handler turns a material's text files, its name and its image files into
 * Material and Texture state. The tests write small files into a temporary scene folder, read a
 * material through the handler, then compare its fields and the logged lines. Reading joins
 * several sources: a setup file ending in .cfg, the material file itself, and rules that judge by
 * the name. The scene version decides which of them count. Later tests call the texture, image and
 * name rule steps directly, without a material file. Textures and images are kept in the handler
 * between reads, so the order of reads within a test matters.
 */
#include <gtest/gtest.h>

#include "lx/testing/heap_count.h"

#include <memory>
#include <string>
#include <vector>

#include "pxl/pxl_image2d.h"
#include "pxl/pxl_material.h"
#include "pxl/pxl_texture.h"
#include "pxl/testing/scene_folder.h"

using PXL::Material;
using pxltest::RecordingOS;
using pxltest::SceneFolder;
using pxltest::TestSceneHandler;

namespace {

// A handler on a scene folder with the "888" images folder.
struct MaterialScene {
    // The log is cleared last, so tests that count lines or demand an empty log see just what
    // reading a material adds.
    explicit MaterialScene(int version = 6)
    {
        h.m_scene_version = version;
        h.SetTextureCompressionType("888");
        os.lines.clear();
    }
    // A wrong result is recorded without stopping the test, and the material is returned either
    // way. Keep the returned pointer while the handler is in use, since the handler can hold the
    // raw address, as m_video_materials does.
    std::unique_ptr<Material> read(const std::string& name, bool expected = true)
    {
        auto m = std::make_unique<Material>(name);
        EXPECT_EQ(h.ReadMaterial(m.get(), name), expected);
        return m;
    }
    bool logged(const std::string& line) const { return os.logged(line); }

    // Members are destroyed in reverse order, so the handler goes first, while the folder and the
    // log still exist.
    SceneFolder scene;
    RecordingOS os;
    TestSceneHandler h;
};

TEST(PxlMaterialFiles, FileChoiceAndSetupPrecedence)
{
    MaterialScene s;
    s.scene.writeImage("images_888/from_cfg");
    s.scene.writeImage("images_888/from_material");
    s.scene.writeImage("images_888/engine");
    // Both files of rock fill the color slot, but normal stands in the material file alone. A
    // filled slot keeps its texture, so the setup file's color line stays in slot 0 and slot 3
    // still comes from here. The rock in engine_materials must lose to this one.
    s.scene.write("materials/rock", "color from_material.png 1 1 1 1\nnormal from_material.png 2 2 1 1\n");
    // The four numbers are scale u, scale v, repeat u and repeat v: 3 4 0 1 gives the scales (3,
    // 4, 1) and the repeat pair (false, true).
    s.scene.write("materials/rock.cfg", "material_type water\ncolor from_cfg.png 3 4 0 1\n");
    s.scene.write("engine_materials/rock", "color engine.png 1 1 1 1\n");
    s.scene.write("engine_materials/spark", "color engine.png 1 1 1 1\n");

    auto rock = s.read("rock");
    EXPECT_EQ(rock->m_material_type, Material::TYPE_WATER);
    // ASSERT rather than EXPECT, because the next line dereferences the pointer.
    ASSERT_NE(rock->m_textures[0], nullptr);
    EXPECT_EQ(rock->m_textures[0]->m_name, "images_888/from_cfg.pvr");  // the setup file's line wins
    EXPECT_EQ(rock->m_texture_repeat[0], std::make_pair(false, true));
    EXPECT_EQ(rock->m_texture_uv_scales[0], PXL::Vector3D(3, 4, 1));
    ASSERT_NE(rock->m_textures[3], nullptr);
    EXPECT_EQ(rock->m_textures[3]->m_name, "images_888/from_material.pvr");
    EXPECT_FALSE(s.logged("Warning! Can not find config file for material: materials/rock"));

    auto spark = s.read("spark");  // only in engine_materials/
    ASSERT_NE(spark->m_textures[0], nullptr);
    EXPECT_EQ(spark->m_textures[0]->m_name, "images_888/engine.pvr");
    EXPECT_TRUE(s.logged("Warning! Can not find config file for material: engine_materials/spark"));
}

TEST(PxlMaterialFiles, MissingMaterialIsReplaced)
{
    MaterialScene s;
    // The temporary material lives until the end of the full expression, so the raw pointer stays
    // valid for the whole call.
    EXPECT_FALSE(s.h.ReadMaterial(std::make_unique<Material>("ghost").get(), "ghost"));  // no missing_mat either
    // Written after the failed read, so the second read also shows that the earlier failure is not
    // remembered. The replacement brings its own setup file, and its glass type ends up on ghost.
    s.scene.write("materials/missing_mat", "\n");
    s.scene.write("materials/missing_mat.cfg", "material_type glass\n");
    auto ghost = s.read("ghost");
    EXPECT_TRUE(s.logged("Material ghost not found, replacing with missing_mat!\n"));
    EXPECT_EQ(ghost->m_material_type, Material::TYPE_GLASS);
}

TEST(PxlMaterialFiles, SetupFileAndWarningByVersion)
{
    struct Case {
        int version;
        bool setupRead;
        bool warning;
    };
    // Versions 3, 6 and 7 read the setup file; 8 and 10 ignore it even though it is on disk, and
    // do so without a warning.
    const Case cases[] = {{3, true, false}, {6, true, false}, {7, true, false}, {8, false, false}, {10, false, false}};
    // A missing setup file is reported for versions 6 and 7. Version 3 would read one but stays
    // silent, and version 8 does not look for it. The setupRead value is not used for these rows.
    const Case noSetup[] = {{3, false, false}, {6, false, true}, {7, false, true}, {8, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("with setup, version " + std::to_string(c.version));
        MaterialScene s(c.version);
        s.scene.write("materials/sky_dome", "\n");
        // Water contradicts the name on purpose: the resulting type tells whether the setup file
        // or the name rule decided.
        s.scene.write("materials/sky_dome.cfg", "material_type water\n");
        auto m = s.read("sky_dome");
        // without the setup file the name rules make it a sky
        EXPECT_EQ(m->m_material_type, c.setupRead ? Material::TYPE_WATER : Material::TYPE_SKY);
        EXPECT_FALSE(s.logged("Warning! Can not find config file for material: materials/sky_dome"));
    }
    for (const Case& c : noSetup) {
        SCOPED_TRACE("no setup, version " + std::to_string(c.version));
        MaterialScene s(c.version);
        s.scene.write("materials/sky_dome", "\n");
        auto m = s.read("sky_dome");
        EXPECT_EQ(m->m_material_type, Material::TYPE_SKY);
        EXPECT_EQ(s.logged("Warning! Can not find config file for material: materials/sky_dome"), c.warning);
    }
}

TEST(PxlMaterialFiles, SetupLines)
{
    struct Case {
        const char* name;
        const char* setup;
        // A plain function pointer, so the lambdas in the table must not capture anything.
        void (*check)(const Material&);
        const char* error;  // the error text logged for the failing line, or null
    };
    // A type that was accepted is final, while a failed line does not use up the chance: lava then
    // sky ends as sky. The refused second type is logged with the same text as an unknown one. A
    // max distance of 0 becomes 1000000 in w, yet 0.0001 is kept, so the replacement is not meant
    // for small values in general.
    const Case cases[] = {
        {"second type refused", "material_type water\nmaterial_type sky\n",
         [](const Material& m) { EXPECT_EQ(m.m_material_type, Material::TYPE_WATER); },
         "Error in material materials/m.cfg in line: material_type sky\nUnknown material type: sky"},
        {"unknown then valid type", "material_type lava\nmaterial_type sky\n",
         [](const Material& m) { EXPECT_EQ(m.m_material_type, Material::TYPE_SKY); },
         "Error in material materials/m.cfg in line: material_type lava\nUnknown material type: lava"},
        {"define of two quotes", "define \"\"\n", [](const Material& m) { EXPECT_TRUE(m.m_defines[0].empty()); },
         "Error in material materials/m.cfg in line: define \"\"\nInvalid define list"},
        {"define without quotes", "define1 FOG\n", [](const Material& m) { EXPECT_TRUE(m.m_defines[1].empty()); },
         "Error in material materials/m.cfg in line: define1 FOG\nInvalid define list"},
        {"defines into their sets once", "define2 \"FOG\"\ndefine2 \"FOG\"\ndefine0 \"A\"\n",
         [](const Material& m) {
             // The digit after define picks the set, and a repeated word is stored once without an
             // error.
             EXPECT_EQ(m.m_defines[2], std::set<std::string>{"FOG"});
             EXPECT_EQ(m.m_defines[0], std::set<std::string>{"A"});
         },
         nullptr},
        {"deprecated define kept and switched", "define \"IS_BILLBOARD\"\r\n",
         [](const Material& m) {
             // A define without a digit goes to set 0. The line ends in a carriage return and
             // newline, and neither the stored word nor the logged line may contain the carriage
             // return.
             EXPECT_TRUE(m.m_billboard);
             EXPECT_EQ(m.m_defines[0], std::set<std::string>{"IS_BILLBOARD"});
         },
         "!!!! WARNING: materials/m.cfg define \"IS_BILLBOARD\" is DEPRECATED!. Use: billboard [0|1] !!!!"},
        {"max distance 0", "tessellation_max_distance 0\ntessellation_scale 2\ntessellation_bias 0.5\n",
         [](const Material& m) { EXPECT_EQ(m.m_tessellation_factors, PXL::Vector4D(1, 2, 0.5f, 1000000)); }, nullptr},
        {"small max distance kept", "tessellation_max_distance 0.0001\n",
         [](const Material& m) { EXPECT_FLOAT_EQ(m.m_tessellation_factors.w, 0.0001f); }, nullptr},
        {"alpha blend after a type", "material_type water\ndisp_opacity_mode 2\n",
         [](const Material& m) {
             // The opacity mode may change a type that is already set, which a second
             // material_type line may not: water becomes glass and the material turns transparent.
             EXPECT_EQ(m.m_material_type, Material::TYPE_GLASS);
             EXPECT_EQ(m.m_opacity_mode, Material::OPACITY_ALPHA_BLEND);
             EXPECT_TRUE(m.m_is_transparent);
         },
         nullptr},
        {"displacement needs tessellation switch", "disp_opacity_mode displacement_abs\n",
         [](const Material& m) {
             // No tesselated line is given here; choosing a displacement mode turns tessellation
             // on by itself.
             EXPECT_EQ(m.m_displacement_mode, Material::DISPLACEMENT_ABSOLUTE);
             EXPECT_TRUE(m.m_tessellated);
         },
         nullptr},
        {"tesselated 1 then 0", "tesselated 1\ntesselated 0\n", [](const Material& m) { EXPECT_FALSE(m.m_tessellated); }, nullptr},
        {"number switches", "is_transparent 0.0\nis_reflective yes\nshadow_caster 2\ntwo_sided 0\nhas_emissive off\n",
         [](const Material& m) {
             // Values are compared as numbers, so 0.0 is false and 2 is true. The row with -0.5
             // guards against cutting to an integer, which would make it 0 and false. For the same
             // reason as yes, off means true.
             EXPECT_FALSE(m.m_is_transparent);
             EXPECT_TRUE(m.m_is_reflective);  // a word that is no number counts as true
             EXPECT_TRUE(m.m_shadow_caster);
             EXPECT_FALSE(m.m_two_sided);
             EXPECT_TRUE(m.m_has_emissive);
         },
         nullptr},
        {"is_transparent other numbers", "is_transparent -0.5\n", [](const Material& m) { EXPECT_TRUE(m.m_is_transparent); },
         nullptr},
        {"factors", "fresnel_intensity 1.5\nfresnel_exponent 4\nfresnel_colorboost 0.25\nspecular_exponent 32\n",
         [](const Material& m) {
             // The three fresnel keys land in x, y and z in the order intensity, exponent, color
             // boost.
             EXPECT_EQ(m.m_fresnel, PXL::Vector3D(1.5f, 4, 0.25f));
             EXPECT_EQ(m.m_specular_exponent, 32.0f);
         },
         nullptr},
        {"shader with extra word", "shader2 lit extra\nshader base\n",
         [](const Material& m) {
             // Words after the shader name are ignored without an error, and shader without a
             // digit means index 0.
             EXPECT_EQ(m.m_shaders[2], "lit");
             EXPECT_EQ(m.m_shaders[0], "base");
         },
         nullptr},
        {"comment line", "# a comment\nshader0 ok\n", [](const Material& m) { EXPECT_EQ(m.m_shaders[0], "ok"); },
         "Error in material materials/m.cfg in line: # a comment\nParse error"},
        {"directive of the material file", "theora clip.ogg\n", [](const Material&) {},
         "Error in material materials/m.cfg in line: theora clip.ogg\nParse error"},
        {"missing value", "shader\n", [](const Material& m) { EXPECT_EQ(m.m_shaders[0], ""); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MaterialScene s;
        s.scene.write("materials/m", "\n");
        s.scene.write("materials/m.cfg", c.setup);
        auto m = s.read("m");
        c.check(*m);
        if (c.error) {
            // The log may be empty when the expected error is absent, so the failure text checks
            // before taking its first line.
            EXPECT_TRUE(s.logged(c.error)) << (s.os.lines.empty() ? "" : s.os.lines[0]);
        } else if (std::string(c.name) == "missing value") {
            ASSERT_EQ(s.os.lines.size(), 1u);
            // Searching backwards from position 0 can match just at the start, so this tests the
            // prefix and leaves the rest of the message open.
            EXPECT_EQ(s.os.lines[0].rfind("Error in material materials/m.cfg in line: shader\n", 0), 0u);
        } else {
            // GoogleTest evaluates the streamed text when the check fails, and then the log has a
            // first line to show.
            EXPECT_TRUE(s.os.lines.empty()) << s.os.lines[0];
        }
    }
}

TEST(PxlMaterialFiles, TesselationOffLeavesDisplacementAndTessellation)
{
    MaterialScene s;
    // Must be switched off before the read. The setup then asks for tessellation in three ways, by
    // displacement mode, by switch and by old define. None takes effect, but the old define still
    // logs its warning.
    s.h.m_tessellation_enabled = false;
    s.scene.write("materials/m", "\n");
    s.scene.write("materials/m.cfg", "disp_opacity_mode 3\ntesselated 1\ndefine \"USE_TESSELLATION\"\n");
    auto m = s.read("m");
    EXPECT_EQ(m->m_displacement_mode, Material::DISPLACEMENT_NONE);
    EXPECT_FALSE(m->m_tessellated);
    EXPECT_TRUE(s.logged("!!!! WARNING: materials/m.cfg define \"USE_TESSELLATION\" is DEPRECATED!. Use: tesselated [0|1] !!!!"));
}

TEST(PxlMaterialFiles, MaterialFileDirectives)
{
    MaterialScene s;
    // The repeated theora line must register the material once. An unknown emissive track leaves
    // the pointer null and logs nothing, so the refused material_type line accounts for the single
    // log line expected below.
    s.scene.write("materials/tv", "theora news.ogg\ntheora news.ogg\nmaterial_type sky\nemissive no_such_track\n");
    s.scene.write("materials/tv.cfg", "\n");
    auto tv = s.read("tv");
    EXPECT_EQ(s.h.m_video_materials.count(tv.get()), 1u);
    EXPECT_EQ(s.h.m_video_materials.size(), 1u);
    EXPECT_EQ(tv->m_material_type, Material::TYPE_DEFAULT);  // a setup key in the material file
    EXPECT_TRUE(s.logged("Error in material materials/tv in line: material_type sky\nParse error"));
    EXPECT_EQ(tv->m_emissive_track, nullptr);
    EXPECT_EQ(s.os.lines.size(), 1u);
}

TEST(PxlMaterialFiles, TextureArrayFromNumberedImages)
{
    MaterialScene s;
    // The array line gives the base name leaves, and the images are found by the numbered endings
    // _0001 and _0002.
    s.scene.writeImage("images_888/leaves_0001");
    s.scene.writeImage("images_888/leaves_0002");
    s.scene.write("materials/m", "array leaves\n");
    s.scene.write("materials/m.cfg", "\n");
    auto m = s.read("m");
    ASSERT_NE(m->m_texture_array, nullptr);
    EXPECT_EQ(m->m_texture_array->m_kind, PXL::TEXTURE_KIND_2D_ARRAY);
    EXPECT_TRUE(s.h.m_textures.empty());  // not shared
}

TEST(PxlMaterialFiles, ATextureArrayEndsWithItsMaterial)
{
    MaterialScene s;
    s.scene.writeImage("images_888/leaves_0001");
    s.scene.writeImage("images_888/leaves_0002");
    s.scene.write("materials/m", "array leaves\narray leaves\n");  // the second replaces the first
    s.scene.write("materials/m.cfg", "\n");
    s.read("m");  // the first read fills what the handler keeps for later ones
    // The material is destroyed at the end of the lambda, so what is still counted as kept
    // afterwards has outlived it. An ASSERT failing inside leaves the lambda, not the test.
    const lx::testing::HeapCount::Use use = lx::testing::HeapCount::of([&] {
        auto m = s.read("m");
        ASSERT_NE(m->m_texture_array, nullptr);
        EXPECT_EQ(m->m_texture_array->m_kind, PXL::TEXTURE_KIND_2D_ARRAY);
    });
    // The product is 24. Without a lower bound on the peak, a read that loaded nothing would also
    // keep nothing and pass the next check.
    EXPECT_GT(use.peak, 2u * 2 * 2 * 3) << "an array of two 2x2 images was loaded";
    EXPECT_EQ(use.kept, 0u) << "the images of both arrays are freed";
}

TEST(PxlMaterialTextures, SharedByFileName)
{
    MaterialScene s;
    s.scene.writeImage("images_888/bricks");
    // The extensions png, tga and jpg all lead to images_888/bricks.pvr, so three lines in two
    // materials must share one texture.
    s.scene.write("materials/a", "color bricks.png 2 3 1 1\n");
    s.scene.write("materials/b", "color bricks.tga 5 6 0 1\nlightmap bricks.jpg 1 1 1 1\n");
    s.scene.write("materials/a.cfg", "\n");
    s.scene.write("materials/b.cfg", "\n");
    // Reading a before b matters: the texture takes its sampler from the line that loads it. The
    // color line of b has a 0 for repeat u and would have asked for clamping.
    auto a = s.read("a");
    auto b = s.read("b");
    ASSERT_EQ(s.h.m_textures.size(), 1u);
    EXPECT_EQ(a->m_textures[0], s.h.m_textures[0]);
    EXPECT_EQ(b->m_textures[0], s.h.m_textures[0]);
    EXPECT_EQ(b->m_textures[1], s.h.m_textures[0]);
    EXPECT_EQ(b->m_texture_repeat[0], std::make_pair(false, true));  // the line's own slot data
    EXPECT_EQ(b->m_texture_uv_scales[0], PXL::Vector3D(5, 6, 1));
    EXPECT_EQ(s.h.m_textures[0]->m_wrap_u, PXL::SAMPLER_REPEAT);  // the first line's sampler
}

TEST(PxlMaterialTextures, LinesThatSetNothing)
{
    MaterialScene s;
    auto m = std::make_unique<Material>("m");
    using W = std::vector<std::string>;
    EXPECT_EQ(s.h.ReadMaterialTexture(m.get(), W{"diffuse", "x.png", "1", "1", "1", "1"}),
              PXL::SceneHandler::TEXTURE_LINE_NOT_A_SLOT);
    // A line for an empty slot needs six words: slot, file, two scales and two repeat flags. Five
    // throw instead of returning a result.
    EXPECT_THROW(s.h.ReadMaterialTexture(m.get(), W{"color", "x.png", "1", "1", "1"}), std::out_of_range);
    EXPECT_EQ(s.h.ReadMaterialTexture(m.get(), W{"color", "absent.png", "1", "1", "1", "1"}),
              PXL::SceneHandler::TEXTURE_LINE_NO_TEXTURE);
    EXPECT_TRUE(s.logged("Warning!: Can not read texture: images_888/absent.pvr"));
    EXPECT_EQ(m->m_textures[0], nullptr);

    s.scene.writeImage("images_888/x");
    // The image now exists, so the missing texture can come from nothing but the switch. The slot
    // stays empty, which the successful call below depends on.
    s.h.m_load_textures = false;
    EXPECT_EQ(s.h.ReadMaterialTexture(m.get(), W{"color", "x.png", "1", "1", "1", "1"}),
              PXL::SceneHandler::TEXTURE_LINE_NO_TEXTURE);
    EXPECT_TRUE(s.h.m_textures.empty());
    s.h.m_load_textures = true;
    EXPECT_EQ(s.h.ReadMaterialTexture(m.get(), W{"color", "x.png", "1", "1", "1", "1"}), PXL::SceneHandler::TEXTURE_LINE_SET);
    // a filled slot keeps its texture, even for a short line
    EXPECT_EQ(s.h.ReadMaterialTexture(m.get(), W{"texture0", "y.png"}), PXL::SceneHandler::TEXTURE_LINE_SLOT_KEPT);
    s.h.m_load_textures = false;
    // A new material is needed, since slot 0 of the first is filled and would answer
    // TEXTURE_LINE_SLOT_KEPT before the shared list was tried.
    auto other = std::make_unique<Material>("other");
    EXPECT_EQ(s.h.ReadMaterialTexture(other.get(), W{"color", "x.png", "1", "1", "1", "1"}),
              PXL::SceneHandler::TEXTURE_LINE_SET);  // already in the list
}

TEST(PxlMaterialTextures, FlagsByVersionSlotAndOptions)
{
    struct Case {
        const char* name;
        int version;
        bool srgbSetting;
        bool anisoMaterial;
        std::vector<std::string> line;
        bool srgb;
        bool aniso;
        bool clamp;
        bool mips;
    };
    // Words after the sixth are options, and the later of two opposites wins: noaniso then aniso
    // ends with it on. Mixed case is accepted, as NoMips shows. The material's own anisotropic
    // flag reaches slot 0 but not slot 1. Version 6 drops even the explicit option, while version
    // 8 turns it on unasked. With the srgb setting on, slots 2 and 4 follow it in these rows, but
    // slot 3 does not, nor does slot 0 in version 10.
    const Case cases[] = {
        {"plain", 3, false, false, {"color", "t.png", "1", "1", "1", "1"}, false, false, false, true},
        {"srgb setting, slot 2", 3, true, false, {"mask", "t.png", "1", "1", "1", "1"}, true, false, false, true},
        {"srgb setting, slot 3", 3, true, false, {"normal", "t.png", "1", "1", "1", "1"}, false, false, false, true},
        {"capital SRGB then rgb", 3, false, false, {"color", "t.png", "1", "1", "1", "1", "SRGB", "rgb"}, false, false, false, true},
        {"noaniso before aniso", 3, false, false, {"color", "t.png", "1", "1", "1", "1", "noaniso", "aniso"}, false, true, false, true},
        {"material aniso, slot 0", 3, false, true, {"color", "t.png", "1", "1", "1", "1"}, false, true, false, true},
        {"material aniso, slot 1", 3, false, true, {"lightmap", "t.png", "1", "1", "1", "1"}, false, false, false, true},
        {"version 6 drops aniso", 6, false, true, {"color", "t.png", "1", "1", "1", "1", "aniso"}, false, false, false, true},
        {"version 8 aniso, srgb slot 4", 8, true, false, {"emission", "t.png", "1", "1", "1", "1"}, true, true, false, true},
        {"version 10 slot 0 not srgb", 10, true, false, {"color", "t.png", "1", "1", "1", "1", "noaniso"}, false, false, false, true},
        {"clamp in v, nomips", 3, false, false, {"color", "t.png", "1", "1", "1", "0", "NoMips"}, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new scene per row, because a texture left in the shared list would be reused with its
        // old flags.
        MaterialScene s(c.version);
        s.scene.writeImage("images_888/t");
        s.h.m_color_texture_is_srgb = c.srgbSetting;
        auto m = std::make_unique<Material>("m");
        m->m_anisotropic = c.anisoMaterial;
        ASSERT_EQ(s.h.ReadMaterialTexture(m.get(), c.line), PXL::SceneHandler::TEXTURE_LINE_SET);
        const PXL::Texture& t = *s.h.m_textures.at(0);
        EXPECT_EQ(t.m_srgb, c.srgb);
        EXPECT_EQ(t.m_anisotropic, c.aniso);
        EXPECT_EQ(t.m_wrap_u, c.clamp ? PXL::SAMPLER_CLAMP : PXL::SAMPLER_REPEAT);
        // A single 0 among the two repeat flags clamps the whole texture: the row 1 1 1 0 turns
        // off repeat in v, yet u and w must clamp too.
        EXPECT_EQ(t.m_wrap_w, c.clamp ? PXL::SAMPLER_CLAMP : PXL::SAMPLER_REPEAT);
        EXPECT_EQ(t.m_mip_filter, c.mips ? PXL::SAMPLER_MIPMAPS : PXL::SAMPLER_NO_MIPS);
    }
}

TEST(PxlMaterialTextures, FileLookupReplacesTheLastThreeCharacters)
{
    struct Case {
        const char* name;
        const char* path;
    };
    // The cut is by length, not at the dot: wall.jpeg loses peg and becomes wall.jpvr. Names of up
    // to three characters stay as they are, while abcd becomes a plus pvr. No file has to exist
    // for the call to succeed.
    const Case cases[] = {{"wall.png", "f/wall.pvr"}, {"wall.jpeg", "f/wall.jpvr"}, {"abc", "f/abc"}, {"abcd", "f/apvr"}, {"", "f/"}};
    for (const Case& c : cases) {
        std::string out;
        EXPECT_TRUE(PXL::SceneHandler::ResolveTextureFile(c.name, "f/", out));
        EXPECT_EQ(out, c.path) << c.name;
    }
}

TEST(PxlMaterialTextures, ImageCache)
{
    MaterialScene s;
    s.scene.write("images_888/lut.png", "not a png");
    // A dash stands for no image: the result is null and nothing is cached.
    EXPECT_EQ(s.h.ReadImage2D("-"), nullptr);
    EXPECT_TRUE(s.h.m_images.empty());
    // The unreadable file still gives an image object, which is cached under its name, so the next
    // call returns the same pointer instead of trying again.
    PXL::Image2D* lut = s.h.ReadImage2D("lut.png");
    ASSERT_NE(lut, nullptr);
    EXPECT_TRUE(s.logged("!warning: cant read texture: images_888/lut.png"));
    EXPECT_EQ(s.h.ReadImage2D("lut.png"), lut);
    EXPECT_EQ(s.h.m_images.size(), 1u);
    std::unique_ptr<PXL::Image2D> owned(lut);  // the cache does not own its images
    // Cleared before owned frees the image at the end of the test; otherwise the handler, which is
    // destroyed later, would hold a dangling pointer.
    s.h.m_images.clear();
}

TEST(PxlMaterialNameRules, Chain)
{
    struct Case {
        const char* name;
        int version;
        Material::MaterialType type;
        bool transparent;
        float specularExponent;
        float specularIntensity;
        float reflect;
        bool decalList;
        std::set<std::string> defines;
    };
    using M = Material;
    // Row order in the rules decides when a name fits several: foliage_sky is a sky, and
    // torch_glow stays default although lamp_glow becomes a flame. Parts of a name also tune
    // values, so waterfall reflects 0.7 and lake_water 0.4. In version 3 shadow_plane is glass; in
    // version 6 it is passed over, which lets shadow_plane_trash reach the alpha test rule. The
    // plain row shows the untouched defaults.
    const Case cases[] = {
        {"plain", 6, M::TYPE_DEFAULT, false, 1, 0, 0, false, {}},
        {"night_sky", 6, M::TYPE_SKY, false, 1, 0, 0, false, {}},
        {"decal_specular", 6, M::TYPE_DECAL, false, 256, 8, 1, false, {}},
        {"road_decal", 3, M::TYPE_DECAL, false, 1, 0, 0, true, {}},
        {"torch_fire", 1, M::TYPE_FLAME, true, 1, 0, 0, false, {"AALIGNED", "DEP_TEXTURING"}},
        {"torch_glow", 2, M::TYPE_DEFAULT, false, 1, 0, 0, false, {}},  // the chain ends at the torch row
        {"torch_alphatest", 2, M::TYPE_DEFAULT, false, 1, 0, 0, false, {"ALPHA_TEST"}},
        {"lamp_glow", 2, M::TYPE_FLAME, true, 1, 0, 0, false, {}},
        {"foliage_sky", 6, M::TYPE_SKY, false, 1, 0, 0, false, {}},  // row 1 first
        {"waterfall", 6, M::TYPE_WATER, true, 512, 1, 0.7f, false, {"TRANSPARENCY"}},
        {"lake_water", 6, M::TYPE_WATER, true, 512, 1, 0.4f, false, {"TRANSPARENCY"}},
        {"window_glass", 6, M::TYPE_GLASS, true, 1024, 4, 1, false, {"TRANSPARENCY"}},
        {"shadow_plane", 3, M::TYPE_GLASS, true, 1024, 4, 0, true, {"TRANSPARENCY"}},
        {"shadow_plane", 6, M::TYPE_DEFAULT, false, 1, 0, 0, false, {}},  // the chain goes on
        {"shadow_plane_trash", 6, M::TYPE_DEFAULT, false, 1, 0, 0, false, {"ALPHA_TEST"}},
        {"xray_red", 6, M::TYPE_XRAY, true, 1, 0, 0.5f, false, {"XRAY"}},
        {"xray_mark", 6, M::TYPE_XRAY, true, 1, 0, 0.4f, false, {"XRAY"}},
        {"mech_hull_spec", 6, M::TYPE_DEFAULT, false, 256, 128, 0.7f, false, {"STIPPLE", "TRANSITION_EFFECT", "FRESNEL"}},
        {"stone_floor", 6, M::TYPE_DEFAULT, false, 1, 0, 0.7f, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " v" + std::to_string(c.version));
        // No scene folder is needed, as the rules work from the material's name and the scene
        // version. The version must be set before they are applied.
        TestSceneHandler h;
        h.m_scene_version = c.version;
        Material m(c.name);
        h.ApplyMaterialNameRules(&m);
        EXPECT_EQ(m.m_material_type, c.type);
        EXPECT_EQ(m.m_is_transparent, c.transparent);
        EXPECT_EQ(m.m_specular_exponent, c.specularExponent);
        EXPECT_EQ(m.m_specular_intensity, c.specularIntensity);
        EXPECT_FLOAT_EQ(m.m_reflect_intensity, c.reflect);
        EXPECT_EQ(m.m_decal_list, c.decalList);
        EXPECT_EQ(m.m_fallback_defines, c.defines);
    }
}

}  // namespace
