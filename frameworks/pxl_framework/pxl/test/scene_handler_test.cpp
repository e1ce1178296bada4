/*
 * Runs PXL::SceneHandler through its two loading sequences and checks the state they leave behind:
 * scene version, settings, materials, textures and geometry. Most tests write a small scene into a
 * SceneFolder, run Process_Load or Process_LoadEngine on a TestSceneHandler and then read its
 * public members. Process_Load works out the version from the name by itself, while
 * Process_LoadEngine relies on an earlier SetSceneVersionFromName. Where a RecordingOS exists, it
 * collects the log lines that the checks search. The table tests build handler and fixtures inside
 * the loop, so each row starts from a new handler.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "pxl/pxl_actor.h"
#include "pxl/pxl_light.h"
#include "pxl/pxl_material.h"
#include "pxl/pxl_mesh.h"
#include "pxl/pxl_mesh3.h"
#include "pxl/pxl_texture.h"
#include "pxl/testing/scene_folder.h"

using pxltest::RecordingOS;
using pxltest::SceneFolder;
using pxltest::TestSceneHandler;

namespace {

// Keeps the order of m_materials, so comparing the result with a list checks the sequence of the
// materials as well as their presence.
std::vector<std::string> MaterialNames(const PXL::SceneHandler& h)
{
    std::vector<std::string> names;
    for (const PXL::Material* m : h.m_materials) names.push_back(m->GetName());
    return names;
}

TEST(PxlSceneHandler, VersionFromTheFullTable)
{
    // A recognised name does not imply a version string: scene_41.xml is recognised as version 7,
    // yet its string is "invalid". Version 11 is the value for names the table does not know.
    struct Case {
        const char* name;
        bool recognised;
        int version;
        const char* versionString;
    };
    const Case cases[] = {
        {"x_velmor.y", true, 1, "SV_25"},       {"a_gravik.xml", true, 2, "SV_27"},
        {"scene_3.xml", true, 3, "SV_30"},      {"scene_31.xml", true, 4, "SV_31"},
        {"scene_4.xml", true, 6, "SV_40"},      {"scene_41.xml", true, 7, "invalid"},
        {"scene_5.xml", true, 8, "invalid"},    {"scene_5_OVR.xml", true, 10, "invalid"},
        {"scene_vdb.xml", true, 0, "SV_VDB"},   {"plain.xml", false, 11, "invalid"},
        {"scene_martini.xml", false, 11, "invalid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A recorder per row keeps a message logged for one name from satisfying the check for the
        // next.
        RecordingOS os;
        TestSceneHandler h;
        EXPECT_EQ(h.SetSceneVersionFromName(c.name), c.recognised);
        EXPECT_EQ(h.m_scene_version, c.version);
        EXPECT_EQ(os.logged("Process_Load: invalid scene!"), !c.recognised);
        EXPECT_EQ(h.GetVersionStr(), c.versionString);
        // The two messages are independent. plain.xml must log both, scene_41.xml just this one,
        // and scene_4.xml neither.
        EXPECT_EQ(os.logged("GetVersionStr: invalid scene!"), std::string(c.versionString) == "invalid");
    }
}

// Process_Load maps names differently from the full table: scene_martini.xml is unknown there but
// gives 6 here, while scene_31.xml gives 4 there and 11 here. An unknown name is logged but does
// not fail the load.
TEST(PxlSceneHandler, ProcessLoadUsesTheShortRuleAndGoesOnWithAnUnknownName)
{
    struct Case {
        const char* name;
        int version;
    };
    const Case cases[] = {
        {"scene_martini.xml", 6}, {"scene_snake.xml", 6}, {"scene_bear.xml", 6},  {"scene_bridge.xml", 6},
        {"scene_nbody.xml", 6},   {"scene_bowl.xml", 6},  {"x_velmor.y", 1},      {"b_gravik.xml", 2},
        {"scene_31.xml", 11},     {"plain.xml", 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneFolder scene;
        scene.write(c.name, "<VRN_SCENE_SETTINGS><fog_density>0.5</fog_density></VRN_SCENE_SETTINGS>");
        RecordingOS os;
        TestSceneHandler h;
        EXPECT_EQ(h.Process_Load(1024, c.name, 0), PXL::STATUS_OK);
        EXPECT_EQ(h.m_scene_version, c.version);
        EXPECT_EQ(os.logged("Process_Load: invalid scene!"), c.version == 11);
        EXPECT_FLOAT_EQ(h.m_fog_density, 0.5f);  // the settings are read all the same
    }
}

TEST(PxlSceneHandler, ProcessLoadStartsTheFreeCameraAtTheSettingsEye)
{
    SceneFolder scene;
    scene.write("scene_snake.xml", "<VRN_SCENE_SETTINGS><camera_position>1 2 3</camera_position></VRN_SCENE_SETTINGS>");
    TestSceneHandler h;
    ASSERT_EQ(h.Process_Load(1024, "scene_snake.xml", 0), PXL::STATUS_OK);
    EXPECT_EQ(h.m_camera_position, PXL::Vector3D(1, 2, 3));
    // The target starts one unit from the eye along negative z, so the eye (1, 2, 3) gives (1, 2,
    // 2).
    EXPECT_EQ(h.m_camera_target, PXL::Vector3D(1, 2, 2));
    // Eye and target are one unit apart, so a step of 1 puts the eye exactly where the target was.
    h.MoveFreeCamera(1);  // towards the target
    EXPECT_EQ(h.m_camera_position, PXL::Vector3D(1, 2, 2));
}

TEST(PxlSceneHandler, PendingCancelStopsBothSequences)
{
    SceneFolder scene;
    RecordingOS os;
    // The cancel is already pending before either sequence starts, so both have to notice it by
    // themselves and report it as their status.
    os.SetCancelled(true);
    TestSceneHandler h;
    EXPECT_EQ(h.Process_Load(1024, "scene_snake.xml", 0), PXL::STATUS_LOADING_CANCELLED);
    EXPECT_STREQ(PXL::StatusText(PXL::STATUS_LOADING_CANCELLED), "");
    TestSceneHandler engine;
    // With a recognised version, STATUS_INVALID_SCENE_VERSION is ruled out as the reason for the
    // engine sequence to stop.
    ASSERT_TRUE(engine.SetSceneVersionFromName("scene_4.xml"));
    EXPECT_EQ(engine.Process_LoadEngine(1024, "scene_4.xml"), PXL::STATUS_LOADING_CANCELLED);
}

// A handler whose settings hook refuses the scene.
class RefusingHandler : public TestSceneHandler {
public:
    // The number has to come back unchanged from Process_Load, which passes on the hook's status
    // instead of translating it.
    int OnSceneXmlLoaded() override { return 14; }
};

TEST(PxlSceneHandler, SettingsHookStatusIsReturned)
{
    // No settings file is written. That alone does not end loading, so the hook is still reached
    // and its status decides the result.
    SceneFolder scene;
    RefusingHandler h;
    float progress = 0;
    h.m_progress = &progress;
    EXPECT_EQ(h.Process_Load(1024, "scene_snake.xml", 0), 14);
    EXPECT_EQ(progress, 0.0f);  // ended before the content stage
}

TEST(PxlSceneHandler, EngineSequenceNeedsARecognisedVersion)
{
    SceneFolder scene;
    // The file exists and holds a fog density, so a value still at 0 afterwards shows that the
    // version check comes before the settings are read. Process_Load, in contrast, reads the
    // settings of this same name.
    scene.write("plain.xml", "<VRN_SCENE_SETTINGS><fog_density>0.5</fog_density></VRN_SCENE_SETTINGS>");
    TestSceneHandler h;
    EXPECT_EQ(h.Process_LoadEngine(1024, "plain.xml"), PXL::STATUS_INVALID_SCENE_VERSION);
    EXPECT_EQ(h.m_fog_density, 0.0f);  // nothing was read
    EXPECT_TRUE(h.m_materials.empty());
}

TEST(PxlSceneHandler, EngineSequenceBoneLimitAndMotionBlur)
{
    struct Case {
        const char* name;
        unsigned uniforms;
        int boneLimit;
        bool mblur;
    };
    // For version 2 the bone limit steps from 16 to 32 between 229 and 230 uniforms. The other two
    // rows share 100 uniforms but differ in limit, so the version counts as well. No settings file
    // is written, so motion blur in the a_gravik.xml rows comes from the version and not from a
    // setting.
    const Case cases[] = {
        {"a_gravik.xml", 229, 16, true},
        {"a_gravik.xml", 230, 32, true},
        {"x_velmor.y", 100, 32, false},
        {"scene_4.xml", 100, 16, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.uniforms));
        SceneFolder scene;
        TestSceneHandler h;
        float progress = 0;
        h.m_progress = &progress;
        ASSERT_TRUE(h.SetSceneVersionFromName(c.name));
        EXPECT_EQ(h.Process_LoadEngine(c.uniforms, c.name), PXL::STATUS_OK);
        EXPECT_EQ(h.m_bone_limit, c.boneLimit);
        EXPECT_EQ(h.m_mblur_enabled, c.mblur);
        // A successful engine sequence leaves the value at 0.3, so success has to be read from the
        // status and not from a full progress value.
        EXPECT_FLOAT_EQ(progress, 0.3f);
    }
}

TEST(PxlSceneHandler, ProgressNeverFalls)
{
    RecordingOS os;
    TestSceneHandler h;
    h.SetProgress(0.5f);
    EXPECT_TRUE(os.lines.empty());  // no progress value attached
    float progress = 0;
    h.m_progress = &progress;
    h.SetProgress(0.2f);
    h.SetProgress(0.05f);
    EXPECT_FLOAT_EQ(progress, 0.2f);
    // The call with 0.05 is not dropped: it logs the value that was kept, hence the same line
    // twice.
    EXPECT_EQ(os.lines, (std::vector<std::string>{"PROGRESS: 0.20", "PROGRESS: 0.20"}));
}

TEST(PxlSceneHandler, TextureCompressionTypes)
{
    struct Case {
        const char* given;
        const char* stored;
        int source;
        int target;
    };
    // Both ETC1 variants are stored as "ETC1" and share one image folder; they differ just in the
    // conversion target, 8 or 5. The PVR and 888 rows follow them and must still read 0 and 0,
    // although the mode is read through a free function and not from the handler.
    const Case cases[] = {
        {"ETC1to565", "ETC1", 16, 8}, {"ETC1to888", "ETC1", 16, 5}, {"PVR", "PVR", 0, 0}, {"888", "888", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        RecordingOS os;
        TestSceneHandler h;
        h.SetTextureCompressionType(c.given);
        EXPECT_EQ(h.m_texture_type, c.stored);
        EXPECT_EQ(h.GetImagesFolder(), std::string("images_") + c.stored + "/");
        EXPECT_EQ(h.GetEnvmapsFolder(), std::string("images_") + c.stored + "/envmaps/");
        EXPECT_EQ(PXL::GetTextureConversionMode().source, c.source);
        EXPECT_EQ(PXL::GetTextureConversionMode().target, c.target);
        EXPECT_TRUE(os.logged(std::string("Texture type=") + c.stored));
    }
}

TEST(PxlSceneHandler, StatusTexts)
{
    EXPECT_STREQ(PXL::StatusText(0), "");
    EXPECT_STREQ(PXL::StatusText(3), "FILE_NOT_FOUND");
    EXPECT_STREQ(PXL::StatusText(12), "BATTERYTEST_PLUGGED_ON_CHARGER");
    EXPECT_STREQ(PXL::StatusText(25), "Invalid scene version");
    EXPECT_STREQ(PXL::StatusText(26), "Unable to initalize GPU context");
    // A number without a text of its own and a negative one get the same fallback, so a status
    // cannot serve as an unchecked array index.
    EXPECT_STREQ(PXL::StatusText(6), "UNDEFINED_ERROR");
    EXPECT_STREQ(PXL::StatusText(-1), "UNDEFINED_ERROR");
}

TEST(PxlSceneHandler, ConstructionRegistersTheMeshNodeFactoryAndTheFreeCamera)
{
    TestSceneHandler h;
    ASSERT_NE(h.GetMeshNodeFactory(), nullptr);
    // The getter must hand out the very factory registered in the table, not a second one of the
    // same kind.
    EXPECT_EQ(h.GetMeshNodeFactory(), PXL::FindFactory(h.GetFactories(), PXL::OBJECT_MESH));
    EXPECT_EQ(h.m_active_camera, h.m_free_camera);
    EXPECT_EQ(h.m_animated_camera, nullptr);
    // A new handler counts as having an unknown scene, which is why the engine sequence refuses it
    // until a name has been recognised.
    EXPECT_EQ(h.m_scene_version, 11);
    EXPECT_TRUE(h.m_load_textures);
}

TEST(PxlSceneHandler, FindOrLoadMaterialFallsBackToTheFirstMaterial)
{
    SceneFolder scene;  // no material files at all, not even missing_mat
    TestSceneHandler h;
    // A failed lookup must not leave a half-made entry in m_materials, because the first entry
    // serves as the fallback for later lookups.
    EXPECT_THROW(h.FindOrLoadMaterial("stone"), std::logic_error);  // nothing to stand in
    EXPECT_TRUE(h.m_materials.empty());

    scene.write("materials/missing_mat", "\n");
    // There is no file for "stone", so missing_mat supplies the content while the material keeps
    // the requested name. That is what lets the second lookup find it instead of creating another.
    PXL::Material* first = h.FindOrLoadMaterial("stone");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetName(), "stone");
    EXPECT_EQ(h.FindOrLoadMaterial("stone"), first);  // found by name
    // dynamic_cast gives null for any other type, so equality with the non-null pointer proves the
    // concrete class.
    EXPECT_EQ(dynamic_cast<pxltest::CLMaterial*>(first), first);  // made by the host's factory

    // Now neither "wood" nor missing_mat can be loaded, so the caller receives the material named
    // "stone". The size staying at 1 shows that nothing is registered under the new name.
    std::filesystem::remove(scene.folder.path() + "/materials/missing_mat");
    EXPECT_EQ(h.FindOrLoadMaterial("wood"), first);
    EXPECT_EQ(h.m_materials.size(), 1u);
}

TEST(PxlSceneHandler, MissingMaterialFactoryIsABrokenSetUp)
{
    SceneFolder scene;
    scene.write("materials/missing_mat", "\n");
    TestSceneHandler h;
    // The material file is present, so the factory is the one thing lacking. Its absence throws
    // instead of falling back to another material.
    h.GetFactories().erase(PXL::OBJECT_MATERIAL);
    EXPECT_THROW(h.FindOrLoadMaterial("stone"), std::logic_error);
}

TEST(PxlSceneHandler, SettingsFileTable)
{
    struct Case {
        const char* name;
        const char* body;  // inside the root element unless it starts with '<?'
        // Lambdas without captures convert to this plain function pointer, so each check sees
        // nothing but the handler passed to it.
        void (*check)(const TestSceneHandler&);
    };
    // The field of view accepts an open range: 179 is taken, while 0, -5 and 180 leave the default
    // of 60.
    const Case cases[] = {
        {"light dir sets both copies", "<light_dir>0 -1 0</light_dir>",
         [](const TestSceneHandler& h) {
             EXPECT_EQ(h.m_light_dir, PXL::Vector3D(0, -1, 0));
             EXPECT_EQ(h.m_light_dir_initial, PXL::Vector3D(0, -1, 0));
         }},
        {"short vector is zero", "<light_dir>0 -1</light_dir>",
         [](const TestSceneHandler& h) {
             // Two numbers where three are needed give a zero vector; the -1 that could be read is
             // not kept as (0, -1, 0).
             EXPECT_EQ(h.m_light_dir, PXL::Vector3D(0, 0, 0));
             EXPECT_EQ(h.m_light_dir_initial, PXL::Vector3D(0, 0, 0));
         }},
        {"fov 179 taken", "<fps_cam_fov>179</fps_cam_fov>", [](const TestSceneHandler& h) { EXPECT_EQ(h.m_fps_cam_fov, 179.0f); }},
        {"fov 0, -5, 180 ignored", "<fps_cam_fov>0</fps_cam_fov><fps_cam_fov>-5</fps_cam_fov><fps_cam_fov>180</fps_cam_fov>",
         [](const TestSceneHandler& h) { EXPECT_EQ(h.m_fps_cam_fov, 60.0f); }},
        {"sizes only when positive", "<envmap_size>0</envmap_size><envmap_size>-64</envmap_size><shadowmap_size>-1</shadowmap_size>"
                                     "<play_time>0</play_time><num_shadows>-1</num_shadows>",
         [](const TestSceneHandler& h) {
             // Zero and negative sizes are skipped rather than clamped, so the defaults 64 and
             // 1024 survive.
             EXPECT_EQ(h.m_envmap_size, 64);
             EXPECT_EQ(h.m_shadowmap_size, 1024);
             EXPECT_EQ(h.m_play_time, 0);
             EXPECT_EQ(h.m_num_shadows, -1);
         }},
        {"switches are exactly true", "<torches_enabled>True</torches_enabled><mblur_enabled>1</mblur_enabled>"
                                      "<soft_shadow_enabled>true</soft_shadow_enabled>",
         [](const TestSceneHandler& h) {
             // The comparison is case-sensitive and literal: "True" and "1" both read as false.
             EXPECT_FALSE(h.m_torches_enabled);
             EXPECT_FALSE(h.m_mblur_enabled);
             EXPECT_TRUE(h.m_soft_shadow_enabled);
         }},
        {"last occurrence wins", "<tier>low</tier><tier>high</tier><fog_density>0.25</fog_density>",
         [](const TestSceneHandler& h) {
             // Elements are applied in document order, so "high" overwrites "low".
             EXPECT_EQ(h.m_tier, "high");
             EXPECT_FLOAT_EQ(h.m_fog_density, 0.25f);
         }},
        {"nested setting applied", "<group><camera_near>0.5</camera_near><shadow_method>depth map(depth)</shadow_method></group>",
         [](const TestSceneHandler& h) {
             // The enclosing group element is walked through, so a setting need not be a direct
             // child of the root.
             EXPECT_FLOAT_EQ(h.m_camera_near, 0.5f);
             EXPECT_EQ(h.m_shadow_method, "depth map(depth)");
         }},
        {"empty element keeps the value", "<fog_density/><animation_multiplier><!-- c -->2</animation_multiplier>",
         [](const TestSceneHandler& h) {
             // The text 2 follows an XML comment, and the multiplier stays at 1: an element that
             // starts with a comment is treated like an empty one.
             EXPECT_EQ(h.m_fog_density, 0.0f);
             EXPECT_EQ(h.m_animation_multiplier, 1.0f);
         }},
        {"unreadable float is 0", "<animation_multiplier>fast</animation_multiplier>",
         [](const TestSceneHandler& h) { EXPECT_EQ(h.m_animation_multiplier, 0.0f); }},
        {"wrong root applies nothing", "<?<OTHER_SETTINGS><fog_density>0.5</fog_density></OTHER_SETTINGS>",
         [](const TestSceneHandler& h) { EXPECT_EQ(h.m_fog_density, 0.0f); }},
        {"broken XML keeps what was read", "<?<VRN_SCENE_SETTINGS>\r\n<fog_density>0.5</fog_density>\r\n<tier",
         [](const TestSceneHandler& h) {
             // Settings take effect up to the point where parsing fails. The fog density stands
             // before the cut-off tag and stays applied, while the tier keeps its empty default.
             EXPECT_FLOAT_EQ(h.m_fog_density, 0.5f);
             EXPECT_EQ(h.m_tier, "");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneFolder scene;
        const std::string body = c.body;
        // rfind with position 0 can match just at the start, so this is a prefix test. A marked
        // body loses the two marker characters and becomes the whole file; the others are wrapped
        // in the root element.
        scene.write("scene_snake.xml", body.rfind("<?", 0) == 0 ? body.substr(2)
                                                                  : "<VRN_SCENE_SETTINGS>" + body + "</VRN_SCENE_SETTINGS>");
        TestSceneHandler h;
        // This holds for the rows with a wrong root or broken XML too: bad settings do not stop
        // the load.
        ASSERT_EQ(h.Process_Load(1024, "scene_snake.xml", 0), PXL::STATUS_OK);
        c.check(h);
    }
}

TEST(PxlSceneHandler, SettingsFilePathsPushReadPaths)
{
    struct Case {
        const char* body;
        const char* found;  // which copy of x.txt the read paths find
    };
    // The path pushed last is searched first, so the order of the elements decides: a then b finds
    // b, and b then a finds a.
    const Case cases[] = {
        {"<datapath>a</datapath><secondary_datapath>b</secondary_datapath>", "b"},
        {"<secondary_datapath>b</secondary_datapath><datapath>a</datapath>", "a"},
        {"<datapath>../outside</datapath>", "top"},  // refused: stays below the data path
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        SceneFolder scene;
        // A copy at the top level gives the refused path something to fall back to, so that row
        // reads "top" instead of failing to open the file.
        scene.write("x.txt", "top");
        scene.write("a/x.txt", "a");
        scene.write("b/x.txt", "b");
        scene.write("scene_snake.xml", std::string("<VRN_SCENE_SETTINGS>") + c.body + "</VRN_SCENE_SETTINGS>");
        TestSceneHandler h;
        ASSERT_EQ(h.Process_Load(1024, "scene_snake.xml", 0), PXL::STATUS_OK);
        // The read paths are pushed while the settings are processed, so the file must be opened
        // after Process_Load.
        PXL::AssetFile x("x.txt");
        // The explicit length means the buffer does not have to end in a zero byte.
        EXPECT_EQ(std::string(x.GetBuffer(), static_cast<std::size_t>(x.GetLength())), c.found);
    }
    // This folder has no directory b, yet the setting is stored as written.
    SceneFolder scene;
    scene.write("scene_snake.xml", "<VRN_SCENE_SETTINGS><secondary_datapath>b</secondary_datapath></VRN_SCENE_SETTINGS>");
    TestSceneHandler h;
    ASSERT_EQ(h.Process_Load(1024, "scene_snake.xml", 0), PXL::STATUS_OK);
    EXPECT_EQ(h.m_secondary_datapath, "b");
}

TEST(PxlSceneHandler, MissingSettingsFileIsLoggedAndLoadingGoesOn)
{
    SceneFolder scene;
    RecordingOS os;
    TestSceneHandler h;
    EXPECT_EQ(h.Process_Load(1024, "scene_snake.xml", 0), PXL::STATUS_OK);
    EXPECT_TRUE(os.logged("scene xml is missing..."));
    EXPECT_EQ(h.m_fps_cam_fov, 60.0f);
}

TEST(PxlEngineMaterials, ListByVersionAndSettings)
{
    struct Case {
        const char* name;
        const char* sceneFile;
        const char* settings;
        std::vector<std::string> materials;
        std::size_t geometries;
    };
    // Rows differ in version and settings together. An unknown shadow method drops the shadow
    // materials but keeps smoke. x_velmor.y is version 1, so asking for motion blur adds nothing,
    // whereas a_gravik.xml gets mblur without asking. Projective shadows in version 1 and colour
    // depth shadows in version 2 bring a receiver, depth shadows in version 6 just a caster.
    const Case cases[] = {
        {"version 6, depth shadows", "scene_4.xml", "<shadow_method>depth map(depth)</shadow_method>",
         {"shadow_caster_depth_depth", "smoke"}, 0},
        {"unknown shadow method", "scene_41.xml", "<shadow_method>soft</shadow_method>", {"smoke"}, 0},
        {"mblur needs version 2", "x_velmor.y", "<mblur_enabled>true</mblur_enabled><shadow_method>simple projective</shadow_method>",
         {"shadow_caster_projective", "torch", "shadow_receiver_projective", "planar_reflection"}, 0},
        {"version 2", "a_gravik.xml", "<torches_enabled>true</torches_enabled><shadow_method>depth map(color)</shadow_method>",
         {"glow", "shadow_caster_depth_color", "mblur", "shadow_receiver_depth_color", "planar_reflection", "smoke", "steam"}, 1},
        {"versions 3 and 4", "scene_31.xml", "",
         {"lens_flare", "env_map_gen", "instanced_fire", "instanced_smoke", "instanced_spark"}, 3},
        {"version 8", "scene_5.xml", "<shadow_method>depth map(depth)</shadow_method>", {"shadow_caster_depth_depth"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneFolder scene;
        scene.write(c.sceneFile, std::string("<VRN_SCENE_SETTINGS>") + c.settings + "</VRN_SCENE_SETTINGS>");
        TestSceneHandler h;
        ASSERT_TRUE(h.SetSceneVersionFromName(c.sceneFile));
        ASSERT_EQ(h.Process_LoadEngine(1024, c.sceneFile), PXL::STATUS_OK);
        EXPECT_EQ(MaterialNames(h), c.materials);
        EXPECT_EQ(h.m_mesh3s.size(), c.geometries);
    }
}

TEST(PxlEngineMaterials, TexturesAndGeometry)
{
    SceneFolder scene;
    for (const char* t : {"common/glow", "common/steam_sprite", "images_888/world", "common/smoke_normal",
                          "common/lensflaref", "common/spark_sprite"})
        scene.writeImage(t);
    scene.write("a_gravik.xml", "<VRN_SCENE_SETTINGS><torches_enabled>true</torches_enabled></VRN_SCENE_SETTINGS>");
    RecordingOS os;
    TestSceneHandler h;
    // The type selects the folder images_888, where the world texture lies, so it has to be set
    // before the engine sequence loads textures.
    h.SetTextureCompressionType("888");
    ASSERT_TRUE(h.SetSceneVersionFromName("a_gravik.xml"));
    ASSERT_EQ(h.Process_LoadEngine(1024, "a_gravik.xml"), PXL::STATUS_OK);

    ASSERT_NE(h.m_glow_material, nullptr);
    for (int slot = 0; slot < 5; ++slot) {
        ASSERT_NE(h.m_glow_material->m_textures[slot], nullptr);
        EXPECT_EQ(h.m_glow_material->m_textures[slot]->m_name, "common/glow.png");
        // Compares each slot with all earlier ones. The five textures share a file name but must
        // be five objects, so textures are not merged by name here.
        for (int other = 0; other < slot; ++other)
            EXPECT_NE(h.m_glow_material->m_textures[slot], h.m_glow_material->m_textures[other]);
    }
    ASSERT_NE(h.m_smoke_material, nullptr);
    EXPECT_NE(h.m_smoke_material->m_textures[0], nullptr);
    ASSERT_NE(h.m_smoke_material->m_textures[1], nullptr);
    EXPECT_EQ(h.m_smoke_material->m_textures[1]->m_name, "images_888/world.png");
    EXPECT_EQ(h.m_smoke_material->m_textures[2], nullptr);  // no smoke mask in the folder
    EXPECT_NE(h.m_smoke_material->m_textures[3], nullptr);
    // 5 glow, smoke: sprite, world, normal; steam: sprite
    EXPECT_EQ(h.m_textures.size(), 9u);
    ASSERT_NE(h.m_particle_geometry, nullptr);
    EXPECT_EQ(h.m_particle_geometry->m_name, "common/particle");
    EXPECT_EQ(h.m_particle_geometry->GetVertexCount(), 400u);
    EXPECT_FALSE(h.m_particle_geometry->m_vertex_indices[1].empty());  // its level of detail

    // A second handler on the same folder reuses the images written above. Its empty root element
    // leaves the settings at their defaults, so what it builds follows from version 4.
    TestSceneHandler flare;
    scene.write("scene_31.xml", "<VRN_SCENE_SETTINGS/>");
    ASSERT_TRUE(flare.SetSceneVersionFromName("scene_31.xml"));
    ASSERT_EQ(flare.Process_LoadEngine(1024, "scene_31.xml"), PXL::STATUS_OK);
    ASSERT_NE(flare.m_lens_flare_mesh, nullptr);
    EXPECT_EQ(flare.m_lens_flare_mesh->m_material_pair[0], flare.m_lens_flare_material);
    ASSERT_NE(flare.m_lens_flare_mesh->m_mesh, nullptr);
    EXPECT_EQ(flare.m_lens_flare_mesh->m_mesh->m_name, "common/lens_flare");
    // The geometry is reachable through both m_mesh and the first entry of m_meshes, and the two
    // must agree.
    EXPECT_EQ(flare.m_lens_flare_mesh->m_meshes[0], flare.m_lens_flare_mesh->m_mesh);
    ASSERT_NE(flare.m_billboard_geometry, nullptr);
    EXPECT_EQ(flare.m_billboard_geometry->GetVertexCount(), 4u);
    EXPECT_NE(flare.m_instanced_spark_material->m_textures[0], nullptr);
}

TEST(PxlEngineMaterials, GlowMeshOfALight)
{
    SceneFolder scene;
    TestSceneHandler h;
    h.m_torches_enabled = true;
    // No loading sequence runs in this test, so the material is made by hand. It has to exist
    // before CreateGlowMesh, which puts it into the new mesh.
    h.m_glow_material = h.CreateGlowMaterial();
    PXL::Actor actor("torch_actor", false);
    actor.m_root = std::make_unique<PXL::Node>("root", PXL::OBJECT_NODE, nullptr, &actor);
    auto* light = new PXL::Light("flame", actor.m_root.get(), &actor);
    light->m_color = PXL::Vector3D(1, 0.5f, 0.25f);
    h.CreateGlowMesh(light, &actor);
    ASSERT_EQ(light->m_children.size(), 1u);
    auto* glow = dynamic_cast<PXL::Mesh*>(light->m_children[0]);
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glow->GetName(), "glow_mesh");
    EXPECT_EQ(glow->m_material_pair[0], h.m_glow_material);
    // The glow takes half the light's colour: (1, 0.5, 0.25) becomes (0.5, 0.25, 0.125). These
    // values are exact in binary, so plain equality works.
    EXPECT_EQ(glow->m_color, PXL::Vector3D(0.5f, 0.25f, 0.125f));
    ASSERT_NE(glow->m_mesh, nullptr);
    EXPECT_EQ(glow->m_mesh->m_name, "common/glow");
    // The new geometry is appended to the handler's list, while the mesh node itself is entered
    // twice: as a child of the light and in the actor's mesh list.
    EXPECT_EQ(h.m_mesh3s.back(), glow->m_mesh);
    EXPECT_NE(glow->m_scale_track, nullptr);
    EXPECT_EQ(actor.m_meshes, std::vector<PXL::Mesh*>{glow});
}

}  // namespace

namespace {

TEST(PxlEngineMaterials, GlowingLightsGetGlowMeshesExceptInVersion8)
{
    struct Case {
        const char* sceneFile;
        std::size_t glowMeshes;
    };
    const Case cases[] = {{"scene_4.xml", 1}, {"scene_5.xml", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sceneFile);
        SceneFolder scene;
        scene.write(c.sceneFile, "<VRN_SCENE_SETTINGS><torches_enabled>true</torches_enabled></VRN_SCENE_SETTINGS>");
        TestSceneHandler h;
        auto* actor = new PXL::Actor("torch_actor", false);
        // The actor has to be in the handler's list before Process_LoadEngine runs, since the glow
        // meshes are added during that call.
        h.m_actors.push_back(actor);
        actor->m_root = std::make_unique<PXL::Node>("root", PXL::OBJECT_NODE, nullptr, actor);
        auto* light = new PXL::Light("flame", actor->m_root.get(), actor);
        light->m_glow = true;
        // This light keeps the default m_glow and must get no mesh; otherwise the actor's mesh
        // count for scene_4.xml would be 2 instead of 1.
        new PXL::Light("dark", actor->m_root.get(), actor);
        ASSERT_TRUE(h.SetSceneVersionFromName(c.sceneFile));
        ASSERT_EQ(h.Process_LoadEngine(1024, c.sceneFile), PXL::STATUS_OK);
        EXPECT_EQ(light->m_children.size(), c.glowMeshes);
        EXPECT_EQ(actor->m_meshes.size(), c.glowMeshes);
    }
}

}  // namespace
