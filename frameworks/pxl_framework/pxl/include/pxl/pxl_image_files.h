#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace PXL {

// A bounded little-endian reader over bytes held elsewhere. A read that asks for more than
// remains consumes nothing and fails.
class ByteCursor {
public:
    ByteCursor(const unsigned char* data, std::size_t size) : m_data(data), m_size(size) {}

    std::size_t remaining() const { return m_size - m_position; }
    std::size_t position() const { return m_position; }
    const unsigned char* here() const { return m_data + m_position; }
    bool read(void* out, std::size_t count);
    bool skip(std::size_t count);
    void stepBack();  // undoes the last byte read; at the start it stays there
    bool u8(std::uint8_t& value) { return read(&value, 1); }
    bool u16(std::uint16_t& value) { return read(&value, 2); }
    bool u32(std::uint32_t& value) { return read(&value, 4); }
    bool u64(std::uint64_t& value) { return read(&value, 8); }

private:
    const unsigned char* m_data;
    std::size_t m_size;
    std::size_t m_position = 0;
};

// The version-3 PVR header, with the values it holds before a read.
struct PvrHeaderV3 {
    static constexpr std::uint32_t kVersion = 0x03525650;
    static constexpr std::size_t kSize = 52;

    std::uint32_t version = kVersion;
    std::uint32_t flags = 0;
    std::uint64_t pixelFormat = ~std::uint64_t{0};
    std::uint32_t colourSpace = 0;
    std::uint32_t channelType = 0;
    std::uint32_t height = 1;
    std::uint32_t width = 1;
    std::uint32_t depth = 1;
    std::uint32_t surfaces = 1;
    std::uint32_t faces = 1;
    std::uint32_t mipCount = 1;  // levels, the top one included
    std::uint32_t metadataSize = 0;

    bool Read(ByteCursor& in);
};

// An ASTC file with its nine "<base>_mip_N.astc" files (base: the name before its first
// '.'): the top level's blocks followed by those of the mip files, or null, logged, when
// a file is missing, short or not ASTC. mipCount counts the mip files read.
std::unique_ptr<unsigned char[]> ParseAstcFile(const std::string& name, std::uint64_t& size, std::uint32_t& width,
                                               std::uint32_t& height, std::uint32_t& mipCount);

// A Radiance picture as RGBA floats (alpha 0), rows top to bottom.
struct RadianceImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::unique_ptr<float[]> pixels;  // width x height x 4
};
// Reads `path` (opened directly, not through the read paths). False, logged, for a file
// that is not a Radiance picture, too large, or that ends before its last scanline.
bool LoadRadianceHDR(const std::string& path, RadianceImage& out);
// One scanline of width RGBE pixels into scanline (width x 4 bytes): adaptive run-length
// or flat. False when the bytes end first or a run is malformed.
bool ReadRgbeScanline(unsigned char* scanline, int width, ByteCursor& in);
bool ReadRgbeFlatScanline(unsigned char* scanline, int width, ByteCursor& in);
void RgbeToFloat(const unsigned char* scanline, int width, float* out);

}  // namespace PXL
