/*
 * Tests the probe's record as text and the handling of the child process, without needing OpenGL.
 * The text tests write filledRecord, read it back, or damage it in one place and expect a refusal.
 * The process tests replace the probe by small shell scripts that print a good record, spoil it or
 * end badly, and then look at the model and the captured log. filledRecord and expectSameRecord
 * serve both halves.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "lx/json.h"
#include "lx/log.h"
#include "lx/testing/log_capture.h"
#include "sysinf/gl_probe.h"

namespace fs = std::filesystem;
using sysinf::GlProbeRecord;
using namespace std::chrono_literals;

namespace {

// Every member differs from its default and from the others of its type.
GlProbeRecord filledRecord()
{
    GlProbeRecord record;
    sysinf::GlInfo& gl = record.gl;
    // The quotation marks have to be escaped in the JSON text and restored on reading.
    gl.vendor = "Mesa \"quoted\"";
    gl.version = "4.5 (Compatibility Profile) Mesa 22.3.6";
    gl.renderer = "llvmpipe (LLVM 15.0.6, 256 bits)";
    gl.shadingLanguageVersion = "4.50";
    // The last name ends in a two-byte UTF-8 character, so bytes outside ASCII are covered too.
    gl.extensions = {"GL_ARB_a", "GL_ARB_b", "GL_EXT_\xc3\xa9"};
    gl.majorVersion = 4;
    gl.minorVersion = 5;
    gl.aliasedLineWidthRange = {{1, 255}};
    gl.aliasedPointSizeRange = {{2, 254}};
    gl.maxViewportDims = {{16384, 16383}};
    gl.maxComputeWorkGroupCount = {{65535, 65534, 65533}};
    gl.maxComputeWorkGroupSize = {{1024, 1023, 64}};
    gl.colorReadType = "GL_UNSIGNED_BYTE";
    gl.colorReadFormat = "GL_BGRA";
    gl.compressedTextureFormats = {"GL_COMPRESSED_RGB_S3TC_DXT1_EXT"};
    gl.programBinaryFormats = {"GL_PROGRAM_BINARY_FORMAT_MESA"};
    gl.shaderBinaryFormats = {"GL_SHADER_BINARY_FORMAT_SPIR_V", "GL_SHADER_BINARY_FORMAT_OTHER"};
    // The largest std::int64_t would lose digits if it passed through a double on the way, and -1
    // covers the sign.
    gl.limits = {{"GL_MAX_TEXTURE_SIZE", 16384}, {"GL_MAX_SERVER_WAIT_TIMEOUT", 9223372036854775807LL},
                 {"GL_MAX_LIGHTS", -1}};
    gl.shaderCompiler = true;
    record.hasGl = true;
    record.log = {{lx::log::kInfo, "GLFW init"}, {lx::log::kWarning, "OpenGL 4.6 context could not be made current"}};
    return record;
}

// Compares member by member, so a failure names the one that differs. A member added to GlInfo
// needs a line here and a value in filledRecord, otherwise its loss goes unnoticed.
void expectSameRecord(const GlProbeRecord& read, const GlProbeRecord& written)
{
    const sysinf::GlInfo& a = read.gl;
    const sysinf::GlInfo& b = written.gl;
    EXPECT_EQ(a.vendor, b.vendor);
    EXPECT_EQ(a.version, b.version);
    EXPECT_EQ(a.renderer, b.renderer);
    EXPECT_EQ(a.shadingLanguageVersion, b.shadingLanguageVersion);
    EXPECT_EQ(a.extensions, b.extensions);
    EXPECT_EQ(a.majorVersion, b.majorVersion);
    EXPECT_EQ(a.minorVersion, b.minorVersion);
    EXPECT_EQ(a.aliasedLineWidthRange, b.aliasedLineWidthRange);
    EXPECT_EQ(a.aliasedPointSizeRange, b.aliasedPointSizeRange);
    EXPECT_EQ(a.maxViewportDims, b.maxViewportDims);
    EXPECT_EQ(a.maxComputeWorkGroupCount, b.maxComputeWorkGroupCount);
    EXPECT_EQ(a.maxComputeWorkGroupSize, b.maxComputeWorkGroupSize);
    EXPECT_EQ(a.colorReadType, b.colorReadType);
    EXPECT_EQ(a.colorReadFormat, b.colorReadFormat);
    EXPECT_EQ(a.compressedTextureFormats, b.compressedTextureFormats);
    EXPECT_EQ(a.programBinaryFormats, b.programBinaryFormats);
    EXPECT_EQ(a.shaderBinaryFormats, b.shaderBinaryFormats);
    EXPECT_EQ(a.limits, b.limits);
    EXPECT_EQ(a.shaderCompiler, b.shaderCompiler);
    EXPECT_EQ(read.hasGl, written.hasGl);
    EXPECT_EQ(read.log, written.log);
}

// The filled record's text after a change to its JSON.
std::string editedText(const std::function<void(lx::JsonValue&)>& edit)
{
    lx::JsonValue root;
    lx::Result result;
    // An expectation and not an assertion, because the fatal kind returns without a value and
    // cannot stand in a function that returns a string.
    EXPECT_TRUE(root.fromString(sysinf::glProbeText(filledRecord()), result));
    edit(root);
    return root.toString(false);
}

}  // namespace

TEST(GlProbeRecord, EveryMemberReadsBackAsWritten)
{
    const GlProbeRecord written = filledRecord();
    GlProbeRecord read;
    std::string error;
    ASSERT_TRUE(sysinf::readGlProbeText(sysinf::glProbeText(written), read, error)) << error;
    expectSameRecord(read, written);
}

TEST(GlProbeRecord, ATextThatIsNotExactlyARecordIsRefusedAndChangesNothing)
{
    const std::string good = sysinf::glProbeText(filledRecord());
    // Each text breaks one rule of the reader, and the fault names the part of the message that
    // proves the right rule refused it. 1LL << 40 is beyond an int, a third viewport size breaks
    // the fixed length of two, and resize(1) leaves a limit with its name but no number. Two
    // records in a row fail because text follows the first JSON value.
    const struct {
        const char* name;
        std::string text;
        const char* fault;  // part of the error
    } cases[] = {
        {"empty", "", "not JSON"},
        {"truncated", good.substr(0, good.size() / 2), "not JSON"},
        {"garbage", "Segmentation fault (core dumped)\n", "not JSON"},
        {"two records", good + good, "not JSON"},
        {"an array", "[" + good + "]", "not an object"},
        {"no gl", editedText([](lx::JsonValue& r) { r.erase("gl"); }), "lacks \"gl\""},
        {"no hasGl", editedText([](lx::JsonValue& r) { r.erase("hasGl"); }), "lacks \"hasGl\""},
        {"extra member", editedText([](lx::JsonValue& r) { r["extra"] = 1; }), "should not have"},
        {"gl without renderer", editedText([](lx::JsonValue& r) { r["gl"].erase("renderer"); }), "lacks \"renderer\""},
        {"gl with extra member", editedText([](lx::JsonValue& r) { r["gl"]["GL_X"] = "1"; }), "should not have"},
        {"renderer a number", editedText([](lx::JsonValue& r) { r["gl"]["renderer"] = 5; }), "\"renderer\""},
        {"hasGl a number", editedText([](lx::JsonValue& r) { r["hasGl"] = 1; }), "\"hasGl\""},
        {"version out of range", editedText([](lx::JsonValue& r) { r["gl"]["majorVersion"] = 1LL << 40; }),
         "\"majorVersion\""},
        {"version a fraction", editedText([](lx::JsonValue& r) { r["gl"]["minorVersion"] = 0.5; }),
         "\"minorVersion\""},
        {"three viewport sizes", editedText([](lx::JsonValue& r) { r["gl"]["maxViewportDims"].push_back(1); }),
         "\"maxViewportDims\""},
        {"limit without value", editedText([](lx::JsonValue& r) { r["gl"]["limits"][0].resize(1); }), "\"limits\""},
        {"extension a number", editedText([](lx::JsonValue& r) { r["gl"]["extensions"][1] = 7; }),
         "\"extensions\""},
        {"unknown severity", editedText([](lx::JsonValue& r) { r["log"][0][0] = 99; }), "severity"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GlProbeRecord record;
        // A mark to recognise: had the reader written into the caller's record before finding the
        // fault, "before" would be gone.
        record.gl.renderer = "before";
        std::string error;
        EXPECT_FALSE(sysinf::readGlProbeText(c.text, record, error));
        EXPECT_NE(error.find(c.fault), std::string::npos) << error;
        EXPECT_EQ(record.gl.renderer, "before");
        EXPECT_FALSE(record.hasGl);
        EXPECT_TRUE(record.log.empty());
    }
}

namespace {

// Fake probe programs: shell scripts in a folder of the test's own.
class GlProbeChildTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs that run at the same time apart. Leftovers of an
        // earlier run with the same id are removed before the folder is made.
        folder_ = fs::temp_directory_path() / ("gl_probe_child_" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        // The temporary stream closes at the end of the statement, so the record is complete on
        // disk before a script reads it.
        std::ofstream(folder_ / "record.json") << sysinf::glProbeText(filledRecord());
    }
    void TearDown() override { fs::remove_all(folder_); }

    // A program that runs the shell text; $RECORD names a file holding a good record.
    std::string probe(const std::string& name, const std::string& body)
    {
        const fs::path path = folder_ / name;
        // The single quotes keep the path in one piece if it contains blanks. This stream too is
        // closed at once, before the script is run.
        std::ofstream(path) << "#!/bin/sh\nRECORD='" << (folder_ / "record.json").string() << "'\n" << body << "\n";
        // Without the execute permission the script could not be started as a program.
        fs::permissions(path, fs::perms::owner_all);
        return path.string();
    }

    fs::path folder_;
};

}  // namespace

TEST_F(GlProbeChildTest, AProbeThatDoesNotEndWellGivesTheFailedOpenGlStep)
{
    // Four of the scripts print the whole good record first, so it is the size or the way of
    // ending that must lead to the refusal. The oversized one adds 2000000 blanks, harmless in
    // JSON but beyond the limit of 1048576 bytes. In the crash, $$ is the shell's own process id.
    // In the hang, exec puts sleep in the shell's place, so no second process is left behind, and
    // 60 seconds far exceed the 300 ms allowed.
    const struct {
        const char* name;
        std::string body;
        std::chrono::milliseconds timeout;
        const char* warning;  // part of the logged reason
    } cases[] = {
        {"truncated", "head -c 200 \"$RECORD\"", 20s, "unusable"},
        {"garbage", "echo 'no display'", 20s, "unusable"},
        {"oversized", "cat \"$RECORD\"; head -c 2000000 /dev/zero | tr '\\0' ' '", 20s, "more than"},
        {"fails after a good record", "cat \"$RECORD\"; exit 1", 20s, "code 1"},
        {"crashes after a good record", "cat \"$RECORD\"; kill -SEGV $$", 20s, "signal 11"},
        {"hangs after a good record", "cat \"$RECORD\"; exec sleep 60", 300ms, "deadline"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lx::testing::LogCapture log;
        sysinf::GlProbeChild child(probe(c.name, c.body), c.timeout);
        EXPECT_TRUE(child.started());
        sysinf::SystemInfo info;
        // Set to the opposite of what is expected, so take() has to clear the flag itself, while
        // the renderer shows that the rest of the section is left alone.
        info.hasGl = true;
        info.gl.renderer = "before";
        child.take(info);
        EXPECT_FALSE(info.hasGl);
        EXPECT_EQ(info.gl.renderer, "before");
        // Exactly one line gives the reason, so a failure is neither silent nor reported twice.
        EXPECT_EQ(log.linesContaining(c.warning).size(), 1u) << testing::PrintToString(log.lines());
        EXPECT_TRUE(log.linesContaining("GLFW init").empty());  // the record's messages are not passed on
    }
}

TEST_F(GlProbeChildTest, AGoodRecordFillsTheSectionAndItsMessagesReachTheLog)
{
    lx::testing::LogCapture log;
    sysinf::GlProbeChild child(probe("good", "exec cat \"$RECORD\""));
    sysinf::SystemInfo info;
    child.take(info);
    // Puts the section and the captured messages back into a record, so that the same comparison
    // serves. It also proves that nothing but the probe's two messages was logged, and in their
    // order.
    GlProbeRecord taken;
    taken.gl = info.gl;
    taken.hasGl = info.hasGl;
    taken.log = log.messages();
    expectSameRecord(taken, filledRecord());
}

TEST_F(GlProbeChildTest, AMissingProgramIsNotStartedAndGivesTheFailedStep)
{
    lx::testing::LogCapture log;
    sysinf::GlProbeChild child((folder_ / "absent").string());
    EXPECT_FALSE(child.started());
    sysinf::SystemInfo info;
    // take() may be called although nothing was started; the failure then takes the same path as a
    // probe that ended badly, with one warning.
    child.take(info);
    EXPECT_FALSE(info.hasGl);
    EXPECT_EQ(log.linesContaining("could not be started").size(), 1u);
}
