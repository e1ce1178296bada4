#pragma once

#include <string>
#include <vector>

namespace localization {

// Root, entry and the inline markup of a text fit many times over.
constexpr int kMaxDictionaryDepth = 32;

// One element below the root of a dictionary document.
struct DictionaryElement {
    int depth = 0;     // 2 for a child of the root
    std::string tag;   // its name as written (no namespace processing)
    std::string key;   // its attribute "name"; "" without one
    std::string text;  // all the character data it holds, nested elements' included
};

// Every element below the root of a dictionary document (UTF-8, an optional byte-order
// mark), in the order of their start tags, in one pass linear in the size. Only the
// predefined entities and character references are read: a document that declares an
// entity, names one it does not declare, nests elements deeper than kMaxDictionaryDepth or
// is not well-formed throws std::runtime_error with the parser's text.
std::vector<DictionaryElement> readDictionary(const std::string& xml);

}  // namespace localization
