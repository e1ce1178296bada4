/*
 * Runs the dictionary on small files written to temporary folders and on the built-in texts, then
 * checks lookups, the chosen language, the signal and the logged warnings. Loading ends by
 * selecting the system's language, so tests that hold more than one language select one themselves
 * before looking a text up; otherwise the result would depend on the machine. Several tests load a
 * second folder over the first, to show what a later file replaces and what it leaves alone.
 */
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "localization/testing/builtin_locales.h"
#include "lx/testing/hostile_xml.h"
#include "lx/testing/log_capture.h"
#include "foundation/dictionary.h"

using QtUI::Dictionary;

namespace {

// A dictionary file of the given entries ("key", "text" pairs).
void writeDictionary(const QTemporaryDir& dir, const QString& name,
                     const std::vector<std::pair<QString, QString>>& entries)
{
    QFile file(dir.filePath(name));
    // A failed assertion returns from this helper only; the calling test goes on without the file.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Keys and texts are escaped below so that markup characters keep the file well-formed. Both
    // go in through one arg call, so a "%2" inside a key is not taken for the second placeholder.
    QString xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<resources>\n";
    for (const auto& [key, text] : entries)
        xml += QString("  <string name=\"%1\">%2</string>\n").arg(key.toHtmlEscaped(), text.toHtmlEscaped());
    xml += "</resources>\n";
    file.write(xml.toUtf8());
}

void writeRaw(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

bool logged(const lx::testing::LogCapture& log, int severity, const std::string& prefix)
{
    // Searching backwards from position 0 can match only at the start of the text, so this is a
    // prefix test.
    for (const auto& [s, text] : log.messages())
        if (s == severity && text.rfind(prefix, 0) == 0) return true;
    return false;
}

// Starts each test from the dictionaries in the program's resources, in an instance of its own, so
// what one test loads on top does not reach another.
class BuiltInDictionary : public testing::Test {
protected:
    void SetUp() override { dictionary.load(":/localization"); }
    Dictionary dictionary;
};

}  // namespace

// The order comes from the map's keys, not from the order in which the files were read.
TEST_F(BuiltInDictionary, HoldsTheEightLanguagesInAscendingOrder)
{
    EXPECT_EQ(dictionary.languages(),
              (QStringList{"de", "en", "es-AR", "ja", "pt-BR", "ru", "zh", "zh-TW"}));
}

TEST_F(BuiltInDictionary, ChoosesTheLanguageOfTheLocale)
{
    for (const auto& c : localization::testing::builtInLocaleCases()) {
        dictionary.selectLanguage(c.locale);
        EXPECT_EQ(dictionary.language().toStdString(), c.language) << c.locale;
    }
}

TEST(Dictionary, EveryLanguageFallsBackToEnglish)
{
    QTemporaryDir dir;
    writeDictionary(dir, "strings_en.xml", {{"TabResults", "Results"}, {"LicenseDialogBody", "LICENCE"}});
    // "LicenseDialogBody" is left out on purpose: the German map starts as a copy of the English
    // one, and this file overwrites only "TabResults".
    writeDictionary(dir, "strings_de.xml", {{"TabResults", "Ergebnisse"}});
    Dictionary dictionary;
    dictionary.load(dir.path());
    dictionary.selectLanguage("de_DE");
    EXPECT_EQ(dictionary.lookup("TabResults"), "Ergebnisse");
    // German has no text of its own for the licence: the English one shows
    EXPECT_EQ(dictionary.lookup("LicenseDialogBody"), "LICENCE");
    EXPECT_EQ(dictionary.lookup("NoSuchKey"), "NoSuchKey");
}

TEST_F(BuiltInDictionary, ReadsPrintfPlaceholdersAsNumberedOnes)
{
    // The "%%" stays doubled in the expected text because the conversion touches only "%s" and
    // "$s".
    dictionary.selectLanguage("en_US");
    EXPECT_EQ(dictionary.lookup("SyncronizingLoadingString"), "Synchronizing files %1%% (%2 / %3 MB)");
    EXPECT_EQ(dictionary.lookup("IsLoading"), "%1 is now loading");
}

TEST(Dictionary, ConvertsPlaceholders)
{
    // In the third row "$s" goes and "%%" stays, so "%3$s%%" becomes "%3%%".
    const std::pair<const char*, const char*> cases[] = {
        {"%s", "%1"},
        {"%1$s of %2$s", "%1 of %2"},
        {"%3$s%%", "%3%%"},
        {"100%% done", "100%% done"},
        {"no markers", "no markers"},
    };
    for (const auto& [text, converted] : cases)
        EXPECT_EQ(Dictionary::convertPlaceholders(text).toStdString(), converted) << text;
}

// No language is selected yet, so lookup returns the key before it reaches any map.
TEST(Dictionary, AnswersKeysBeforeAnythingIsRead)
{
    Dictionary dictionary;
    EXPECT_EQ(dictionary.lookup("Loading"), "Loading");
    EXPECT_TRUE(dictionary.language().isEmpty());
}

// Entries are stored in file order by plain assignment, so a later text overwrites an earlier one
// with the same key.
TEST(Dictionary, TheLastOfTwoEqualKeysWins)
{
    QTemporaryDir dir;
    writeDictionary(dir, "strings_en.xml", {{"CorporateCommercial", "first"}, {"CorporateCommercial", "second"}});
    Dictionary dictionary;
    dictionary.load(dir.path());
    dictionary.selectLanguage("en_US");
    EXPECT_EQ(dictionary.lookup("CorporateCommercial"), "second");
}

// Reading a German file again builds the map anew from English instead of adding to the old German
// texts. That is why "TabHome" is the downloaded text and "TabResults" is English, although the
// built-in file had a German one.
TEST_F(BuiltInDictionary, ADownloadedLanguageReplacesItsBuiltInTexts)
{
    QTemporaryDir download;
    writeDictionary(download, "strings_de.xml", {{"TabHome", "Startseite"}});
    dictionary.load(download.path());
    dictionary.selectLanguage("de_DE");
    EXPECT_EQ(dictionary.lookup("TabHome"), "Startseite");
    // the built-in German text is gone; English shows instead
    EXPECT_EQ(dictionary.lookup("TabResults"), "Results");
}

// Only languages with a file in the new folder are rebuilt. The folder has no English file either;
// that open fails quietly, and German keeps its map.
TEST_F(BuiltInDictionary, ADownloadWithoutALanguageLeavesItAsItWas)
{
    QTemporaryDir download;
    writeDictionary(download, "strings_ru.xml", {{"TabHome", "Домой"}});
    dictionary.load(download.path());
    dictionary.selectLanguage("de_DE");
    EXPECT_EQ(dictionary.lookup("TabResults"), "Ergebnisse");
}

TEST(Dictionary, NamesALanguageAfterItsFile)
{
    QTemporaryDir dir;
    writeDictionary(dir, "strings.xml", {{"key", "text"}});
    Dictionary dictionary;
    dictionary.load(dir.path());
    // No English file was read. The "en" entry comes from the selection at the end of load, which
    // creates an empty map for the code it chose.
    EXPECT_EQ(dictionary.languages(), (QStringList{"en", "strings"}));
}

TEST(Dictionary, ReadsAFileWithAByteOrderMark)
{
    QTemporaryDir dir;
    // Besides the byte order mark, this holds a comment between entries, an attribute other than
    // "name", and an entry without a name, which is stored under the empty key.
    writeRaw(dir, "strings_en.xml",
             "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?><resources><string name=\"OK\">Okay</string>"
             "<!-- comment --><string product=\"x\" name=\"Close\">Shut</string><string>nameless</string></resources>");
    Dictionary dictionary;
    dictionary.load(dir.path());
    dictionary.selectLanguage("en_US");
    EXPECT_EQ(dictionary.lookup("OK"), "Okay");
    EXPECT_EQ(dictionary.lookup("Close"), "Shut");
    EXPECT_EQ(dictionary.lookup(""), "nameless");
}

TEST(Dictionary, AnEntryIsAllTheTextItHolds)
{
    QTemporaryDir dir;
    // The nested elements add their characters to the entry around them, including the space
    // between them, but make no entries of their own. A text of a single space is kept, and a
    // carriage return with a line feed arrives as one line feed.
    writeRaw(dir, "strings_en.xml",
             "<resources><string name=\"Gap\"><b>one</b> <i>two</i></string><string name=\"Blank\"> </string>"
             "<string name=\"Lines\">a\r\nb</string></resources>");
    Dictionary dictionary;
    dictionary.load(dir.path());
    // No selection is needed first: with English as the only language read, load has already
    // settled on it.
    EXPECT_EQ(dictionary.lookup("Gap"), "one two");
    EXPECT_EQ(dictionary.lookup("Blank"), " ");
    EXPECT_EQ(dictionary.lookup("Lines"), "a\nb");
}

TEST(Dictionary, SkipsAMalformedFileAndKeepsWhatWasRead)
{
    QTemporaryDir dir;
    writeDictionary(dir, "strings_en.xml", {{"OK", "Okay"}});
    writeDictionary(dir, "strings_de.xml", {{"OK", "Gut"}});
    Dictionary dictionary;
    dictionary.load(dir.path());

    QTemporaryDir broken;
    // The string element is never closed, so parsing fails before the German map is rebuilt and
    // "Gut" survives.
    writeRaw(broken, "strings_de.xml", "<resources><string name=\"OK\">Kaputt</resources>");
    // Created after the good files are loaded, so the warning found below can only come from the
    // broken one.
    lx::testing::LogCapture log;
    dictionary.load(broken.path());
    dictionary.selectLanguage("de_DE");
    EXPECT_EQ(dictionary.lookup("OK"), "Gut");
    EXPECT_TRUE(logged(log, 4, "Error parsing localization XML: "));
}

// Each load announces once, even when the language stays the same. The empty folder counts too,
// because the texts of the earlier loads are still there to select from; hence three signals for
// three loads.
TEST(Dictionary, AnnouncesEverySelection)
{
    QTemporaryDir dir;
    writeDictionary(dir, "strings_en.xml", {{"OK", "Okay"}});
    Dictionary dictionary;
    QSignalSpy changed(&dictionary, &Dictionary::languageChanged);
    dictionary.load(dir.path());
    dictionary.load(dir.path());
    QTemporaryDir empty;
    dictionary.load(empty.path());
    EXPECT_EQ(changed.count(), 3);
}

TEST(Dictionary, ReadingNothingSelectsNothing)
{
    Dictionary dictionary;
    QSignalSpy changed(&dictionary, &Dictionary::languageChanged);
    lx::testing::LogCapture log;
    // Neither the English path nor the listing yields a file, so selection finds no languages,
    // warns and returns before it emits.
    dictionary.load("/nonexistent/dictionaries");
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(logged(log, 4, "Empty dictionary"));
    EXPECT_TRUE(dictionary.language().isEmpty());
    EXPECT_EQ(dictionary.lookup("OK"), "OK");
}

// One dictionary goes through all the documents, so damage done by one of them would also show in
// the checks after it. The log capture is new for each document, so every one has to cause its own
// warning.
TEST_F(BuiltInDictionary, HostileFilesAreSkippedAndTheBuiltInTextsStay)
{
    for (const lx::testing::HostileDocument& document : lx::testing::hostileDictionaries("TabResults")) {
        QTemporaryDir download;
        writeRaw(download, "strings_de.xml", QByteArray::fromStdString(document.xml));
        lx::testing::LogCapture log;
        dictionary.load(download.path());
        dictionary.selectLanguage("de_DE");
        EXPECT_EQ(dictionary.lookup("TabResults"), "Ergebnisse") << document.name;
        EXPECT_TRUE(logged(log, 4, "Error parsing localization XML: ")) << document.name;
    }
}

// Depth 32 is the last one accepted, so this guards the limit against being set one too low.
TEST(Dictionary, ReadsATextNestedToTheLimit)
{
    QTemporaryDir dir;
    writeRaw(dir, "strings_en.xml", QByteArray::fromStdString(lx::testing::nestedDictionary("OK", 32)));
    Dictionary dictionary;
    dictionary.load(dir.path());
    EXPECT_EQ(dictionary.lookup("OK"), "deep");
}

TEST(Dictionary, ReadsEveryEntryOfALargeFile)
{
    QTemporaryDir dir;
    writeRaw(dir, "strings_en.xml", QByteArray::fromStdString(lx::testing::manyEntriesDictionary(100000)));
    Dictionary dictionary;
    dictionary.load(dir.path());
    // The first, a middle and the last of the 100000 entries are looked up, so a reading that
    // stops early would be noticed.
    EXPECT_EQ(dictionary.lookup("k0"), "t0");
    EXPECT_EQ(dictionary.lookup("k54321"), "t54321");
    EXPECT_EQ(dictionary.lookup("k99999"), "t99999");
}
