#pragma once

// Text helpers of the client's own parsing (addresses, answer heads).
#include <algorithm>
#include <cctype>
#include <string>

namespace http_client {

inline std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Without leading and trailing spaces, tabs and line ends.
inline std::string trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace http_client
