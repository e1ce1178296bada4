/*
 * Reads dictionary files into one text map per language and answers lookups from the selected one.
 * Each file goes from its name to a language code, through the parser and into the map, and a load
 * ends by selecting the system's language. English has to be read first, because the other
 * languages start as a copy of it.
 */
#include "foundation/dictionary.h"

#include <QDir>
#include <QFile>
#include <QLocale>

#include <stdexcept>
#include <string>
#include <vector>

#include "localization/dictionary_reader.h"
#include "localization/language_choice.h"
#include "lx/log.h"

namespace QtUI {

Dictionary& Dictionary::instance()
{
    static Dictionary dictionary;
    return dictionary;
}

Dictionary::Dictionary(QObject* parent) : QObject(parent) {}

void Dictionary::load(const QString& folder)
{
    // The listing below names the English file again, so it is read twice; the first reading is
    // the one the other languages copy. If it does not exist, readFile returns without a word.
    QStringList paths{folder + "/strings_en.xml"};
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QStringList{"strings*.xml"}, QDir::Files, QDir::NoSort);
    for (const QFileInfo& entry : entries) paths << entry.filePath();
    for (const QString& path : paths) readFile(path);
    selectLanguage(QLocale::system().name());
}

void Dictionary::readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return;
    QString code = QFileInfo(path).fileName();
    // "strings_de.xml" becomes "de"; "strings.xml" has no "strings_" to remove and becomes
    // "strings".
    code.remove("strings_");
    code.remove(".xml");
    parse(code, file.readAll().toStdString());
}

void Dictionary::parse(const QString& code, const std::string& xml)
{
    // The whole file is parsed before any map is touched, so a file that fails leaves the earlier
    // texts in place.
    std::vector<localization::DictionaryElement> elements;
    try {
        elements = localization::readDictionary(xml);
    } catch (const std::runtime_error& e) {
        lx::log::logf(lx::log::kWarning, "Error parsing localization XML: %s", e.what());
        return;
    }
    if (code != "en") {
        // Starting over from English drops what an earlier file gave this language. English itself
        // is not reset: a second English file is laid over the first.
        auto english = languages_.find("en");
        languages_[code] = english != languages_.end() ? english->second : Texts();
    }
    Texts& texts = languages_[code];
    for (const localization::DictionaryElement& element : elements)
        if (element.depth == 2)
            texts[QString::fromStdString(element.key)] = convertPlaceholders(QString::fromStdString(element.text));
}

QString Dictionary::convertPlaceholders(QString text)
{
    // Each plain "%s" gets the same number: "%s" becomes "%1" wherever it stands, while "%2$s"
    // keeps its 2.
    text.replace("%s", "%1");
    text.remove("$s");
    return text;
}

void Dictionary::selectLanguage(const QString& localeName)
{
    if (languages_.empty()) {
        lx::log::Logger::log(lx::log::kWarning, "Empty dictionary");
        return;
    }
    std::vector<std::string> codes;
    for (const auto& entry : languages_) codes.push_back(entry.first.toStdString());
    language_ = QString::fromStdString(localization::selectLanguage(codes, localeName.toStdString()));
    // The subscript adds an empty entry if the chosen code has not been read. The pointer stays
    // valid when later loads add languages, because map nodes do not move.
    current_ = &languages_[language_];
    emit languageChanged();
}

QString Dictionary::lookup(const QString& key) const
{
    if (language_.isEmpty() || !current_) return key;
    auto found = current_->find(key);
    return found != current_->end() ? found->second : key;
}

QStringList Dictionary::languages() const
{
    QStringList codes;
    for (const auto& entry : languages_) codes << entry.first;
    return codes;
}

}  // namespace QtUI
