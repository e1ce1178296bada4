#pragma once

#include <cstdint>
#include <vector>

#include "qb/gl/testing/gl_test_context.h"

namespace ocean_testing {

// One frame as the host runs it (acquire, compute, release, sync, render) with any ocean
// back end and renderer; the drawn framebuffer, width x height RGBA, bottom row first.
// On the thread whose OpenGL context is current.
template <typename Calculator, typename Renderer>
std::vector<std::uint8_t> drawFrame(Calculator& calculator, Renderer& renderer, float time, int width, int height)
{
    calculator.acquireGLObjects();
    calculator.compute(time);
    calculator.releaseGLObjects();
    calculator.syncImages();
    renderer.render();
    return qb::testing::readFramebuffer(width, height);
}

}  // namespace ocean_testing
