#pragma once

#include <string>
#include <vector>

namespace localization {

// The language a locale such as "de_AT" selects among `names` (ascending): the name equal
// to the locale with every "_" read as "-" ("de-AT"), else the first name that contains the
// locale's part before its first "-" ("de"; case-sensitive), else "en" (whether or not it
// is among the names).
std::string selectLanguage(const std::vector<std::string>& names, const std::string& locale);

}  // namespace localization
