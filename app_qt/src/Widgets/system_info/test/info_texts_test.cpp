// The information page's texts in the languages the program ships: the service's own title
// lines rebuilt, attribute names in words, values with their units.

#include <gtest/gtest.h>

#include <QVariant>

#include <string>

#include "foundation/dictionary.h"
#include "foundation/testing/qt_application.h"
#include "widgets/info_texts.h"

namespace {

// Tests switch the process-wide dictionary, so the destructor puts English back for whichever test
// runs next, even after a failed check. select() has to come before a text is asked for, since the
// functions under test are given no language.
class InfoTexts : public testing::Test {
protected:
    ~InfoTexts() override { gui_test::selectEnglish(); }
    static void select(const char* locale) { QtUI::Dictionary::instance().selectLanguage(locale); }
};

// line is the input, a title line in one test and an attribute name in another; shown is the
// expected text in UTF-8.
struct LineCase {
    const char* locale;
    const char* line;
    const char* shown;
};

TEST_F(InfoTexts, TheServicesTitleLinesAreRebuiltInTheCurrentLanguage)
{
    // A joined line gives up both numbers, which come back in the locale's own wording; a line
    // with one of the two is rebuilt as well. Negative numbers stand for unknown: -1 B, -100% and
    // -1x-1 lose them, yet the power state after -100% is still shown. The whole line has to
    // match, so a trailing (2 packages) or DDR4 leaves it as given, in English.
    const LineCase cases[] = {
        {"en_GB", "Number of cores: 15 Number of logical processors: 15", "Cores: 15, logical processors: 15"},
        {"de_DE", "Number of cores: 15 Number of logical processors: 15", "Kerne: 15, logische Prozessoren: 15"},
        {"ja_JP", "Number of logical processors: 8", "論理プロセッサー数: 8"},
        {"ru_RU", "Number of cores: 4", "Ядер: 4"},
        {"zh_CN", "Number of cores: 4 Number of logical processors: 8", "核心数：4，逻辑处理器数：8"},
        {"ru_RU", "23 GiB", "23 ГиБ"},
        {"de_DE", "256 GiB", "256 GiB"},
        {"en_GB", "-1 B", "N/A"},
        {"de_DE", "N/A", "k. A."},
        {"de_DE", "50%, connected", "50 %, am Netzteil"},
        {"ja_JP", "-100%, disconnected", "不明、バッテリー駆動"},
        {"de_DE", "-1x-1", "k. A."},
        {"de_DE", "1600x1000", "1600x1000"},
        {"de_DE", "Generic PnP Display", "Generischer PnP-Bildschirm"},
        {"de_DE", "memory", "Arbeitsspeicher"},
        // texts of the machine, and lines the service did not build, stay as they are
        {"de_DE", "Mesa/X.org", "Mesa/X.org"},
        {"de_DE", "Number of cores: 15 Number of logical processors: 15 (2 packages)",
         "Number of cores: 15 Number of logical processors: 15 (2 packages)"},
        {"ru_RU", "16 GiB DDR4", "16 GiB DDR4"},
    };
    for (const LineCase& c : cases) {
        select(c.locale);
        // Compared as UTF-8 bytes through std::string; the locale and the line name the failing
        // case.
        EXPECT_EQ(info_texts::titleLine(QString::fromUtf8(c.line)).toStdString(), c.shown) << c.locale << " " << c.line;
    }
}

TEST_F(InfoTexts, AttributeNamesAreWords)
{
    // Here memory becomes Grafikspeicher, where titleLine() gives Arbeitsspeicher, so the two
    // functions can't share one plain lookup.
    const LineCase cases[] = {
        {"de_DE", "widthPixels", "Breite"},
        {"ja_JP", "xDpi", "水平方向の画素密度"},
        {"ru_RU", "isRemovable", "Съёмный"},
        // a GPU's memory, not the memory section's title
        {"de_DE", "memory", "Grafikspeicher"},
        {"zh_CN", "MediaType", "介质类型"},
        {"de_DE", "wifi", "WLAN"},
        // any other dictionary key, and the APIs' own names
        {"de_DE", "Close", "Schließen"},
        {"de_DE", "CL_DEVICE_NAME", "CL_DEVICE_NAME"},
    };
    for (const LineCase& c : cases) {
        select(c.locale);
        EXPECT_EQ(info_texts::attributeName(c.line).toStdString(), c.shown) << c.locale << " " << c.line;
    }
}

struct ValueCase {
    const char* locale;
    const char* name;
    QVariant value;  // as the attribute cursor gives it: integer, real or text
    const char* shown;
};

TEST_F(InfoTexts, AttributeValuesHaveTheirUnits)
{
    // The name picks the unit and the rounding, the locale the spelling. 19.6517 is rounded to
    // 19.7 and 96.0757 to 96, but sizes are cut: 24641830912 / 1024^3 is about 22.95 and shows 22.
    // A level is a fraction, so 0.5 shows 50%. A -1 or an empty text shows as not available, and 0
    // and 1 become no and yes for isRemovable and isCharging. The qlonglong casts fix the
    // variant's type as a 64-bit integer.
    const ValueCase cases[] = {
        {"en_GB", "diagonal", 19.6517, "19.7″"},
        {"de_DE", "diagonal", -1.0, "k. A."},
        {"en_GB", "widthPixels", qlonglong(1600), "1600 px"},
        {"ru_RU", "heightPixels", qlonglong(1000), "1000 пикс."},
        {"en_GB", "xDpi", 96.0757, "96 dpi"},
        {"en_GB", "size", qlonglong(274877906944), "256 GiB"},
        {"ru_RU", "size", qlonglong(24641830912), "22 ГиБ"},
        {"en_GB", "memory", qlonglong(-1), "N/A"},
        {"en_GB", "frequency", 2594.0, "2594 MHz"},
        {"ru_RU", "frequency", 2594.0, "2594 МГц"},
        {"de_DE", "isRemovable", qlonglong(0), "Nein"},
        {"ja_JP", "isCharging", qlonglong(1), "はい"},
        {"en_GB", "level", 0.5, "50%"},
        {"de_DE", "level", 0.5, "50 %"},
        {"en_GB", "mah", 4400.0, "4400 mAh"},
        {"en_GB", "pictureResolutionMP", 2.0736, "2.1 MP"},
        {"en_GB", "cores", qlonglong(15), "15"},
        {"en_GB", "threads", qlonglong(-1), "N/A"},
        {"de_DE", "image", QString(), "k. A."},
        {"de_DE", "MediaType", QString("Fixed hard disk media"), "Festplatte"},
        {"de_DE", "Manufacturer", QString("GenuineIntel"), "GenuineIntel"},
        {"en_GB", "CL_DEVICE_MAX_COMPUTE_UNITS", qlonglong(15), "15"},
        {"en_GB", "CL_DEVICE_TYPE", QString("CL_DEVICE_TYPE_CPU"), "CL_DEVICE_TYPE_CPU"},
    };
    for (const ValueCase& c : cases) {
        select(c.locale);
        EXPECT_EQ(info_texts::attributeValue(c.name, c.value).toStdString(), c.shown)
            << c.locale << " " << c.name << " " << c.value.toString().toStdString();
    }
}

TEST_F(InfoTexts, ByteSizesInWholeUnitsOf1024)
{
    EXPECT_EQ(info_texts::byteSize(1023).toStdString(), "1023 B");
    // 1536 / 1024 is 1.5, and the fraction is dropped, not rounded up to 2.
    EXPECT_EQ(info_texts::byteSize(1536).toStdString(), "1 KiB");
    EXPECT_EQ(info_texts::byteSize(17179869184).toStdString(), "16 GiB");
    // A negative size means unknown and gets no unit.
    EXPECT_EQ(info_texts::byteSize(-1).toStdString(), "N/A");
}

}  // namespace
