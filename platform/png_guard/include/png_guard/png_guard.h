#pragma once

#include <png.h>

#include <csetjmp>

namespace pngguard {

// Where libpng's error handler leaves the library's message before it jumps back to the
// step in progress (see guarded).
struct ErrorSlot {
    char message[256] = "";
};

// Read structures (png, info) whose errors go to `slot`; either pointer is null when
// libpng could not create it. Destroyed together.
struct ReadStructs {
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
