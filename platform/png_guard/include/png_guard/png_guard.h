#pragma once

#include <png.h>

#include <csetjmp>
#include <cstdint>

namespace pngguard {

// Where libpng's error handler leaves the library's message before it jumps back to the
// step in progress (see guarded).
struct ErrorSlot {
    char message[256] = "";
};

// Read structures (png, info) whose errors go to `slot`; either pointer is null when
// libpng could not create it. Destroyed together. The text chunks (tEXt, zTXt, iTXt) are
// skipped unread, and no other chunk may take more than kChunkLimit bytes: libpng takes
// the size a chunk declares before it finds out whether the bytes are there.
struct ReadStructs {
    static constexpr std::uint32_t kChunkLimit = 1 << 20;

    explicit ReadStructs(ErrorSlot& slot);
    ~ReadStructs();
    ReadStructs(const ReadStructs&) = delete;
    ReadStructs& operator=(const ReadStructs&) = delete;

    png_structp png = nullptr;
    png_infop info = nullptr;
};

struct WriteStructs {
    explicit WriteStructs(ErrorSlot& slot);
    ~WriteStructs();
    WriteStructs(const WriteStructs&) = delete;
    WriteStructs& operator=(const WriteStructs&) = delete;

    png_structp png = nullptr;
    png_infop info = nullptr;
};

// A libpng error unless the `remaining` bytes after the header (png_read_info done, before
// any transform is set) can hold the image the header declares: deflate makes at most
// kMaxInflation bytes of one, so a larger image would only be found missing after its rows
// were allocated. Call it inside a guarded step.
constexpr std::uint64_t kMaxInflation = 1032;
void requireImageFits(png_structp png, png_infop info, std::uint64_t remaining);

// Runs one libpng step; false after a libpng error (the message is in the slot). The step
// may only call libpng and the caller's I/O callbacks: the jump back skips its frames, so
// no object with a destructor may live in them.
template <typename Step>
bool guarded(png_structp png, const Step& step)
{
    if (setjmp(png_jmpbuf(png))) return false;
    step();
    return true;
}

}  // namespace pngguard
