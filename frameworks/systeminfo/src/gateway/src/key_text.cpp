/*
 * Text helpers that return new strings and leave their arguments unchanged; collapseRuns builds on
 * trim.
 */
#include "sysinf/key_text.h"

namespace sysinf {

std::string lastKeySegment(const std::string& key)
{
    // A key ending in "/" gives an empty segment.
    const std::size_t slash = key.rfind('/');
    return slash == std::string::npos ? key : key.substr(slash + 1);
}

std::string trim(const std::string& text, const std::string& set)
{
    const std::size_t first = text.find_first_not_of(set);
    // Leaving here also ensures that the search for the last character below finds one.
    if (first == std::string::npos) return std::string();
    const std::size_t last = text.find_last_not_of(set);
    return text.substr(first, last - first + 1);
}

std::string collapseRuns(const std::string& text, const std::string& replacement, const std::string& set)
{
    std::string result = trim(text, set);
    std::size_t start = result.find_first_of(set);
    while (start != std::string::npos) {
        std::size_t end = result.find_first_not_of(set, start);
        if (end == std::string::npos) end = result.size();
        result.replace(start, end - start, replacement);
        // The search goes on behind the replacement. A replacement that is itself in the set, such
        // as a blank, would otherwise be found again forever. With blanks and tabs in the set, "a
        // \t b" becomes "a b".
        start = result.find_first_of(set, start + replacement.size());
    }
    return result;
}

}  // namespace sysinf
