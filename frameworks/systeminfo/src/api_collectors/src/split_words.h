#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace sysinf {

// Appends the white-space separated words of a text, in order, repeats kept.
inline void appendWords(const std::string& text, std::vector<std::string>& words)
{
    std::istringstream in(text);
    std::string word;
    while (in >> word) words.push_back(word);
}

}  // namespace sysinf
