#pragma once

// Ogg clips reshaped page by page, for the video reader's hostile-input cases: the pages of
// a clip, a changed identification header (the CRC made right again) and a clip put back
// together from pages.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace pxltest {

// One page as its bytes: the 27-byte head, the segment table and the body.
using OggPage = std::string;

inline std::string readBinaryFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<OggPage> splitOggPages(const std::string& clip)
{
    std::vector<OggPage> pages;
    std::size_t at = 0;
    while (at + 27 <= clip.size()) {
        if (clip.compare(at, 4, "OggS") != 0) throw std::runtime_error("no Ogg page at " + std::to_string(at));
        const std::size_t segments = static_cast<unsigned char>(clip[at + 26]);
        std::size_t body = 0;
        for (std::size_t i = 0; i < segments; ++i) body += static_cast<unsigned char>(clip[at + 27 + i]);
        const std::size_t size = 27 + segments + body;
        if (at + size > clip.size()) throw std::runtime_error("a cut Ogg page");
        pages.push_back(clip.substr(at, size));
        at += size;
    }
    return pages;
}

inline std::string joinOggPages(const std::vector<OggPage>& pages)
{
    std::string clip;
    for (const OggPage& p : pages) clip += p;
    return clip;
}

// Recomputes the page's checksum (CRC-32, polynomial 0x04c11db7, MSB first, over the page
// with its checksum field zero).
inline void fixOggChecksum(OggPage& page)
{
    for (int i = 22; i < 26; ++i) page[i] = 0;
    std::uint32_t crc = 0;
    for (unsigned char c : page) {
        crc ^= std::uint32_t{c} << 24;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    for (int i = 0; i < 4; ++i) page[22 + i] = static_cast<char>((crc >> (8 * i)) & 0xFF);
}

// Fields of the Theora identification header, the only packet of a clip's first page: big
// endian, at these offsets into the packet.
struct TheoraHeaderField {
    std::size_t offset;
    std::size_t bytes;
};
constexpr TheoraHeaderField kFrameWidthInBlocks{10, 2}, kFrameHeightInBlocks{12, 2}, kPictureWidth{14, 3},
    kPictureHeight{17, 3}, kColourSpace{36, 1};

inline void setTheoraHeaderField(OggPage& firstPage, TheoraHeaderField field, std::uint32_t value)
{
    const std::size_t packet = 27 + static_cast<unsigned char>(firstPage[26]);
    if (firstPage.compare(packet, 7, "\x80theora") != 0) throw std::runtime_error("not a Theora first page");
    for (std::size_t i = 0; i < field.bytes; ++i)
        firstPage[packet + field.offset + i] = static_cast<char>((value >> (8 * (field.bytes - 1 - i))) & 0xFF);
    fixOggChecksum(firstPage);
}

// The first page declaring frames of width x height pixels (multiples of 16).
inline void setTheoraFrameSize(OggPage& firstPage, std::uint32_t width, std::uint32_t height)
{
    setTheoraHeaderField(firstPage, kFrameWidthInBlocks, width / 16);
    setTheoraHeaderField(firstPage, kFrameHeightInBlocks, height / 16);
    setTheoraHeaderField(firstPage, kPictureWidth, width);
    setTheoraHeaderField(firstPage, kPictureHeight, height);
}

// The clip with its first page (the Theora stream's beginning) twice, the copy numbered
// `sequence` in the stream's page order.
inline std::string withFirstPageTwice(const std::string& clip, std::uint32_t sequence)
{
    std::vector<OggPage> pages = splitOggPages(clip);
    OggPage copy = pages.front();
    for (int i = 0; i < 4; ++i) copy[18 + i] = static_cast<char>((sequence >> (8 * i)) & 0xFF);
    fixOggChecksum(copy);
    pages.insert(pages.begin() + 1, copy);
    return joinOggPages(pages);
}

}  // namespace pxltest
