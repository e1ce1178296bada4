// Draws the picture a test shows instead of its own drawing when visualisation is off: the
// calcuvia mark (three rising bars) under a struck-through eye inside a ring, on a dark
// gradient. Text-free and deterministic (no randomness, one-pixel anti-aliased edges).
//
//   noviz_image <width> <height> <output.png>
//
// Writes an 8-bit RGBA PNG, alpha 255 everywhere.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "qb/image.h"
#include "qb/image_files.h"

namespace {

// Channels are on the 0 to 255 scale and stay floats through all the blending; toByte rounds them
// once at the end.
struct Color {
    float r, g, b;
};

Color mix(const Color& a, const Color& b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

struct Point {
    float x, y;
};

float lengthOf(float x, float y) { return std::sqrt(x * x + y * y); }

// Signed distances in pixels, negative inside.
float circle(Point p, Point c, float r) { return lengthOf(p.x - c.x, p.y - c.y) - r; }

float ring(Point p, Point c, float r, float thickness) { return std::fabs(circle(p, c, r)) - thickness / 2; }

float segment(Point p, Point a, Point b, float thickness)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    // The nearest point on the line, held between the end points, which gives the stroke round
    // ends. a and b must differ, or this divides by zero.
    const float t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    return lengthOf(p.x - (a.x + t * dx), p.y - (a.y + t * dy)) - thickness / 2;
}

float roundedBox(Point p, Point center, float halfW, float halfH, float radius)
{
    // halfW and halfH include the rounding, so the radius must not exceed either of them. When it
    // equals halfH, as in the base line of the mark, the ends are half circles.
    const float qx = std::fabs(p.x - center.x) - halfW + radius;
    const float qy = std::fabs(p.y - center.y) - halfH + radius;
    return lengthOf(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - radius;
}

// An almond (the eye's outline): the intersection of two discs.
float almond(Point p, Point c, float halfWidth, float halfHeight)
{
    // With disc radius R and centre offset k, the height needs R - k = halfHeight and the width
    // needs R² - k² = halfWidth², so R + k is their quotient. For 23 x 11 the sum is 48.09, R is
    // 29.55 and k is 18.55.
    const float sum = halfWidth * halfWidth / halfHeight;  // R + k
    const float radius = (sum + halfHeight) / 2;
    const float offset = (sum - halfHeight) / 2;
    return std::max(circle(p, {c.x, c.y + offset}, radius), circle(p, {c.x, c.y - offset}, radius));
}

// A ramp one pixel wide: an edge through the pixel centre gives 0.5, half a pixel further in gives
// 1 and half a pixel out gives 0. This is why distances have to be in pixels.
float coverage(float distance) { return std::clamp(0.5f - distance, 0.0f, 1.0f); }

// Paints each pixel on its own, laying the shapes over the background from back to front, so the
// order of the mix calls in at is the stacking order. Sizes scale with the height alone; the width
// only moves the centre.
class Picture {
public:
    Picture(int width, int height) : w_(static_cast<float>(width)), h_(static_cast<float>(height)) {}

    Color at(int x, int y) const
    {
        const Point p{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
        const float u = h_ / 100.0f;  // one unit: a hundredth of the height
        const Point eye{w_ / 2, h_ * 0.42f};

        Color c = background(p);
        // Kept before any shape is drawn, so that the margin of the stroke can put the bare
        // background back.
        const Color plain = c;
        c = mix(c, kRing, coverage(ring(p, eye, 30 * u, 0.8f * u)));
        // The absolute value turns the filled almond into an outline 3 units wide, centred on its
        // edge.
        c = mix(c, kSymbol, coverage(std::fabs(almond(p, eye, 23 * u, 11 * u)) - 1.5f * u));
        c = mix(c, kSymbol, coverage(ring(p, eye, 7.5f * u, 3 * u)));
        c = mix(c, kSymbol, coverage(circle(p, eye, 3 * u)));
        // The stroke, cut free of the eye by a margin of the background.
        const Point from{eye.x - 21 * u, eye.y - 17 * u}, to{eye.x + 21 * u, eye.y + 17 * u};
        // The cut must come after the eye and before the stroke: 7.5 units of background under a
        // stroke of 3.5 leave a gap of 2 on each side.
        c = mix(c, plain, coverage(segment(p, from, to, 7.5f * u)));
        c = mix(c, kAccent[2], coverage(segment(p, from, to, 3.5f * u)));

        // The mark: three rising bars on a base line.
        const float base = h_ * 0.86f;
        for (int i = 0; i < 3; ++i) {
            // Bar heights are 4, 7 and 10 units. y grows downwards, so a centre at base - halfH
            // stands each bar on the same line.
            const float halfH = (4.0f + 3.0f * static_cast<float>(i)) * u / 2;
            const Point center{w_ / 2 + (static_cast<float>(i) - 1) * 5.5f * u, base - halfH};
            c = mix(c, kAccent[i], coverage(roundedBox(p, center, 2 * u, halfH, 0.8f * u)));
        }
        c = mix(c, kRing, coverage(roundedBox(p, {w_ / 2, base + 1.2f * u}, 9 * u, 0.35f * u, 0.35f * u)));
        return c;
    }

private:
    Color background(Point p) const
    {
        const Color top{15, 23, 36}, bottom{27, 39, 56};
        const Color base = mix(top, bottom, p.y / h_);
        // Falls from 1 at the centre of the eye to 0 at 0.6 of the height away. The 0.42 must
        // match the eye's position in at, or the glow drifts off it.
        const float glow = std::max(0.0f, 1.0f - lengthOf(p.x - w_ / 2, p.y - h_ * 0.42f) / (0.6f * h_));
        return mix(base, Color{40, 58, 84}, 0.5f * glow * glow);
    }

    static constexpr Color kRing{58, 74, 99};
    static constexpr Color kSymbol{200, 212, 230};
    // One colour per bar, left to right; the last also colours the stroke through the eye.
    static constexpr Color kAccent[3] = {{43, 179, 163}, {61, 139, 253}, {240, 138, 36}};

    float w_, h_;
};

std::uint8_t toByte(float value) { return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 255.0f))); }

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <width> <height> <output.png>\n", argv[0]);
        return 2;
    }
    const int width = std::atoi(argv[1]);
    const int height = std::atoi(argv[2]);
    // atoi gives 0 for text that is not a number, so such arguments are turned away here too.
    if (width <= 0 || height <= 0) {
        std::fprintf(stderr, "%s: width and height must be positive\n", argv[0]);
        return 2;
    }
    try {
        const std::filesystem::path output = argv[3];
        // A bare file name has no parent path, and then there is no folder to make.
        if (output.has_parent_path()) std::filesystem::create_directories(output.parent_path());
        qb::Image image(width, height, qb::Image::RGBA8);
        const Picture picture(width, height);
        std::uint8_t* pixel = image.data();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x, pixel += 4) {
                const Color c = picture.at(x, y);
                pixel[0] = toByte(c.r);
                pixel[1] = toByte(c.g);
                pixel[2] = toByte(c.b);
                pixel[3] = 255;
            }
        qb::savePNG(image, output.string(), false);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    return 0;
}
