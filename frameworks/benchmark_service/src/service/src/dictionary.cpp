#include "service/dictionary.h"

#include <Poco/SAX/Attributes.h>
#include <Poco/SAX/DeclHandler.h>
#include <Poco/SAX/DefaultHandler.h>
#include <Poco/SAX/SAXException.h>
#include <Poco/SAX/SAXParser.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>
#include <vector>

#include "lx/log.h"
#include "resources/builtin_resources.h"

namespace bsvc {

namespace fs = std::filesystem;

namespace {

const char* const kEnglish = "en";
const char* const kFolder = "localization/";
// Root, "string" element and the inline markup of a text fit many times over.
constexpr int kMaxDepth = 32;

using Poco::XML::XMLString;

// Collects the "string" elements of a dictionary document in one pass: wherever one stands
// below the root, its attribute "name" is the key and all the character data it holds the text. Declaring
// an entity, naming one that is not declared, or nesting deeper than kMaxDepth ends the
// parse with a SAXException.
class StringsReader : public Poco::XML::DefaultHandler, public Poco::XML::DeclHandler {
public:
    // Later elements (by their start tags) win.
    std::map<std::string, std::string> strings() const
    {
        std::map<std::string, std::string> strings;
        for (const auto& [key, text] : entries_) strings[key] = text;
        return strings;
    }

    void startElement(const XMLString&, const XMLString&, const XMLString& qname,
                      const Poco::XML::Attributes& attributes) override
    {
        if (++depth_ > kMaxDepth)
            throw Poco::XML::SAXException("elements nest deeper than " + std::to_string(kMaxDepth));
        if (qname != "string" || depth_ == 1) return;
        open_.push_back(entries_.size());
        entries_.emplace_back(attributes.getValue("name"), std::string());
    }
    void endElement(const XMLString&, const XMLString&, const XMLString& qname) override
    {
        if (qname == "string" && depth_ > 1) open_.pop_back();
        --depth_;
    }
    void characters(const Poco::XML::XMLChar ch[], int start, int length) override
    {
        for (std::size_t open : open_) entries_[open].second.append(ch + start, static_cast<std::size_t>(length));
    }
    void skippedEntity(const XMLString& name) override
    {
        throw Poco::XML::SAXException("entity '" + name + "' is not declared");
    }
    void unparsedEntityDecl(const XMLString& name, const XMLString*, const XMLString&, const XMLString&) override
    {
        refuseEntity(name);
    }
    void internalEntityDecl(const XMLString& name, const XMLString&) override { refuseEntity(name); }
    void externalEntityDecl(const XMLString& name, const XMLString*, const XMLString&) override { refuseEntity(name); }
    void elementDecl(const XMLString&, const XMLString&) override {}
    void attributeDecl(const XMLString&, const XMLString&, const XMLString*, const XMLString*) override {}

private:
    [[noreturn]] static void refuseEntity(const XMLString& name)
    {
        throw Poco::XML::SAXException("entity '" + name + "' is declared; entities are not read");
    }

    int depth_ = 0;
    // (key, text) in the order of their start tags; the indices of the open ones
    std::vector<std::pair<std::string, std::string>> entries_;
    std::vector<std::size_t> open_;
};

// Throws std::runtime_error with the parser's text on a document that is not well-formed
// or that StringsReader refuses.
std::map<std::string, std::string> parseStrings(const std::string& xml)
{
    StringsReader reader;
    Poco::XML::SAXParser parser;
    parser.setFeature(Poco::XML::XMLReader::FEATURE_NAMESPACES, true);
    parser.setFeature(Poco::XML::XMLReader::FEATURE_NAMESPACE_PREFIXES, true);
    parser.setFeature(Poco::XML::XMLReader::FEATURE_EXTERNAL_GENERAL_ENTITIES, false);
    parser.setFeature(Poco::XML::XMLReader::FEATURE_EXTERNAL_PARAMETER_ENTITIES, false);
    parser.setContentHandler(&reader);
    parser.setDTDHandler(&reader);
    parser.setProperty(Poco::XML::XMLReader::PROPERTY_DECLARATION_HANDLER,
                       static_cast<Poco::XML::DeclHandler*>(&reader));
    try {
        parser.parseString(xml);
    } catch (const Poco::Exception& e) {
        throw std::runtime_error(e.displayText());
    }
    return reader.strings();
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

}  // namespace bsvc
