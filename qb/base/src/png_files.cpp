/*
 * Loads PNG resources into an Image and saves an Image as a PNG file, with pngguard doing the
 * decoding and encoding. Two small adapters let it read from and write to standard streams.
 * Loading goes from the opened resource through the header check to an image of the declared size,
 * whose rows are then filled in place. Saving describes the pixels in a Picture that only points
 * at them, and closes the file before reporting success. Both directions turn a pngguard status
 * into an exception.
 */
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <vector>

#include "png_guard/png_guard.h"
#include "qb/image_files.h"
#include "qb/resources.h"

namespace qb {

namespace {

// The rest of a resource stream of `size` bytes.
class StreamSource : public pngguard::Source {
public:
    StreamSource(std::istream& in, std::uint64_t size) : in_(in), size_(size) {}
    bool read(unsigned char* out, std::size_t count) override
    {
        in_.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(count));
        // A short read counts as failure, even though the bytes that did arrive are already in
        // out.
        return static_cast<std::size_t>(in_.gcount()) == count;
    }
    std::uint64_t remaining() const override
    {
        const std::streamoff at = in_.tellg();
        // tellg gives -1 once the stream has failed. That case, and a position past size_, yield 0
        // instead of an unsigned wrap to a huge remainder.
        return at >= 0 && static_cast<std::uint64_t>(at) <= size_ ? size_ - static_cast<std::uint64_t>(at) : 0;
    }

private:
    std::istream& in_;
    std::uint64_t size_;
};

class StreamSink : public pngguard::Sink {
public:
    explicit StreamSink(std::ostream& out) : out_(out) {}
    bool write(const unsigned char* data, std::size_t count) override
    {
        out_.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(count));
        return static_cast<bool>(out_);
    }
    void flush() override { out_.flush(); }

private:
    std::ostream& out_;
};

std::size_t strideOf(const Image& image)
{
    // Rows are packed without padding: an RGB8 image 5 pixels wide has a stride of 15 bytes.
    return static_cast<std::size_t>(image.width()) * Image::bytesPerPixel(image.format());
}

// The structure failures throw their own exceptions; the others are the caller's.
void throwOnStructFailure(pngguard::Status status)
{
    if (status == pngguard::Status::NoPngStruct) throw PNG::PNGStructException();
    if (status == pngguard::Status::NoInfoStruct) throw PNG::PNGInfoStructException();
}

std::runtime_error saveError(const std::string& path, const std::string& reason)
{
    return std::runtime_error("Could not save " + path + ": " + reason);
}

}  // namespace

Image loadPNG(const std::string& name, bool flip)
{
    std::uint64_t size = 0;
    InputStream in = Resources::instance().openWithSize(name, size);
    StreamSource source(*in, size);
    pngguard::Reader reader(source);
    // The header has to be accepted before its width, height and colour type are used below to
    // size the image.
    const pngguard::Status status = reader.readHeader(pngguard::Layout::AsStored);
    throwOnStructFailure(status);
    if (status == pngguard::Status::NotPng) throw PNG::InvalidPNGFileException();
    if (status == pngguard::Status::Unsupported) throw PNG::UnsupportedPNGPixelFormatException();
    if (status != pngguard::Status::Ok) throw PNG::PNGDecodeException(reader.message());

    Image::Format format;
    switch (reader.header().colourType) {
    case PNG_COLOR_TYPE_GRAY: format = Image::GREY8; break;
    case PNG_COLOR_TYPE_RGB: format = Image::RGB8; break;
    // Palette and grey-with-alpha files have already left as Unsupported, so RGB with alpha is
    // what remains here.
    default: format = Image::RGBA8; break;
    }
    Image image(static_cast<std::int32_t>(reader.header().width), static_cast<std::int32_t>(reader.header().height),
                format);
    // The rows are decoded straight into the image's own buffer. A failure part way throws, so a
    // half-filled image is not returned.
    if (reader.readRows(pngguard::rowPointers(image.data(), strideOf(image), reader.header().height, flip)) !=
        pngguard::Status::Ok)
        throw PNG::PNGDecodeException(reader.message());
    return image;
}

void savePNG(Image image, const std::string& path, bool flip)
{
    // Cleared so that lastFileError cannot report a code left over from an earlier call.
    errno = 0;
    std::ofstream out(path, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!out.is_open()) throw saveError(path, lastFileError());

    pngguard::Picture picture;
    switch (image.format()) {
    case Image::GREY8: picture.colourType = PNG_COLOR_TYPE_GRAY; break;
    case Image::RGB8: picture.colourType = PNG_COLOR_TYPE_RGB; break;
    case Image::RGBA8: picture.colourType = PNG_COLOR_TYPE_RGB_ALPHA; break;
    default: throw PNG::ImproperImageObjectException();
    }
    picture.width = static_cast<png_uint_32>(image.width());
    picture.height = static_cast<png_uint_32>(image.height());
    // These pointers lead into the by-value parameter image, which therefore has to stay alive and
    // unchanged until write returns.
    picture.rows = pngguard::rowPointers(image.data(), strideOf(image), picture.height, flip);
    picture.texts = {{"Title", "Output Image"}, {"Software", "Vormelix"}};

    StreamSink sink(out);
    std::string message;
    const pngguard::Status status = pngguard::write(picture, sink, message);
    throwOnStructFailure(status);
    if (status != pngguard::Status::Ok) throw saveError(path, message);
    // Closing flushes what the stream still buffers, so a full disk may show up only here. Hence
    // the check comes after close.
    out.close();
    if (out.fail()) throw saveError(path, lastFileError());
}

}  // namespace qb
