#pragma once

#include <cstddef>
#include <cstring>
#include <string>

#include "lx/export.h"

namespace lx {

// A non-owning view of characters (not necessarily NUL-terminated).
class LX_API substring {
public:
    substring() = default;
    substring(const char* text) : begin_(text), length_(text ? std::strlen(text) : 0) {}
    substring(const char* text, std::size_t length) : begin_(text), length_(text ? length : 0) {}
    substring(const std::string& text) : begin_(text.data()), length_(text.size()) {}

    const char* begin() const { return begin_; }
    const char* end() const { return begin_ + length_; }
    std::size_t size() const { return length_; }
    bool empty() const { return length_ == 0; }
    std::string str() const { return std::string(begin_ ? begin_ : "", length_); }

private:
    const char* begin_ = "";
    std::size_t length_ = 0;
};

// A non-owning view of a NUL-terminated text; a null pointer reads as "".
class LX_API cstring {
public:
    cstring() = default;
    cstring(const char* text) : text_(text ? text : "") {}
    cstring(const std::string& text) : text_(text.c_str()) {}

    const char* c_str() const { return text_; }
    std::size_t size() const { return std::strlen(text_); }
    operator substring() const { return substring(text_); }

private:
    const char* text_ = "";
};

// The leading decimal number of the text (after white space, in the "C" locale);
// 0 when the text does not start with a number.
LX_API double atof(const substring& text);

}  // namespace lx
