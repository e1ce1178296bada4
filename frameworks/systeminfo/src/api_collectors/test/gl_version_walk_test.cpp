/*
 * Drives the version walk with fake openers, so that its row order, logging and early exit can be
 * checked without opening a window. Each opener notes the version it is asked for, then either
 * returns a context that refuses to become current, which is warned about, or throws, which is not
 * logged. Both failures must lead through the whole row list and leave hasGl false. The last test
 * checks the library probe by name.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "collector_output.h"
#include "desktop_gl_walk.h"

using Lines = std::vector<std::string>;

namespace {

// The rows in the order the walk must try them, newest first. Its 17 entries also set the number
// of warnings expected, so a row added to the walk has to be added here.
const Lines kAllRows = {"4.4", "4.3", "4.2", "4.1", "4.0", "3.3", "3.2", "3.1", "3.0",
                        "2.1", "2.0", "1.5", "1.4", "1.3", "1.2", "1.1", "1.0"};

// A window whose context never becomes current.
class DetachedContext : public sysinf::GlRowContext {
public:
    bool makeCurrent() override { return false; }
};

}  // namespace

TEST(GlVersionWalk, ContextThatIsNeverCurrentRecordsNothing)
{
    LogCapture log;
    Lines opened;
    sysinf::GlInfo gl;
    bool hasGl = false;
    sysinf::walkDesktopGlVersions(gl, hasGl, [&](int major, int minor) {
        opened.push_back(std::to_string(major) + "." + std::to_string(minor));
        return std::make_unique<DetachedContext>();
    });
    EXPECT_FALSE(hasGl);
    EXPECT_EQ(opened, kAllRows);
    EXPECT_TRUE(gl.vendor.empty());
    EXPECT_TRUE(gl.limits.empty());
    EXPECT_TRUE(gl.extensions.empty());
    const Lines warnings = log.linesContaining("could not be made current");
    // One warning for each row, which also shows that a failed row does not end the walk.
    ASSERT_EQ(warnings.size(), kAllRows.size());
    EXPECT_EQ(warnings.front(), "4 OpenGL 4.4 context could not be made current");
}

TEST(GlVersionWalk, RowsThatCannotOpenAreDroppedSilently)
{
    LogCapture log;
    Lines opened;
    sysinf::GlInfo gl;
    bool hasGl = false;
    // The return type is spelled out because a body that only throws would be deduced as returning
    // void.
    sysinf::walkDesktopGlVersions(gl, hasGl, [&](int major, int minor) -> std::unique_ptr<sysinf::GlRowContext> {
        opened.push_back(std::to_string(major) + "." + std::to_string(minor));
        throw std::runtime_error("no such version");
    });
    EXPECT_FALSE(hasGl);
    EXPECT_EQ(opened, kAllRows);
    EXPECT_TRUE(log.lines().empty()) << ::testing::PrintToString(log.lines());
}

TEST(GlVersionWalk, PresentSectionOpensNoWindow)
{
    int opened = 0;
    sysinf::GlInfo gl;
    gl.vendor = "earlier";
    // hasGl is the input under test: being true already, it must stop the walk before the opener
    // is called.
    bool hasGl = true;
    sysinf::walkDesktopGlVersions(gl, hasGl, [&](int, int) {
        ++opened;
        return std::make_unique<DetachedContext>();
    });
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(hasGl);
    EXPECT_EQ(gl.vendor, "earlier");
}

TEST(GlVersionWalk, GlStringEntryPointCheck)
{
    // Needs a GL library installed under this name on the test machine.
    EXPECT_TRUE(sysinf::glEntryPointAvailable("libGL.so.1"));
    EXPECT_FALSE(sysinf::glEntryPointAvailable("libcalcuvia_no_such_gl.so.1"));
    EXPECT_FALSE(sysinf::glEntryPointAvailable("libm.so.6"));  // loads, but has no glGetString
}
