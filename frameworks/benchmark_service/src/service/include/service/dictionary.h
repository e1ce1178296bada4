#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "cursors/language.h"

namespace bsvc {

// The service's localised texts by language. Built on one thread, then handed over whole
// and used on the GUI thread only. Every language holds the English texts it lacks.
class Dictionary {
public:
    // (file name, XML text) of one dictionary document.
    using File = std::pair<std::string, std::string>;

    // Adds or replaces a language: the English texts loaded so far, then the "string"
    // elements of the document, read in one pass. Throws std::runtime_error on a document
    // that is not well-formed XML, declares entities or nests elements deeper than 32,
    // leaving the language as it was.
    void addLanguage(const std::string& name, const std::string& xml);
    // Adds the dictionaries compiled into the program.
    void loadBuiltIn();
    // Adds the documents in order, English first so that every other language gets its
    // fallback texts.
    void loadFiles(const std::vector<File>& files);
    // Adds every file of the folder, in name order. A file that cannot be read, is named
    // too short or is not well-formed is skipped with a warning, as is a missing folder.
    void loadFolder(const std::string& folder);

    // "en", then the language named like the locale ("_" read as "-"), else the first
    // language (by name) that contains the locale's part before "-".
    void selectLanguage(const std::string& locale);
    const std::string& language() const { return language_; }

    // The text of the key in the current language, or the key pointer itself. A text stays
    // valid while the dictionary lives.
    const char* lookup(const char* key) const;
    // One row per language, by name.
    std::vector<Language> languages() const;

    // The file's base name without its last extension and its first eight characters
    // ("strings_pt-BR.xml" gives "pt-BR"); std::out_of_range when it is shorter.
    static std::string languageName(const std::string& fileName);

private:
    using Texts = std::map<std::string, std::string>;

    std::map<std::string, Texts> texts_;
    const Texts* current_ = nullptr;
    std::string language_;
};

}  // namespace bsvc
