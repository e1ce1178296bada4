/*
 * Checks language selection and dictionary reading through tables of inputs and expected results.
 * The selection tests cover the built-in languages and then each step of the search order with
 * small lists. The reader tests compare every field of a well-formed document's elements, then
 * require an exception for bad documents and success at the exact depth limit.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "localization/dictionary_reader.h"
#include "localization/language_choice.h"
#include "localization/testing/builtin_locales.h"
#include "lx/testing/hostile_xml.h"

using localization::DictionaryElement;
using localization::readDictionary;
using localization::selectLanguage;

TEST(SelectLanguage, BuiltInLanguages)
{
    for (const auto& c : localization::testing::builtInLocaleCases())
        EXPECT_EQ(selectLanguage(localization::testing::builtInLanguages(), c.locale), c.language) << c.locale;
}

TEST(SelectLanguage, ExactNameThenLanguagePartThenEnglish)
{
    struct Case {
        const char* name;
        std::vector<std::string> names;
        const char* locale;
        const char* language;
    };
    // The lists are small enough to show which rule decides. For "pt_PT" no name equals "pt-PT" in
    // the second row, and "apt" wins over "pt-BR" because it contains "pt" and stands first.
    const Case cases[] = {
        {"exact name beats an earlier partial one", {"pt", "pt-BR", "pt-PT"}, "pt_PT", "pt-PT"},
        {"first name containing the part", {"apt", "pt-BR"}, "pt_PT", "apt"},
        {"every '_' read as '-'", {"en", "sr-Latn-RS"}, "sr_Latn_RS", "sr-Latn-RS"},
        {"part before the first '-' only", {"en", "sr"}, "sr_Latn_RS", "sr"},
        {"case-sensitive", {"DE", "en"}, "de_DE", "en"},
        {"english without an english name", {"de", "ja"}, "fr_FR", "en"},
        {"nothing loaded", {}, "de_DE", "en"},
    };
    for (const Case& c : cases) EXPECT_EQ(selectLanguage(c.names, c.locale), c.language) << c.name;
}

TEST(DictionaryReader, ElementsBelowTheRootInStartTagOrder)
{
    // The document starts with a UTF-8 byte-order mark and uses the prefix "x" without declaring
    // it, so both must be accepted. The "product" attribute and the comment must leave no trace in
    // the result.
    const std::vector<DictionaryElement> elements = readDictionary(
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?><resources>"
        "<string name=\"OK\">Okay</string><!-- comment -->"
        "<item product=\"x\" name=\"Gap\"><b>a</b> <b name=\"inner\">b</b></item>"
        "<string>&lt;nameless&#x21;&gt;</string><x:string name=\"Prefixed\">p</x:string></resources>");
    struct Expected {
        int depth;
        const char* tag;
        const char* key;
        const char* text;
    };
    // The item's text is "a b": the letters come from its two nested elements and the space
    // between them from the item itself. The nested elements also get entries of their own, after
    // the item, as their start tags come later.
    const Expected expected[] = {
        {2, "string", "OK", "Okay"}, {2, "item", "Gap", "a b"},           {3, "b", "", "a"},
        {3, "b", "inner", "b"},      {2, "string", "", "<nameless!>"},     {2, "x:string", "Prefixed", "p"},
    };
    // A different count stops the test here, before the loop could index past the end of the
    // expected rows.
    ASSERT_EQ(elements.size(), std::size(expected));
    for (std::size_t i = 0; i < elements.size(); ++i) {
        EXPECT_EQ(elements[i].depth, expected[i].depth) << i;
        EXPECT_EQ(elements[i].tag, expected[i].tag) << i;
        EXPECT_EQ(elements[i].key, expected[i].key) << i;
        EXPECT_EQ(elements[i].text, expected[i].text) << i;
    }
}

TEST(DictionaryReader, RefusesHostileAndMalformedDocuments)
{
    std::vector<lx::testing::HostileDocument> documents = lx::testing::hostileDictionaries("OK");
    // These two add plain syntax errors to the shared hostile documents: a start tag whose end is
    // missing, and an empty text without any root.
    documents.push_back({"unclosed entry", "<resources><string name=\"OK\">x</resources>"});
    documents.push_back({"no root", ""});
    for (const lx::testing::HostileDocument& document : documents)
        EXPECT_THROW(readDictionary(document.xml), std::runtime_error) << document.name;

    // Depth 32 equals kMaxDictionaryDepth and must still be read, which pins the limit from the
    // accepted side.
    const std::vector<DictionaryElement> deepest = readDictionary(lx::testing::nestedDictionary("OK", 32));
    ASSERT_FALSE(deepest.empty());
    // The outermost element below the root comes first and holds the text of everything nested in
    // it, so the innermost word shows up here too.
    EXPECT_EQ(deepest.front().text, "deep");
    EXPECT_EQ(deepest.back().depth, 32);
}
