#pragma once

#include <cstddef>
#include <string>

namespace datahost {

// The longest prepared user name, in bytes of UTF-8.
constexpr std::size_t kMaxUserNameBytes = 64;

struct PreparedUserName {
    bool usable = false;
    std::string name;     // the prepared form, when usable
    std::string refusal;  // why not, a sentence for the user, when not usable
};

// A user name in the form accounts compare in: RFC 8265's UsernameCaseMapped profile applied
// to each part between single spaces (full- and half-width forms mapped to their plain forms,
// lower case, NFC; then only what its IdentifierClass allows, context rules included, and the
// Bidi Rule for a part that holds right-to-left text). Refuses an empty name, a space at
// either end or two in a row, text that is not UTF-8 and a result above kMaxUserNameBytes.
// Throws std::runtime_error when ICU's data cannot be loaded.
PreparedUserName prepareUserName(const std::string& text);

// The confusable skeleton of a prepared name (Unicode UTS #39): names that look alike, such
// as one with a Cyrillic "с" for a Latin "c", have the same skeleton.
std::string confusableSkeleton(const std::string& preparedName);

}  // namespace datahost
