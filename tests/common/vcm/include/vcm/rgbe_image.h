#pragma once
// Radiance RGBE pictures: the path tracer's sky and its generator.
#include <cstdint>
#include <string>
#include <vector>

namespace vcm {

// Row-major from the top row, four floats per pixel (r, g, b, 1).
struct HdrImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<float> pixels;
};

// Reads a "-Y <h> +X <w>" picture in flat or run-length scanlines (the decoder of
// rgbe/rgbe_decode.h); throws std::runtime_error naming the file on anything else, a size
// beyond the decoder's limits or the bytes present, a short file or a run past the end of a
// scanline.
HdrImage readRgbe(const std::string& path);
HdrImage decodeRgbe(const std::vector<std::uint8_t>& bytes, const std::string& name);
// Flat scanlines; throws std::runtime_error when the file cannot be written.
void writeRgbe(const HdrImage& image, const std::string& path);
std::vector<std::uint8_t> encodeRgbe(const HdrImage& image);

// One pixel's four bytes and back.
void toRgbe(const float rgb[3], std::uint8_t out[4]);
void fromRgbe(const std::uint8_t in[4], float rgb[3]);

}  // namespace vcm
