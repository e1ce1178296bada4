#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// How much of a drawn level-set frame (RGBA8, width x height) is surface: the pixels that are
// not black background, in all and in the middle half of the frame.
namespace lsseg_testing {

struct FrameCoverage {
    int lit = 0;
    int litCentre = 0;
};

inline FrameCoverage frameCoverage(const std::vector<std::uint8_t>& rgba, int width, int height)
{
    FrameCoverage c;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            if (p[0] + p[1] + p[2] == 0) continue;
            ++c.lit;
            if (x >= width / 4 && x < 3 * width / 4 && y >= height / 4 && y < 3 * height / 4) ++c.litCentre;
        }
    return c;
}

}  // namespace lsseg_testing
