#pragma once

#include <cstdint>
#include <string>

namespace lx {
namespace testing {

// PNG files for tests of PNG readers, built chunk by chunk so that a chunk may declare more
// than it holds.

inline std::uint32_t pngCrc(const std::string& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc ^ 0xFFFFFFFFu;
}

inline std::string bigEndian32(std::uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// A whole chunk: its length, type, data and CRC.
inline std::string pngChunk(const std::string& type, const std::string& data)
{
    return bigEndian32(static_cast<std::uint32_t>(data.size())) + type + data + bigEndian32(pngCrc(type + data));
}

// The signature and the IHDR chunk of an 8-bit image of colour type `colourType` (2: RGB).
inline std::string pngHead(std::uint32_t width, std::uint32_t height, int colourType = 2)
{
    const std::string ihdr = bigEndian32(width) + bigEndian32(height) + static_cast<char>(8) +
                             static_cast<char>(colourType) + std::string(3, '\0');
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr);
}

// A 1x1 image whose next chunk, a tEXt, declares `declared` bytes and holds 7 (48 bytes in all).
inline std::string pngWithOversizeText(std::uint32_t declared)
{
    return pngHead(1, 1) + bigEndian32(declared) + "tEXt" + std::string("Title\0x", 7);
}

// A width x height image whose first IDAT chunk is empty (the pixels missing), then IEND.
inline std::string pngWithoutPixels(std::uint32_t width, std::uint32_t height)
{
    return pngHead(width, height) + pngChunk("IDAT", "") + pngChunk("IEND", "");
}

}  // namespace testing
}  // namespace lx
