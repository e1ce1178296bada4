#pragma once

#include <string>
#include <vector>

namespace lx {
namespace testing {

// Dictionary documents (a "resources" root of "string" entries) for tests of XML readers,
// generated so that no test needs a large file.

// One entry `key` whose text "deep" lies `depth` elements deep, root and entry included.
inline std::string nestedDictionary(const std::string& key, int depth)
{
    std::string xml = "<resources><string name=\"" + key + "\">";
    for (int i = 2; i < depth; ++i) xml += "<b>";
    xml += "deep";
    for (int i = 2; i < depth; ++i) xml += "</b>";
    return xml + "</string></resources>";
}

// One entry `key` whose text is an internal entity that would expand ten-fold per level:
// 3 * 10^levels bytes of "lol".
inline std::string entityBombDictionary(const std::string& key, int levels)
{
    std::string xml = "<!DOCTYPE resources [<!ENTITY e0 \"lol\">";
    for (int level = 1; level <= levels; ++level) {
        xml += "<!ENTITY e" + std::to_string(level) + " \"";
        for (int i = 0; i < 10; ++i) xml += "&e" + std::to_string(level - 1) + ";";
        xml += "\">";
    }
    return xml + "]><resources><string name=\"" + key + "\">&e" + std::to_string(levels) + ";</string></resources>";
}

// `count` entries, "k<i>" with the text "t<i>".
inline std::string manyEntriesDictionary(int count)
{
    std::string xml = "<resources>";
    for (int i = 0; i < count; ++i)
        xml += "<string name=\"k" + std::to_string(i) + "\">t" + std::to_string(i) + "</string>";
    return xml + "</resources>";
}

struct HostileDocument {
    const char* name;
    std::string xml;
};

// Documents a dictionary reader refuses whole, each aimed at the entry `key`: nesting far and
// just past 32 elements, internal entities (expanding to 3 GB), an external entity, an
// entity that is not declared (without a document type, and with an external one).
inline std::vector<HostileDocument> hostileDictionaries(const std::string& key)
{
    const std::string entry = "<resources><string name=\"" + key + "\">";
    return {
        {"nesting 100000 deep", nestedDictionary(key, 100000)},
        {"nesting 33 deep", nestedDictionary(key, 33)},
        {"entity bomb", entityBombDictionary(key, 9)},
        {"external entity",
         "<!DOCTYPE resources [<!ENTITY e SYSTEM \"file:///etc/hostname\">]>" + entry + "&e;</string></resources>"},
        {"undeclared entity", entry + "&e;</string></resources>"},
        {"undeclared entity of an external document type",
         "<!DOCTYPE resources SYSTEM \"resources.dtd\">" + entry + "&e;</string></resources>"},
    };
}

}  // namespace testing
}  // namespace lx
