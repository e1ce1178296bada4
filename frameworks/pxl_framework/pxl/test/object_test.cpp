/*
 * Checks how objects are written to and read from JSON parameter files, from colour text up to
 * whole files on disk. Sample passes one member of each field kind through a single Serialize, and
 * the direction held by the ParameterSerializer decides whether a member is stored or overwritten.
 * The colour and serializer tests work in memory on m_value, while the fixture tests go through
 * SaveParameters and LoadParameters in a temporary folder. There, saving and loading use separate
 * subfolders, so a round trip has to move the data path before it loads. Failures surface as
 * false, a hook call, a log line or an exception, depending on the cause.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "pxl/pxl_io.h"
#include "pxl/pxl_math.h"
#include "pxl/pxl_object.h"
#include "pxl/pxl_parameter_serializer.h"
#include "pxl/testing/file_layer.h"

using PXL::ParameterSerializer;
using pxltest::CleanPaths;
using pxltest::RecordingOS;
using pxltest::TempFolder;

namespace {

// An object with one member of every field kind.
class Sample : public PXL::Object {
public:
    explicit Sample(const std::string& name) : Object(name, PXL::OBJECT_MATERIAL) {}

    // Serves both directions, so a key renamed here also has to change in the JSON literals of the
    // tests below.
    void Serialize(ParameterSerializer& s) override
    {
        Object::Serialize(s);
        s.SerializeString("text", text);
        s.SerializeInt("count", count);
        s.SerializeFloat("scale", scale);
        s.SerializeBool("flag", flag);
        s.SerializeColor("colour", r, g, b);
        s.SerializeColor4("colour4", colour4);
        s.SerializeVector2D("v2", v2);
        s.SerializeVector3D("v3", v3);
        s.SerializeVector4D("v4", v4);
        s.SerializeMatrix4x4("matrix", matrix);
    }
    // Keeps the name so a test can tell that the hook ran; the string stays empty after a load
    // that found its file.
    void OnMissingParameterFile(const std::string& fileName) override { missing = fileName; }

    // The scalar defaults are non-zero, so a reader that resets a member for a missing key shows
    // up against 7, 1.5 or "t".
    std::string text = "t";
    int count = 7;
    float scale = 1.5f;
    bool flag = true;
    float r = 0.25f, g = 0.5f, b = 0.75f;
    // w starts at 0.5 so that forcing it to 1 is visible.
    PXL::Vector4D colour4{0.2f, 0.4f, 0.6f, 0.5f};
    PXL::Vector2D v2{1, 2};
    PXL::Vector3D v3{3, 4, 5};
    PXL::Vector4D v4{6, 7, 8, 9};
    PXL::Matrix4x4 matrix;
    std::string missing;
};

class PxlParameters : public testing::Test {
protected:
    void SetUp() override
    {
        // Reading and writing use different folders: a file saved by a test is not found by a load
        // until the data path is moved to /out.
        PXL::File::SetDataPath(folder.path() + "/data");
        PXL::File::SetWritePath(folder.path() + "/out");
    }
    // Reads a saved file directly from disk in binary mode, without PXL::File; a file that cannot
    // be opened gives an empty string.
    std::string written(const std::string& name) const
    {
        std::ifstream in(folder.path() + "/out/" + name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Declared first and therefore destroyed last, after the folder and the log.
    CleanPaths paths;
    TempFolder folder;
    RecordingOS log;
};

}  // namespace

TEST(PxlColour, WrittenAsSixUpperCaseDigits)
{
    struct Case {
        const char* name;
        float r, g, b;
        const char* text;
    };
    // Each channel is multiplied by 255 and cut, not rounded: 0.5 gives 127.5, then 127 or 7F, and
    // 0.0039 gives 0.99, then 0. There is no clamp either: 2 gives 510, which is 1FE in hex, and
    // only FE is written.
    const Case cases[] = {
        {"orange", 1, 0.5f, 0, "#FF7F00"},
        {"below one step", 0.0039f, 0, 0, "#000000"},
        {"blue", 0, 0, 1, "#0000FF"},
        {"above one wraps to its low byte", 2, 0, 0, "#FE0000"},
    };
    for (const Case& c : cases) EXPECT_EQ(PXL::FormatColor(c.r, c.g, c.b), c.text) << c.name;
}

TEST(PxlColour, ReadDropsTheFirstCharacterOfLongerTexts)
{
    struct Case {
        const char* name;
        const char* text;
        bool read;
        float r, g, b;
    };
    // Seven characters are enough to be read, whatever the first one is. Six characters are
    // refused and must leave the colour as it was, while characters that are not hex digits count
    // as read and give 0.
    const Case cases[] = {
        {"lower case", "#ff7f00", true, 1, 127 / 255.0f, 0},
        {"six characters", "FF7F00", false, 0.25f, 0.5f, 0.75f},
        {"any first character", "X0000FF", true, 0, 0, 1},
        {"no digits", "#zzzzzz", true, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // These presets are what the refused case must still hold after the call.
        float r = 0.25f, g = 0.5f, b = 0.75f;
        EXPECT_EQ(PXL::ParseColor(c.text, r, g, b), c.read) << c.name;
        EXPECT_FLOAT_EQ(r, c.r) << c.name;
        EXPECT_FLOAT_EQ(g, c.g) << c.name;
        EXPECT_FLOAT_EQ(b, c.b) << c.name;
    }
    float r = 0, g = 0, b = 0;
    PXL::ParseColor("#ff7f00", r, g, b);
    // One half does not survive the trip through text: it comes back as 127 / 255, a little below
    // 0.5.
    EXPECT_NEAR(g, 0.49803922f, 1e-7);
}

TEST(PxlColour, RoundTripThroughTheSerializer)
{
    ParameterSerializer out(true);
    float r = 1, g = 0.5f, b = 0;
    out.SerializeColor("c", r, g, b);
    EXPECT_STREQ(out.m_value["c"].string(), "#FF7F00");

    ParameterSerializer in(false);
    in.m_value = out.m_value;
    // Each channel starts away from its expected value, so an unread channel cannot pass by
    // chance.
    float r2 = 0, g2 = 0, b2 = 1;
    in.SerializeColor("c", r2, g2, b2);
    EXPECT_FLOAT_EQ(r2, 1);
    EXPECT_FLOAT_EQ(g2, 127 / 255.0f);
    EXPECT_FLOAT_EQ(b2, 0);

    // a number under the key leaves the colour alone
    in.m_value["c"] = 5;
    in.SerializeColor("c", r2, g2, b2);
    EXPECT_FLOAT_EQ(r2, 1);
}

TEST(PxlSerializer, ReadingKeepsMembersForMissingOrMistypedKeys)
{
    lx::Result result;
    ParameterSerializer in(false);
    // Each key is present with the wrong type except the first element of "v3". Vectors are read
    // element by element: x takes 10, y keeps 4 because "y" is no number, and z keeps 5 because
    // the array ends early.
    ASSERT_TRUE(in.m_value.fromString(
        R"({"text": 3, "count": "x", "scale": true, "flag": 1, "v3": [10, "y"], "matrix": 4})", result));
    Sample s("a");
    s.Serialize(in);
    EXPECT_EQ(s.text, "t");
    EXPECT_EQ(s.count, 7);
    EXPECT_FLOAT_EQ(s.scale, 1.5f);
    EXPECT_TRUE(s.flag);
    EXPECT_FLOAT_EQ(s.v3.x, 10);
    EXPECT_FLOAT_EQ(s.v3.y, 4);
    EXPECT_FLOAT_EQ(s.v3.z, 5);
    // A default matrix is the identity, so this shows that the number 4 left it alone.
    EXPECT_EQ(s.matrix, PXL::Math::IDENTITY);
}

TEST(PxlSerializer, NumbersTruncateTowardZeroIntoInts)
{
    struct Case {
        const char* name;
        const char* json;
        int expected;
    };
    // 1e30 does not fit an int, and a plain cast of such a value is undefined in C++, so the
    // reader has to limit it to 2147483647 first.
    const Case cases[] = {
        {"positive", R"({"count": 2.9})", 2},
        {"negative", R"({"count": -2.9})", -2},
        {"integer", R"({"count": 12})", 12},
        {"beyond int saturates", R"({"count": 1e30})", 2147483647},
    };
    for (const Case& c : cases) {
        lx::Result result;
        ParameterSerializer in(false);
        ASSERT_TRUE(in.m_value.fromString(c.json, result)) << c.name;
        int count = 7;
        in.SerializeInt("count", count);
        EXPECT_EQ(count, c.expected) << c.name;
    }
}

// Six hex digits have no room for a fourth channel, so w becomes 1 in both directions. Even
// writing changes the caller's vector, here from 0.5 to 1. The digits follow from 0.2 * 255 = 51
// or 33 hex, 102 or 66 hex, and 153 or 99 hex.
TEST(PxlSerializer, ColourFourKeepsWAtOne)
{
    for (bool writing : {true, false}) {
        ParameterSerializer s(writing);
        if (!writing) s.m_value["c"] = "#336699";
        PXL::Vector4D v{0.2f, 0.4f, 0.6f, 0.5f};
        s.SerializeColor4("c", v);
        EXPECT_FLOAT_EQ(v.w, 1) << writing;
        if (writing) {
            EXPECT_STREQ(s.m_value["c"].string(), "#336699");
        }
    }
}

TEST_F(PxlParameters, SaveThenLoadRestoresEveryField)
{
    Sample saved("dir/saved");
    saved.text = "hello";
    saved.count = -4;
    saved.scale = 0.125f;
    saved.flag = false;
    saved.r = 1, saved.g = 0.5f, saved.b = 0;
    saved.v2 = {-1, 0.5f};
    saved.v3 = {7, 8, 9};
    saved.v4 = {1, 2, 3, 4};
    saved.matrix.Translate({1, 2, 3});
    ASSERT_TRUE(saved.SaveParameters());
    // Saving has already changed the saved object itself, not just the file.
    EXPECT_FLOAT_EQ(saved.colour4.w, 1);
    ASSERT_FALSE(written("dir/saved").empty());

    // Without this the load would look in /data, where nothing was written.
    PXL::File::SetDataPath(folder.path() + "/out");
    Sample loaded("dir/saved");
    ASSERT_TRUE(loaded.LoadParameters());
    EXPECT_EQ(loaded.text, "hello");
    EXPECT_EQ(loaded.count, -4);
    EXPECT_FLOAT_EQ(loaded.scale, 0.125f);
    EXPECT_FALSE(loaded.flag);
    EXPECT_FLOAT_EQ(loaded.r, 1);
    EXPECT_FLOAT_EQ(loaded.g, 127 / 255.0f);
    EXPECT_FLOAT_EQ(loaded.v2.x, -1);
    EXPECT_FLOAT_EQ(loaded.v3.z, 9);
    EXPECT_FLOAT_EQ(loaded.v4.w, 4);
    EXPECT_EQ(loaded.matrix, saved.matrix);
    EXPECT_TRUE(loaded.missing.empty());
}

TEST_F(PxlParameters, AFileWithOnlyTheNameKeepsTheOtherMembers)
{
    folder.write("data/foo", R"({"name": "bar"})");
    Sample s("foo");
    s.count = 99;
    ASSERT_TRUE(s.LoadParameters());  // an empty name loads GetParameterFilename()
    // The key in the file replaces m_name, while m_full_name keeps what the constructor was given.
    EXPECT_EQ(s.m_name, "bar");
    EXPECT_EQ(s.m_full_name, "foo");
    EXPECT_EQ(s.count, 99);
    EXPECT_EQ(s.text, "t");
}

TEST_F(PxlParameters, ATypeKeyNeverRetypesTheObject)
{
    // The stored type is ignored on reading, and saving writes the object's own type, not the 0
    // found in the file.
    folder.write("data/foo", R"({"type": 0})");
    Sample s("foo");
    ASSERT_TRUE(s.LoadParameters("foo"));
    EXPECT_EQ(s.m_type, PXL::OBJECT_MATERIAL);

    ASSERT_TRUE(s.SaveParameters("typed"));
    lx::Result result;
    lx::JsonValue json;
    ASSERT_TRUE(json.fromString(written("typed"), result));
    EXPECT_EQ(json["type"].integer(), PXL::OBJECT_MATERIAL);
}

// An absent file is an ordinary outcome: false and a hook call, with no exception, and the members
// keep their defaults.
TEST_F(PxlParameters, MissingFileCallsTheHookAndReportsFalse)
{
    Sample s("absent");
    EXPECT_FALSE(s.LoadParameters());
    EXPECT_EQ(s.missing, "absent");
    EXPECT_EQ(s.count, 7);
}

TEST_F(PxlParameters, UnparsableTextIsLoggedAndThrows)
{
    // The closing brace is missing, so parsing fails although "count" itself is well formed.
    folder.write("data/broken", "{\"count\": 3,");
    Sample s("broken");
    try {
        s.LoadParameters();
        FAIL() << "no exception";
    } catch (const PXL::IOException& e) {
        // rfind with position 0 tests for a prefix; what follows it in the message is left open.
        EXPECT_EQ(std::string(e.what()).rfind("Serializable::LoadParameters - Error: Can not parse: broken ", 0), 0u)
            << e.what();
        // The message is logged exactly as thrown, and the raw text follows as a line of its own.
        ASSERT_EQ(log.lines.size(), 2u);
        EXPECT_EQ(log.lines[0], e.what());
        EXPECT_EQ(log.lines[1], "{\"count\": 3,");
    }
    // The 3 from the broken text must not reach the object: nothing is applied unless the whole
    // text parses.
    EXPECT_EQ(s.count, 7);
}

TEST_F(PxlParameters, UnwritableFileIsLoggedAndReportsFalse)
{
    // A plain file sits where the folder should be, so opening a file below it fails whatever
    // permissions the test runs with.
    folder.write("out/blocker", "a file where a folder is needed");
    Sample s("blocker/inside");
    EXPECT_FALSE(s.SaveParameters());
    EXPECT_TRUE(log.logged("Serializable::SaveParameters - Error: Can not open parameter file: " + folder.path() +
                           "/out/blocker/inside\n"));
}

TEST(PxlObjectType, ParameterFolders)
{
    struct Case {
        int type;
        const char* folder;
    };
    // Types without a folder, including the out of range -1, give an empty string and not null, so
    // the result can be joined to a name directly.
    const Case cases[] = {{0, "meshes/"}, {1, ""}, {2, "lights/"}, {3, "materials/"}, {4, ""}, {5, ""},
                          {6, "emitters/"}, {9, "emitters/"}, {10, ""}, {12, ""}, {-1, ""}};
    for (const Case& c : cases) EXPECT_STREQ(PXL::ParameterFolder(c.type), c.folder) << c.type;
}
