#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace flow_test {

// Planes of a 4:2:0 frame without row padding, grey (neutral chroma) unless set.
struct Frame {
    Frame(int w, int h)
        : width(w), height(h), y(std::size_t(w) * h), u(std::size_t(w / 2) * (h / 2), 128),
          v(std::size_t(w / 2) * (h / 2), 128)
    {
    }
    int width, height;
    std::vector<std::uint8_t> y, u, v;
};

// Smooth value noise (two octaves, fixed seed).
class Texture {
public:
    Texture()
    {
        std::mt19937 random(20240611u);
        std::uniform_real_distribution<float> value(0.0f, 1.0f);
        coarse_.resize(kGrid * kGrid);
        fine_.resize(kGrid * kGrid);
        for (float& c : coarse_) c = value(random);
        for (float& f : fine_) f = value(random);
    }

    // The luma byte of the texture at (x, y).
    std::uint8_t at(float x, float y) const
    {
        const float px = x + 64.0f;
        const float l = 0.65f * noise(coarse_, px / 24.0f, y / 24.0f) + 0.35f * noise(fine_, px / 7.0f, y / 7.0f);
        return std::uint8_t(std::lround(32.0f + 190.0f * l));
    }

    // The texture moved by displacement(x, y) (an array of two floats): the frame's pixel
    // (x, y) shows the texture at (x, y) - displacement(x, y).
    template <typename Displacement>
    Frame moved(int w, int h, Displacement displacement) const
    {
        Frame f(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::array<float, 2> d = displacement(float(x), float(y));
                f.y[std::size_t(y) * w + x] = at(float(x) - d[0], float(y) - d[1]);
            }
        return f;
    }

    // The texture shifted by `shift` pixels along x.
    Frame frame(float shift, int w, int h) const
    {
        return moved(w, h, [shift](float, float) { return std::array<float, 2>{shift, 0.0f}; });
    }

private:
    static constexpr int kGrid = 256;
    static float smooth(float t) { return t * t * (3.0f - 2.0f * t); }
    static float noise(const std::vector<float>& grid, float x, float y)
    {
        const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
        const float fx = smooth(x - x0), fy = smooth(y - y0);
        auto at = [&](int i, int j) { return grid[std::size_t((j & (kGrid - 1)) * kGrid + (i & (kGrid - 1)))]; };
        return (1 - fy) * ((1 - fx) * at(x0, y0) + fx * at(x0 + 1, y0)) + fy * ((1 - fx) * at(x0, y0 + 1) + fx * at(x0 + 1, y0 + 1));
    }
    std::vector<float> coarse_, fine_;
};

}  // namespace flow_test
