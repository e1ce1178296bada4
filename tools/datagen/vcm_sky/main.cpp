// Writes the path tracer's sky: a 256 x 128 latitude-longitude picture, a warm horizon
// fading to a blue zenith over a darker ground, with one small bright sun.
#include <cmath>
#include <cstdio>
#include <exception>

#include "vcm/rgbe_image.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: vcm_skygen <out.hdr>\n");
        return 2;
    }
    constexpr float kPi = 3.14159265f;
    vcm::HdrImage sky;
    sky.width = 256;
    sky.height = 128;
    sky.pixels.resize(std::size_t(sky.width) * sky.height * 4);
    for (int y = 0; y < sky.height; ++y) {
        // Row 0 is the top of the sky. Sampling at pixel centres puts it at about 89.3 degrees,
        // just short of the zenith.
        const float elevation = kPi / 2 - kPi * (float(y) + 0.5f) / float(sky.height);
        for (int x = 0; x < sky.width; ++x) {
            const float azimuth = 2 * kPi * (float(x) + 0.5f) / float(sky.width);
            float* p = &sky.pixels[(std::size_t(y) * sky.width + x) * 4];
            const float up = std::sin(elevation);
            if (up >= 0) {
                // The square root keeps the warm band narrow: at up = 0.25 the blend is already
                // half zenith colour.
                const float t = std::pow(up, 0.5f);
                p[0] = 0.30f * (1 - t) + 0.08f * t;
                p[1] = 0.26f * (1 - t) + 0.12f * t;
                p[2] = 0.20f * (1 - t) + 0.24f * t;
            } else {
                p[0] = 0.06f, p[1] = 0.05f, p[2] = 0.04f;
            }
            const float sunAzimuth = 1.2f, sunElevation = 0.6f;
            // The dot product of two unit directions, so it is the cosine of the angle to the sun.
            const float cosAngle = std::sin(elevation) * std::sin(sunElevation) +
                                   std::cos(elevation) * std::cos(sunElevation) * std::cos(azimuth - sunAzimuth);
            // Cosine 0.9985 is about 3.1 degrees, a disc some four rows high. It must follow the
            // sky colour, which it replaces, and its values above 1 are meant for a high-range
            // picture.
            if (cosAngle > 0.9985f) p[0] = 6.0f, p[1] = 5.6f, p[2] = 5.0f;
            p[3] = 1;
        }
    }
    try {
        vcm::writeRgbe(sky, argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
