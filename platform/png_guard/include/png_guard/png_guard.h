#pragma once

#include <png.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The one PNG reader and writer of the plug-in libraries. libpng errors come back from
// setjmp as a Status with the library's message, never as abort().
namespace pngguard {

// A larger width or height is refused as corrupt before anything is allocated.
constexpr std::uint32_t kMaxSide = 16384;
// Deflate makes at most this many bytes of one: an image the bytes after its header cannot
// hold is refused before its rows are allocated.
constexpr std::uint64_t kMaxInflation = 1032;

// Where a PNG's bytes come from. read fills exactly `count` bytes or answers false;
// remaining is how many bytes are left.
class Source {
public:
    virtual ~Source() = default;
    virtual bool read(unsigned char* out, std::size_t count) = 0;
    virtual std::uint64_t remaining() const = 0;
};

// Where a written PNG's bytes go; write answers false when they could not be written.
class Sink {
public:
    virtual ~Sink() = default;
    virtual bool write(const unsigned char* data, std::size_t count) = 0;
    virtual void flush() = 0;
};

enum class Status {
    Ok,
    NotPng,        // the first 8 bytes are not the signature, or there are fewer
    NoPngStruct,   // libpng could not create its structure
    NoInfoStruct,  // nor its info structure
    Unsupported,   // a pixel layout that Layout::AsStored refuses
    Failed,        // libpng's error (corrupt, truncated, too large, a failed write): see message
};

// How the rows come out.
enum class Layout {
    AsStored,  // 8-bit grey, RGB or RGBA as stored; anything else is Unsupported
    Expanded,  // 8-bit RGB or RGBA: palettes, low-depth and 16-bit samples, transparency and grey expanded
};

// The image as the rows come out.
struct Header {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int colourType = 0;
    int channels = 0;
    std::size_t rowBytes = 0;
};

// One PNG read from a source, in order: readHeader, readRows, then readEnd for the chunks
// after the image (optional). Text chunks are skipped unread; no other chunk may take more
// than 1 MiB. After a failed step the reader is done. One thread.
class Reader {
public:
    explicit Reader(Source& source);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // The signature, the header and the transforms of the layout.
    Status readHeader(Layout layout);
    const Header& header() const { return header_; }
    // rows[i] receives row i of the PNG (header().rowBytes bytes); one per row.
    Status readRows(const std::vector<png_bytep>& rows);
    Status readEnd();
    // libpng's message after Failed.
    const char* message() const;

private:
    struct State;
    std::unique_ptr<State> state_;
    Header header_;
};

// Row i of the PNG inside an image of `height` rows of `stride` bytes at `base`; flipped,
// the first PNG row is the last image row.
std::vector<png_bytep> rowPointers(unsigned char* base, std::size_t stride, std::uint32_t height, bool flip);

struct Text {
    const char* key;
    const char* text;
};

// An 8-bit image to write; rows as rowPointers gives them. bgr: 3-byte pixels are stored
// blue first and written red first.
struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int colourType = PNG_COLOR_TYPE_RGB;
    std::vector<png_bytep> rows;
    bool bgr = false;
    std::vector<Text> texts;  // uncompressed, before the image data
};

// Writes the picture to the sink; after Failed, `message` holds libpng's message.
Status write(const Picture& picture, Sink& sink, std::string& message);

}  // namespace pngguard
