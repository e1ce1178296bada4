/*
 * Pins down how ApiDefinition reads and writes JSON, maps its types to text, parses version
 * strings, prints itself and decides whether one definition satisfies another. Reads go through
 * readError, which gives empty text on success and the error message otherwise. Many cases sit in
 * local tables walked by a loop, with the input or a reason streamed into the assertion so that a
 * failure names its row. Definitions are built inside each test, so no state passes between tests.
 */
#include <gtest/gtest.h>

#include "test_support.h"
#include "tfw/api_definition.h"

using tfw::ApiDefinition;
using tfw_test::keysOf;
using tfw_test::parse;
using tfw_test::readError;
using Strings = std::vector<std::string>;

// type is the one member a read cannot do without; the version parts then stand at -1 and the
// device at its placeholder text.
TEST(ApiDefinitionRead, TypeAloneGivesTheDefaults)
{
    ApiDefinition d;
    ASSERT_EQ(readError(d, R"({"type": "GL"})"), "");
    EXPECT_EQ(d.type(), ApiDefinition::GL);
    EXPECT_EQ(d.major(), -1);
    EXPECT_EQ(d.minor(), -1);
    EXPECT_TRUE(d.extensions().empty());
    EXPECT_EQ(d.device(), "no device");
}

TEST(ApiDefinitionRead, FailuresLeaveTheRecordUnchanged)
{
    struct Case {
        const char* json;
        const char* message;
    };
    // A null or missing type counts as a wrong type, so there is no separate null message. The
    // texts are matched exactly, without trimming or change of case. The rows with a valid major
    // next to a bad type show that the type is checked before the version is stored.
    const Case cases[] = {
        {R"({"type": 1})", "Type of required field is incorrect: 'type'"},
        {R"({"major": 4})", "Type of required field is incorrect: 'type'"},
        {R"({"type": null})", "Type of required field is incorrect: 'type'"},
        {R"([])", "Type of required field is incorrect: 'type'"},
        {R"({"type": "gl", "major": 4})", "Incorrect api type string"},
        {R"({"type": ""})", "Incorrect api type string"},
        {R"({"type": " GL"})", "Incorrect api type string"},
    };
    for (const Case& c : cases) {
        // Built anew for each row with values that differ from the defaults, so a reset would show
        // as clearly as a partial read.
        ApiDefinition d(ApiDefinition::ES, 3, 1, {"ext"});
        EXPECT_EQ(readError(d, c.json), c.message) << c.json;
        EXPECT_EQ(d.type(), ApiDefinition::ES) << c.json;
        EXPECT_EQ(d.major(), 3) << c.json;
        EXPECT_EQ(d.minor(), 1) << c.json;
        EXPECT_EQ(d.extensions(), Strings{"ext"}) << c.json;
    }
}

TEST(ApiDefinitionRead, VersionTruncatesAndExtensionsAppend)
{
    ApiDefinition d;
    // -2.5 gives -2, as truncation goes toward zero where rounding down would give -3. The number
    // 5 in the list becomes empty text and keeps its place.
    ASSERT_EQ(readError(d, R"({"type": "CUDA", "major": 4.9, "minor": -2.5, "extensions": ["a", 5, "b"]})"), "");
    EXPECT_EQ(d.type(), ApiDefinition::CUDA);
    EXPECT_EQ(d.major(), 4);
    EXPECT_EQ(d.minor(), -2);
    EXPECT_EQ(d.extensions(), (Strings{"a", "", "b"}));

    // a second read appends; a non-array member leaves the list as it is
    ASSERT_EQ(readError(d, R"({"type": "CUDA", "extensions": ["c"]})"), "");
    EXPECT_EQ(d.extensions(), (Strings{"a", "", "b", "c"}));
    ASSERT_EQ(readError(d, R"({"type": "CUDA", "extensions": "d"})"), "");
    EXPECT_EQ(d.extensions(), (Strings{"a", "", "b", "c"}));
    // Unlike the list, the version does not carry over: the last read had no major, so the 4 of
    // the first read is replaced by -1.
    EXPECT_EQ(d.major(), -1);
}

TEST(ApiDefinitionWrite, KeyOrderAndNoExtensionsKeyWhenEmpty)
{
    ApiDefinition with(ApiDefinition::VULKAN, 1, 2, {"x", "y"});
    // Set to show that the device does not reach the JSON.
    with.setDevice("GPU;42");
    const lx::JsonValue json = with.toJsonValue();
    EXPECT_EQ(keysOf(json), (Strings{"type", "major", "minor", "extensions"}));
    EXPECT_EQ(json, parse(R"({"type": "VULKAN", "major": 1, "minor": 2, "extensions": ["x", "y"]})"));

    EXPECT_EQ(keysOf(ApiDefinition(ApiDefinition::GL, 4, 5).toJsonValue()), (Strings{"type", "major", "minor"}));
}

TEST(ApiDefinitionWrite, RoundTripLosesOnlyTheDevice)
{
    ApiDefinition original(ApiDefinition::DX12, 12, 1, {"a", "b"});
    original.setDevice("Adapter;81985529216486895");
    ApiDefinition back;
    ASSERT_EQ(readError(back, original.toJsonString(false)), "");
    EXPECT_EQ(back.type(), ApiDefinition::DX12);
    EXPECT_EQ(back.major(), 12);
    EXPECT_EQ(back.minor(), 1);
    EXPECT_EQ(back.extensions(), (Strings{"a", "b"}));
    EXPECT_EQ(back.device(), "no device");
}

TEST(ApiDefinitionWrite, TypeOutsideTheTableWritesEmptyTextThatCannotBeRead)
{
    // GL and ES are the bits 1 and 2, so 3 is a mix and no type; 0 has no bit, 1024 lies above
    // NOT_DEFINED at 512, and -1 has all bits set.
    for (int code : {0, 3, 1024, -1}) {
        const ApiDefinition d(static_cast<ApiDefinition::Type>(code), 1, 0);
        EXPECT_EQ(d.toJsonValue()["type"], lx::JsonValue("")) << code;
        ApiDefinition back;
        EXPECT_EQ(readError(back, d.toJsonString(false)), "Incorrect api type string") << code;
    }
}

TEST(ApiDefinitionType, TextsOfAllTypes)
{
    const std::pair<ApiDefinition::Type, const char*> table[] = {
        {ApiDefinition::GL, "GL"},         {ApiDefinition::ES, "ES"},         {ApiDefinition::DX, "DX"},
        {ApiDefinition::METAL, "METAL"},   {ApiDefinition::CL, "CL"},         {ApiDefinition::RS, "RS"},
        {ApiDefinition::CUDA, "CUDA"},     {ApiDefinition::VULKAN, "VULKAN"}, {ApiDefinition::DX12, "DX12"},
        {ApiDefinition::NOT_DEFINED, "NOT_DEFINED"},
    };
    // The table must stay in the order of the enum values: the expected bit doubles from row to
    // row, from GL at 1 to NOT_DEFINED at 512.
    int expectedBit = 1;
    for (const auto& [type, text] : table) {
        EXPECT_EQ(type, expectedBit) << text;
        expectedBit *= 2;
        EXPECT_EQ(ApiDefinition::typeToString(type), text);
        EXPECT_EQ(ApiDefinition::typeFromString(text), type);
    }
    EXPECT_EQ(ApiDefinition::typeToString(static_cast<ApiDefinition::Type>(ApiDefinition::GL | ApiDefinition::ES)), "");
    for (const char* bad : {"gl", "", "Cuda", "DX12 "}) {
        EXPECT_THROW(ApiDefinition::typeFromString(bad), std::runtime_error) << bad;
    }
}

TEST(ApiDefinitionVersion, ParseVersionTakesTheFirstTwoDigitGroups)
{
    struct Case {
        const char* text;
        int major;
        int minor;
    };
    // Digits after the second group are ignored, so 4.6.0 gives 4 and 6. 99999999999 does not fit
    // into 32 bits: the parse stops there and the 2 behind it is not taken for either part, while
    // a major read earlier stays. The literal with \xC3\xA9 is split because a hex escape takes in
    // all hex digits that follow, so 20 would become part of it.
    const Case cases[] = {
        {"4.6.0 NVIDIA 471.41", 4, 6},
        {"OpenGL ES 3.2 build 1", 3, 2},
        {"OpenCL 1.2 CUDA", 1, 2},
        {"1.0", 1, 0},
        {"-3.-4", 3, 4},          // signs are separators
        {"v10\xC3\xA9" "20", 10, 20},  // so are bytes of 128 and above
        {"7", 7, -1},             // a missing group leaves its field
        {"", -1, -1},
        {"99999999999.2", -1, -1},  // a group too large ends the parse
        {"3.99999999999", 3, -1},
    };
    for (const Case& c : cases) {
        ApiDefinition d;
        d.parseVersion(c.text);
        EXPECT_EQ(d.major(), c.major) << c.text;
        EXPECT_EQ(d.minor(), c.minor) << c.text;
    }
}

TEST(ApiDefinitionVersion, DisplayText)
{
    struct Case {
        ApiDefinition definition;
        const char* text;
    };
    // Display names differ from the JSON texts for some types, such as OpenGL for GL and DirectX
    // for DX. Combined bits, like 3, print as Unknown API, and the extensions part appears when
    // the list is not empty.
    const Case cases[] = {
        {ApiDefinition(ApiDefinition::GL, 4, 3, {"GL_ARB_compute_shader", "GL_ARB_explicit_uniform_location"}),
         "OpenGL 4.3 extensions: GL_ARB_compute_shader, GL_ARB_explicit_uniform_location"},
        {ApiDefinition(ApiDefinition::ES, 3, 1), "OpenGL ES 3.1"},
        {ApiDefinition(), "OpenGL -1.-1"},
        {ApiDefinition(ApiDefinition::NOT_DEFINED, 2, 0), "Unknown API 2.0"},
        {ApiDefinition(static_cast<ApiDefinition::Type>(3), 1, 1), "Unknown API 1.1"},
        {ApiDefinition(ApiDefinition::VULKAN, 1, 0, {"one"}), "VULKAN 1.0 extensions: one"},
        {ApiDefinition(ApiDefinition::DX12, 12, 0), "DX12 12.0"},
        {ApiDefinition(ApiDefinition::DX, 11, 1), "DirectX 11.1"},
        {ApiDefinition(ApiDefinition::CL, 2, 0), "OpenCL 2.0"},
        {ApiDefinition(ApiDefinition::CUDA, 7, 5), "CUDA 7.5"},
        {ApiDefinition(ApiDefinition::METAL, 2, 0), "Metal 2.0"},
        {ApiDefinition(ApiDefinition::RS, 1, 0), "RenderScript 1.0"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.definition.toString(), c.text);
}

TEST(ApiDefinitionSatisfies, OfferedAgainstRequired)
{
    const Strings three = {"GL_A", "GL_B", "GL_C"};
    const ApiDefinition required42(ApiDefinition::GL, 4, 2, three);
    struct Case {
        ApiDefinition offered;
        ApiDefinition required;
        bool satisfied;
        const char* why;
    };
    // Major decides before minor: 5.0 meets 4.2 although 0 is below 2, and 3.9 does not meet 4.0.
    // Extensions count when both versions are equal, so 4.5 without any meets 4.2 with three. An
    // unset version is compared as plain -1, which 0.0 exceeds.
    const Case cases[] = {
        {ApiDefinition(ApiDefinition::GL, 4, 5), required42, true, "higher minor skips extensions"},
        {ApiDefinition(ApiDefinition::GL, 5, 0), required42, true, "higher major skips extensions"},
        {ApiDefinition(ApiDefinition::GL, 4, 2, {"GL_A", "GL_C"}), required42, false, "lacks one"},
        {ApiDefinition(ApiDefinition::GL, 4, 2, {"GL_X", "GL_C", "GL_B", "GL_A", "GL_A"}), required42, true,
         "all, in any order, with others"},
        {ApiDefinition(ApiDefinition::ES, 3, 2), ApiDefinition(ApiDefinition::GL, 3, 0), false, "other type"},
        {ApiDefinition(ApiDefinition::GL, 3, 3), ApiDefinition(ApiDefinition::GL, 3, 3), true, "nothing required"},
        {ApiDefinition(ApiDefinition::GL, 3, 3), ApiDefinition(ApiDefinition::GL, 3, 3, {"GL_A"}), false,
         "required list, none offered"},
        {ApiDefinition(ApiDefinition::GL, 4, 2), ApiDefinition(ApiDefinition::GL, 4, 5), false, "lower minor"},
        {ApiDefinition(ApiDefinition::GL, 3, 9), ApiDefinition(ApiDefinition::GL, 4, 0), false, "lower major"},
        {ApiDefinition(ApiDefinition::GL, 0, 0), ApiDefinition(), true, "-1.-1 met by 0.0"},
        {ApiDefinition(), ApiDefinition(), true, "-1.-1 met by -1.-1"},
        {ApiDefinition(), ApiDefinition(ApiDefinition::GL, -1, -1, {"GL_A"}), false, "-1.-1 with extensions"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.offered.satisfies(c.required), c.satisfied) << c.why;
}

TEST(ApiDefinitionSatisfies, IsNotSymmetric)
{
    // Without extensions the version alone decides, so swapping the two turns the answer round.
    const ApiDefinition gl42(ApiDefinition::GL, 4, 2);
    const ApiDefinition gl45(ApiDefinition::GL, 4, 5);
    EXPECT_FALSE(gl42.satisfies(gl45));
    EXPECT_TRUE(gl45.satisfies(gl42));
}

TEST(ApiDefinitionSatisfies, DeviceDoesNotCount)
{
    // The devices differ on purpose while type, version and extensions agree, so a comparison of
    // devices would turn the result to false.
    ApiDefinition offered(ApiDefinition::DX, 11, 0);
    offered.setDevice("one;1");
    ApiDefinition required(ApiDefinition::DX, 11, 0);
    required.setDevice("two;2");
    EXPECT_TRUE(offered.satisfies(required));
}
