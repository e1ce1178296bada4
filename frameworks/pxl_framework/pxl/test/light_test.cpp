/*
 * Checks how light shapes and lights are loaded, saved and evaluated over time. A shape supplies
 * fixed values such as colour, radius and intensity, and a light takes its answers from a track if
 * it has one, then from its shape, then from its own fields. The file tests share one folder as
 * data and write path, so a saved shape can be loaded straight back. The other tests set fields
 * directly and need no files.
 */
#include <gtest/gtest.h>

#include "pxl/pxl_io.h"
#include "pxl/pxl_light.h"
#include "pxl/pxl_parameter_serializer.h"
#include "pxl/testing/file_layer.h"
#include "pxl/testing/tracks.h"

using PXL::Light;
using PXL::LightShape;
using pxltest::ConstantTrack;
using pxltest::Key;
using pxltest::MakeTrack;

namespace {

class PxlLightFiles : public testing::Test {
protected:
    void SetUp() override
    {
        PXL::File::SetDataPath(folder.path());
        PXL::File::SetWritePath(folder.path());
    }

    pxltest::CleanPaths paths;
    pxltest::TempFolder folder;
    pxltest::RecordingOS log;
};

}  // namespace

TEST_F(PxlLightFiles, ShapeWithoutKeysKeepsItsDefaults)
{
    folder.write("lights/bulb.json", "{}");
    LightShape shape("bulb");
    // Loading finds the file by the shape's name, as lights/bulb.json below the data path. An
    // empty object is valid, so the call succeeds and the defaults remain.
    ASSERT_TRUE(shape.LoadParameters());
    EXPECT_EQ(shape.m_color.x, 1);
    EXPECT_EQ(shape.m_color.z, 1);
    EXPECT_EQ(shape.m_intensity, 0);
    EXPECT_EQ(shape.m_type, 1);
    EXPECT_EQ(shape.m_attenuation, 1);
    EXPECT_EQ(shape.m_fov_attenuation, 1);
    EXPECT_FALSE(shape.m_box);
    EXPECT_EQ(shape.m_name, "bulb");
}

TEST_F(PxlLightFiles, FieldOfViewIsClampedOnWritingOnly)
{
    LightShape shape("wide");
    shape.m_fov = 200;
    shape.m_color = PXL::Vector3D(1, 0.5f, 0);
    ASSERT_TRUE(shape.SaveParameters());
    // Saving clamps the field in the object as well as in the file, so the caller's 200 is gone
    // afterwards.
    EXPECT_EQ(shape.m_fov, 179);

    LightShape read("wide");
    // A value other than 179 makes sure that the number checked below really came from the file.
    read.m_fov = 1;
    ASSERT_TRUE(read.LoadParameters());
    EXPECT_EQ(read.m_fov, 179);
    // Colours are stored in steps of 1/255 and cut off, not rounded: 0.5 * 255 = 127.5 is kept as
    // 127 and comes back as about 0.498.
    EXPECT_FLOAT_EQ(read.m_color.y, 127 / 255.0f);

    folder.write("lights/wider.json", R"({"light_fov": 200})");
    LightShape wider("wider");
    ASSERT_TRUE(wider.LoadParameters());
    // Loading applies no limit, so a file written by hand can bring in an angle above 179.
    EXPECT_EQ(wider.m_fov, 200);
}

TEST(PxlLightShape, BoxNeedsTypeZeroAndThreeSizes)
{
    struct Case {
        const char* name;
        int type;
        float w, h, d;
        bool box;
    };
    const Case cases[] = {
        {"type 0, all 1", 0, 1, 1, 1, true},
        {"no depth", 0, 1, 1, 0, false},
        {"no width", 0, 0, 1, 1, false},
        {"type 1", 1, 1, 1, 1, false},
    };
    for (const Case& c : cases) {
        // With false the serializer is a source to read from, so values placed in m_value reach
        // the shape without a file. The box flag is not among them: Serialize works it out from
        // the type and the three sizes.
        PXL::ParameterSerializer in(false);
        in.m_value["light_type"] = c.type;
        in.m_value["light_width"] = c.w;
        in.m_value["light_height"] = c.h;
        in.m_value["light_depth"] = c.d;
        LightShape shape("s");
        shape.Serialize(in);
        EXPECT_EQ(shape.m_box, c.box) << c.name;
    }
}

TEST(PxlLightShape, EqualityIgnoresTheBoxFlag)
{
    LightShape a("s"), b("s");
    // The flag follows from type and sizes, which are compared themselves, so a differing flag
    // alone does not make two shapes unequal.
    b.m_box = true;
    EXPECT_TRUE(a == b);
    b.m_depth = 0.5f;
    EXPECT_TRUE(a != b);
}

TEST_F(PxlLightFiles, LightFileTypeKeyDoesNotRetypeTheLight)
{
    folder.write("lights/lamp.json", R"({"type": 0, "has_lightshaft": true})");
    Light light("lamp", nullptr, nullptr);
    ASSERT_TRUE(light.LoadParameters());
    // The file's "type" key is 0 here. Taking it over would change what kind of object the light
    // is registered as, while the other key shows that the file was read.
    EXPECT_EQ(light.m_type, PXL::OBJECT_LIGHT);
    EXPECT_TRUE(light.m_has_lightshaft);
}

TEST(PxlLight, IntensityByFlag)
{
    pxltest::RecordingOS log;
    LightShape shape("s");
    shape.m_intensity = 8;
    struct Case {
        int flag;
        float intensity;
        size_t logLines;
    };
    // With a track value of 0.5 and a shape intensity of 8, flag 0 gives the track alone, flag 1
    // the product 0.5 * 8 = 4, and an unknown flag the shape's 8 together with one log line.
    const Case cases[] = {{0, 0.5f, 0}, {1, 4, 0}, {2, 8, 1}};
    for (const Case& c : cases) {
        log.lines.clear();
        Light light("lamp", nullptr, nullptr);
        light.m_shape = &shape;
        light.m_intensity_track = ConstantTrack({0.5f, 0, 0, 1});
        light.m_intensity_flag = c.flag;
        EXPECT_FLOAT_EQ(light.GetIntensity(0), c.intensity) << c.flag;
        // ASSERT stops the test here if the count is wrong, so lines[0] is never read from an
        // empty log.
        ASSERT_EQ(log.lines.size(), c.logLines) << c.flag;
        if (c.logLines) {
            EXPECT_EQ(log.lines[0], "Unknown light intensity flag: 2 for light: lamp");
        }
    }
}

TEST(PxlLight, TracksOverrideTheShapeAtMillisecondTimes)
{
    LightShape shape("s");
    shape.m_color = PXL::Vector3D(0.1f, 0.2f, 0.3f);
    shape.m_radius = 7;
    shape.m_attenuation = 3;
    Light light("lamp", nullptr, nullptr);
    light.m_shape = &shape;
    // With no tracks set yet, the shape answers for all three values.
    EXPECT_FLOAT_EQ(light.GetColor(0).y, 0.2f);
    EXPECT_FLOAT_EQ(light.GetRadius(0), 7);
    EXPECT_FLOAT_EQ(light.GetAttenuation(0), 3);

    light.m_color_track = ConstantTrack({4, 5, 6, 1});
    // radius rises from 0 at 1 s to 10 at 2 s
    light.m_radius_track = MakeTrack({Key(1, PXL::KEY_SCALAR_LINEAR, {0, 0, 0, 1}), Key(2, PXL::KEY_CONSTANT, {10, 0, 0, 1})});
    const PXL::Vector3D c = light.GetColor(0);
    EXPECT_FLOAT_EQ(c.x, 4);
    EXPECT_FLOAT_EQ(c.z, 6);
    // Keys are placed in seconds but queries are in milliseconds: 1500 is 1.5 s, halfway between
    // the keys, so the radius is 5. The first key's linear type governs the stretch up to the
    // second.
    EXPECT_FLOAT_EQ(light.GetRadius(1500), 5);
    EXPECT_FLOAT_EQ(light.GetRadius(1500), 5);  // the restart left nothing behind
}

TEST(PxlLight, WithoutShapeTheLightAnswersItsOwnValues)
{
    Light light("text_light", nullptr, nullptr);
    light.m_intensity = 2;
    light.m_radius = 6;
    light.m_color = PXL::Vector3D(0, 1, 0);
    EXPECT_FLOAT_EQ(light.GetIntensity(0), 2);
    EXPECT_FLOAT_EQ(light.GetRadius(0), 6);
    // Attenuation was not set on the light, and 1 is the answer when there is no shape.
    EXPECT_FLOAT_EQ(light.GetAttenuation(0), 1);
    EXPECT_FLOAT_EQ(light.GetColor(0).y, 1);
    light.m_intensity_track = ConstantTrack({0.5f, 0, 0, 1});
    light.m_intensity_flag = 1;
    // Flag 1 multiplies the track by the light's own intensity when there is no shape: 0.5 * 2 =
    // 1.
    EXPECT_FLOAT_EQ(light.GetIntensity(0), 1);
}
