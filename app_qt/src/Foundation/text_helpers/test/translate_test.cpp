/*
 * Checks the text helpers against tables of inputs and exact outputs, and elideRight against
 * measured widths in real fonts. Tests whose result depends on the dictionary use the
 * TranslateTest fixture, which selects English before each of them; linking and eliding never look
 * a key up, so they run as plain tests.
 */
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>

#include <gtest/gtest.h>

#include "lx/testing/log_capture.h"
#include "foundation/testing/qt_application.h"
#include "foundation/app_logger.h"
#include "foundation/dictionary.h"
#include "foundation/text_helpers.h"

namespace {

class TranslateTest : public testing::Test {
protected:
    void SetUp() override { gui_test::selectEnglish(); }
};

}  // namespace

TEST_F(TranslateTest, LooksKeysUpInTheCurrentLanguage)
{
    EXPECT_EQ(translate("Results_NA"), "N/A");
    QtUI::Dictionary::instance().selectLanguage("de_DE");
    EXPECT_EQ(translate("Results_NA"), "k. A.");
    // A text that is no key comes back unchanged, which lets callers pass finished texts.
    EXPECT_EQ(translate("no key anywhere"), "no key anywhere");
}

TEST_F(TranslateTest, FillsMarkersInOrder)
{
    struct Case {
        const char* text;
        QStringList arguments;
        const char* result;
    };
    // A marker without an argument stays, a surplus argument is dropped, and a "%" with no digit
    // after it is no marker. In the last row the marker comes from the text found for the key, so
    // filling must follow the lookup.
    const Case cases[] = {
        {"%1 of %2", {"3", "5"}, "3 of 5"},
        {"%2 after %1", {"3", "5"}, "5 after 3"},
        {"%1 of %2", {"3"}, "3 of %2"},
        {"%1 of %2", {"3", "5", "7"}, "3 of 5"},
        {"no markers", {"3"}, "no markers"},
        {"100% of %1", {"3"}, "100% of 3"},
        {"50%", {"3", "5"}, "50%"},
        {"%1", {"%2"}, "%2"},
        {"IsLoading", {"Calcuvia 2.0"}, "Calcuvia 2.0 is now loading"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(translate(c.text, c.arguments).toStdString(), c.result) << c.text;
}

TEST_F(TranslateTest, ATextWithoutMarkersMakesQtNoWarning)
{
    lx::testing::LogCapture log;
    // For this one call Qt's messages go to qtMessageHandler; calling arg on "50%" would make Qt
    // warn. Passing nullptr afterwards restores Qt's default handler.
    qInstallMessageHandler(qtMessageHandler);
    translate("50%", {"3"});
    qInstallMessageHandler(nullptr);
    EXPECT_TRUE(log.messages().empty());
}

TEST(LinkifyText, LinksEveryWebAddress)
{
    // Only white space ends an address, so a final full stop or closing bracket becomes part of
    // the link. The match is case-sensitive, which leaves the upper-case address alone.
    const std::pair<const char*, const char*> cases[] = {
        {"no address here", "no address here"},
        {"see http://example.org/a now", "see <A href=\"http://example.org/a\">http://example.org/a</A> now"},
        {"https://a.example/x and http://b.example.",
         "<A href=\"https://a.example/x\">https://a.example/x</A> and <A href=\"http://b.example.\">http://b.example.</A>"},
        {"HTTP://EXAMPLE.ORG stays", "HTTP://EXAMPLE.ORG stays"},
        {"(https://c.example)", "(<A href=\"https://c.example)\">https://c.example)</A>"},
    };
    for (const auto& [text, linked] : cases) EXPECT_EQ(linkifyText(text).toStdString(), linked);
}

TEST_F(TranslateTest, AMessageBodyCarriesNoOutsideMarkup)
{
    // In the second row the ampersand and quotes are escaped in both the target and the visible
    // text, so a quote cannot end the attribute. The third shows that a key is translated first.
    const std::pair<const char*, const char*> cases[] = {
        {"<b>Maintenance</b> tonight", "&lt;b&gt;Maintenance&lt;/b&gt; tonight"},
        {"see https://x.example/?a=1&b=\"2\"",
         "see <A href=\"https://x.example/?a=1&amp;b=&quot;2&quot;\">https://x.example/?a=1&amp;b=&quot;2&quot;</A>"},
        {"Results_NA", "N/A"},
    };
    for (const auto& [text, body] : cases) EXPECT_EQ(messageBoxBody(text).toStdString(), body);
}

// Cut to the width with an ellipsis, in the fonts the program meets: also in the CJK fallback
// family, which has neither "…" nor "." and in which Qt's own elision shows no ellipsis.
TEST(ElideRight, CutsToTheWidthAndAlwaysEndsInAnEllipsis)
{
    struct Case {
        const char* family;
        QString text;
    } cases[] = {
        {"DejaVu Sans", "Level-set segmentation of a 128³ volume: the surface of an organ grows"},
        {"Droid Sans Fallback", QString::fromUtf8("128³ ボリュームのレベルセット法によるセグメンテーション：臓器の表面")},
        {"Droid Sans Fallback", QString::fromUtf8("在解码后视频的每一帧上计算 TV-L1 光流。在解码后视频的每一帧上计算")},
    };
    const QChar ellipsis(0x2026);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        // Qt would quietly substitute another family for a missing one, and the widths would then
        // tell nothing about the font named here.
        ASSERT_TRUE(QFontDatabase().families().contains(c.family)) << c.family << " is not installed";
        QFont font(c.family);
        font.setPixelSize(14);
        const QFontMetricsF metrics(font);
        // Each text must be wider than the largest of these, or it would come back whole, without
        // an ellipsis.
        for (qreal width : {60.0, 150.0, 240.5}) {
            const QString cut = elideRight(c.text, font, width);
            EXPECT_TRUE(cut.endsWith(ellipsis)) << width;
            EXPECT_LE(metrics.horizontalAdvance(cut), width);
            const QString kept = cut.chopped(1);
            EXPECT_TRUE(c.text.startsWith(kept));
            // the longest such start: one more character does not fit (blanks before the
            // ellipsis are dropped)
            int next = kept.size();
            while (c.text.at(next).isSpace()) ++next;
            // If "Level" is kept from "Level set", next moves from 5 past the blank to 6, and
            // "Level s" with the ellipsis must be too wide.
            EXPECT_GT(metrics.horizontalAdvance(c.text.left(next + 1) + ellipsis), width) << width;
        }
        EXPECT_EQ(elideRight("short", font, 240), "short");
    }
}
