// The n-body test's media: the initial bodies of a disk galaxy and the star-field sky.
//
//   nbody_gen bodies <count> <seed> <positions.dat> <velocities.dat>
//   nbody_gen sky <face size> <output.png>
//
// The bodies are float4 records (16 bytes per body, little-endian, no header). The sky is an
// 8-bit RGB horizontal cross of the six cube faces (4 x 3 faces), black outside the cross;
// stars come from a hash of the direction, so they meet across the face seams.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>

#include "nbody/bodies.h"
#include "qb/image.h"
#include "qb/image_files.h"

namespace {

void writeFloats(const std::string& path, const std::vector<float>& values)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size() * sizeof(float)));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::uint32_t hash3(std::int32_t x, std::int32_t y, std::int32_t z)
{
    std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u ^
                      static_cast<std::uint32_t>(z) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}

struct Direction {
    float x, y, z;
};

// The cube point of a texel of the cross, or false outside the six faces. (s, t) run over
// the whole image from 0 to 1, t upwards.
bool crossDirection(float s, float t, Direction& d)
{
    const int column = static_cast<int>(s * 4.0f), row = static_cast<int>(t * 3.0f);
    const float a = s * 4.0f - static_cast<float>(column), b = t * 3.0f - static_cast<float>(row);
    const float sa = 2.0f * a - 1.0f, sb = 2.0f * b - 1.0f;
    if (row == 1) {
        switch (column) {
        case 0: d = {-1.0f, sb, -sa}; return true;
        case 1: d = {sa, sb, -1.0f}; return true;
        case 2: d = {1.0f, sb, sa}; return true;
        case 3: d = {-sa, sb, 1.0f}; return true;
        default: return false;
        }
    }
    if (column != 1) return false;
    if (row == 2) {
        d = {sa, 1.0f, sb};
        return true;
    }
    if (row == 0) {
        d = {sa, -1.0f, 1.0f - 2.0f * b};
        return true;
    }
    return false;
}

void writeSky(int face, const std::string& path)
{
    const int width = 4 * face, height = 3 * face;
    qb::Image image(width, height, qb::Image::RGB8);
    std::uint8_t* pixels = image.data();
    const float cells = static_cast<float>(face) * 0.7f;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Direction d{};
            const float s = (static_cast<float>(x) + 0.5f) / static_cast<float>(width);
            const float t = 1.0f - (static_cast<float>(y) + 0.5f) / static_cast<float>(height);
            if (!crossDirection(s, t, d)) continue;
            const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            d = {d.x / len, d.y / len, d.z / len};
            // a faint band of dust and glow, and scattered stars
            const float band = std::exp(-8.0f * (d.z + 0.3f * d.x) * (d.z + 0.3f * d.x));
            const float glow = 0.5f + 0.5f * std::sin(5.0f * d.x + 3.0f * d.y) * std::cos(4.0f * d.z - 2.0f * d.y);
            float r = 10.0f + 30.0f * band * glow, g = 8.0f + 18.0f * band * glow, b = 22.0f + 40.0f * band;
            const std::uint32_t h = hash3(static_cast<std::int32_t>(std::floor(d.x * cells)),
                                          static_cast<std::int32_t>(std::floor(d.y * cells)),
                                          static_cast<std::int32_t>(std::floor(d.z * cells)));
            if ((h & 0xFFu) < 6u) {
                const float star = 120.0f + static_cast<float>((h >> 8) & 0x7Fu);
                const float tint = static_cast<float>((h >> 16) & 0x3Fu);
                r += star;
                g += star - tint * 0.5f;
                b += star - tint + 30.0f;
            }
            std::uint8_t* p = pixels + (static_cast<std::size_t>(y) * width + x) * 3;
            p[0] = static_cast<std::uint8_t>(std::fmin(r, 255.0f));
            p[1] = static_cast<std::uint8_t>(std::fmin(g, 255.0f));
            p[2] = static_cast<std::uint8_t>(std::fmin(b, 255.0f));
        }
    }
    qb::savePNG(image, path, false);
}

int usage(const char* program)
{
    std::fprintf(stderr, "usage: %s bodies <count> <seed> <positions.dat> <velocities.dat>\n"
                         "       %s sky <face size> <output.png>\n",
                 program, program);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        const std::string mode = argc > 1 ? argv[1] : "";
        if (mode == "bodies" && argc == 6) {
            const long count = std::atol(argv[2]);
            if (count <= 0) return usage(argv[0]);
            const nbody::Galaxy galaxy =
                nbody::makeDiskGalaxy(static_cast<std::size_t>(count), static_cast<std::uint32_t>(std::atol(argv[3])));
            writeFloats(argv[4], galaxy.positions);
            writeFloats(argv[5], galaxy.velocities);
            return 0;
        }
        if (mode == "sky" && argc == 4) {
            const int face = std::atoi(argv[2]);
            if (face <= 0) return usage(argv[0]);
            writeSky(face, argv[3]);
            return 0;
        }
        return usage(argv[0]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
}
