#include "presentation/dictionary.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QXmlStreamReader>

#include "lx/log.h"

namespace QtUI {

namespace {

// Root, entry and the inline markup of a text fit many times over.
constexpr int kMaxDepth = 32;

// Reads the entries of a dictionary document in one pass, later entries winning: each child
// element of the root is one, its attribute "name" the key, its text the concatenated
// character data of all it holds (pieces of bare whitespace dropped). Only the predefined
// entities and character references are read: a document that declares entities, or names
// one it does not declare, is refused, as is nesting deeper than kMaxDepth. The reader's
// error text (with its line), or an empty text.
QString readEntries(const QString& xml, std::map<QString, QString>& entries)
{
    QXmlStreamReader reader(xml);
    reader.setNamespaceProcessing(false);
    int depth = 0;
    QString key;
    QString text;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            if (!reader.entityDeclarations().isEmpty()) reader.raiseError("Entity declarations are not read.");
            break;
        case QXmlStreamReader::EntityReference:
            reader.raiseError(QString("Entity '%1' not declared.").arg(reader.name()));
            break;
        case QXmlStreamReader::StartElement:
            if (++depth > kMaxDepth) {
                reader.raiseError(QString("Elements nest deeper than %1.").arg(kMaxDepth));
            } else if (depth == 2) {
                key = reader.attributes().value("name").toString();
                text.clear();
            }
            break;
        case QXmlStreamReader::Characters:
            if (depth >= 2 && (reader.isCDATA() || !reader.isWhitespace())) text += reader.text();
            break;
        case QXmlStreamReader::EndElement:
            if (depth-- == 2) entries[key] = text;
            break;
        default:
            break;
        }
    }
    if (!reader.hasError()) return QString();
    return QString("%1 (line %2)").arg(reader.errorString()).arg(reader.lineNumber());
}

}  // namespace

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
    Texts entries;
    const QString error = readEntries(xml, entries);
    if (!error.isEmpty()) {
        lx::log::logf(lx::log::kWarning, "Error parsing localization XML: %s", error.toStdString());
        return;
    }
    if (code != "en") {
        auto english = languages_.find("en");
        languages_[code] = english != languages_.end() ? english->second : Texts();
    }
    Texts& texts = languages_[code];
    for (const auto& [key, text] : entries) texts[key] = convertPlaceholders(text);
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
