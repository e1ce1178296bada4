/*
 * Builds a head volume out of nested ellipsoids plus noise, and two RGB textures out of formulas.
 * makeVolume asks intensity for each voxel's clean value, which tests the shapes from the outside
 * in and leaves the last choice to isBright, then adds noise and rounds to a byte. makeMatcap
 * shades a hemisphere without randomness, while makeIceSnow spreads a small random lattice. Each
 * noisy result has its own generator with a fixed seed, so the order of the draws is part of the
 * output.
 */
#include "phantom.h"

#include <algorithm>
#include <cmath>

namespace lsseg_phantom {
namespace {

// The two shapes share a centre and their radii differ by 8 on each axis, which makes the scalp 8
// voxels thick along the axes. The outer one spans x 4 to 176, y 4 to 212 and z 4 to 172, inside
// the volume.
const Ellipsoid kScalpShape{90.0f, 108.0f, 88.0f, 86.0f, 104.0f, 84.0f};
const Ellipsoid kBrainShape{90.0f, 108.0f, 88.0f, 78.0f, 96.0f, 76.0f};

// xorshift64*, so that the stream does not depend on the standard library.
class Noise {
public:
    // The seed must not be zero: shifts and xors keep a zero state at zero, and each draw would be
    // 0.
    explicit Noise(std::uint64_t seed) : state_(seed) {}
    float uniform()
    {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        // The top 24 bits of the product fit a float exactly, so the result runs from 0 to
        // 16777215/16777216 and never reaches 1.
        return static_cast<float>((state_ * 0x2545F4914F6CDD1DULL) >> 40) / static_cast<float>(1 << 24);
    }
    // Approximately normal: the sum of four uniforms, scaled to unit variance.
    float normal() { return (uniform() + uniform() + uniform() + uniform() - 2.0f) * 1.7320508f; }

private:
    std::uint64_t state_;
};

// Rounds before clamping, so noise that takes a dark voxel below zero gives 0 instead of wrapping
// round.
std::uint8_t toByte(float v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

bool Ellipsoid::contains(float x, float y, float z) const
{
    const float dx = (x - cx) / rx, dy = (y - cy) / ry, dz = (z - cz) / rz;
    return dx * dx + dy * dy + dz * dz <= 1.0f;
}

const std::vector<Ellipsoid>& brightStructures()
{
    static const std::vector<Ellipsoid> shapes{
        {60.0f, 108.0f, 88.0f, 26.0f, 76.0f, 52.0f},   // left hemisphere
        {120.0f, 108.0f, 88.0f, 26.0f, 76.0f, 52.0f},  // right hemisphere
        {90.0f, 100.0f, 33.0f, 22.0f, 22.0f, 9.0f},    // lower bridge
        {90.0f, 142.5f, 133.5f, 18.0f, 9.0f, 9.0f},    // upper nucleus
        {90.0f, 177.5f, 83.5f, 18.0f, 9.0f, 9.0f},     // back nucleus
        {92.0f, 35.0f, 92.5f, 22.0f, 11.0f, 9.0f},     // front nucleus
    };
    return shapes;
}

const std::vector<Ellipsoid>& ventricles()
{
    static const std::vector<Ellipsoid> shapes{
        {84.0f, 115.0f, 95.0f, 5.0f, 20.0f, 14.0f},
        {96.0f, 115.0f, 95.0f, 5.0f, 20.0f, 14.0f},
    };
    return shapes;
}

bool isBright(std::int32_t x, std::int32_t y, std::int32_t z)
{
    const float fx = static_cast<float>(x), fy = static_cast<float>(y), fz = static_cast<float>(z);
    // Ventricles come first because they cut into the hemispheres: voxel (84, 115, 95) is the
    // centre of one and also inside the left hemisphere, and must not count as bright.
    for (const Ellipsoid& v : ventricles())
        if (v.contains(fx, fy, fz)) return false;
    for (const Ellipsoid& b : brightStructures())
        if (b.contains(fx, fy, fz)) return true;
    return false;
}

float intensity(std::int32_t x, std::int32_t y, std::int32_t z)
{
    const float fx = static_cast<float>(x), fy = static_cast<float>(y), fz = static_cast<float>(z);
    if (!kScalpShape.contains(fx, fy, fz)) return kBackground;
    if (!kBrainShape.contains(fx, fy, fz)) return kScalp;
    for (const Ellipsoid& v : ventricles())
        if (v.contains(fx, fy, fz)) return kVentricle;
    return isBright(x, y, z) ? kBright : kBrain;
}

std::vector<std::uint8_t> makeVolume()
{
    Noise noise(0x1E5E6F00DULL);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kWidth) * kHeight * kDepth);
    std::size_t i = 0;
    // x is innermost to give the promised layout. The loop order also decides which voxel gets
    // which four draws. The noise stays within about 34.6 either way, so a bright voxel of 200
    // ends between 165 and 235.
    for (std::int32_t z = 0; z < kDepth; ++z)
        for (std::int32_t y = 0; y < kHeight; ++y)
            for (std::int32_t x = 0; x < kWidth; ++x) bytes[i++] = toByte(intensity(x, y, z) + kNoiseSigma * noise.normal());
    return bytes;
}

qb::Image makeMatcap(std::int32_t size)
{
    qb::Image image(size, size, qb::Image::RGB8);
    std::uint8_t* p = image.data();
    for (std::int32_t j = 0; j < size; ++j)
        for (std::int32_t i = 0; i < size; ++i) {
            // Pixel centres are mapped to -1..1 with y pointing up: in a 256 pixel image the top
            // left pixel is at (-0.996, 0.996).
            const float x = (i + 0.5f) / size * 2.0f - 1.0f, y = 1.0f - (j + 0.5f) / size * 2.0f;
            const float r2 = x * x + y * y;
            float shade = 0.08f, highlight = 0.0f;
            if (r2 <= 1.0f) {
                // The height of the unit sphere over this pixel, so (x, y, z) is also its normal.
                // The test on r2 keeps the root real; pixels outside the disc keep the flat 0.08.
                const float z = std::sqrt(1.0f - r2);
                // key light from the upper left, a rim from behind
                const float lx = -0.45f, ly = 0.55f, lz = 0.70f;
                const float diffuse = std::max(0.0f, x * lx + y * ly + z * lz);
                const float hz = z * 2.0f * (x * lx + y * ly + z * lz) - lz;  // reflected light, z part
                highlight = std::pow(std::max(0.0f, hz), 24.0f);
                shade = 0.15f + 0.75f * diffuse + 0.25f * std::pow(1.0f - z, 3.0f);
            }
            *p++ = toByte(255.0f * std::min(1.0f, shade * 0.95f + highlight));
            *p++ = toByte(255.0f * std::min(1.0f, shade * 0.90f + highlight));
            *p++ = toByte(255.0f * std::min(1.0f, shade * 0.85f + highlight));
        }
    return image;
}

qb::Image makeIceSnow(std::int32_t size)
{
    qb::Image image(size, size, qb::Image::RGB8);
    Noise noise(0x5A0F1CEULL);
    // A coarse lattice of random values, bilinearly spread, plus fine grain.
    const std::int32_t cells = 16;
    // One more point than cells each way, 17 x 17, because the last cell reads its right and lower
    // neighbours: pixel 255 of 256 gives u = 15.94, so iu + 1 is 16.
    std::vector<float> lattice(static_cast<std::size_t>(cells + 1) * (cells + 1));
    for (float& v : lattice) v = noise.uniform();
    std::uint8_t* p = image.data();
    for (std::int32_t j = 0; j < size; ++j)
        for (std::int32_t i = 0; i < size; ++i) {
            const float u = static_cast<float>(i) / size * cells, v = static_cast<float>(j) / size * cells;
            const std::int32_t iu = static_cast<std::int32_t>(u), iv = static_cast<std::int32_t>(v);
            const float fu = u - iu, fv = v - iv;
            auto at = [&](std::int32_t a, std::int32_t b) { return lattice[static_cast<std::size_t>(b) * (cells + 1) + a]; };
            const float coarse = (at(iu, iv) * (1 - fu) + at(iu + 1, iv) * fu) * (1 - fv) +
                                 (at(iu, iv + 1) * (1 - fu) + at(iu + 1, iv + 1) * fu) * fv;
            // The coarse part gives 0.55 to 0.90 and the grain up to 0.10 more, so red runs from
            // 205 to 250 while blue moves far less: darker spots look bluer.
            const float t = std::clamp(0.55f + 0.35f * coarse + 0.10f * noise.uniform(), 0.0f, 1.0f);
            *p++ = toByte(150.0f + 100.0f * t);
            *p++ = toByte(185.0f + 70.0f * t);
            *p++ = toByte(225.0f + 30.0f * t);
        }
    return image;
}

}  // namespace lsseg_phantom
