/*
 * Picks a dictionary language for a locale by exact name, then by partial match, then by a fixed
 * fallback.
 */
#include "localization/language_choice.h"

#include <algorithm>

namespace localization {

std::string selectLanguage(const std::vector<std::string>& names, const std::string& locale)
{
    std::string wanted = locale;
    std::replace(wanted.begin(), wanted.end(), '_', '-');
    if (std::find(names.begin(), names.end(), wanted) != names.end()) return wanted;
    // An empty locale gives an empty part, which any name contains, so the first name is chosen.
    const std::string languagePart = wanted.substr(0, wanted.find('-'));
    for (const std::string& name : names)
        if (name.find(languagePart) != std::string::npos) return name;
    return "en";
}

}  // namespace localization
