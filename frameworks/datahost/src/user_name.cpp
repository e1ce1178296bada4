/*
 * Turns a typed user name into the one form it is stored and compared in, or into a sentence
 * saying why it is refused. prepareUserName checks the whole text, splits it at its spaces and
 * hands each part to preparePart, which maps the part, classifies each resulting code point and
 * then applies the context and direction rules. The order matters: the checks judge the mapped
 * text, not the typed one. confusableSkeleton takes a name already prepared and reduces it to a
 * key that look-alike names share. The ICU objects are opened on first use and kept in function
 * statics; missing ICU data is thrown as an error, not reported as a refusal.
 */
#include "datahost/user_name.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>
#include <unicode/uspoof.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "datahost/published_folder.h"

namespace datahost {

namespace {

using CodePoints = std::vector<UChar32>;

// What RFC 8264's IdentifierClass makes of a code point (its derivation, in its order).
enum class Kind {
    kValid,
    kInContext,  // valid where its context rule holds (CONTEXTJ, CONTEXTO)
    kUnassigned,
    kControl,
    kInvisible,  // format characters and other default ignorables: zero-width ones, variation selectors
    kNoncharacter,
    kOldHangulJamo,
    kCompatibility,  // a compatibility form: a ligature, a circled, superscript or font variant
    kSpace,
    kSymbol,
    kPunctuation,
    kOther,
};

struct KindText {
    Kind kind;
    const char* text;  // "The user name may not hold U+XXXX (<text>)."
};
// Needs an entry for each kind but kValid, because refusalFor uses the entry it finds without a
// fallback. A new kind must be added here too.
constexpr KindText kKindTexts[] = {
    {Kind::kInContext, "a character allowed only beside certain others"},
    {Kind::kUnassigned, "an unassigned code point"},
    {Kind::kControl, "a control character"},
    {Kind::kInvisible, "an invisible or formatting character"},
    {Kind::kNoncharacter, "a noncharacter"},
    {Kind::kOldHangulJamo, "an old Hangul jamo"},
    {Kind::kCompatibility, "a compatibility form of another character"},
    {Kind::kSpace, "a space other than a single plain space between parts"},
    {Kind::kSymbol, "a symbol outside ASCII"},
    {Kind::kPunctuation, "punctuation outside ASCII"},
    {Kind::kOther, "a character user names do not allow"},
};

// RFC 5892's exceptions, which the derivation looks at first.
std::optional<Kind> exceptionKind(UChar32 c)
{
    // These must be settled before the general properties are looked at, which would decide
    // otherwise: U+0F0B is punctuation by category yet valid, and U+0640 is a modifier letter yet
    // not allowed.
    switch (c) {
    case 0x00DF: case 0x03C2: case 0x06FD: case 0x06FE: case 0x0F0B: case 0x3007:
        return Kind::kValid;
    case 0x00B7: case 0x0375: case 0x05F3: case 0x05F4: case 0x30FB:
        return Kind::kInContext;
    case 0x0640: case 0x07FA: case 0x302E: case 0x302F: case 0x303B:
        return Kind::kOther;
    default:
        break;
    }
    // Both digit ranges are decimal digits by category and would pass as valid; marking them as
    // context-bound lets contextHolds refuse a mix of the two.
    if ((c >= 0x0660 && c <= 0x0669) || (c >= 0x06F0 && c <= 0x06F9)) return Kind::kInContext;
    if (c >= 0x3031 && c <= 0x3035) return Kind::kOther;
    return std::nullopt;
}

// The instances belong to ICU and are not to be deleted, so callers keep a reference in a static.
// When this throws during such an initialization, the static stays unset and the next call tries
// again.
const icu::Normalizer2& normalizer(const icu::Normalizer2* (*instance)(UErrorCode&))
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* found = instance(status);
    if (U_FAILURE(status) || !found)
        throw std::runtime_error(std::string("ICU normalization data: ") + u_errorName(status));
    return *found;
}

// Compares the code point with its own NFKC form: U+FB01, the fi ligature, becomes two letters and
// so counts. preparePart has applied NFC by then, so purely canonical differences are already
// gone.
bool hasCompatibilityForm(UChar32 c)
{
    static const icu::Normalizer2& nfkc = normalizer(&icu::Normalizer2::getNFKCInstance);
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString alone(c);
    return nfkc.normalize(alone, status) != alone;
}

// The first test that matches wins, so moving a line changes results for code points that have
// several of these properties.
Kind kindOf(UChar32 c)
{
    if (const std::optional<Kind> listed = exceptionKind(c)) return *listed;
    const int category = u_charType(c);
    // Noncharacters have the unassigned category as well; leaving them out here lets them reach
    // their own test and message below.
    if (category == U_UNASSIGNED && !u_hasBinaryProperty(c, UCHAR_NONCHARACTER_CODE_POINT)) return Kind::kUnassigned;
    // Printable ASCII is accepted before the category switch, so "+" or "_" is not refused as a
    // symbol or punctuation. The plain space (0x20) is outside the range and ends as kSpace.
    if (c >= 0x21 && c <= 0x7E) return Kind::kValid;
    // The two joiners are default ignorables too, so this must come before that test or they would
    // be refused without their context being looked at.
    if (u_hasBinaryProperty(c, UCHAR_JOIN_CONTROL)) return Kind::kInContext;
    const int syllable = u_getIntPropertyValue(c, UCHAR_HANGUL_SYLLABLE_TYPE);
    if (syllable == U_HST_LEADING_JAMO || syllable == U_HST_VOWEL_JAMO || syllable == U_HST_TRAILING_JAMO)
        return Kind::kOldHangulJamo;
    if (u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) return Kind::kInvisible;
    if (u_hasBinaryProperty(c, UCHAR_NONCHARACTER_CODE_POINT)) return Kind::kNoncharacter;
    if (category == U_CONTROL_CHAR) return Kind::kControl;
    // Has to precede the categories: the fi ligature is a lowercase letter and would otherwise be
    // accepted.
    if (hasCompatibilityForm(c)) return Kind::kCompatibility;
    switch (category) {
    case U_LOWERCASE_LETTER: case U_UPPERCASE_LETTER: case U_OTHER_LETTER: case U_DECIMAL_DIGIT_NUMBER:
    case U_MODIFIER_LETTER: case U_NON_SPACING_MARK: case U_COMBINING_SPACING_MARK:
        return Kind::kValid;
    case U_SPACE_SEPARATOR:
        return Kind::kSpace;
    case U_MATH_SYMBOL: case U_CURRENCY_SYMBOL: case U_MODIFIER_SYMBOL: case U_OTHER_SYMBOL:
        return Kind::kSymbol;
    case U_CONNECTOR_PUNCTUATION: case U_DASH_PUNCTUATION: case U_START_PUNCTUATION: case U_END_PUNCTUATION:
    case U_INITIAL_PUNCTUATION: case U_FINAL_PUNCTUATION: case U_OTHER_PUNCTUATION:
        return Kind::kPunctuation;
    case U_FORMAT_CHAR:
        return Kind::kInvisible;
    default:
        return Kind::kOther;  // title case, letter-like and other numbers, enclosing marks
    }
}

int joiningType(UChar32 c)
{
    return u_getIntPropertyValue(c, UCHAR_JOINING_TYPE);
}

bool afterVirama(const CodePoints& part, std::size_t at)
{
    constexpr int kVirama = 9;  // the canonical combining class
    return at > 0 && u_getCombiningClass(part[at - 1]) == kVirama;
}

// ZERO WIDTH NON-JOINER between a left- or dual-joining and a right- or dual-joining letter,
// transparent ones aside.
bool betweenJoiningLetters(const CodePoints& part, std::size_t at)
{
    // `before` is one past the left neighbour and `after` is the index of the right one. For a
    // letter, a transparent mark, the non-joiner at index 2 and a letter, `before` goes from 2 to
    // 1, so part[0] is compared with part[3].
    std::size_t before = at, after = at + 1;
    while (before > 0 && joiningType(part[before - 1]) == U_JT_TRANSPARENT) --before;
    while (after < part.size() && joiningType(part[after]) == U_JT_TRANSPARENT) ++after;
    // Only transparent characters, or nothing at all, on one side means there is no letter to
    // join.
    if (before == 0 || after == part.size()) return false;
    const int left = joiningType(part[before - 1]), right = joiningType(part[after]);
    return (left == U_JT_LEFT_JOINING || left == U_JT_DUAL_JOINING) &&
           (right == U_JT_RIGHT_JOINING || right == U_JT_DUAL_JOINING);
}

bool inRange(const CodePoints& part, UChar32 first, UChar32 last)
{
    return std::any_of(part.begin(), part.end(), [&](UChar32 c) { return c >= first && c <= last; });
}

UScriptCode scriptOf(UChar32 c)
{
    UErrorCode status = U_ZERO_ERROR;
    return uscript_getScript(c, &status);
}

// RFC 5892's context rules, for the code points that need one.
bool contextHolds(const CodePoints& part, std::size_t at)
{
    const UChar32 c = part[at];
    const bool first = at == 0, last = at + 1 == part.size();
    switch (c) {
    case 0x200C:
        return afterVirama(part, at) || betweenJoiningLetters(part, at);
    case 0x200D:
        return afterVirama(part, at);
    case 0x00B7:  // between two "l", as in Catalan
        // The part is already lowercase here, so a typed capital L matches as well.
        return !first && !last && part[at - 1] == 'l' && part[at + 1] == 'l';
    case 0x0375:
        return !last && scriptOf(part[at + 1]) == USCRIPT_GREEK;
    case 0x05F3: case 0x05F4:
        return !first && scriptOf(part[at - 1]) == USCRIPT_HEBREW;
    case 0x30FB:
        // This rule looks at the whole part, not at the neighbours: one Hiragana, Katakana or Han
        // character anywhere in it is enough.
        return std::any_of(part.begin(), part.end(), [](UChar32 p) {
            const UScriptCode script = scriptOf(p);
            return script == USCRIPT_HIRAGANA || script == USCRIPT_KATAKANA || script == USCRIPT_HAN;
        });
    default:
        break;
    }
    // Arabic-Indic digits of one kind only
    if (c >= 0x0660 && c <= 0x0669) return !inRange(part, 0x06F0, 0x06F9);
    // Only U+06F0 to U+06F9 are left at this point, as kindOf gives kInContext to nothing else
    // that is not handled above. A new context-bound code point needs its own case, or it would be
    // judged by this digit rule.
    return !inRange(part, 0x0660, 0x0669);
}

bool hasDirection(UChar32 c, std::initializer_list<UCharDirection> directions)
{
    return std::find(directions.begin(), directions.end(), u_charDirection(c)) != directions.end();
}

// RFC 5893's Bidi Rule, for a part that holds right-to-left text (R, AL or AN); other parts pass.
bool bidiRuleHolds(const CodePoints& part)
{
    const auto any = [&](std::initializer_list<UCharDirection> directions) {
        return std::any_of(part.begin(), part.end(), [&](UChar32 c) { return hasDirection(c, directions); });
    };
    // An Arabic number alone is enough to bring the rule into force: "abc1" passes here, while a
    // part made up of U+0661 only goes on and is refused below because it does not begin with an R
    // or AL character. An empty part also returns here, so front() is not reached for it.
    if (!any({U_RIGHT_TO_LEFT, U_RIGHT_TO_LEFT_ARABIC, U_ARABIC_NUMBER})) return true;
    // A part that begins left to right allows no right-to-left text (rules 1 and 5).
    if (!hasDirection(part.front(), {U_RIGHT_TO_LEFT, U_RIGHT_TO_LEFT_ARABIC})) return false;
    // Left-to-right letters are missing from this list, so a Hebrew letter followed by a Latin one
    // fails.
    const bool allowed = std::all_of(part.begin(), part.end(), [](UChar32 c) {
        return hasDirection(c, {U_RIGHT_TO_LEFT, U_RIGHT_TO_LEFT_ARABIC, U_ARABIC_NUMBER, U_EUROPEAN_NUMBER,
                                U_EUROPEAN_NUMBER_SEPARATOR, U_COMMON_NUMBER_SEPARATOR, U_EUROPEAN_NUMBER_TERMINATOR,
                                U_OTHER_NEUTRAL, U_BOUNDARY_NEUTRAL, U_DIR_NON_SPACING_MARK});
    });
    // Trailing combining marks are skipped, since the rule is about the last character that is not
    // one.
    const auto end = std::find_if(part.rbegin(), part.rend(),
                                  [](UChar32 c) { return !hasDirection(c, {U_DIR_NON_SPACING_MARK}); });
    // European and Arabic numbers may not occur together, and the part must end in a letter or
    // number: a Hebrew letter followed by "1" holds, the same letter followed by "-" does not.
    return allowed && !(any({U_EUROPEAN_NUMBER}) && any({U_ARABIC_NUMBER})) && end != part.rend() &&
           hasDirection(*end, {U_RIGHT_TO_LEFT, U_RIGHT_TO_LEFT_ARABIC, U_EUROPEAN_NUMBER, U_ARABIC_NUMBER});
}

CodePoints codePoints(const icu::UnicodeString& text)
{
    CodePoints points;
    // The step depends on the code point just added: two UTF-16 units for one above U+FFFF,
    // otherwise one, so a surrogate pair is read once.
    for (int32_t i = 0; i < text.length(); i += U16_LENGTH(points.back())) points.push_back(text.char32At(i));
    return points;
}

// Full- and half-width forms become their plain forms.
icu::UnicodeString mapWidth(const icu::UnicodeString& text)
{
    // The NFKD data is needed because width mappings are compatibility decompositions, which the
    // canonical data leaves out.
    static const icu::Normalizer2& nfkd = normalizer(&icu::Normalizer2::getNFKDInstance);
    icu::UnicodeString mapped;
    for (const UChar32 c : codePoints(text)) {
        const int type = u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE);
        icu::UnicodeString plain;
        // Only wide and narrow forms are replaced, as U+FF32 by "R". Other compatibility forms
        // stay as they are, so that kindOf can refuse them.
        if ((type == U_DT_WIDE || type == U_DT_NARROW) && nfkd.getRawDecomposition(c, plain))
            mapped += plain;
        else
            mapped += c;
    }
    return mapped;
}

std::string refusalFor(UChar32 c, Kind kind)
{
    const auto found = std::find_if(std::begin(kKindTexts), std::end(kKindTexts),
                                    [&](const KindText& entry) { return entry.kind == kind; });
    // The longest code, U+10FFFF, takes 8 characters and the terminator, so it fits.
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
    return std::string("The user name may not hold ") + code + " (" + found->text + ").";
}

// Starts from a new result, so a name already built from earlier parts is not handed out with the
// refusal.
PreparedUserName refused(std::string why)
{
    PreparedUserName result;
    result.refusal = std::move(why);
    return result;
}

// One part between spaces: the mapping rules, then what they leave checked. Empty when usable.
std::string preparePart(const std::string& text, std::string& prepared)
{
    static const icu::Normalizer2& nfc = normalizer(&icu::Normalizer2::getNFCInstance);
    UErrorCode status = U_ZERO_ERROR;
    // Width comes first so that NFC can compose what it yields: half-width KA and its half-width
    // voiced mark become U+30AB U+3099, then the single U+30AC.
    icu::UnicodeString part = mapWidth(icu::UnicodeString::fromUTF8(text));
    // The root locale keeps the result the same on every host; Turkish rules would turn "I" into a
    // dotless i.
    part.toLower(icu::Locale::getRoot());
    // Runs after lowercasing, so the code points checked below and the stored name are in composed
    // form.
    part = nfc.normalize(part, status);
    if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU normalization: ") + u_errorName(status));
    const CodePoints points = codePoints(part);
    for (std::size_t i = 0; i < points.size(); ++i) {
        // The refusal names the mapped code point, which may not be the typed one: an ideographic
        // space, U+3000, has become U+0020 and is refused as that.
        const Kind kind = kindOf(points[i]);
        if (kind == Kind::kValid || (kind == Kind::kInContext && contextHolds(points, i))) continue;
        return refusalFor(points[i], kind);
    }
    if (!bidiRuleHolds(points))
        return "The user name mixes right-to-left and left-to-right text in a way that can read two ways.";
    // toUTF8String appends, hence the clear. `prepared` is left untouched when the part is
    // refused.
    prepared.clear();
    part.toUTF8String(prepared);
    return std::string();
}

}  // namespace

PreparedUserName prepareUserName(const std::string& text)
{
    if (text.empty()) return refused("The user name is empty.");
    // Must precede the conversion in preparePart, which would replace malformed bytes by U+FFFD
    // instead of failing.
    if (!isUtf8(text)) return refused("The user name is not valid UTF-8 text.");
    // With these cases gone, the loop below meets no empty part.
    if (text.front() == ' ' || text.back() == ' ' || text.find("  ") != std::string::npos)
        return refused("The user name may not begin or end with a space or hold two spaces in a row.");
    PreparedUserName result;
    // For "ann lee" the parts are [0, 3) and [4, 7); begin then becomes 8, past the size of 7, and
    // the loop ends.
    for (std::size_t begin = 0; begin <= text.size();) {
        const std::size_t end = std::min(text.find(' ', begin), text.size());
        std::string part;
        const std::string why = preparePart(text.substr(begin, end - begin), part);
        if (!why.empty()) return refused(why);
        result.name += (begin == 0 ? "" : " ") + part;
        begin = end + 1;
    }
    // The limit applies to the UTF-8 bytes of the prepared name, whose length can differ from that
    // of the typed text.
    if (result.name.size() > kMaxUserNameBytes)
        return refused("The user name is longer than " + std::to_string(kMaxUserNameBytes) + " bytes.");
    result.usable = true;
    return result;
}

// Expects the output of prepareUserName, as it does no case mapping or checks itself. The result
// is a key for comparing names, not a name to show or store in place of the real one.
std::string confusableSkeleton(const std::string& preparedName)
{
    // Opened once and shared by later calls. If opening throws, the next call tries again.
    static const std::unique_ptr<USpoofChecker, void (*)(USpoofChecker*)> checker = [] {
        UErrorCode status = U_ZERO_ERROR;
        USpoofChecker* opened = uspoof_open(&status);
        if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU confusable data: ") + u_errorName(status));
        return std::unique_ptr<USpoofChecker, void (*)(USpoofChecker*)>(opened, uspoof_close);
    }();
    // A first guess that is large enough for most names: 5 bytes of name give a buffer of 36. The
    // added 16 keeps it from being empty, so &skeleton[0] can be written to.
    std::string skeleton(preparedName.size() * 4 + 16, '\0');
    for (;;) {
        // Reset on each round, because ICU calls do nothing when handed a status that already
        // holds a failure.
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = uspoof_getSkeletonUTF8(checker.get(), 0, preparedName.data(),
                                                      static_cast<int32_t>(preparedName.size()), &skeleton[0],
                                                      static_cast<int32_t>(skeleton.size()), &status);
        // On overflow ICU returns the full length needed, so the next round has enough room.
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            skeleton.resize(static_cast<std::size_t>(length));
            continue;
        }
        if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU confusable skeleton: ") + u_errorName(status));
        skeleton.resize(static_cast<std::size_t>(length));
        return skeleton;
    }
}

}  // namespace datahost
