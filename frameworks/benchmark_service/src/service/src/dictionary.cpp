/*
 * Loads translated texts per language, from built-in resources or a folder of XML files, and
 * answers lookups in the chosen language. Loading passes through languageName() and addLanguage(),
 * which keeps one full table per language in texts_, with gaps filled from the English table as it
 * stands at that moment. selectLanguage() then points current_ at one of these tables and lookup()
 * reads from it, so translated texts are found only after a load followed by a selection.
 */
#include "service/dictionary.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>
#include <vector>

#include "localization/dictionary_reader.h"
#include "localization/language_choice.h"
#include "lx/log.h"
#include "resources/builtin_resources.h"

namespace bsvc {

namespace fs = std::filesystem;

namespace {

const char* const kEnglish = "en";
const char* const kFolder = "localization/";
// The text of every "string" element below the root, later elements winning.
std::map<std::string, std::string> parseStrings(const std::string& xml)
{
    std::map<std::string, std::string> strings;
    for (const localization::DictionaryElement& element : localization::readDictionary(xml))
        if (element.tag == "string") strings[element.key] = element.text;
    return strings;
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot be read");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// Drops folder and extension, then the first eight characters: "localization/strings_de.xml"
// becomes "strings_de" and then "de". A stem shorter than eight characters makes substr() throw
// std::out_of_range, which loadFolder() catches; one of exactly eight gives an empty name.
std::string Dictionary::languageName(const std::string& fileName)
{
    const std::string base = fs::path(fileName).stem().string();
    return base.substr(8);
}

void Dictionary::addLanguage(const std::string& name, const std::string& xml)
{
    // Parsing comes before texts_ is touched, so a document that throws here leaves the dictionary
    // as it was.
    const std::map<std::string, std::string> strings = parseStrings(xml);
    Texts& english = texts_[kEnglish];
    Texts& texts = texts_[name];
    // Any other language restarts from a copy of English and loses its earlier texts; English
    // itself is merged into what it already holds.
    if (name != kEnglish) texts = english;
    for (const auto& entry : strings) texts[entry.first] = entry.second;
}

void Dictionary::loadFiles(const std::vector<File>& files)
{
    // English has to be added first, because addLanguage() copies it and later English texts do
    // not reach languages already added.
    std::vector<const File*> ordered;
    for (const File& file : files)
        if (languageName(file.first) == kEnglish) ordered.push_back(&file);
    for (const File& file : files)
        if (languageName(file.first) != kEnglish) ordered.push_back(&file);
    for (const File* file : ordered) addLanguage(languageName(file->first), file->second);
}

void Dictionary::loadBuiltIn()
{
    std::vector<File> files;
    for (int i = 0; i < builtin_resources::count(); ++i) {
        const std::string name = builtin_resources::nameAt(i);
        if (name.compare(0, std::char_traits<char>::length(kFolder), kFolder) != 0) continue;
        const BuiltinResource* entry = builtin_resources::find(name);
        files.emplace_back(name, std::string(entry->data, entry->size));
    }
    loadFiles(files);
}

void Dictionary::loadFolder(const std::string& folder)
{
    std::vector<fs::path> paths;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        paths.push_back(it->path());
    if (error) {
        lx::log::logf(lx::log::kWarning, "Dictionary folder %s cannot be listed: %s", folder, error.message());
        return;
    }
    // Directory iteration has no specified order; sorting makes it repeatable, which matters when
    // two files give the same language name.
    std::sort(paths.begin(), paths.end());
    for (const fs::path& path : paths) {
        try {
            if (!fs::is_regular_file(path)) throw std::runtime_error("not a file");
            const std::string name = languageName(path.filename().string());
            addLanguage(name, readFile(path));
        } catch (const std::out_of_range&) {
            // This handler has to precede the one for std::exception, a base class of
            // std::out_of_range that would otherwise take these cases too.
            lx::log::logf(lx::log::kWarning, "Skipping dictionary file %s: the name gives no language",
                          path.string());
        } catch (const std::exception& e) {
            lx::log::logf(lx::log::kWarning, "Skipping dictionary file %s: %s", path.string(), e.what());
        }
    }
}

void Dictionary::selectLanguage(const std::string& locale)
{
    if (texts_.empty()) {
        lx::log::Logger::log(lx::log::kWarning, "Empty dictionary");
        return;
    }
    std::vector<std::string> names;
    for (const auto& entry : texts_) names.push_back(entry.first);
    language_ = localization::selectLanguage(names, locale);
    current_ = &texts_[language_];
}

const char* Dictionary::lookup(const char* key) const
{
    // Without a selected language the key itself serves as the text; a null key comes back as
    // null.
    if (!current_ || !key) return key;
    auto it = current_->find(key);
    return it == current_->end() ? key : it->second.c_str();
}

std::vector<Language> Dictionary::languages() const
{
    std::vector<Language> rows;
    for (const auto& entry : texts_) rows.push_back(Language{entry.first});
    return rows;
}

}  // namespace bsvc
