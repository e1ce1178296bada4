/*
 * Reads and writes PNG pictures through the pngguard wrapper, which sees the program's own data
 * only through two small adapters: CursorSource feeds it from an asset's bytes and FileSink passes
 * its output to a C file. ReadPng goes header, allocation, rows, end, since the header supplies
 * the row size that the buffer needs. SavePng describes the caller's pixels by row pointers, so
 * flipping needs no copy, and closes the file itself.
 */
#include <cstdio>
#include <vector>

#include "image_decode.h"
#include "png_guard/png_guard.h"
#include "pxl/pxl_image.h"
#include "pxl/pxl_os.h"

namespace PXL {

namespace {

// Holds a reference, so the cursor must outlive the source; reading through the source also moves
// that cursor.
class CursorSource : public pngguard::Source {
public:
    explicit CursorSource(ByteCursor& in) : in_(in) {}
    bool read(unsigned char* out, std::size_t count) override { return in_.read(out, count); }
    std::uint64_t remaining() const override { return in_.remaining(); }

private:
    ByteCursor& in_;
};

// Borrows the file and never closes it; SavePng does that after the write.
class FileSink : public pngguard::Sink {
public:
    explicit FileSink(FILE* file) : file_(file) {}
    bool write(const unsigned char* data, std::size_t count) override
    {
        // A short write, such as on a full disk, counts as failure.
        return std::fwrite(data, 1, count, file_) == count;
    }
    void flush() override { std::fflush(file_); }

private:
    FILE* file_;
};

// Maps what the reader reports to an image format; four channels take the default branch.
std::int32_t formatOfChannels(int channels)
{
    switch (channels) {
    case 1: return IMAGE_FORMAT_I8;
    case 2: return IMAGE_FORMAT_IA88;
    case 3: return IMAGE_FORMAT_RGB888;
    default: return IMAGE_FORMAT_RGBA8888;
    }
}

// The channels of a format SavePng writes, 0 for any other.
int savedChannels(std::int32_t format)
{
    switch (format) {
    case IMAGE_FORMAT_RGB888:
    case IMAGE_FORMAT_BGR888: return 3;
    case IMAGE_FORMAT_RGBA8888: return 4;
    default: return 0;
    }
}

}  // namespace

// Pixels are kept only if the rows and the end of the file both read without error; otherwise the
// buffer is released, though the size and format fields stay set.
bool ReadPng(const std::string& name, DecodedImage& out)
{
    AssetBytes file(name);
    if (!file.ok()) return false;
    ByteCursor in = file.cursor();
    CursorSource source(in);
    pngguard::Reader reader(source);
    switch (reader.readHeader(pngguard::Layout::Expanded)) {
    case pngguard::Status::Ok: break;
    case pngguard::Status::NotPng: return ImageError("not a PNG file: %s", name.c_str());
    case pngguard::Status::NoPngStruct:
    case pngguard::Status::NoInfoStruct: return ImageError("libpng structures not created for %s", name.c_str());
    default: return ImageError("PNG %s: %s", name.c_str(), reader.message());
    }

    // A reference into the reader, so it is usable only while reader lives.
    const pngguard::Header& header = reader.header();
    out.width = header.width;
    out.height = header.height;
    out.format = formatOfChannels(header.channels);
    out.rowPitch = header.rowBytes;
    if (!out.Allocate(std::uint64_t{header.rowBytes} * header.height)) return ImageError("no memory for %s", name.c_str());
    if (reader.readRows(pngguard::rowPointers(out.pixels.get(), header.rowBytes, header.height, false)) !=
            pngguard::Status::Ok ||
        reader.readEnd() != pngguard::Status::Ok) {
        out.pixels.reset();
        return ImageError("PNG %s: %s", name.c_str(), reader.message());
    }
    return true;
}

// Expects rows padded to a multiple of 4 bytes. Path, format and file are checked before any
// encoding, so a refused format does not create or truncate the file.
bool Image::SavePng(const char* path, std::uint32_t width, std::uint32_t height, const unsigned char* pixels,
                    std::int32_t format, bool flipVertical)
{
    if (!path || !*path) return false;
    const int channels = savedChannels(format);
    if (channels == 0) return ImageError("PNG of format %d is not written: %s", format, path);
    FILE* file = OpenFile(path, "wb");
    if (!file) {
        if (g_os) g_os->Log("couldn't write a %s", path);
        return false;
    }
    pngguard::Picture picture;
    picture.width = width;
    picture.height = height;
    picture.colourType = channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    // The picture is described as RGB even for BGR pixels; this flag tells the writer that red and
    // blue are swapped in memory.
    picture.bgr = format == IMAGE_FORMAT_BGR888;
    // Rounds the row up to 4 bytes: 5 pixels of 3 channels take 15 bytes and a stride of 16. A
    // caller with tightly packed rows of such a width would get skewed output.
    const std::size_t stride = (std::size_t{width} * channels + 3) / 4 * 4;
    picture.rows = pngguard::rowPointers(const_cast<unsigned char*>(pixels), stride, height, flipVertical);
    FileSink sink(file);
    std::string message;
    const pngguard::Status status = pngguard::write(picture, sink, message);
    // For these two results a fixed text replaces whatever the writer left in message.
    if (status == pngguard::Status::NoPngStruct || status == pngguard::Status::NoInfoStruct)
        message = "libpng structures not created";
    // Closed whatever the status, so the handle is not leaked. The result matters because buffered
    // bytes may reach the disk only now and fail there.
    const bool closed = std::fclose(file) == 0;
    if (status != pngguard::Status::Ok || !closed)
        return ImageError("PNG not written to %s: %s", path, status == pngguard::Status::Ok ? "close failed" : message.c_str());
    return true;
}

}  // namespace PXL
