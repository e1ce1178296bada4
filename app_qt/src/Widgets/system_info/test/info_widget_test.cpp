/*
 * Drives an InfoWidget through its public calls and synthetic mouse events, then reads the result
 * back from child widgets found by object name. Attributes go in through a ListCursor that is set
 * while empty and filled afterwards, so the entries are built by the model's signals.
 * lineEntries() turns one layout line into short strings that a test can compare whole. Tests
 * start and end in English, because the dictionary is shared by the process.
 */
#include <QLabel>
#include <QLayout>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cursors/list_cursor.h"
#include "cursors/system_info_item.h"
#include "foundation/dictionary.h"
#include "foundation/testing/qt_application.h"
#include "widgets/info_widget.h"

namespace {

using Attributes = std::vector<bsvc::SystemInfoAttribute>;
using AttributeCursor = bsvc::ListCursor<bsvc::SystemInfoAttribute>;

// Named from 1, with the value i % 2: odd attributes carry 1 and show +, even ones carry 0 and
// show -.
Attributes numbered(int count)
{
    Attributes attributes;
    for (int i = 1; i <= count; ++i) attributes.push_back({"attribute" + std::to_string(i), bsvc::Variant(i % 2)});
    return attributes;
}

// One line of inline attributes as shown: "name:" for a name, "+" or "-" for a mark, "~" for
// the spacer at its end.
std::vector<std::string> lineEntries(QLayout* line)
{
    std::vector<std::string> entries;
    for (int i = 0; i < line->count(); ++i) {
        QLayoutItem* item = line->itemAt(i);
        // A spacer item has no widget, so the cast gives null and the item is told apart below; a
        // key label has no picture rule and falls through to its text.
        auto* label = qobject_cast<QLabel*>(item->widget());
        if (!label)
            entries.push_back(item->spacerItem() ? "~" : "?");
        else if (label->styleSheet().contains("url(:/support.png)"))
            entries.push_back("+");
        else if (label->styleSheet().contains("url(:/notsupport.png)"))
            entries.push_back("-");
        else
            entries.push_back(label->text().toStdString());
    }
    return entries;
}

class InfoRow : public testing::Test {
protected:
    void SetUp() override { gui_test::selectEnglish(); }
    void TearDown() override { gui_test::selectEnglish(); }

    // A row given its attributes as the service does: an empty cursor first, its rows later.
    void deliver(InfoWidget& row, Attributes attributes)
    {
        auto cursor = std::make_shared<AttributeCursor>();
        row.setCursor(cursor);
        cursor->setRows(std::move(attributes));
        // Replaces the cursor of an earlier deliver(), so a later setRows() reaches the row served
        // last.
        cursor_ = cursor;
    }
    static QLayout* gadgets(InfoWidget& row) { return row.findChild<QWidget*>("gadgetWidget")->layout(); }
    static std::vector<std::string> line(InfoWidget& row, int index)
    {
        // Index 0 is the top line, which holds the last attributes.
        return lineEntries(gadgets(row)->itemAt(index)->layout());
    }

    std::shared_ptr<AttributeCursor> cursor_;
};

}  // namespace

TEST_F(InfoRow, AttributesStandFourToALineNewestLineOnTop)
{
    InfoWidget six("features", QIcon(), "", "");
    deliver(six, numbered(6));
    // 6 = 4 + 2 makes two lines; the short one, filled last, lies on top and still ends in a
    // spacer.
    ASSERT_EQ(gadgets(six)->count(), 2);
    EXPECT_EQ(line(six, 0), (std::vector<std::string>{"attribute5:", "+", "attribute6:", "-", "~"}));
    EXPECT_EQ(line(six, 1), (std::vector<std::string>{"attribute1:", "+", "attribute2:", "-", "attribute3:", "+",
                                                      "attribute4:", "-", "~"}));

    InfoWidget nine("features", QIcon(), "", "");
    deliver(nine, numbered(9));
    ASSERT_EQ(gadgets(nine)->count(), 3);
    EXPECT_EQ(line(nine, 0), (std::vector<std::string>{"attribute9:", "+", "~"}));
    EXPECT_EQ(line(nine, 1).front(), "attribute5:");
    // Four keys, four marks and the spacer.
    EXPECT_EQ(line(nine, 1).size(), 9u);
    EXPECT_EQ(line(nine, 2).front(), "attribute1:");
    EXPECT_EQ(nine.attributeNames().size(), 9);

    // rows delivered again (the service's refresh) replace the entries instead of adding to them
    cursor_->setRows(numbered(9));
    EXPECT_EQ(gadgets(nine)->count(), 3);
    // Nine keys and nine marks. Labels are children of the block, not of a line, so old ones left
    // behind by a rebuild would make it 36 even with the line count right.
    EXPECT_EQ(nine.findChild<QWidget*>("gadgetWidget")->findChildren<QLabel*>().size(), 18);
}

TEST_F(InfoRow, MarksFollowTheValueAsABoolean)
{
    InfoWidget row("features", QIcon(), "", "");
    deliver(row, {{"text true", bsvc::Variant("true")},
                  {"text one", bsvc::Variant("1")},
                  {"integer", bsvc::Variant(7)},
                  {"text false", bsvc::Variant("false")},
                  {"text zero", bsvc::Variant("0")},
                  {"empty", bsvc::Variant("")},
                  {"integer zero", bsvc::Variant(0)},
                  {"null", bsvc::Variant()}});
    // Eight attributes fill two lines, the first four at index 1. The integer 7 counts as true
    // just as 1 does; of the texts, an empty one, 0 and false count as false, and so does a null
    // value.
    EXPECT_EQ(line(row, 1), (std::vector<std::string>{"text true:", "+", "text one:", "+", "integer:", "+",
                                                      "text false:", "-", "~"}));
    EXPECT_EQ(line(row, 0), (std::vector<std::string>{"text zero:", "-", "empty:", "-", "integer zero:", "-",
                                                      "null:", "-", "~"}));
}

TEST_F(InfoRow, TextsShowOnlyWhenGiven)
{
    struct Case {
        const char* name;
        QString major, minor;
        bool majorShown, minorShown, gadgetsShown;
    };
    const Case cases[] = {
        {"both", "Intel", "4 cores", true, true, false},
        {"major only", "Intel", "", true, false, false},
        {"neither", "", "", false, false, true},
    };
    for (const Case& c : cases) {
        InfoWidget row("cpu", QIcon(":/cpu.png"), c.major, c.minor);
        // isHidden() is asked instead of isVisible(), which would be false for the children here,
        // as the row itself is never shown.
        EXPECT_EQ(!row.findChild<QLabel*>("majorLabel")->isHidden(), c.majorShown) << c.name;
        EXPECT_EQ(!row.findChild<QLabel*>("minorLabel")->isHidden(), c.minorShown) << c.name;
        EXPECT_EQ(!row.findChild<QWidget*>("gadgetWidget")->isHidden(), c.gadgetsShown) << c.name;
        EXPECT_FALSE(row.isArrowVisible()) << c.name;
        EXPECT_EQ(row.findChild<QLabel*>("titleLabel")->text(), "CPU") << c.name;
        EXPECT_FALSE(row.findChild<QLabel*>("titleIcon")->pixmap(Qt::ReturnByValue).isNull()) << c.name;
    }
    // attributes show the block even beside texts
    InfoWidget row("cpu", QIcon(), "Intel", "4 cores");
    // The constructor hid the block because texts were given; the first row to arrive shows it.
    deliver(row, numbered(1));
    EXPECT_FALSE(row.findChild<QWidget*>("gadgetWidget")->isHidden());
}

TEST_F(InfoRow, ClicksCountOnlyOnTheTextSideAndWithTheArrow)
{
    InfoWidget row("cpu", QIcon(), "Intel", "4 cores");
    row.resize(751, 61);
    // Shown at a fixed size so that the layouts have run: the click points and the row's clickable
    // area rest on the real panel widths.
    row.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
    QSignalSpy clicks(&row, &InfoWidget::clicked);
    const QWidget* iconPanel = row.findChild<QWidget*>("iconPanel");
    // The text point lies 200 pixels right of the icon panel, inside the 751 pixel row; x = 2000
    // lies beyond it.
    const QPoint text(iconPanel->width() + 200, 30), icon(iconPanel->width() / 2, 30), outside(2000, 30);
    struct Case {
        const char* name;
        bool arrow;
        Qt::MouseButton button;
        QPoint press, release;
        int clicks;
    };
    // Only the first case has the arrow, the left button and both ends on the text side. The
    // others break one of these each, except the icon panel case, which has both ends elsewhere.
    const Case cases[] = {
        {"text side with the arrow", true, Qt::LeftButton, text, text, 1},
        {"text side without the arrow", false, Qt::LeftButton, text, text, 0},
        {"released outside", true, Qt::LeftButton, text, outside, 0},
        {"pressed outside", true, Qt::LeftButton, icon, text, 0},
        {"icon panel", true, Qt::LeftButton, icon, icon, 0},
        {"right button", true, Qt::RightButton, text, text, 0},
    };
    for (const Case& c : cases) {
        // The spy and the row are shared by the cases, so the count starts again from zero.
        clicks.clear();
        row.setArrowVisible(c.arrow);
        QTest::mousePress(&row, c.button, Qt::NoModifier, c.press);
        QTest::mouseRelease(&row, c.button, Qt::NoModifier, c.release);
        EXPECT_EQ(clicks.count(), c.clicks) << c.name;
    }
    // a press inside, then one outside: the second release finds no press of its own
    clicks.clear();
    QTest::mousePress(&row, Qt::LeftButton, Qt::NoModifier, text);
    QTest::mouseRelease(&row, Qt::LeftButton, Qt::NoModifier, outside);
    // The release outside has used up the press, so this one must not count although it lands on
    // the text side.
    QTest::mouseRelease(&row, Qt::LeftButton, Qt::NoModifier, text);
    EXPECT_EQ(clicks.count(), 0);
}

TEST_F(InfoRow, LocalizeTranslatesTitleTextsAndNames)
{
    // Close is a dictionary key and plain text is not, so after the switch the first changes and
    // the second stays.
    InfoWidget row("TabInfo", QIcon(), "Close", "plain text");
    deliver(row, {{"Close", bsvc::Variant(1)}});
    EXPECT_EQ(row.findChild<QLabel*>("majorLabel")->text(), "Close");
    QtUI::Dictionary::instance().selectLanguage("de_DE");
    row.localize();
    EXPECT_EQ(row.findChild<QLabel*>("majorLabel")->text(), "Schließen");
    EXPECT_EQ(row.findChild<QLabel*>("minorLabel")->text(), "plain text");
    EXPECT_EQ(line(row, 0).front(), "Schließen:");
    EXPECT_EQ(row.major(), "Close");  // the key is kept
}

// The lines the service builds in English and the features' names follow the language; the
// row keeps what it was given.
TEST_F(InfoRow, TheServicesOwnLinesAndNamesFollowTheLanguage)
{
    InfoWidget row("memory", QIcon(), "23 GiB", "Number of cores: 4 Number of logical processors: 8");
    deliver(row, {{"wifi", bsvc::Variant(1)}, {"accelerometer", bsvc::Variant(0)}});
    EXPECT_EQ(row.findChild<QLabel*>("minorLabel")->text(), "Cores: 4, logical processors: 8");
    EXPECT_EQ(line(row, 0), (std::vector<std::string>{"Wi-Fi:", "+", "Accelerometer:", "-", "~"}));
    QtUI::Dictionary::instance().selectLanguage("ru_RU");
    row.localize();
    EXPECT_EQ(row.findChild<QLabel*>("majorLabel")->text().toStdString(), "23 ГиБ");
    EXPECT_EQ(row.findChild<QLabel*>("minorLabel")->text().toStdString(), "Ядер: 4, логических процессоров: 8");
    // From Russian straight to German: this works only because localize() starts from the stored
    // English text, not from what the label shows.
    QtUI::Dictionary::instance().selectLanguage("de_DE");
    row.localize();
    EXPECT_EQ(line(row, 0), (std::vector<std::string>{"WLAN:", "+", "Beschleunigungssensor:", "-", "~"}));
    EXPECT_EQ(row.major(), "23 GiB");
    EXPECT_EQ(row.minor(), "Number of cores: 4 Number of logical processors: 8");
}
