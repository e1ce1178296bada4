#pragma once

// The level-set calculator on the machine's OpenCL device, set up as the host does but
// without OpenGL.

#include <gtest/gtest.h>

#include <vector>

#include "cl_contour_calculator.h"
#include "qb/cl/testing/device_context.h"
#include "qb/resources.h"
#include "qb_lsseg_reference/lsseg_reference.h"

namespace contour_test {

using Size = lsseg_reference::Size;

inline std::size_t at(const Size& s, int x, int y, int z)
{
    return static_cast<std::size_t>(x) + static_cast<std::size_t>(s[0]) * (y + static_cast<std::size_t>(z) * s[1]);
}
inline std::size_t count(const Size& s) { return static_cast<std::size_t>(s[0]) * s[1] * s[2]; }

// A calculator on the test's context over a volume, set up as the host does, without
// OpenGL (the level-set pair are device images).
class ContourCalculator : public qbcl_test::DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        if (HasFatalFailure()) return;
        qb::Resources::instance().setReadPath(CONTOUR_DATA_DIR);
    }

    void start(const float* volume, const Size& size, int scale)
    {
        levelSet.assign(count(size), 0.0f);
        calc.volumeData = volume;
        calc.readBack = levelSet.data();
        calc.volumeSize = size;
        calc.gridSize = size;
        calc.scale = scale;
        calc.init(*context, false);
    }

    const std::vector<float>& read()
    {
        calc.syncImages();
        return levelSet;
    }

    CL_CONTOURCalculator calc;
    std::vector<float> levelSet;
};

}  // namespace contour_test
