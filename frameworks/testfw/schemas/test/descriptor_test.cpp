/*
 * Checks the test descriptor record and the records nested in it: graphics with its versions and
 * config, compute, and the environment that holds them. Most cases read a short JSON text into a
 * record that already holds values, then check the error message and which old values were reset,
 * kept or replaced, since that rule differs from member to member. Failure cases also fix the
 * order in which members are read, because a failed read keeps what it had taken so far. The write
 * cases pin key order and left-out keys, and the round trips at the end join both directions.
 */
#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

#include "test_support.h"
#include "tfw/descriptor.h"

using tfw_test::fixture;
using tfw_test::keysOf;
using tfw_test::parse;
using tfw_test::readError;
using Strings = std::vector<std::string>;

namespace {

// The three members a descriptor read insists on, without braces, so that descriptorWith and the
// list test can put their own around them.
const char* const kMinimal = R"("version": 1, "test_id": "cu_facet_l3", "factory_method": "cu_facet")";

// Adds members after the required ones, so "width": 9 gives {"version": 1, ..., "width": 9}. The
// argument must hold at least one member, because the separating comma is written in any case.
std::string descriptorWith(const std::string& members) { return std::string("{") + kMinimal + ", " + members + "}"; }

}  // namespace

// ---- Config

TEST(ConfigRecord, DefaultWritesEveryKeyInOrder)
{
    // These are also the values a missing key falls back to on a read, as the next test shows for
    // green_size, stencil_size and vsync.
    EXPECT_EQ(tfw::Config().toJsonString(false),
              R"({"red_size":5,"green_size":6,"blue_size":5,"depth_size":16,"alpha_size":-1,)"
              R"("samples":-1,"stencil_size":-1,"exact":false,"vsync":true})");
}

TEST(ConfigRecord, MissingKeysResetToTheirDefaults)
{
    tfw::Config c;
    // Stencil 8 and vsync false differ from the defaults -1 and true, so a read that merely
    // skipped missing keys would be noticed.
    c.setStencilSize(8);
    c.setVsync(false);
    c.setRedSize(1);
    ASSERT_EQ(readError(c, R"({"red_size": 8, "depth_size": 24.7, "exact": true})"), "");
    EXPECT_EQ(c.redSize(), 8);
    // 24.7 is cut to 24, not rounded to 25.
    EXPECT_EQ(c.depthSize(), 24);
    EXPECT_EQ(c.stencilSize(), -1);
    EXPECT_TRUE(c.vsync());
    EXPECT_TRUE(c.exact());
    EXPECT_EQ(c.greenSize(), 6);
}

// ---- Graphics

TEST(GraphicsRecord, WritesDeviceIdLast)
{
    tfw::Graphics g;
    g.versions().emplace_back(tfw::ApiDefinition::GL, 4, 3);
    g.setDeviceId("Adapter;1");
    const lx::JsonValue json = g.toJsonValue();
    EXPECT_EQ(keysOf(json), (Strings{"versions", "config", "fullscreen", "deviceid"}));
    EXPECT_EQ(json["versions"], parse(R"([{"type": "GL", "major": 4, "minor": 3}])"));
    EXPECT_EQ(json["deviceid"], lx::JsonValue("Adapter;1"));
    // Without any version the member is still an array and not null.
    EXPECT_TRUE(tfw::Graphics().toJsonValue()["versions"].isArray());
}

TEST(GraphicsRecord, VersionsThatAreNoArrayClearTheList)
{
    // None of these shapes is an error. Each has to remove the one stale entry, the empty array
    // just as much as the object or the string.
    for (const char* versions : {"{}", "null", "[]", "\"GL\""}) {
        tfw::Graphics g;
        g.versions().emplace_back(tfw::ApiDefinition::ES, 3, 0);
        ASSERT_EQ(readError(g, std::string(R"({"versions": )") + versions + "}"), "") << versions;
        EXPECT_TRUE(g.versions().empty()) << versions;
    }
}

TEST(GraphicsRecord, KeptVersionsAreReadInPlaceAndOtherFieldsFollowTheirRules)
{
    tfw::Graphics g;
    // Three entries are held and the document brings two: the first two are read into the existing
    // objects and the third is dropped. What an entry held before can therefore show through after
    // the read.
    g.versions().emplace_back(tfw::ApiDefinition::GL, 4, 0, Strings{"kept"});
    g.versions().emplace_back(tfw::ApiDefinition::ES, 3, 0);
    g.versions().emplace_back(tfw::ApiDefinition::CL, 1, 2);
    g.setDeviceId("old");
    g.config().setDepthSize(32);
    g.setFullscreen(true);
    ASSERT_EQ(readError(g, R"({"versions": [{"type": "GL", "major": 4, "minor": 5, "extensions": ["new"]},
                                             {"type": "ES", "major": 3, "minor": 2}],
                               "deviceid": 5, "config": null})"),
              "");
    ASSERT_EQ(g.versions().size(), 2u);
    // Extensions are appended to the entry's old list, so "kept" stays in front of "new". Reading
    // twice into one record adds the lists up.
    EXPECT_EQ(g.versions()[0].extensions(), (Strings{"kept", "new"}));
    EXPECT_EQ(g.versions()[1].minor(), 2);
    // Three rules meet in one object: a deviceid of the wrong type keeps the old text, a null
    // config leaves the nested record alone, and the absent fullscreen goes back to false.
    EXPECT_EQ(g.deviceId(), "old");
    EXPECT_EQ(g.config().depthSize(), 32);
    EXPECT_FALSE(g.fullscreen());
}

TEST(GraphicsRecord, AFailingVersionEndsTheDescriptorRead)
{
    tfw::Descriptor d;
    // The message of the innermost record comes out of the descriptor read unchanged, without a
    // path to the failing version.
    EXPECT_EQ(readError(d, descriptorWith(R"("env": {"graphics": {"versions": [{"type": "OpenGL"}]}, "width": 9})")),
              "Incorrect api type string");
    // The width stands after graphics in the text and still arrives, so the environment reads this
    // scalar before the nested part that fails.
    EXPECT_EQ(d.environment().width(), 9);
}

// ---- Compute

TEST(ComputeRecord, TypeMessages)
{
    struct Case {
        const char* json;
        const char* message;
    };
    // A missing and a null type share one message, a wrong JSON type has another, and a string
    // that names no type has a third. Names are case-sensitive: "cl" fails although "CL" is
    // accepted below.
    const Case cases[] = {
        {R"({})", "Required field is null: 'type'"},
        {R"({"type": null})", "Required field is null: 'type'"},
        {R"({"type": 1})", "Type of required field is incorrect: 'type'"},
        {R"({"type": ["CL"]})", "Type of required field is incorrect: 'type'"},
        {R"({"type": "cl"})", "Value of required field is incorrect: 'type'"},
        {R"({"type": "CUDA"})", "Value of required field is incorrect: 'type'"},
        {R"({"type": ""})", "Value of required field is incorrect: 'type'"},
    };
    for (const Case& c : cases) {
        tfw::Compute compute;
        // Both values are set beforehand to show that a failed type check leaves the record as it
        // was.
        compute.setType(tfw::Compute::CU);
        compute.setConfigIndex(4);
        EXPECT_EQ(readError(compute, c.json), c.message) << c.json;
        EXPECT_EQ(compute.type(), tfw::Compute::CU) << c.json;
        EXPECT_EQ(compute.configIndex(), 4) << c.json;
    }
    const std::pair<const char*, tfw::Compute::Type> names[] = {{"UNSET", tfw::Compute::UNSET}, {"CL", tfw::Compute::CL},
                                                                {"CS", tfw::Compute::CS},       {"CU", tfw::Compute::CU},
                                                                {"MTL", tfw::Compute::MTL},     {"RS", tfw::Compute::RS}};
    // Reading and writing each name shows that both directions of the mapping agree. "UNSET" is a
    // name like the others and not the same as a missing type, which is an error.
    for (const auto& [name, type] : names) {
        tfw::Compute compute;
        ASSERT_EQ(readError(compute, std::string(R"({"type": ")") + name + "\"}"), "") << name;
        EXPECT_EQ(compute.type(), type);
        EXPECT_EQ(compute.toJsonValue()["type"], lx::JsonValue(name));
    }
}

TEST(ComputeRecord, OptionalFieldsAndSinglePrecisionEpsilon)
{
    tfw::Compute compute;
    // The document has no iter_count, so 50 must give way to the default -1.
    compute.setIterationCount(50);
    ASSERT_EQ(readError(compute, R"({"type": "CL", "config_index": 2.9, "verifyEps": 0.1, "warmup": false})"), "");
    EXPECT_EQ(compute.configIndex(), 2);
    EXPECT_EQ(compute.iterationCount(), -1);
    EXPECT_FALSE(compute.warmup());
    EXPECT_TRUE(compute.fastmath());
    // The epsilon is held in single precision: 0.1 from the text becomes 0.1f, roughly
    // 0.1000000015. Widening it for the JSON number does not bring the lost digits back, so the
    // written value equals 0.1f as a double and differs from 0.1.
    EXPECT_EQ(compute.verifyEpsilon(), 0.1f);
    const lx::JsonValue written = compute.toJsonValue();
    EXPECT_EQ(written["verifyEps"].number(), static_cast<double>(0.1f));
    EXPECT_NE(written["verifyEps"].number(), 0.1);
    EXPECT_EQ(keysOf(written), (Strings{"type", "config_index", "iter_count", "dump", "warmup", "fastmath", "verify",
                                        "verifyEps"}));
}

TEST(ComputeRecord, CodeWithoutNameWritesNoTypeAndCannotBeReadBack)
{
    tfw::Compute compute;
    // The code 9 has no name to write, so the writer leaves the key out. The reader requires that
    // key, and so the text of such a record is refused on the way back.
    compute.setType(9);
    const lx::JsonValue written = compute.toJsonValue();
    EXPECT_FALSE(written.has("type"));
    EXPECT_EQ(keysOf(written).front(), "config_index");
    tfw::Compute back;
    EXPECT_EQ(readError(back, compute.toJsonString(false)), "Required field is null: 'type'");
}

// ---- Environment

TEST(EnvironmentRecord, NestedPartsStayWhenAbsentScalarsReset)
{
    tfw::Environment env;
    // Values are put into both nested parts and into two scalars, because the read treats them
    // differently: an absent or null part is kept, an absent width or locale is reset.
    env.graphics().setDeviceId("kept");
    env.compute().setType(tfw::Compute::CU);
    env.setWidth(640);
    env.setLocale("hu");
    // The null compute raises no complaint about its required type, as a null part is not read at
    // all.
    ASSERT_EQ(readError(env, R"({"height": 480, "compute": null})"), "");
    EXPECT_EQ(env.graphics().deviceId(), "kept");
    EXPECT_EQ(env.compute().type(), tfw::Compute::CU);
    EXPECT_EQ(env.width(), 0);
    EXPECT_EQ(env.height(), 480);
    EXPECT_EQ(env.locale(), "");
    EXPECT_EQ(keysOf(env.toJsonValue()), (Strings{"width", "height", "read_path", "write_path", "graphics", "compute",
                                                  "locale", "device", "os", "timestamp"}));
}

TEST(EnvironmentRecord, TimestampFormat)
{
    // The expected strings below hold in UTC only, so the zone of the whole process is changed for
    // a moment. The old value is copied because a later setenv may invalidate the pointer that
    // getenv returned.
    const char* oldTz = std::getenv("TZ");
    const std::string saved = oldTz ? oldTz : "";
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(std::string(tfw::Environment::kTimestampFormat), "%Y.%m.%d. %H:%M:%S");
    // 1797594366 seconds are 20805 full days and 42366 seconds, and the rest is 11 h, 46 min and 6
    // s.
    EXPECT_EQ(tfw::Environment::formatTimestamp(1797594366), "2026.12.18. 11:46:06");
    EXPECT_EQ(tfw::Environment::formatTimestamp(0), "1970.01.01. 00:00:00");
    // Tests that run later in this process get their zone back. A variable that was not set is
    // removed, since an empty TZ is not the same as none. The checks above use EXPECT, so a
    // mismatch does not return before this line.
    if (oldTz) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
    tzset();
}

// ---- Descriptor

TEST(DescriptorRecord, MessagesInReadingOrder)
{
    struct Case {
        std::string json;
        const char* message;
    };
    // Where several members are unusable, the message tells which one is checked first:
    // {"version": null} lacks all three and reports 'version'. The two spaces after "field" in the
    // type messages belong to the expected text.
    const Case cases[] = {
        {"null", "Object is null."},
        {R"({"test_id": "t", "factory_method": "f"})", "Value of required field is null: 'version'"},
        {R"({"version": null})", "Value of required field is null: 'version'"},
        {R"({"version": "1", "test_id": "t", "factory_method": "f"})", "Type of required field  is incorrect: 'version'"},
        {R"({"version": 1, "factory_method": "f"})", "Value of required field is null: 'test_id'"},
        {R"({"version": 1, "test_id": 5, "factory_method": "f"})", "Type of required field  is incorrect: 'test_id'"},
        {R"({"version": 1, "test_id": "t"})", "Value of required field is null: 'factory_method'"},
        {R"({"version": 1, "test_id": "t", "factory_method": false})",
         "Type of required field  is incorrect: 'factory_method'"},
        {descriptorWith(R"("preload_libs": ["a", 1])"), "preload_libs array must contain strings"},
        {descriptorWith(R"("env": {"compute": {"dump": true}})"), "Required field is null: 'type'"},
    };
    for (const Case& c : cases) {
        tfw::Descriptor d;
        EXPECT_EQ(readError(d, c.json), c.message) << c.json;
    }
}

TEST(DescriptorRecord, FailureKeepsEarlierFieldsAndThePreloadList)
{
    tfw::Descriptor d;
    d.setPreloadLibs({"old"});
    // version and test_id are stored as they are reached, and the missing factory_method does not
    // undo them. After a failed read the record is a mix of new and old values.
    EXPECT_EQ(readError(d, R"({"version": 4, "test_id": "cu_swarm_128k"})"),
              "Value of required field is null: 'factory_method'");
    EXPECT_EQ(d.version(), 4);
    EXPECT_EQ(d.testId(), "cu_swarm_128k");

    // The new list is taken over after all its elements have passed, so the 2 keeps "new" out and
    // "old" in place. The valid data_prefix is not stored either, because the read ends before
    // reaching it.
    EXPECT_EQ(readError(d, descriptorWith(R"("preload_libs": ["new", 2], "data_prefix": "p")")),
              "preload_libs array must contain strings");
    EXPECT_EQ(d.preloadLibs(), Strings{"old"});
    EXPECT_EQ(d.dataPrefix(), "");
}

TEST(DescriptorRecord, ComputeTypeCudaFailsAfterEverythingElseWasRead)
{
    tfw::Descriptor d;
    // The 3 stands in for an earlier value: the failing type must keep the document's config_index
    // of 1 from replacing it.
    d.environment().compute().setConfigIndex(3);
    EXPECT_EQ(readError(d, descriptorWith(R"("data_prefix": "swarm", "preload_libs": ["cu_swarm"],
        "env": {"width": 800, "graphics": {"versions": [{"type": "GL", "major": 4, "minor": 3}]},
                "compute": {"type": "CUDA", "config_index": 1}}, "raw_config": {"bodies": 131072})")),
              "Value of required field is incorrect: 'type'");
    EXPECT_EQ(d.dataPrefix(), "swarm");
    EXPECT_EQ(d.preloadLibs(), Strings{"cu_swarm"});
    // raw_config follows env in the text, yet it has arrived although env failed. The compute part
    // is thus reached after all the other members checked here.
    EXPECT_EQ(d.rawConfigNumber("bodies"), 131072.0);
    EXPECT_EQ(d.environment().width(), 800);
    ASSERT_EQ(d.environment().graphics().versions().size(), 1u);
    EXPECT_EQ(d.environment().compute().configIndex(), 3);
    EXPECT_EQ(d.environment().compute().type(), tfw::Compute::UNSET);
}

TEST(DescriptorRecord, WriteKeyOrderDiffersFromReadOrder)
{
    tfw::Descriptor d;
    d.setPreloadLibs({"a", "b"});
    const lx::JsonValue json = d.toJsonValue();
    EXPECT_EQ(keysOf(json), (Strings{"version", "test_id", "factory_method", "data_prefix", "preload_libs", "env",
                                     "raw_config", "jclass"}));
    EXPECT_EQ(json["preload_libs"], parse(R"(["a", "b"])"));
    EXPECT_TRUE(json["raw_config"].isNull());

    // An empty library list drops its key altogether, whereas an unset raw_config keeps its key
    // with a null value.
    const lx::JsonValue withoutLibs = tfw::Descriptor().toJsonValue();
    EXPECT_EQ(keysOf(withoutLibs),
              (Strings{"version", "test_id", "factory_method", "data_prefix", "env", "raw_config", "jclass"}));
}

TEST(DescriptorRecord, ReadingKeepsPreloadListAndDataPrefixWhenAbsentOrMistyped)
{
    tfw::Descriptor written;
    written.setTestId("t");
    tfw::Descriptor d;
    d.setPreloadLibs({"kept"});
    d.setDataPrefix("kept/");
    d.setClassName("old");
    // The text of written has no preload_libs, since its list is empty, and so the old list
    // survives. Its data_prefix is present as an empty string and does replace the old one.
    ASSERT_EQ(readError(d, written.toJsonString(false)), "");
    EXPECT_EQ(d.preloadLibs(), Strings{"kept"});
    EXPECT_EQ(d.dataPrefix(), "");  // written as an empty string

    d.setDataPrefix("kept/");
    // A wrong type for either of these optional members is passed over without an error. That
    // differs from an array with a wrong element in preload_libs, which ends the read.
    ASSERT_EQ(readError(d, descriptorWith(R"("data_prefix": 3, "preload_libs": "x")")), "");
    EXPECT_EQ(d.preloadLibs(), Strings{"kept"});
    EXPECT_EQ(d.dataPrefix(), "kept/");
    EXPECT_EQ(d.className(), "");
    EXPECT_TRUE(d.rawConfig().isNull());
}

TEST(DescriptorRecord, RawConfigParameters)
{
    tfw::Descriptor d;
    ASSERT_EQ(readError(d, descriptorWith(R"("raw_config": {"n": 2.5, "on": true, "mode": "fast", "off": null,
                                                           "list": [1, 2], "names": ["a"], "bools": [false]})")),
              "");
    EXPECT_TRUE(d.hasRawConfig("n"));
    // A member that is present but null counts as not set, like an absent one.
    EXPECT_FALSE(d.hasRawConfig("off"));
    EXPECT_FALSE(d.hasRawConfig("absent"));
    EXPECT_EQ(d.rawConfigNumber("n"), 2.5);
    EXPECT_TRUE(d.rawConfigBool("on"));
    EXPECT_EQ(d.rawConfigString("mode"), "fast");
    EXPECT_EQ(d.rawConfigNumbers("list"), (std::vector<double>{1, 2}));
    EXPECT_EQ(d.rawConfigStrings("names"), Strings{"a"});
    EXPECT_EQ(d.rawConfigBools("bools"), std::vector<bool>{false});
    // The default also applies when the member exists with another type: "mode" holds a string, so
    // asking for a number gives 7.
    EXPECT_EQ(d.rawConfigNumber("mode", 7), 7.0);
    EXPECT_EQ(d.rawConfigBool("off", true), true);
    EXPECT_EQ(d.rawConfigString("n", "dflt"), "dflt");
    try {
        d.rawConfigNumber("mode");
        // Reached when nothing was thrown; without it the test would pass in silence.
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "'mode' not set or invalid type");
    }
    EXPECT_THROW(d.rawConfigStrings("mode"), std::runtime_error);

    // Setting an existing key replaces its value, here 2.5 by an integer 3 that stays an integer.
    // A new key goes to the end, which is why "scale" comes last.
    d.setRawConfig("n", 3);
    d.setRawConfig("scale", 0.5);
    d.setRawConfig("on", false);
    EXPECT_EQ(d.rawConfig()["n"], lx::JsonValue(3));
    EXPECT_TRUE(d.rawConfig()["n"].isInteger());
    EXPECT_EQ(d.rawConfigNumber("scale"), 0.5);
    EXPECT_FALSE(d.rawConfigBool("on"));
    EXPECT_EQ(keysOf(d.rawConfig()).back(), "scale");

    tfw::Descriptor empty;
    // The raw config of a new descriptor is null, and the first value set turns it into an object.
    empty.setRawConfig("brightness", 80);
    EXPECT_EQ(empty.rawConfig(), parse(R"({"brightness": 80})"));
}

TEST(DescriptorRecord, FullDescriptorRoundTrip)
{
    const std::string text = fixture("full_descriptor.json");
    tfw::Descriptor d;
    ASSERT_EQ(readError(d, text), "");

    // the fixture is laid out in the write order, so the written value equals it member by member
    EXPECT_EQ(d.toJsonValue(), parse(text));

    tfw::Descriptor back;
    ASSERT_EQ(readError(back, d.toJsonString(false)), "");
    EXPECT_EQ(back.toJsonValue(), d.toJsonValue());
    EXPECT_EQ(back.testId(), "cl_contour_128");
    EXPECT_EQ(back.preloadLibs(), (Strings{"qb_base", "cl_contour"}));
    EXPECT_EQ(back.className(), "net.calcuvia.Contour");
    const tfw::Environment& env = back.environment();
    EXPECT_EQ(env.width(), 1920);
    EXPECT_EQ(env.timestamp(), "2026.12.18. 11:46:06");
    EXPECT_EQ(env.graphics().deviceId(), "Adapter One;81985529216486895");
    ASSERT_EQ(env.graphics().versions().size(), 2u);
    EXPECT_EQ(env.graphics().versions()[0].extensions().size(), 2u);
    EXPECT_EQ(env.graphics().config().samples(), 4);
    EXPECT_EQ(env.graphics().config().stencilSize(), 8);
    EXPECT_FALSE(env.graphics().config().vsync());
    EXPECT_EQ(env.compute().type(), tfw::Compute::CL);
    // 0.25 is a power of two and exact in single precision, so this check says nothing about
    // rounding; the 0.1f below does.
    EXPECT_EQ(env.compute().verifyEpsilon(), 0.25f);
    EXPECT_EQ(back.rawConfigString("volume"), "brain_128.raw");

    // an epsilon that is not exact in single precision survives the text as well
    d.environment().compute().setVerifyEpsilon(0.1f);
    // Here back is read a second time, so its extension lists now hold the entries of both reads.
    // For that reason the epsilon is compared and not the whole record.
    ASSERT_EQ(readError(back, d.toJsonString(true)), "");
    EXPECT_EQ(back.environment().compute().verifyEpsilon(), 0.1f);
}

TEST(DescriptorListRecord, ArrayOfDescriptors)
{
    tfw::DescriptorList list;
    ASSERT_EQ(readError(list, std::string("[{") + kMinimal + R"(}, {"version": 2, "test_id": "b", "factory_method": "g"}])"),
              "");
    ASSERT_EQ(list.descriptors().size(), 2u);
    EXPECT_EQ(list.descriptors()[1].testId(), "b");
    const lx::JsonValue json = list.toJsonValue();
    ASSERT_TRUE(json.isArray());
    EXPECT_EQ(json[0]["test_id"], lx::JsonValue("cu_facet_l3"));
    // The message of a failing element comes through as it is, without its position in the array.
    EXPECT_EQ(readError(list, "[null]"), "Object is null.");
}
