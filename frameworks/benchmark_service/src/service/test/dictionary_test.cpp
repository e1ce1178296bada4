/*
 * Checks how Dictionary loads, merges, selects and looks up texts, with documents built in memory,
 * files in temporary folders and the built-in resources. The tests follow the order callers need:
 * load, select a language, then look up. Warnings are observed through a LogCapture, where level 4
 * is the one Dictionary logs its warnings at. Several tests load the built-in texts first and then
 * a folder, to see what a folder file replaces and what a refused one leaves alone.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "localization/testing/builtin_locales.h"
#include "lx/testing/hostile_xml.h"
#include "lx/testing/log_capture.h"
#include "service/dictionary.h"

using namespace bsvc;

namespace fs = std::filesystem;

namespace {

// Names and texts go in without escaping, so callers pass only strings free of XML special
// characters. Pairs keep their order and may repeat a name, which the test of later elements
// needs.
std::string document(const std::vector<std::pair<std::string, std::string>>& strings)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<resources>\n";
    for (const auto& s : strings) xml += "  <string name=\"" + s.first + "\">" + s.second + "</string>\n";
    return xml + "</resources>\n";
}

// Owns a fresh folder and removes it with its contents on destruction, so each test or loop pass
// starts empty. The name contains spaces, which puts such paths through loadFolder() as well.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "dictionary test XXXXXX").string();
        // mkdtemp() overwrites the six X characters in place, hence the writable string.
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }
    void write(const std::string& name, const std::string& content) const
    {
        std::ofstream(path_ / name, std::ios::binary) << content;
    }

private:
    fs::path path_;
};

}  // namespace

// One dictionary serves all the locales, so this also shows that selectLanguage() can be called
// again and again on the same texts.
TEST(Dictionary, BuiltInLocaleTable)
{
    Dictionary dictionary;
    dictionary.loadBuiltIn();
    for (const auto& c : localization::testing::builtInLocaleCases()) {
        dictionary.selectLanguage(c.locale);
        EXPECT_EQ(dictionary.language(), c.language) << c.locale;
    }
    std::vector<std::string> names;
    for (const Language& language : dictionary.languages()) names.push_back(language.title);
    EXPECT_EQ(names, localization::testing::builtInLanguages());
}

TEST(Dictionary, EveryLanguageFallsBackToEnglishWhateverTheFileOrder)
{
    Dictionary dictionary;
    // German ahead of English, as in the built-in table.
    dictionary.loadFiles({{"localization/strings_de.xml", document({{"Loading", "Wird geladen"}})},
                          {"localization/strings_en.xml",
                           document({{"Loading", "Loading..."}, {"Results_NA", "N/A"}})}});
    dictionary.selectLanguage("de_DE");
    ASSERT_EQ(dictionary.language(), "de");
    EXPECT_STREQ(dictionary.lookup("Loading"), "Wird geladen");
    EXPECT_STREQ(dictionary.lookup("Results_NA"), "N/A");
}

// EXPECT_EQ on two const char* values compares addresses, so this asks for the very pointer passed
// in, first with no language selected and then with a key absent from the selected table.
TEST(Dictionary, LookupOfAMissingKeyGivesTheKeyPointer)
{
    Dictionary fresh;
    const char* key = "NetworkErrorTitle";
    EXPECT_EQ(fresh.lookup(key), key);
    fresh.loadBuiltIn();
    fresh.selectLanguage("en");
    const char* unknown = "NoSuchKey";
    EXPECT_EQ(fresh.lookup(unknown), unknown);
}

TEST(Dictionary, SelectingWithoutLanguagesWarns)
{
    lx::testing::LogCapture log;
    Dictionary dictionary;
    dictionary.selectLanguage("en_US");
    EXPECT_TRUE(log.contains(4, "Empty dictionary"));
    EXPECT_EQ(dictionary.language(), "");
}

TEST(Dictionary, FolderFileReplacesItsLanguageOnTopOfEnglishAndLaterElementsWin)
{
    TempDir folder;
    folder.write("strings_ru.xml", document({{"Loading", "first"}, {"Loading", "second"}}));
    Dictionary dictionary;
    dictionary.loadBuiltIn();
    dictionary.selectLanguage("en");
    // Kept as a std::string copy, since lookup() returns a pointer into the dictionary that the
    // next load may change.
    const std::string englishCancel = dictionary.lookup("Cancel");
    dictionary.loadFolder(folder.path().string());
    dictionary.selectLanguage("ru_RU");
    ASSERT_EQ(dictionary.language(), "ru");
    EXPECT_STREQ(dictionary.lookup("Loading"), "second");
    EXPECT_EQ(dictionary.lookup("Cancel"), englishCancel);  // the built-in Russian text is gone
}

TEST(Dictionary, BrokenFolderFilesAreSkippedWithAWarning)
{
    TempDir folder;
    folder.write(".gitkeep", "");
    // README has a stem of six characters and fails in languageName(). The stem of .gitkeep is the
    // whole name, exactly eight characters, so that file gets as far as the parser and is refused
    // there for being empty.
    folder.write("README", "notes");
    folder.write("strings_ja.xml", "<resources><string name=\"Loading\">broken");
    folder.write("strings_xx.xml", document({{"Loading", "xx text"}}));
    fs::create_directory(folder.path() / "strings_sub.xml");
    Dictionary dictionary;
    dictionary.loadBuiltIn();
    dictionary.selectLanguage("ja");
    const std::string japanese = dictionary.lookup("Loading");

    // The capture starts after the built-in load, so only warnings from the folder are counted.
    lx::testing::LogCapture log;
    EXPECT_NO_THROW(dictionary.loadFolder(folder.path().string()));
    int warnings = 0;
    for (const auto& m : log.messages()) warnings += m.first == 4 && m.second.find("Skipping dictionary file") == 0;
    // The four are .gitkeep, README, the cut-off strings_ja.xml and the directory strings_sub.xml;
    // strings_xx.xml loads normally although its neighbours fail.
    EXPECT_EQ(warnings, 4);
    dictionary.selectLanguage("ja");
    EXPECT_EQ(dictionary.lookup("Loading"), japanese);  // the bad file changed nothing
    dictionary.selectLanguage("xx");
    EXPECT_STREQ(dictionary.lookup("Loading"), "xx text");

    // A folder that cannot be listed ends in a warning and an early return, not an exception.
    EXPECT_NO_THROW(dictionary.loadFolder((folder.path() / "missing").string()));
}

TEST(Dictionary, LanguageNames)
{
    EXPECT_EQ(Dictionary::languageName("strings_pt-BR.xml"), "pt-BR");
    EXPECT_EQ(Dictionary::languageName("localization/strings_de.xml"), "de");
    // The stem "strings_" is exactly eight characters long, so substr(8) starts at its end and
    // yields an empty string instead of throwing.
    EXPECT_EQ(Dictionary::languageName("strings_.xml"), "");
    EXPECT_THROW(Dictionary::languageName("README"), std::out_of_range);
}

TEST(Dictionary, HostileFolderFilesAreSkippedAndTheBuiltInTextsStay)
{
    Dictionary dictionary;
    dictionary.loadBuiltIn();
    dictionary.selectLanguage("de");
    const std::string german = dictionary.lookup("Loading");
    for (const lx::testing::HostileDocument& document : lx::testing::hostileDictionaries("Loading")) {
        // Called directly, addLanguage() lets the parser's exception through; the folder load
        // below turns the same failure into a warning.
        EXPECT_THROW(Dictionary().addLanguage("de", document.xml), std::runtime_error) << document.name;
        TempDir folder;
        folder.write("strings_de.xml", document.xml);
        lx::testing::LogCapture log;
        dictionary.loadFolder(folder.path().string());
        // Selecting again makes the lookup use whatever table "de" has after the load, which must
        // still be the built-in one.
        dictionary.selectLanguage("de");
        EXPECT_EQ(dictionary.lookup("Loading"), german) << document.name;
        EXPECT_TRUE(log.containsPrefix(4, "Skipping dictionary file ")) << document.name;
    }
}

TEST(Dictionary, ReadsATextNestedToTheLimit)
{
    Dictionary dictionary;
    dictionary.addLanguage("en", lx::testing::nestedDictionary("OK", 32));
    dictionary.selectLanguage("en");
    EXPECT_STREQ(dictionary.lookup("OK"), "deep");
}

TEST(Dictionary, ReadsEveryEntryOfALargeDocument)
{
    Dictionary dictionary;
    dictionary.addLanguage("en", lx::testing::manyEntriesDictionary(100000));
    dictionary.selectLanguage("en");
    // The first, a middle and the last entry stand for the whole document.
    EXPECT_STREQ(dictionary.lookup("k0"), "t0");
    EXPECT_STREQ(dictionary.lookup("k54321"), "t54321");
    EXPECT_STREQ(dictionary.lookup("k99999"), "t99999");
}
