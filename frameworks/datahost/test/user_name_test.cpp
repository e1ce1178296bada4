/*
 * Checks prepareUserName, which either returns a mapped name or a refusal, and confusableSkeleton,
 * which gives look-alike names one common form. The first test runs a table in which one row
 * stands for one rule; the second compares skeletons with each other, so it does not depend on
 * what a skeleton looks like.
 */
#include <gtest/gtest.h>

#include <string>

#include "datahost/user_name.h"

using datahost::confusableSkeleton;
using datahost::prepareUserName;
using datahost::PreparedUserName;

TEST(UserName, PreparedAsUsernameCaseMappedOrRefused)
{
    // A row with a null prepared value must be refused; for the other rows the empty refusal is
    // not looked at.
    struct Case {
        const char* name;
        std::string text;
        const char* prepared;  // nullptr: refused
        const char* refusal;   // a part of the refusal
    };
    // Text is given as UTF-8 bytes. A literal is split where a letter or digit after an escape
    // would be read as part of it: \x9F followed by e would become \x9Fe. The Greek row shows that
    // lower-casing depends on position: of two capital sigmas the first becomes CF 83, the last
    // the final form CF 82. The 64 and 65 byte rows pin the limit as inclusive. U+3000 is expected
    // to be reported as U+0020, the space it maps to, not as typed.
    const Case cases[] = {
        // what the profile maps
        {"ASCII", "Racer", "racer", ""},
        {"ASCII symbols and digits", "R4cer_01!", "r4cer_01!", ""},
        {"full-width letters", "\xEF\xBC\xB2\xEF\xBD\x81\xEF\xBD\x83\xEF\xBD\x85\xEF\xBD\x92", "racer", ""},
        {"half-width katakana", "\xEF\xBD\xB6", "\xE3\x82\xAB", ""},
        {"decomposed e acute", "Rene\xCC\x81", "ren\xC3\xA9", ""},
        {"upper-case accented", "\xC3\x89MILE", "\xC3\xA9mile", ""},
        {"Greek capitals", "\xCE\xA3\xCE\x91\xCE\xA3", "\xCF\x83\xCE\xB1\xCF\x82", ""},
        {"sharp s kept", "stra\xC3\x9F" "e", "stra\xC3\x9F" "e", ""},
        {"Cyrillic", "\xD0\x9C\xD0\xB0\xD1\x88\xD0\xB0", "\xD0\xBC\xD0\xB0\xD1\x88\xD0\xB0", ""},
        {"parts between single spaces", "Ann Lee", "ann lee", ""},
        {"middle dot between l", "col\xC2\xB7la", "col\xC2\xB7la", ""},
        {"joiner after a virama", "\xE0\xA4\x95\xE0\xA5\x8D\xE2\x80\x8D\xE0\xA4\xB7",
         "\xE0\xA4\x95\xE0\xA5\x8D\xE2\x80\x8D\xE0\xA4\xB7", ""},
        {"Hebrew", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", ""},
        {"Hebrew ending in a digit", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D" "1",
         "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D" "1", ""},
        {"64 bytes", std::string(64, 'a'), "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", ""},
        // what it refuses
        {"empty", "", nullptr, "empty"},
        {"leading space", " racer", nullptr, "space"},
        {"trailing space", "racer ", nullptr, "space"},
        {"two spaces", "ann  lee", nullptr, "two spaces"},
        {"zero-width space", "Racer\xE2\x80\x8B", nullptr, "U+200B (an invisible"},
        {"zero-width joiner between letters", "Ra\xE2\x80\x8D" "cer", nullptr, "U+200D"},
        {"soft hyphen", "Ra\xC2\xAD" "cer", nullptr, "U+00AD (an invisible"},
        {"right-to-left mark", "\xE2\x80\x8FRacer", nullptr, "U+200F (an invisible"},
        {"Arabic number sign (format)", "\xD8\x80" "1", nullptr, "U+0600 (an invisible"},
        {"byte order mark", "\xEF\xBB\xBFracer", nullptr, "U+FEFF"},
        {"control", "rac\ber", nullptr, "U+0008 (a control"},
        {"DEL", "racer\x7F", nullptr, "U+007F (a control"},
        {"C1 control", "racer\xC2\x85", nullptr, "U+0085 (a control"},
        {"no-break space", "ann\xC2\xA0lee", nullptr, "U+00A0 (a compatibility"},
        {"ideographic space", "ann\xE3\x80\x80lee", nullptr, "U+0020"},
        {"ligature", "\xEF\xAC\x81sh", nullptr, "U+FB01 (a compatibility"},
        {"circled letter", "\xE2\x93\x90nn", nullptr, "U+24D0 (a compatibility"},
        {"snowman", "ann\xE2\x98\x83", nullptr, "U+2603 (a symbol"},
        {"left quotation mark", "\xE2\x80\x9C" "ann", nullptr, "U+201C (punctuation"},
        {"unassigned", "ann\xCD\xB8", nullptr, "U+0378 (an unassigned"},
        {"noncharacter", "ann\xEF\xBF\xBF", nullptr, "U+FFFF (a noncharacter"},
        {"middle dot elsewhere", "ab\xC2\xB7" "cd", nullptr, "U+00B7 (a character allowed only beside"},
        {"mixed Arabic-Indic digits", "\xD9\xA1\xDB\xB2", nullptr, "U+0661"},
        {"Hebrew after Latin", "a\xD7\xA9", nullptr, "right-to-left"},
        {"Hebrew ending in a Latin letter", "\xD7\xA9" "a", nullptr, "right-to-left"},
        {"not UTF-8", "ann\xC3", nullptr, "UTF-8"},
        {"65 bytes", std::string(65, 'a'), nullptr, "longer than 64 bytes"},
    };
    for (const Case& c : cases) {
        // Adds the row's name to a failure, since the rows share the same expectations.
        SCOPED_TRACE(c.name);
        const PreparedUserName prepared = prepareUserName(c.text);
        if (c.prepared) {
            EXPECT_TRUE(prepared.usable) << prepared.refusal;
            EXPECT_EQ(prepared.name, c.prepared);
            // preparing the prepared form changes nothing
            EXPECT_EQ(prepareUserName(prepared.name).name, prepared.name);
        } else {
            // A name accepted by mistake is printed in its prepared form.
            EXPECT_FALSE(prepared.usable) << prepared.name;
            // Only a fragment is compared, so the wording around it may change without breaking
            // the row.
            EXPECT_NE(prepared.refusal.find(c.refusal), std::string::npos) << prepared.refusal;
            // With start position 0, rfind can match only at the beginning, which makes this a
            // prefix test.
            EXPECT_EQ(prepared.refusal.rfind("The user name ", 0), 0u) << prepared.refusal;
        }
    }
}

TEST(UserName, LookAlikesShareTheirSkeleton)
{
    const std::string racer = confusableSkeleton("racer");
    // D1 81 is one Cyrillic letter, so the two names differ in bytes and still have to meet in one
    // skeleton.
    EXPECT_EQ(confusableSkeleton("ra\xD1\x81" "er"), racer);  // Cyrillic es
    EXPECT_EQ(confusableSkeleton("r\xD0\xB0\xD1\x81" "er"), racer);  // Cyrillic a and es
    // Two letters can look like one, so a skeleton cannot be compared letter by letter with its
    // name.
    EXPECT_EQ(confusableSkeleton("rn"), confusableSkeleton("m"));
    // One letter more, or another first letter, must stay distinct, or unrelated names would
    // collide.
    EXPECT_NE(confusableSkeleton("racers"), racer);
    EXPECT_NE(confusableSkeleton("pacer"), racer);
}
