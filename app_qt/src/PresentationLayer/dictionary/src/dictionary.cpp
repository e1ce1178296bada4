#include "presentation/dictionary.h"

#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QLocale>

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
    code.remove("strings_");
    code.remove(".xml");
    parse(code, QString::fromUtf8(file.readAll()));
}

void Dictionary::parse(const QString& code, const QString& xml)
{
    QDomDocument document;
    QString error;
    if (!document.setContent(xml, false, &error)) {
        lx::log::logf(lx::log::kWarning, "Error parsing localization XML: %s", error.toStdString());
        return;
    }
    if (code != "en") {
        auto english = languages_.find("en");
        languages_[code] = english != languages_.end() ? english->second : Texts();
    }
    Texts& texts = languages_[code];
    for (QDomElement entry = document.documentElement().firstChildElement(); !entry.isNull();
         entry = entry.nextSiblingElement())
        texts[entry.attribute("name")] = convertPlaceholders(entry.text());
}

QString Dictionary::convertPlaceholders(QString text)
{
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
    language_ = "en";
    current_ = &languages_["en"];

    QString wanted = localeName;
    wanted.replace('_', '-');
    const QString languagePart = wanted.section('-', 0, 0);
    auto exact = languages_.find(wanted);
    if (exact != languages_.end()) {
        language_ = exact->first;
        current_ = &exact->second;
    } else {
        for (const auto& [code, texts] : languages_) {
            if (code.contains(languagePart)) {
                language_ = code;
                current_ = &texts;
                break;
            }
        }
    }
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
