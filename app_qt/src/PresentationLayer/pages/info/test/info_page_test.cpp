#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "cursors/list_cursor.h"
#include "cursors/system_info_item.h"
#include "foundation/cursor_list_model.h"
#include "foundation/dictionary.h"
#include "presentation/info_page.h"
#include "foundation/testing/qt_application.h"
#include "service_interface/testing/null_benchmark_service.h"
#include "widgets/info_detail_widget.h"
#include "widgets/info_widget.h"
#include "widgets/scroll_widget.h"

using namespace bsvc;

namespace {

using Attributes = std::vector<SystemInfoAttribute>;

// Hands out an empty attribute cursor per request, as the service does, and records the ids.
struct InfoService : NullBenchmarkService {
    std::vector<std::int64_t> requests;
    std::vector<std::shared_ptr<ListCursor<SystemInfoAttribute>>> cursors;
    Cursor* getSystemInfoAttributes(std::int64_t index) override
    {
        requests.push_back(index);
        cursors.push_back(std::make_shared<ListCursor<SystemInfoAttribute>>());
        return cursors.back()->retainSelf();
    }
};

SystemInfoItem item(std::int64_t index, const std::string& title, const std::string& major, Attributes attributes)
{
    SystemInfoItem i;
    i.index = index;
    i.title = title;
    i.major = major;
    i.minor = "minor of " + title;
    i.icon = ":";
    i.attributes = std::move(attributes);
    return i;
}

Attributes attributes(const std::string& prefix, int n)
{
    Attributes list;
    for (int i = 1; i <= n; ++i) list.push_back({prefix + std::to_string(i), Variant(prefix + " value " + std::to_string(i))});
    return list;
}

// cpu and gpu have details; features shows its flags inline; battery has nothing to show.
std::vector<SystemInfoItem> machine()
{
    return {item(0, "cpu", "Processor 9000", attributes("cpu", 3)),
            item(1, "gpu", "Graphics 42", attributes("gpu", 5)),
            item(2, "features", "", {{"Wi-Fi", Variant(1)}, {"NFC", Variant(0)}}),
            item(3, "battery", "80%", {})};
}

class InfoPageTest : public testing::Test {
protected:
    InfoPageTest()
    {
        gui_test::selectEnglish();
        page.setModel(&items);
        page.setService(&service);
        items.setCursor(itemCursor);
        itemCursor->setRows(machine());
        page.resize(918, 523);
        page.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&page));
    }
    ~InfoPageTest() override { page.hide(); }

    template <typename T>
    T* child(const char* name)
    {
        return page.findChild<T*>(name);
    }
    ScrollWidget* rows() { return child<ScrollWidget>("systemInfoScrollWidget"); }
    InfoWidget* row(int i) { return qobject_cast<InfoWidget*>(rows()->widgetAt(i)); }
    ScrollWidget* details() { return child<ScrollWidget>("systemInfoDetailsScrollWidget"); }
    bool detailShown() { return child<QWidget>("detailPanel")->isVisible(); }
    QString detailTitle() { return child<QLabel>("detailTitleLabel")->text(); }
    std::vector<std::string> detailKeys()
    {
        std::vector<std::string> keys;
        for (int i = 0; i < details()->count(); ++i)
            keys.push_back(qobject_cast<InfoDetailWidget*>(details()->widgetAt(i))->key().toStdString());
        return keys;
    }
    // A left click on the row's text side, once it is laid out.
    void click(InfoWidget* widget)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return widget->isVisible() && widget->width() > 0; }));
        QCoreApplication::sendPostedEvents();
        const QPoint text(widget->width() * 3 / 4, widget->height() / 2);
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, text);
    }
    // The attribute rows of the latest request arrive.
    void deliver(Attributes list) { service.cursors.back()->setRows(std::move(list)); }

    InfoService service;
    CursorListModel items;
    std::shared_ptr<ListCursor<SystemInfoItem>> itemCursor = std::make_shared<ListCursor<SystemInfoItem>>();
    QtUI::InfoPage page;
};

}  // namespace

TEST_F(InfoPageTest, RowsShowArrowsForDetailsAndFlagsInline)
{
    ASSERT_EQ(rows()->count(), 4);
    EXPECT_TRUE(row(0)->isArrowVisible());
    EXPECT_TRUE(row(1)->isArrowVisible());
    EXPECT_FALSE(row(2)->isArrowVisible());
    EXPECT_FALSE(row(3)->isArrowVisible());
    EXPECT_EQ(row(0)->findChild<QLabel*>("titleLabel")->text(), "CPU");
    EXPECT_EQ(row(0)->findChild<QLabel*>("majorLabel")->text(), "Processor 9000");
    EXPECT_FALSE(row(3)->findChild<QLabel*>("titleIcon")->pixmap(Qt::ReturnByValue).isNull());
    // only the row without details but with attributes asks for them, to show them inline
    EXPECT_EQ(service.requests, (std::vector<std::int64_t>{2}));
    deliver({{"Wi-Fi", Variant(1)}, {"NFC", Variant(0)}});
    EXPECT_EQ(row(2)->attributeNames(), (QList<QString>{"Wi-Fi", "NFC"}));

    // a row without the arrow opens nothing
    click(row(2));
    EXPECT_FALSE(detailShown());
    EXPECT_EQ(service.requests.size(), 1u);
    EXPECT_EQ(detailTitle(), "OpenCL Information");
}

TEST_F(InfoPageTest, TheSameRowTwiceOpensThenClosesWithoutAskingAgain)
{
    service.requests.clear();
    click(row(0));
    EXPECT_TRUE(detailShown());
    EXPECT_EQ(service.requests, (std::vector<std::int64_t>{0}));
    EXPECT_EQ(detailTitle(), "cpu");  // the item's title as the model gives it
    EXPECT_TRUE(details()->count() == 0);
    deliver(attributes("cpu", 3));
    EXPECT_EQ(detailKeys(), (std::vector<std::string>{"cpu1", "cpu2", "cpu3"}));
    EXPECT_EQ(qobject_cast<InfoDetailWidget*>(details()->widgetAt(0))->value(), "cpu value 1");

    click(row(0));
    EXPECT_FALSE(detailShown());
    click(row(0));
    EXPECT_TRUE(detailShown());
    EXPECT_EQ(service.requests.size(), 1u);
    EXPECT_EQ(details()->count(), 3);
}

TEST_F(InfoPageTest, AnotherRowReplacesTitleAndAttributes)
{
    click(row(0));
    deliver(attributes("cpu", 3));
    click(row(1));
    EXPECT_TRUE(detailShown());
    EXPECT_EQ(detailTitle(), "gpu");
    EXPECT_EQ(details()->count(), 0);  // emptied until the rows arrive
    deliver(attributes("gpu", 5));
    EXPECT_EQ(detailKeys().size(), 5u);
    EXPECT_EQ(detailKeys().front(), "gpu1");
}

TEST_F(InfoPageTest, ManyDetailRowsScrollInsteadOfShrinking)
{
    click(row(1));
    deliver(attributes("gpu", 60));
    // once laid out, every row has at least its own height and the list scrolls
    auto rowsFit = [&] {
        for (int i = 0; i < details()->count(); ++i) {
            QWidget* detail = details()->widgetAt(i);
            if (!detail->isVisible() || detail->height() < std::max(30, detail->minimumSizeHint().height()))
                return false;
        }
        return true;
    };
    EXPECT_TRUE(QTest::qWaitFor(rowsFit));
    EXPECT_GT(details()->verticalScrollBar()->maximum(), 0);
}

TEST_F(InfoPageTest, CloseKeepsTheRowsForTheSameRow)
{
    click(row(0));
    deliver(attributes("cpu", 3));
    const std::size_t asked = service.requests.size();
    QTest::mouseClick(child<QPushButton>("detailCloseButton"), Qt::LeftButton);
    EXPECT_FALSE(detailShown());
    click(row(0));
    EXPECT_TRUE(detailShown());
    EXPECT_EQ(service.requests.size(), asked);
    EXPECT_EQ(details()->count(), 3);
    QTest::mouseClick(child<QPushButton>("detailCloseButton"), Qt::LeftButton);
    click(row(1));
    EXPECT_TRUE(detailShown());
    EXPECT_EQ(service.requests.back(), 1);
}

TEST_F(InfoPageTest, ARebuildKeepsThePanelAndForgetsTheDeletedRow)
{
    click(row(0));
    deliver(attributes("cpu", 3));
    const std::size_t asked = service.requests.size();
    // the battery poll: the same items again, every row rebuilt
    for (int poll = 0; poll < 3; ++poll) {
        itemCursor->setRows(machine());
        ASSERT_EQ(rows()->count(), 4);
        EXPECT_TRUE(detailShown());
        EXPECT_EQ(detailTitle(), "cpu");
        EXPECT_EQ(details()->count(), 3);
        // the new row of the same item is another row: it loads, and the panel stays open
        click(row(0));
        EXPECT_TRUE(detailShown()) << poll;
        EXPECT_EQ(service.requests.size(), asked + 2 * (poll + 1)) << poll;  // inline flags and the click
        EXPECT_EQ(service.requests.back(), 0);
        deliver(attributes("cpu", 3));
    }
}

TEST_F(InfoPageTest, LocalizeTranslatesPageAndRows)
{
    EXPECT_EQ(child<QLabel>("sectionTitleLabel")->text(), "Info");
    EXPECT_EQ(child<QPushButton>("detailCloseButton")->text(), "Close");
    QtUI::Dictionary::instance().selectLanguage("de_DE");
    page.localize();
    EXPECT_EQ(child<QPushButton>("detailCloseButton")->text(), "Schließen");
    EXPECT_EQ(detailTitle(), QtUI::Dictionary::instance().lookup("TabClInfo"));
    EXPECT_EQ(row(0)->findChild<QLabel*>("titleLabel")->text(), QtUI::Dictionary::instance().lookup("cpu"));
    gui_test::selectEnglish();
}

TEST(InfoPageName, DetailTitleFollowsTheApplicationName)
{
    struct Case {
        const char* application;
        const char* title;
    };
    const Case cases[] = {{"Calcuvia 2.0", "OpenCL Information"}, {"Rendavo 5", "OpenGL Information"},
                          {"Something else", "Detail"}};
    for (const Case& c : cases) {
        QCoreApplication::setApplicationName(c.application);
        QtUI::InfoPage page;
        EXPECT_EQ(page.findChild<QLabel*>("detailTitleLabel")->text(), c.title) << c.application;
    }
    QCoreApplication::setApplicationName(gui_test::kApplicationName);
}
