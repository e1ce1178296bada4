#pragma once

#include <string>
#include <vector>

namespace localization {
namespace testing {

// The languages of the built-in dictionaries (the service's and the GUI's), ascending.
inline std::vector<std::string> builtInLanguages()
{
    return {"de", "en", "es-AR", "ja", "pt-BR", "ru", "zh", "zh-TW"};
}

struct LocaleCase {
    const char* locale;
    const char* language;  // what it selects among builtInLanguages()
};

// Locales and the built-in language each selects: exact codes, a country without its own
// dictionary, a language without any, and names without a country.
inline std::vector<LocaleCase> builtInLocaleCases()
{
    return {
        {"de_AT", "de"},    {"de_DE", "de"},       {"pt_PT", "pt-BR"}, {"pt_BR", "pt-BR"}, {"zh_TW", "zh-TW"},
        {"zh_CN", "zh"},    {"es_ES", "es-AR"},    {"es", "es-AR"},    {"fr_FR", "en"},    {"ja_JP", "ja"},
        {"ru_RU", "ru"},    {"ru", "ru"},          {"en_GB", "en"},    {"en_US", "en"},    {"C", "en"},
        {"", "de"},         {"zh-TW", "zh-TW"},    {"pt_BR.UTF-8", "pt-BR"},
    };
}

}  // namespace testing
}  // namespace localization
