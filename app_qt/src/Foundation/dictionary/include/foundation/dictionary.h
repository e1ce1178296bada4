#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <map>
#include <string>

namespace QtUI {

// The GUI's texts in every language read, answering lookups in the current language.
// Dictionary files are "strings_<code>.xml": each child element of the root is one entry,
// its attribute "name" the key and all the character data it holds the text. A language's texts are the English
// ones overlaid with its own file. GUI thread only.
class Dictionary : public QObject {
    Q_OBJECT

public:
    // The process-wide dictionary.
    static Dictionary& instance();

    explicit Dictionary(QObject* parent = nullptr);

    // Reads the dictionaries of a folder (English first) and selects the language of the
    // system locale again. A file that is not well-formed, declares entities or nests
    // elements deeper than 32 is skipped with a warning; reading is linear in its size.
    void load(const QString& folder);
    // Chooses the current language for a locale name such as "de_AT": "en", then the exact
    // code ("de-AT"), else the first code in ascending order that contains the language part
    // ("de"). Emits languageChanged unless nothing has been read at all.
    void selectLanguage(const QString& localeName);

    // The current language's text for the key; the key itself when there is none.
    QString lookup(const QString& key) const;
    QString language() const { return language_; }
    // Loaded language codes in ascending order.
    QStringList languages() const;

    // printf-style placeholders as the files write them, in Qt's numbered form: "%s" becomes
    // "%1", then every "$s" goes ("%2$s" becomes "%2"); "%%" stays.
    static QString convertPlaceholders(QString text);

signals:
    void languageChanged();

private:
    using Texts = std::map<QString, QString>;

    void readFile(const QString& path);
    void parse(const QString& code, const std::string& xml);

    std::map<QString, Texts> languages_;
    QString language_;
    const Texts* current_ = nullptr;
};

}  // namespace QtUI
