/*
 * Checks the exception raised when a requirement does not hold, first by calling the throwing
 * function with known values and then through the macro. The direct call makes each field and the
 * whole what() text predictable, while the macro shows which fields it fills in by itself.
 */
#include <gtest/gtest.h>

#include <string>

#include "lx/require.h"

namespace {

// A function of its own gives the macro a known function name and expression text to report.
void guarded(const void* window) { LX_REQUIRE(window != nullptr); }

}  // namespace

TEST(Require, ExceptionCarriesEveryField)
{
    try {
        lx::require_exception_core("window_ != NULL", "glfw.cpp", 42, "GLFWGraphicsWindow::create", "no window");
        FAIL() << "did not throw";
    } catch (const lx::RequireException& e) {
        EXPECT_EQ(e.expression(), "window_ != NULL");
        EXPECT_EQ(e.file(), "glfw.cpp");
        EXPECT_EQ(e.line(), 42);
        EXPECT_EQ(e.function(), "GLFWGraphicsWindow::create");
        EXPECT_EQ(e.message(), "no window");
        EXPECT_STREQ(e.what(),
                     "requirement failed: window_ != NULL in GLFWGraphicsWindow::create (glfw.cpp:42): no window");
    }
}

TEST(Require, MacroReportsTheExpressionAndIsAStdException)
{
    int here = 0;
    EXPECT_NO_THROW(guarded(&here));
    try {
        guarded(nullptr);
        FAIL() << "did not throw";
    } catch (const std::exception& e) {
        // Casting to a reference throws std::bad_cast if the exception is of another type, which
        // fails the test instead of yielding a null pointer.
        const auto& r = dynamic_cast<const lx::RequireException&>(e);
        EXPECT_EQ(r.expression(), "window != nullptr");
        EXPECT_EQ(r.function(), "guarded");
        EXPECT_EQ(r.message(), "");
        const std::string what = e.what();
        // File path and line number depend on the build and on later edits, so the text is
        // compared up to the opening bracket and then at its last character.
        EXPECT_EQ(what.rfind("requirement failed: window != nullptr in guarded (", 0), 0u) << what;
        EXPECT_EQ(what.back(), ')') << what;  // no message part
    }
}
