/*
 * Builds small image files byte by byte in memory and gives image tests a temporary data folder to
 * load them from. The builder functions chain calls on one little-endian byte buffer and return it
 * as a string, which a test can write through the fixture's folder. Sizes and formats go into the
 * headers as given, without a check against the pixel data, so a test can declare more than it
 * supplies.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "pxl/pxl_io.h"
#include "pxl/testing/file_layer.h"

namespace pxltest {

// Little-endian bytes of a synthetic image file.
class Bytes {
public:
    Bytes& u8(std::uint8_t v) { return put(&v, 1); }
    Bytes& u16(std::uint16_t v) { return put(&v, 2); }
    // Low byte first, and bits 24 to 31 are dropped: 0x012345 gives 45 23 01.
    Bytes& u24(std::uint32_t v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF).u8((v >> 16) & 0xFF); }
    Bytes& u32(std::uint32_t v) { return put(&v, 4); }
    Bytes& u64(std::uint64_t v) { return put(&v, 8); }
    Bytes& text(const std::string& t) { return put(t.data(), t.size()); }
    Bytes& fill(std::size_t n, std::uint8_t v)
    {
        data_.append(n, static_cast<char>(v));
        return *this;
    }
    // n bytes counting up from `first`
    Bytes& ramp(std::size_t n, std::uint8_t first = 0)
    {
        // The cast wraps after 255, so from first = 250 the seventh byte is 0.
        for (std::size_t i = 0; i < n; ++i) u8(static_cast<std::uint8_t>(first + i));
        return *this;
    }
    const std::string& str() const { return data_; }
    std::size_t size() const { return data_.size(); }

private:
    // Appends the value's bytes as they lie in memory, so u16, u32 and u64 give little-endian
    // output only on a little-endian host.
    Bytes& put(const void* p, std::size_t n)
    {
        data_.append(static_cast<const char*>(p), n);
        return *this;
    }
    std::string data_;
};

// A version-2 PVR: header words as given, then `data` bytes.
inline std::string pvr2(std::uint32_t height, std::uint32_t width, std::uint32_t mips, std::uint32_t flags,
                        std::uint32_t dataSize, std::uint32_t bitsPerPixel, std::size_t dataPresent)
{
    Bytes b;
    // The 52 is the header's own length: the 13 words written here and below, 4 bytes each.
    b.u32(52).u32(height).u32(width).u32(mips).u32(flags).u32(dataSize).u32(bitsPerPixel);
    b.u32(0).u32(0).u32(0).u32(0).u32(0x21525650).u32(1).ramp(dataPresent);
    return b.str();
}

inline std::string pvr3(std::uint64_t pixelFormat, std::uint32_t colourSpace, std::uint32_t height,
                        std::uint32_t width, std::uint32_t mipCount, std::uint32_t metadata, std::size_t dataPresent)
{
    Bytes b;
    b.u32(0x03525650).u32(0).u64(pixelFormat).u32(colourSpace).u32(0);
    b.u32(height).u32(width).u32(1).u32(1).u32(1).u32(mipCount).u32(metadata);
    // The metadata is present at its full declared length; only the pixel data can fall short.
    b.fill(metadata, 0xEE).ramp(dataPresent);
    return b.str();
}

// An ASTC file of w x h (depth 1) with the given block; `blocksPresent` 16-byte blocks follow.
inline std::string astc(std::uint8_t bw, std::uint8_t bh, std::uint8_t bd, std::uint32_t w, std::uint32_t h,
                        std::size_t blocksPresent, std::uint8_t seed = 0)
{
    Bytes b;
    b.u32(0x5CA1AB13).u8(bw).u8(bh).u8(bd).u24(w).u24(h).u24(1).ramp(blocksPresent * 16, seed);
    return b.str();
}

inline std::string tgaHeader(std::uint8_t type, std::int16_t w, std::int16_t h, std::uint8_t bits,
                             std::uint8_t descriptor, std::uint8_t idLength = 0)
{
    Bytes b;
    // The casts keep the bit pattern, so a width of -1 is written as FF FF. The fixed part is 18
    // bytes; the idLength filler bytes follow it.
    b.u8(idLength).u8(0).u8(type).fill(9, 0).u16(static_cast<std::uint16_t>(w)).u16(static_cast<std::uint16_t>(h));
    b.u8(bits).u8(descriptor).fill(idLength, 'i');
    return b.str();
}

// A BMP with a 40-byte information header; `rows` are the file's rows (padding included).
inline std::string bmp(std::int32_t w, std::int32_t h, std::uint16_t bits, const std::string& rows,
                       std::uint32_t compression = 0)
{
    Bytes b;
    // 54 is the 14-byte file header plus the 40-byte information header. A negative height keeps
    // its two's complement form: -2 becomes FE FF FF FF.
    b.u16(0x4D42).u32(0).u32(0).u32(54).u32(40).u32(static_cast<std::uint32_t>(w)).u32(static_cast<std::uint32_t>(h));
    b.u16(1).u16(bits).u32(compression).fill(20, 0);
    // A palette of 256 four-byte entries, all alike, so each index gives the same colour.
    if (bits == 8) b.fill(1024, 0x55);
    b.text(rows);
    return b.str();
}

// `resolution` comes without its line feed; the empty line before it ends the header.
inline std::string radiance(const std::string& resolution, const std::string& scanlines)
{
    return "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n" + resolution + "\n" + scanlines;
}

// A data folder for the image loaders, with a recording platform object.
class ImageFolder : public testing::Test {
protected:
    // Runs after the members are constructed, so the clearing done by `paths` can't undo it. A
    // derived fixture with its own SetUp must call this one.
    void SetUp() override { PXL::File::SetDataPath(data.path()); }
    std::string path(const std::string& relative) const { return data.path() + "/" + relative; }
    // Whether a line starting with `prefix` was logged.
    bool loggedStart(const std::string& prefix) const
    {
        for (const std::string& l : log.lines)
            if (l.compare(0, prefix.size(), prefix) == 0) return true;
        return false;
    }

    // Declared first, so destroyed last: the paths are cleared after the folder is gone.
    CleanPaths paths;
    TempFolder data;
    RecordingOS log;
};

}  // namespace pxltest
