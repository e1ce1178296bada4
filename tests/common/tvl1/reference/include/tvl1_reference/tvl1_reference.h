#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A plain CPU implementation of the calculators' duality-based TV-L1 optical flow, step by
// step, with the calculators' 8-bit storage: the pipeline's four-channel objects are bytes
// (value = byte / 255), signed values stored as 128 + round(127 * v / range). Tests check the
// kernels against it. One thread; no state between calls.
namespace tvl1::reference {

// width x height pixels of N values, row after row.
template <typename T, int N>
struct Grid {
    Grid() = default;
    Grid(int w, int h) : width(w), height(h), values(std::size_t(w) * h * N) {}

    T* at(int x, int y) { return &values[(std::size_t(y) * width + x) * N]; }
    const T* at(int x, int y) const { return &values[(std::size_t(y) * width + x) * N]; }
    // the nearest pixel of the grid
    const T* clamped(int x, int y) const;

    int width = 0;
    int height = 0;
    std::vector<T> values;
};

using Pixels = Grid<std::uint8_t, 4>;  // an 8-bit RGBA object
using Flow = Grid<float, 2>;           // (u1, u2) in pixels of its level
using Residual = Grid<float, 2>;       // (rho_c, |grad I|^2) in grey levels
using Dual = Grid<float, 4>;           // (p11, p12, p21, p22)

// Value ranges of the signed quantities in 8-bit objects.
constexpr float kGradientRange = 0.5f;
constexpr float kDualRange = 1.0f;

std::uint8_t encodeSigned(float v, float range);
float decodeSigned(std::uint8_t byte, float range);

// The published scheme's parameters as the calculators use them.
struct Settings {
    float tau = 0.25f;
    float lambda = 0.15f;
    float theta = 0.3f;
    int levels = 5;
    int warps = 5;
    int innerIterations = 20;
    bool medianFilter = true;
    bool stopAtLevel1 = false;
    // primal-dual iterations between two roundings of the dual variables to 8 bits: 1 for
    // the separate updates, 4 for the fused one
    int iterationsPerRounding = 1;
};

// A 4:2:0 (or other subsampled) frame.
struct Planes {
    const std::uint8_t* y = nullptr;
    const std::uint8_t* u = nullptr;
    const std::uint8_t* v = nullptr;
    int strideY = 0, strideU = 0, strideV = 0, hdec = 0, vdec = 0;
};

// Studio-range BT.601 to RGBA.
Pixels decode(const Planes& planes, int width, int height);
// Grey (0.299, 0.587, 0.114) of the frame under the 5 x 5 binomial filter: pyramid level 0.
Pixels smooth(const Pixels& frame);
// The 5 x 5 binomial filter, then every second pixel: the next level (half size, rounded down).
Pixels downSample(const Pixels& level);
std::vector<Pixels> pyramid(const Pixels& frame, int levels);

// (I, Ix, Iy, 1) with central differences; the gradient in kGradientRange.
Pixels gradient(const Pixels& level);
// The gradient object at x + u, bilinear; (0, 0, 0, 0) with alpha 0 outside the level.
Pixels warp(const Pixels& gradient, const Flow& u);
// rho_c = I1(x + u0) - grad . u0 - I0(x) and |grad|^2 in grey levels; zero outside.
Residual residual(const Pixels& previous, const Pixels& warped, const Flow& u);

// The primal step on every pixel: the data term's thresholding, then u = v + theta div p.
void primalStep(const Pixels& warped, const Residual& rho, const Dual& p, Flow& u, float theta, float lambdaTheta);
// The dual step: p = (p + tt grad u) / (1 + tt |grad u|) per component of u.
Dual dualStep(const Flow& u, const Dual& p, float tauTheta);
Pixels encodeDual(const Dual& p);
Dual decodeDual(const Pixels& p);
// `iterations` primal-dual iterations with the dual rounded to 8 bits every `perRounding`.
void iterate(const Pixels& warped, const Residual& rho, Dual& p, Flow& u, const Settings& settings, int iterations,
             int perRounding);

// 3 x 3 median of each component, clamped at the border.
Flow median(const Flow& u);
// Bilinear to width x height (centres aligned), scaled by the size ratio.
Flow upSample(const Flow& coarse, int width, int height);
// RGBA bytes of the colour wheel: hue from the direction, saturation length * scale / 255.
Pixels colorCode(const Flow& u, float scale);

// The level-0 flow from the previous frame's pyramid to the current one's, from zero flow at
// the coarsest level.
Flow flow(const std::vector<Pixels>& previous, const std::vector<Pixels>& current, const Settings& settings);

template <typename T, int N>
const T* Grid<T, N>::clamped(int x, int y) const
{
    x = x < 0 ? 0 : x >= width ? width - 1 : x;
    y = y < 0 ? 0 : y >= height ? height - 1 : y;
    return at(x, y);
}

}  // namespace tvl1::reference
