#include "service/dictionary.h"

#include <Poco/AutoPtr.h>
#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>
#include <Poco/DOM/NodeList.h>
#include <Poco/SAX/XMLReader.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "lx/log.h"
#include "resources/builtin_resources.h"

namespace fs = std::filesystem;

namespace {

const char* const kEnglish = "en";
const char* const kFolder = "localization/";

std::map<std::string, std::string> parseStrings(const std::string& xml)
{
    Poco::XML::DOMParser parser;
    parser.setFeature(Poco::XML::XMLReader::FEATURE_EXTERNAL_GENERAL_ENTITIES, false);
    parser.setFeature(Poco::XML::XMLReader::FEATURE_EXTERNAL_PARAMETER_ENTITIES, false);
    Poco::AutoPtr<Poco::XML::Document> document = parser.parseString(xml);
    std::map<std::string, std::string> strings;
    Poco::XML::Element* root = document->documentElement();
    if (!root) return strings;
    Poco::AutoPtr<Poco::XML::NodeList> elements = root->getElementsByTagName("string");
    for (unsigned long i = 0; i < elements->length(); ++i) {
        auto* element = static_cast<Poco::XML::Element*>(elements->item(i));
        strings[element->getAttribute("name")] = element->innerText();
    }
    return strings;
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot be read");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::string Dictionary::languageName(const std::string& fileName)
{
    const std::string base = fs::path(fileName).stem().string();
    return base.substr(8);
}

void Dictionary::addLanguage(const std::string& name, const std::string& xml)
{
    const std::map<std::string, std::string> strings = parseStrings(xml);
    Texts& english = texts_[kEnglish];
    Texts& texts = texts_[name];
    if (name != kEnglish) texts = english;
    for (const auto& entry : strings) texts[entry.first] = entry.second;
}

void Dictionary::loadFiles(const std::vector<File>& files)
{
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
    std::sort(paths.begin(), paths.end());
    for (const fs::path& path : paths) {
        try {
            if (!fs::is_regular_file(path)) throw std::runtime_error("not a file");
            const std::string name = languageName(path.filename().string());
            addLanguage(name, readFile(path));
        } catch (const std::out_of_range&) {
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
    language_ = kEnglish;
    current_ = &texts_[kEnglish];
    std::string wanted = locale;
    std::replace(wanted.begin(), wanted.end(), '_', '-');
    auto exact = texts_.find(wanted);
    if (exact != texts_.end()) {
        language_ = exact->first;
        current_ = &exact->second;
        return;
    }
    wanted = wanted.substr(0, wanted.find('-'));
    for (const auto& entry : texts_) {
        if (entry.first.find(wanted) != std::string::npos) {
            language_ = entry.first;
            current_ = &entry.second;
            return;
        }
    }
}

const char* Dictionary::lookup(const char* key) const
{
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
