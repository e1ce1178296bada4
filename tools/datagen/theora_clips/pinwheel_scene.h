#pragma once

#include <cstdint>
#include <vector>

namespace clipgen {

// One picture in Y'CbCr (studio range, BT.601) with its chroma planes at the clip's
// subsampling.
struct YCbCrFrame {
    int width = 0, height = 0;
    int chromaWidth = 0, chromaHeight = 0;
    std::vector<std::uint8_t> y, cb, cr;
};

// Textured pinwheels turning in front of a drifting textured background. Frame t of the
// sequence is a pure function of t, the frame size and the chroma layout, so two runs
// give the same pictures.
class PinwheelScene {
public:
    PinwheelScene(int width, int height);

    // Renders frame t; halfChroma selects 4:2:0 planes, else 4:4:4.
    void render(int t, bool halfChroma, YCbCrFrame& out) const;

private:
    struct Wheel {
        float cx, cy, radius;
        int blades;
        float degreesPerFrame;
        int textureOffset;
    };
    struct Rgb {
        float r, g, b;
    };
    struct Turn {
        float c, s;  // cosine and sine of a wheel's angle in the frame
    };

    Rgb background(float x, float y) const;
    Rgb texel(float u, float v, int offset) const;
    // Colour of the picture at (x, y) in frame t, the wheels turned as given.
    Rgb shade(float x, float y, int t, const Turn* turns) const;

    int width_, height_;
    std::vector<Wheel> wheels_;
    static constexpr int kTextureSize = 256;  // a power of two
    std::vector<Rgb> texture_;  // tileable, kTextureSize^2
};

}  // namespace clipgen
