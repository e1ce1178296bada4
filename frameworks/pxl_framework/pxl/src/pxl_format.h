#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

namespace PXL {

// printf-style text of any length: a first pass measures, a second writes.
inline std::string FormatText(const char* format, va_list args)
{
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(&text[0], text.size(), format, again);
        text.resize(static_cast<size_t>(length));
    }
    va_end(again);
    return text;
}

}  // namespace PXL
