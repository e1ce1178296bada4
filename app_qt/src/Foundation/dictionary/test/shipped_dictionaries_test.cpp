// The dictionaries the program ships, file by file: every language names every key of the
// English file, and every status key a stored result can carry has its own text.

#include <QDir>
#include <QFile>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "cursors/result_item.h"
#include "sysinf/device_configurations.h"
#include "sysinf/status_keys.h"

namespace {

using Texts = std::map<std::string, std::string>;

// The entries of one file, read as the program reads them: each child of the root.
Texts readFile(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QXmlStreamReader xml(&file);
    Texts texts;
    xml.readNextStartElement();  // the root
    while (xml.readNextStartElement()) {
        const std::string key = xml.attributes().value("name").toString().toStdString();
        texts[key] = xml.readElementText().toStdString();
    }
    EXPECT_FALSE(xml.hasError()) << path.toStdString() << ": " << xml.errorString().toStdString();
    return texts;
}

// Every "strings_<code>.xml" of a folder by language code.
std::map<std::string, Texts> readFolder(const QString& folder)
{
    std::map<std::string, Texts> languages;
    for (const QString& name : QDir(folder).entryList({"strings_*.xml"}, QDir::Files)) {
        const QString code = name.mid(8, name.size() - 12);
        languages[code.toStdString()] = readFile(folder + "/" + name);
    }
    return languages;
}

struct Shipped {
    const char* name;
    QString folder;
};

// The GUI's built-in dictionaries and the service's.
const std::vector<Shipped>& shipped()
{
    static const std::vector<Shipped> folders = {{"gui", ":/localization"}, {"service", CALCUVIA_SERVICE_DICTIONARIES}};
    return folders;
}

const std::set<std::string> kLanguages = {"de", "en", "es-AR", "ja", "pt-BR", "ru", "zh", "zh-TW"};

}  // namespace

TEST(ShippedDictionaries, EveryLanguageHasEveryKeyOfTheEnglishFile)
{
    for (const Shipped& s : shipped()) {
        const std::map<std::string, Texts> languages = readFolder(s.folder);
        std::set<std::string> codes;
        for (const auto& [code, texts] : languages) codes.insert(code);
        EXPECT_EQ(codes, kLanguages) << s.name;
        const Texts& english = languages.at("en");
        EXPECT_GT(english.size(), 100u) << s.name;
        for (const auto& [code, texts] : languages) {
            std::vector<std::string> missing, empty;
            for (const auto& [key, text] : english) {
                const auto found = texts.find(key);
                if (found == texts.end()) missing.push_back(key);
                else if (found->second.empty() != text.empty()) empty.push_back(key);
            }
            EXPECT_TRUE(missing.empty()) << s.name << " " << code << " lacks " << missing.size() << " keys, first "
                                         << (missing.empty() ? "" : missing.front());
            EXPECT_TRUE(empty.empty()) << s.name << " " << code << " has no text for "
                                       << (empty.empty() ? "" : empty.front());
            for (const auto& [key, text] : texts)
                EXPECT_TRUE(english.count(key)) << s.name << " " << code << ": " << key << " is not an English key";
        }
    }
}

// The keys a stored result shows: its status on the list and detail page, and the reasons
// the service and the device check store in it.
TEST(ShippedDictionaries, EveryStatusKeyHasATextInEveryLanguage)
{
    const std::vector<std::string> keys = {
        bsvc::statusKey(tfw::Result::FAILED),
        bsvc::statusKey(tfw::Result::CANCELLED),
        bsvc::statusKey(tfw::Result::INCOMPATIBLE),
        sysinf::status::cannotCreateTest,
        sysinf::configuration_status::intelOnAmd,
        sysinf::configuration_status::openCl10,
        sysinf::configuration_status::openClOldDriver,
        sysinf::configuration_status::cudaLower30,
    };
    const std::map<std::string, Texts> languages = readFolder(":/localization");
    ASSERT_EQ(languages.size(), kLanguages.size());
    for (const auto& [code, texts] : languages) {
        for (const std::string& key : keys) {
            const auto found = texts.find(key);
            ASSERT_NE(found, texts.end()) << code << " lacks " << key;
            EXPECT_NE(found->second, key) << code << ": " << key << " shows as it is";
            EXPECT_FALSE(found->second.empty()) << code << ": " << key;
        }
    }
}
