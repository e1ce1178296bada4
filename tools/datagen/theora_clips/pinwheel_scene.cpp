/*
 * Computes each picture from a noise texture and a wheel layout that the constructor sets up once.
 * render works out every wheel's rotation for the frame, asks shade for the colour at each pixel
 * centre, and converts the result to Y'CbCr planes. shade starts from the drifting background and
 * blends the wheels over it, both sampling the same texture through texel. Rendering changes no
 * member, so several frames can be rendered at once, each into its own output.
 */
#include "pinwheel_scene.h"

#include <algorithm>
#include <cmath>

namespace clipgen {
namespace {

constexpr float kPi = 3.14159265f;

// Fixed 32-bit LCG: the same numbers on every run and machine.
class Lcg {
public:
    explicit Lcg(std::uint32_t seed) : state_(seed) {}
    // Unsigned wraparound supplies the modulus 2^32. The top 24 bits fit a float exactly, so the
    // result lies in [0, 1) and never rounds up to 1.
    float next()
    {
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<float>(state_ >> 8) / 16777216.0f;
    }

private:
    std::uint32_t state_;
};

// Has zero slope at 0 and 1, which hides the lattice lines where neighbouring noise cells meet.
float smooth(float t) { return t * t * (3.0f - 2.0f * t); }

// Tileable value noise of several octaves over a size x size grid, in [0, 1].
std::vector<float> valueNoise(int size, std::uint32_t seed)
{
    std::vector<float> out(static_cast<size_t>(size) * size, 0.0f);
    Lcg rng(seed);
    float amplitude = 1.0f, total = 0.0f;
    // Five octaves, 4 to 64 cells across, each weighted 0.6 of the one before. All draw from one
    // generator, so changing the order or number of draws changes every later octave.
    for (int cells = 4; cells <= 64; cells *= 2) {
        std::vector<float> lattice(static_cast<size_t>(cells) * cells);
        for (float& v : lattice) v = rng.next();
        const float step = static_cast<float>(cells) / static_cast<float>(size);
        for (int y = 0; y < size; ++y) {
            const float gy = y * step;
            // The modulo joins the last cell to the first, which makes the noise tile. At size 256
            // with 4 cells, row 255 gives gy = 3.98, so it blends lattice rows 3 and 0.
            const int y0 = static_cast<int>(gy), y1 = (y0 + 1) % cells;
            const float fy = smooth(gy - y0);
            for (int x = 0; x < size; ++x) {
                const float gx = x * step;
                const int x0 = static_cast<int>(gx), x1 = (x0 + 1) % cells;
                const float fx = smooth(gx - x0);
                const float top = lattice[y0 * cells + x0] * (1 - fx) + lattice[y0 * cells + x1] * fx;
                const float bottom = lattice[y1 * cells + x0] * (1 - fx) + lattice[y1 * cells + x1] * fx;
                out[static_cast<size_t>(y) * size + x] += amplitude * (top * (1 - fy) + bottom * fy);
            }
        }
        total += amplitude;
        amplitude *= 0.6f;
    }
    // Dividing by the sum of the weights, about 2.31, brings the result back to [0, 1].
    for (float& v : out) v /= total;
    return out;
}

// Adding 0.5 makes the cast round to nearest. The clamp must come first, as converting an
// out-of-range float to a byte is undefined.
std::uint8_t clampByte(float v) { return static_cast<std::uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f)); }

}  // namespace

PinwheelScene::PinwheelScene(int width, int height) : width_(width), height_(height)
{
    const auto r = valueNoise(kTextureSize, 11), g = valueNoise(kTextureSize, 23), b = valueNoise(kTextureSize, 37);
    texture_.resize(r.size());
    for (size_t i = 0; i < r.size(); ++i) {
        // stretch the noise's narrow middle band to a wide range of colours
        auto spread = [](float v) { return std::clamp((v - 0.5f) * 2.2f + 0.5f, 0.05f, 0.95f); };
        texture_[i] = {spread(r[i]), spread(g[i]), spread(b[i])};
    }
    // Placed in units of the picture so small test clips show the same layout.
    const float s = static_cast<float>(std::min(width, height));
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // List order is drawing order, later wheels on top. At 1280 x 720 the first is centred at
    // (281.6, 237.6) with a radius of 194.4 pixels.
    wheels_ = {
        {0.22f * w, 0.33f * h, 0.27f * s, 4, 7.0f, 0},
        {0.70f * w, 0.30f * h, 0.22f * s, 5, -5.0f, 64},
        {0.48f * w, 0.72f * h, 0.24f * s, 6, 4.0f, 128},
        {0.88f * w, 0.78f * h, 0.15f * s, 3, -9.0f, 192},
    };
}

PinwheelScene::Rgb PinwheelScene::texel(float u, float v, int offset) const
{
    // bilinear, wrapping
    const float fu = std::floor(u), fv = std::floor(v);
    const int x0 = static_cast<int>(fu), y0 = static_cast<int>(fv);
    const float ax = u - fu, ay = v - fv;
    auto at = [&](int x, int y) -> const Rgb& {
        // The mask wraps negative values too (-1 becomes 255), but only while kTextureSize is a
        // power of two. The offset lets each user see a different part of the one texture.
        const int tx = (x + offset) & (kTextureSize - 1);
        const int ty = (y + offset / 2) & (kTextureSize - 1);
        return texture_[static_cast<size_t>(ty) * kTextureSize + tx];
    };
    const Rgb& a = at(x0, y0);
    const Rgb& b = at(x0 + 1, y0);
    const Rgb& c = at(x0, y0 + 1);
    const Rgb& d = at(x0 + 1, y0 + 1);
    auto mix = [&](float p, float q, float r, float s) {
        return (p * (1 - ax) + q * ax) * (1 - ay) + (r * (1 - ax) + s * ax) * ay;
    };
    return {mix(a.r, b.r, c.r, d.r), mix(a.g, b.g, c.g, d.g), mix(a.b, b.b, c.b, d.b)};
}

PinwheelScene::Rgb PinwheelScene::background(float x, float y) const
{
    // two scales of the texture, muted, so the wheels stand out; the fine one gives the
    // optical flow detail to follow
    const Rgb coarse = texel(x / 5.0f, y / 5.0f, 40);
    const Rgb fine = texel(x, y, 170);
    return {0.2f + 0.3f * coarse.r + 0.3f * fine.r, 0.2f + 0.3f * coarse.g + 0.3f * fine.g,
            0.2f + 0.3f * coarse.b + 0.3f * fine.b};
}

// turns must hold one entry per wheel, in the order of wheels_.
PinwheelScene::Rgb PinwheelScene::shade(float x, float y, int t, const Turn* turns) const
{
    // the background drifts by a few pixels a frame
    Rgb colour = background(x - 3.0f * t, y - 1.5f * t);
    for (size_t w = 0; w < wheels_.size(); ++w) {
        const Wheel& wheel = wheels_[w];
        const float dx = x - wheel.cx, dy = y - wheel.cy;
        const float r = std::sqrt(dx * dx + dy * dy);
        // The rim's coverage reaches zero at half a pixel beyond the radius, so this skip drops
        // nothing visible.
        if (r >= wheel.radius + 1.0f) continue;
        const float c = turns[w].c, s = turns[w].s;
        // wheel's own frame: the texture turns with the blades
        const float u = dx * c + dy * s, v = -dx * s + dy * c;
        // curved blades: the sector a blade covers widens and twists towards the rim
        const float phi = std::atan2(v, u) - 0.9f * (r / wheel.radius);
        float f = phi * wheel.blades / (2.0f * kPi);
        // f is now the position within one blade's sector, in [0, 1), with the blade centred on
        // 0.5.
        f -= std::floor(f);
        const float halfWidth = 0.18f + 0.22f * (r / wheel.radius);
        // coverage over about one pixel at the blade's edges and at the rim
        const float edge = (halfWidth - std::fabs(f - 0.5f)) * (2.0f * kPi * std::max(r, 1.0f) / wheel.blades);
        float alpha = std::clamp(edge + 0.5f, 0.0f, 1.0f) * std::clamp(wheel.radius - r + 0.5f, 0.0f, 1.0f);
        const bool hub = r < 0.12f * wheel.radius;
        // The solid hub covers the centre, where the blades run together.
        if (hub) alpha = 1.0f;
        if (alpha <= 0.0f) continue;
        const Rgb tex = texel(u / 1.5f + 400.0f, v / 1.5f + 400.0f, wheel.textureOffset);
        const Rgb blade = hub ? Rgb{0.9f, 0.9f, 0.85f} : tex;
        colour = {colour.r + (blade.r - colour.r) * alpha, colour.g + (blade.g - colour.g) * alpha,
                  colour.b + (blade.b - colour.b) * alpha};
    }
    return colour;
}

void PinwheelScene::render(int t, bool halfChroma, YCbCrFrame& out) const
{
    out.width = width_;
    out.height = height_;
    out.chromaWidth = halfChroma ? width_ / 2 : width_;
    out.chromaHeight = halfChroma ? height_ / 2 : height_;
    // assign sets both size and content, so a frame object can be reused.
    out.y.assign(static_cast<size_t>(width_) * height_, 0);
    out.cb.assign(static_cast<size_t>(out.chromaWidth) * out.chromaHeight, 0);
    out.cr.assign(out.cb.size(), 0);
    std::vector<float> cbSum(out.cb.size(), 0.0f), crSum(out.cb.size(), 0.0f);
    const int shift = halfChroma ? 1 : 0;
    std::vector<Turn> turns;
    for (const Wheel& wheel : wheels_) {
        const float angle = (wheel.degreesPerFrame * t) * kPi / 180.0f;
        turns.push_back({std::cos(angle), std::sin(angle)});
    }
    for (int j = 0; j < height_; ++j) {
        for (int i = 0; i < width_; ++i) {
            const Rgb c = shade(i + 0.5f, j + 0.5f, t, turns.data());
            // BT.601 studio range
            const float yy = 16.0f + 219.0f * (0.299f * c.r + 0.587f * c.g + 0.114f * c.b);
            const float cb = 224.0f * (-0.168736f * c.r - 0.331264f * c.g + 0.5f * c.b);
            const float cr = 224.0f * (0.5f * c.r - 0.418688f * c.g - 0.081312f * c.b);
            out.y[static_cast<size_t>(j) * width_ + i] = clampByte(yy);
            // With half chroma, each 2 x 2 block adds into one sample: pixels (6, 4) and (7, 5)
            // both land in column 3, row 2. Width and height must be even, or the index would pass
            // the smaller plane's edge.
            const size_t k = static_cast<size_t>(j >> shift) * out.chromaWidth + (i >> shift);
            cbSum[k] += cb;
            crSum[k] += cr;
        }
    }
    // Turns the sum of four pixels into their mean.
    const float share = halfChroma ? 0.25f : 1.0f;
    for (size_t k = 0; k < cbSum.size(); ++k) {
        out.cb[k] = clampByte(128.0f + cbSum[k] * share);
        out.cr[k] = clampByte(128.0f + crSum[k] * share);
    }
}

}  // namespace clipgen
