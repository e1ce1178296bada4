#include "vcm/rgbe_image.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace vcm {

namespace {

[[noreturn]] void fail(const std::string& name, const std::string& why)
{
    throw std::runtime_error("Could not read the RGBE picture " + name + ": " + why);
}

// The next header line (without its line feed); false at the end of the bytes.
bool nextLine(const std::vector<std::uint8_t>& bytes, std::size_t& at, std::string& line)
{
    if (at >= bytes.size()) return false;
    const auto end = std::find(bytes.begin() + std::ptrdiff_t(at), bytes.end(), std::uint8_t('\n'));
    line.assign(bytes.begin() + std::ptrdiff_t(at), end);
    at = std::size_t(end - bytes.begin()) + 1;
    return true;
}

void readScanline(const std::vector<std::uint8_t>& bytes, std::size_t& at, std::int32_t width,
                  std::vector<std::uint8_t>& line, const std::string& name)
{
    const auto need = [&](std::size_t n) {
        if (bytes.size() - at < n) fail(name, "the file ends inside a scanline");
    };
    need(4);
    const bool runs = width >= 8 && width < 32768 && bytes[at] == 2 && bytes[at + 1] == 2 &&
                      ((bytes[at + 2] << 8) | bytes[at + 3]) == width;
    if (!runs) {
        need(std::size_t(width) * 4);
        std::copy_n(bytes.begin() + std::ptrdiff_t(at), width * 4, line.begin());
        at += std::size_t(width) * 4;
        return;
    }
    at += 4;
    for (int channel = 0; channel < 4; ++channel) {
        for (std::int32_t x = 0; x < width;) {
            need(1);
            std::int32_t count = bytes[at++];
            const bool run = count > 128;
            if (run) count -= 128;
            if (count == 0 || x + count > width) fail(name, "a run passes the end of its scanline");
            need(run ? 1 : std::size_t(count));
            for (std::int32_t k = 0; k < count; ++k, ++x)
                line[std::size_t(x) * 4 + channel] = run ? bytes[at] : bytes[at + std::size_t(k)];
            at += run ? 1 : std::size_t(count);
        }
    }
}

}  // namespace

void toRgbe(const float rgb[3], std::uint8_t out[4])
{
    const float v = std::max({rgb[0], rgb[1], rgb[2]});
    if (!(v > 1e-32f)) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    int e = 0;
    const float scale = std::frexp(v, &e) * 256.0f / v;
    for (int c = 0; c < 3; ++c) out[c] = std::uint8_t(std::clamp(rgb[c] * scale, 0.0f, 255.0f));
    out[3] = std::uint8_t(e + 128);
}

void fromRgbe(const std::uint8_t in[4], float rgb[3])
{
    if (in[3] == 0) {
        rgb[0] = rgb[1] = rgb[2] = 0.0f;
        return;
    }
    const float f = std::ldexp(1.0f, int(in[3]) - (128 + 8));
    for (int c = 0; c < 3; ++c) rgb[c] = (float(in[c]) + 0.5f) * f;
}

HdrImage decodeRgbe(const std::vector<std::uint8_t>& bytes, const std::string& name)
{
    std::size_t at = 0;
    std::string line;
    if (!nextLine(bytes, at, line) || line.rfind("#?", 0) != 0) fail(name, "no \"#?\" signature");
    while (true) {
        if (!nextLine(bytes, at, line)) fail(name, "the header does not end");
        if (line.empty()) break;
        if (line.rfind("FORMAT=", 0) == 0 && line != "FORMAT=32-bit_rle_rgbe")
            fail(name, "format " + line.substr(7) + " is not RGBE");
    }
    if (!nextLine(bytes, at, line)) fail(name, "no size line");
    HdrImage image;
    char yAxis[3] = {}, xAxis[3] = {};
    if (std::sscanf(line.c_str(), "%2s %d %2s %d", yAxis, &image.height, xAxis, &image.width) != 4 ||
        std::string(yAxis) != "-Y" || std::string(xAxis) != "+X" || image.width <= 0 || image.height <= 0 ||
        image.width > 65536 || image.height > 65536)
        fail(name, "size line \"" + line + "\" is not \"-Y <height> +X <width>\"");
    image.pixels.resize(std::size_t(image.width) * image.height * 4);
    std::vector<std::uint8_t> scanline(std::size_t(image.width) * 4);
    for (std::int32_t y = 0; y < image.height; ++y) {
        readScanline(bytes, at, image.width, scanline, name);
        for (std::int32_t x = 0; x < image.width; ++x) {
            float* p = &image.pixels[(std::size_t(y) * image.width + x) * 4];
            fromRgbe(&scanline[std::size_t(x) * 4], p);
            p[3] = 1.0f;
        }
    }
    return image;
}

HdrImage readRgbe(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) fail(path, "it cannot be opened");
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return decodeRgbe(bytes, path);
}

std::vector<std::uint8_t> encodeRgbe(const HdrImage& image)
{
    const std::string header = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(image.height) + " +X " +
                               std::to_string(image.width) + "\n";
    std::vector<std::uint8_t> bytes(header.begin(), header.end());
    for (std::size_t p = 0; p + 3 < image.pixels.size(); p += 4) {
        std::uint8_t e[4];
        toRgbe(&image.pixels[p], e);
        bytes.insert(bytes.end(), e, e + 4);
    }
    return bytes;
}

void writeRgbe(const HdrImage& image, const std::string& path)
{
    const std::vector<std::uint8_t> bytes = encodeRgbe(image);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!file) throw std::runtime_error("Could not write the RGBE picture " + path);
}

}  // namespace vcm
