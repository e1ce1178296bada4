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
    if (png) info = png_create_info_struct(png);
}

ReadStructs::~ReadStructs()
{
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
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
