#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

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

// The signature and the IHDR chunk of an image of colour type `colourType` (2: RGB).
inline std::string pngHead(std::uint32_t width, std::uint32_t height, int colourType = 2, int bitDepth = 8)
{
    const std::string ihdr = bigEndian32(width) + bigEndian32(height) + static_cast<char>(bitDepth) +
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

// `bytes` as a zlib stream of stored (uncompressed) deflate blocks.
inline std::string zlibStored(const std::string& bytes)
{
    std::string out("\x78\x01", 2);
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : bytes) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    std::size_t at = 0;
    do {
        const std::size_t n = std::min<std::size_t>(65535, bytes.size() - at);
        out += static_cast<char>(at + n == bytes.size() ? 1 : 0);
        out += {static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(~n), static_cast<char>(~n >> 8)};
        out += bytes.substr(at, n);
        at += n;
    } while (at < bytes.size());
    return out + bigEndian32(b << 16 | a);
}

// A whole, valid PNG: `pixels` holds the rows one after the other without filter bytes
// (all zero when empty); `palette` (RGB triples) and `transparency` become PLTE and tRNS.
inline std::string pngImage(std::uint32_t width, std::uint32_t height, int bitDepth, int colourType,
                            std::string pixels = "", const std::string& palette = "",
                            const std::string& transparency = "")
{
    const int channels[] = {1, 0, 3, 1, 2, 0, 4};
    const std::size_t rowBytes = (std::size_t{width} * channels[colourType] * bitDepth + 7) / 8;
    if (pixels.empty()) pixels.assign(rowBytes * height, '\0');
    std::string raw;
    for (std::uint32_t y = 0; y < height; ++y) raw += '\0' + pixels.substr(y * rowBytes, rowBytes);
    std::string png = pngHead(width, height, colourType, bitDepth);
    if (!palette.empty()) png += pngChunk("PLTE", palette);
    if (!transparency.empty()) png += pngChunk("tRNS", transparency);
    return png + pngChunk("IDAT", zlibStored(raw)) + pngChunk("IEND", "");
}

struct HostilePng {
    const char* name;
    std::string content;
    const char* message;  // the start of the reader's error
};

// Files of a few dozen bytes that declare gigabytes: a PNG reader refuses each before it
// allocates what they declare.
inline std::vector<HostilePng> hostilePngs()
{
    return {
        {"text chunk of 2^31 - 1 bytes", pngWithOversizeText(0x7FFFFFFF), "unexpected end of file"},
        {"16384 x 16384 without pixels", pngWithoutPixels(16384, 16384), "16384x16384 pixels cannot come from the "},
        {"4096 x 4096 without pixels", pngWithoutPixels(4096, 4096), "4096x4096 pixels cannot come from the "},
    };
}

}  // namespace testing
}  // namespace lx
