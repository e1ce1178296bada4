/*
 * Reads and writes PNG images through libpng, turning its errors into Status values. The decoding
 * and encoding steps run inside guarded(): onError stores the text in an ErrorSlot and jumps back
 * there, and the caller returns Failed. Reader keeps its libpng structures in State between
 * readHeader, readRows and readEnd, while write() does its whole job in one call. The bytes pass
 * through the Source or Sink that libpng hands back to the callbacks.
 */
#include "png_guard/png_guard.h"

#include <csetjmp>
#include <cstdio>

namespace pngguard {

namespace {

constexpr std::size_t kSignatureSize = 8;
// libpng takes the size a chunk declares before it finds out whether the bytes are there.
constexpr png_alloc_size_t kChunkLimit = 1 << 20;

// Where onError leaves the library's message before it jumps back to the step in progress.
struct ErrorSlot {
    char message[256] = "";
};

void onError(png_structp png, png_const_charp message)
{
    auto* slot = static_cast<ErrorSlot*>(png_get_error_ptr(png));
    // Messages longer than 255 characters are cut. The copy is needed because message may point
    // into a frame the jump discards, as it does in requireImageFits.
    std::snprintf(slot->message, sizeof slot->message, "%s", message);
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// Runs one libpng step; false after a libpng error (the message is in the slot). The step
// may only call libpng and the I/O callbacks: the jump back skips its frames, so no object
// with a destructor may live in them.
template <typename Step>
bool guarded(png_structp png, const Step& step)
{
    // setjmp gives 0 on the first pass and the step runs; an error in it comes back here with 1.
    // Each step needs its own setjmp, since the jump target is dead once this function returns.
    if (setjmp(png_jmpbuf(png))) return false;
    step();
    return true;
}

void readFromSource(png_structp png, png_bytep out, png_size_t count)
{
    if (!static_cast<Source*>(png_get_io_ptr(png))->read(out, count)) png_error(png, "unexpected end of file");
}

void writeToSink(png_structp png, png_bytep data, png_size_t count)
{
    if (!static_cast<Sink*>(png_get_io_ptr(png))->write(data, count)) png_error(png, "write error");
}

void flushSink(png_structp png) { static_cast<Sink*>(png_get_io_ptr(png))->flush(); }

// A libpng error unless the `remaining` bytes after the header can hold the image it declares.
void requireImageFits(png_structp png, png_infop info, std::uint64_t remaining)
{
    const std::uint64_t width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    const std::uint64_t bits = std::uint64_t{png_get_bit_depth(png, info)} * png_get_channels(png, info);
    // each row: a filter byte and its pixels
    const std::uint64_t rawBytes = height * (1 + (width * bits + 7) / 8);
    // Example: 100x100 RGB at 8 bits makes rows of 1 + 300 bytes, 30100 in all. 30 bytes could
    // inflate to 30960 and pass; 29 reach only 29928 and are refused.
    if (rawBytes <= remaining * kMaxInflation) return;
    char message[128];
    std::snprintf(message, sizeof message, "%llux%llu pixels cannot come from the %llu bytes that follow",
                  static_cast<unsigned long long>(width), static_cast<unsigned long long>(height),
                  static_cast<unsigned long long>(remaining));
    png_error(png, message);
}

// A palette image with transparency comes out with 4 channels, a 16-bit grey one without it with
// 3. colourType and bitDepth are the stored values, read before a transform is requested.
void expandToRgb8(png_structp png, png_infop info)
{
    const int colourType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (bitDepth == 16) png_set_strip_16(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    // Makes the info structure describe the transformed rows; readHeader takes channels and
    // rowBytes from it afterwards.
    png_read_update_info(png, info);
}

bool storedAsIs(int colourType, int bitDepth)
{
    return bitDepth == 8 && (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_RGB ||
                             colourType == PNG_COLOR_TYPE_RGB_ALPHA);
}

}  // namespace

// libpng keeps a pointer to error, so State lives on the heap at a fixed address, and its
// destructor frees png while error still exists. The Source is not owned and must outlive the
// reader.
struct Reader::State {
    explicit State(Source& from) : source(from) {}
    ~State()
    {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }

    Source& source;
    ErrorSlot error;
    png_structp png = nullptr;
    png_infop info = nullptr;
};

Reader::Reader(Source& source) : state_(std::make_unique<State>(source)) {}

Reader::~Reader() = default;

const char* Reader::message() const { return state_->error.message; }

Status Reader::readHeader(Layout layout)
{
    State& s = *state_;
    png_byte signature[kSignatureSize];
    // Taken from the source before a libpng structure exists, so NotPng comes with an empty
    // message.
    if (!s.source.read(signature, sizeof signature) || png_sig_cmp(signature, 0, sizeof signature) != 0)
        return Status::NotPng;
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s.error, onError, onWarning);
    if (!s.png) return Status::NoPngStruct;
    s.info = png_create_info_struct(s.png);
    if (!s.info) return Status::NoInfoStruct;

    // Each name takes five bytes, its closing zero included, and the 3 below counts names, not
    // bytes.
    static const png_byte kTextChunks[] = "tEXt\0zTXt\0iTXt";
    png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_NEVER, kTextChunks, 3);
    png_set_chunk_malloc_max(s.png, kChunkLimit);
    png_set_option(s.png, PNG_SKIP_sRGB_CHECK_PROFILE, PNG_OPTION_ON);
    png_set_read_fn(s.png, &s.source, readFromSource);
    // The signature is already consumed; libpng would otherwise look for it in the next bytes.
    png_set_sig_bytes(s.png, kSignatureSize);
    png_set_user_limits(s.png, kMaxSide, kMaxSide);

    bool asStored = true;
    const bool read = guarded(s.png, [&] {
        png_read_info(s.png, s.info);
        // png_read_info stops at the image data, so remaining() no longer counts the chunks before
        // it.
        requireImageFits(s.png, s.info, s.source.remaining());
        if (layout == Layout::Expanded)
            expandToRgb8(s.png, s.info);
        else
            asStored = storedAsIs(png_get_color_type(s.png, s.info), png_get_bit_depth(s.png, s.info));
    });
    if (!read) return Status::Failed;
    if (!asStored) return Status::Unsupported;
    header_.width = png_get_image_width(s.png, s.info);
    header_.height = png_get_image_height(s.png, s.info);
    header_.colourType = png_get_color_type(s.png, s.info);
    header_.channels = png_get_channels(s.png, s.info);
    header_.rowBytes = png_get_rowbytes(s.png, s.info);
    return Status::Ok;
}

Status Reader::readRows(const std::vector<png_bytep>& rows)
{
    State& s = *state_;
    // libpng writes through one pointer per row, so a short table would send it past the end.
    if (rows.size() != header_.height) {
        std::snprintf(s.error.message, sizeof s.error.message, "%zu row pointers for %u rows", rows.size(),
                      header_.height);
        return Status::Failed;
    }
    png_bytepp table = const_cast<png_bytepp>(rows.data());
    return guarded(s.png, [&] { png_read_image(s.png, table); }) ? Status::Ok : Status::Failed;
}

Status Reader::readEnd()
{
    State& s = *state_;
    return guarded(s.png, [&] { png_read_end(s.png, nullptr); }) ? Status::Ok : Status::Failed;
}

std::vector<png_bytep> rowPointers(unsigned char* base, std::size_t stride, std::uint32_t height, bool flip)
{
    std::vector<png_bytep> rows(height);
    // Example: height 3, stride 12, flipped gives offsets 24, 12 and 0. Widening to size_t keeps
    // the product from wrapping at 32 bits.
    for (std::uint32_t i = 0; i < height; ++i) rows[i] = base + std::size_t{flip ? height - 1 - i : i} * stride;
    return rows;
}

Status write(const Picture& picture, Sink& sink, std::string& message)
{
    ErrorSlot error;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, onError, onWarning);
    if (!png) return Status::NoPngStruct;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return Status::NoInfoStruct;
    }
    // Lives outside the guarded step, because a jump would skip its destructor.
    std::vector<png_text> texts(picture.texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        texts[i].compression = PNG_TEXT_COMPRESSION_NONE;
        texts[i].key = const_cast<png_charp>(picture.texts[i].key);
        texts[i].text = const_cast<png_charp>(picture.texts[i].text);
    }
    png_bytepp rows = const_cast<png_bytepp>(picture.rows.data());
    png_set_write_fn(png, &sink, writeToSink, flushSink);
    const bool written = guarded(png, [&] {
        png_set_IHDR(png, info, picture.width, picture.height, 8, picture.colourType, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        if (!texts.empty()) png_set_text(png, info, texts.data(), static_cast<int>(texts.size()));
        png_write_info(png, info);
        if (picture.bgr) png_set_bgr(png);
        png_write_image(png, rows);
        png_write_end(png, nullptr);
    });
    // Reached after success and failure alike, as guarded() returns in both cases.
    png_destroy_write_struct(&png, &info);
    if (!written) message = error.message;
    return written ? Status::Ok : Status::Failed;
}

}  // namespace pngguard
