#include "png_guard/png_guard.h"

#include <cstdio>

namespace pngguard {

namespace {

void onError(png_structp png, png_const_charp message)
{
    auto* slot = static_cast<ErrorSlot*>(png_get_error_ptr(png));
    std::snprintf(slot->message, sizeof slot->message, "%s", message);
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

}  // namespace

ReadStructs::ReadStructs(ErrorSlot& slot)
    : png(png_create_read_struct(PNG_LIBPNG_VER_STRING, &slot, onError, onWarning))
{
    if (!png) return;
    info = png_create_info_struct(png);
    static const png_byte kTextChunks[] = "tEXt\0zTXt\0iTXt";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kTextChunks, 3);
    png_set_chunk_malloc_max(png, kChunkLimit);
}

ReadStructs::~ReadStructs()
{
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
}

void requireImageFits(png_structp png, png_infop info, std::uint64_t remaining)
{
    const std::uint64_t width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    const std::uint64_t bits = std::uint64_t{png_get_bit_depth(png, info)} * png_get_channels(png, info);
    // each row: a filter byte and its pixels
    const std::uint64_t rawBytes = height * (1 + (width * bits + 7) / 8);
    if (rawBytes <= remaining * kMaxInflation) return;
    char message[128];
    std::snprintf(message, sizeof message, "%llux%llu pixels cannot come from the %llu bytes that follow",
                  static_cast<unsigned long long>(width), static_cast<unsigned long long>(height),
                  static_cast<unsigned long long>(remaining));
    png_error(png, message);
}

WriteStructs::WriteStructs(ErrorSlot& slot)
    : png(png_create_write_struct(PNG_LIBPNG_VER_STRING, &slot, onError, onWarning))
{
    if (png) info = png_create_info_struct(png);
}

WriteStructs::~WriteStructs()
{
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
}

}  // namespace pngguard
