/*
 * Drives the real page with a fake service and hand-filled cursors, and checks what its widgets
 * show. Rows enter through the item cursor, which makes the page rebuild its list; a simulated
 * click makes the page request an attribute cursor, and the test fills that cursor later to play
 * the late answer of the service. The first group of tests covers clicks, closing, rebuilding and
 * scrolling in English. The second runs one desktop description through three languages and
 * compares every title, name and value as text. Language and application name are shared by the
 * whole process, so tests that change them put them back.
 */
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
#include "foundation/testing/message_box_answers.h"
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
    // One id per request in the order asked, so a test can tell both what was asked and how often.
    std::vector<std::int64_t> requests;
    // Kept so that a test can fill a cursor after the page has received it. The last one belongs
    // to the latest request.
    std::vector<std::shared_ptr<ListCursor<SystemInfoAttribute>>> cursors;
    // The page gets a pointer to the same cursor that stays in the list, so rows set there later
    // reach the page's model.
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
    // Made from the title so that each item has its own minor text; desktop() replaces it where
    // the text matters.
    i.minor = "minor of " + title;
    i.icon = ":";
    i.attributes = std::move(attributes);
    return i;
}

Attributes attributes(const std::string& prefix, int n)
{
    Attributes list;
    // Counts from 1: attributes("cpu", 3) gives cpu1 to cpu3, with the values "cpu value 1" to
    // "cpu value 3".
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
    // The order matters. The model is still empty when the page gets it, so no row is built before
    // the service is set. Filling the cursor then builds four rows, and the features row asks the
    // service at once. Each test therefore starts with one request, for id 2, already recorded.
    InfoPageTest()
    {
        gui_test::selectEnglish();
        page.setModel(&items);
        page.setService(&service);
        items.setCursor(itemCursor);
        itemCursor->setRows(machine());
        page.resize(918, 523);
        page.show();
        // Visibility checks and mouse clicks need a window that is really on the screen.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&page));
    }
    ~InfoPageTest() override { page.hide(); }

    template <typename T>
    T* child(const char* name)
    {
        // The name is the object name from the form, so renaming a widget there breaks the tests
        // that look it up. findChild gives null when the name or the type does not fit.
        return page.findChild<T*>(name);
    }
    ScrollWidget* rows() { return child<ScrollWidget>("systemInfoScrollWidget"); }
    InfoWidget* row(int i) { return qobject_cast<InfoWidget*>(rows()->widgetAt(i)); }
    ScrollWidget* details() { return child<ScrollWidget>("systemInfoDetailsScrollWidget"); }
    // isVisible also depends on the parents, so this is true only while the page itself is shown.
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
        // A freshly built row has no final size yet, and the click point below is computed from
        // its size. ASSERT_TRUE returns from this helper only, not from the test that called it,
        // and it needs a function that returns void.
        ASSERT_TRUE(QTest::qWaitFor([&] { return widget->isVisible() && widget->width() > 0; }));
        // Handles events still waiting in the queue, such as layout requests, before the click
        // point is taken from the size.
        QCoreApplication::sendPostedEvents();
        const QPoint text(widget->width() * 3 / 4, widget->height() / 2);
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, text);
    }
    // The attribute rows of the latest request arrive.
    void deliver(Attributes list) { service.cursors.back()->setRows(std::move(list)); }

    // The page keeps plain pointers to the service and the model. Members are destroyed in reverse
    // order, so with the page declared last it goes first and its pointers stay valid for its
    // whole life.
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
    // The battery has neither an arrow nor attributes, and still gets an icon.
    EXPECT_FALSE(row(3)->findChild<QLabel*>("titleIcon")->pixmap(Qt::ReturnByValue).isNull());
    // only the row without details but with attributes asks for them, to show them inline
    EXPECT_EQ(service.requests, (std::vector<std::int64_t>{2}));
    deliver({{"Wi-Fi", Variant(1)}, {"NFC", Variant(0)}});
    EXPECT_EQ(row(2)->attributeNames(), (QList<QString>{"Wi-Fi", "NFC"}));

    // a row without the arrow opens nothing
    click(row(2));
    // The click changes nothing: the panel stays hidden, the request count stays at the one made
    // while the rows were built, and the title is still the general one set by localize().
    EXPECT_FALSE(detailShown());
    EXPECT_EQ(service.requests.size(), 1u);
    EXPECT_EQ(detailTitle(), "OpenCL Information");
}

TEST_F(InfoPageTest, TheSameRowTwiceOpensThenClosesWithoutAskingAgain)
{
    // Drops the request the features row made during setup, so the counts below are those of the
    // clicks alone.
    service.requests.clear();
    click(row(0));
    EXPECT_TRUE(detailShown());
    EXPECT_EQ(service.requests, (std::vector<std::int64_t>{0}));
    EXPECT_EQ(detailTitle(), "CPU");  // the item's title in words
    // The panel opens before the attributes have arrived, so it is empty until deliver() fills the
    // cursor.
    EXPECT_TRUE(details()->count() == 0);
    deliver(attributes("cpu", 3));
    EXPECT_EQ(detailKeys(), (std::vector<std::string>{"cpu1", "cpu2", "cpu3"}));
    EXPECT_EQ(qobject_cast<InfoDetailWidget*>(details()->widgetAt(0))->value(), "cpu value 1");

    click(row(0));
    EXPECT_FALSE(detailShown());
    click(row(0));
    EXPECT_TRUE(detailShown());
    // Three clicks, one request: the second and third only hide and show the rows that are already
    // loaded.
    EXPECT_EQ(service.requests.size(), 1u);
    EXPECT_EQ(details()->count(), 3);
}

TEST_F(InfoPageTest, AnotherRowReplacesTitleAndAttributes)
{
    click(row(0));
    deliver(attributes("cpu", 3));
    click(row(1));
    EXPECT_TRUE(detailShown());
    EXPECT_EQ(detailTitle(), "GPU");
    // The new cursor has no rows yet, and the rows of the cpu must not stay under the title of the
    // gpu.
    EXPECT_EQ(details()->count(), 0);  // emptied until the rows arrive
    deliver(attributes("gpu", 5));
    EXPECT_EQ(detailKeys().size(), 5u);
    EXPECT_EQ(detailKeys().front(), "gpu1");
}

TEST_F(InfoPageTest, ManyDetailRowsScrollInsteadOfShrinking)
{
    click(row(1));
    // Sixty rows of at least 30 pixels need 1800, far more than the page height of 523, so the
    // list has to scroll if no row is squeezed.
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
    // This is 2 here: the inline features during setup and the click on the cpu.
    const std::size_t asked = service.requests.size();
    QTest::mouseClick(child<QPushButton>("detailCloseButton"), Qt::LeftButton);
    EXPECT_FALSE(detailShown());
    click(row(0));
    EXPECT_TRUE(detailShown());
    EXPECT_EQ(service.requests.size(), asked);
    EXPECT_EQ(details()->count(), 3);
    QTest::mouseClick(child<QPushButton>("detailCloseButton"), Qt::LeftButton);
    // With the panel closed, a different row must both load its own attributes and open the panel.
    click(row(1));
    EXPECT_TRUE(detailShown());
    EXPECT_EQ(service.requests.back(), 1);
}

// After a rebuild the page must not take a new row for the one clicked before, even if it shows
// the same item. Otherwise the click would close the panel instead of loading the attributes.
TEST_F(InfoPageTest, ARebuildKeepsThePanelAndForgetsTheDeletedRow)
{
    click(row(0));
    deliver(attributes("cpu", 3));
    // This is 2: one request from the features row during setup and one from the click.
    const std::size_t asked = service.requests.size();
    // the battery poll: the same items again, every row rebuilt
    for (int poll = 0; poll < 3; ++poll) {
        // Every rebuild creates a new features row, which asks for its attributes again. The
        // latest cursor is then the one of that row, so deliver() may fill the panel only after
        // the next click.
        itemCursor->setRows(machine());
        ASSERT_EQ(rows()->count(), 4);
        EXPECT_TRUE(detailShown());
        EXPECT_EQ(detailTitle(), "CPU");
        EXPECT_EQ(details()->count(), 3);
        // the new row of the same item is another row: it loads, and the panel stays open
        click(row(0));
        EXPECT_TRUE(detailShown()) << poll;
        // Each round adds two requests to the 2 made before the loop, so the totals are 4, 6 and
        // 8.
        EXPECT_EQ(service.requests.size(), asked + 2 * (poll + 1)) << poll;  // inline flags and the click
        EXPECT_EQ(service.requests.back(), 0);
        deliver(attributes("cpu", 3));
    }
}

TEST_F(InfoPageTest, LocalizeTranslatesPageAndRows)
{
    EXPECT_EQ(child<QLabel>("sectionTitleLabel")->text(), "Info");
    EXPECT_EQ(child<QPushButton>("detailCloseButton")->text(), "Close");
    // The rows already exist here, so this checks that localize() rewrites them in place and does
    // not rely on a rebuild.
    QtUI::Dictionary::instance().selectLanguage("de_DE");
    page.localize();
    EXPECT_EQ(child<QPushButton>("detailCloseButton")->text(), "Schließen");
    EXPECT_EQ(detailTitle(), QtUI::Dictionary::instance().lookup("TabClInfo"));
    EXPECT_EQ(row(0)->findChild<QLabel*>("titleLabel")->text(), QtUI::Dictionary::instance().lookup("cpu"));
    // The next fixture builds its page, with all its labels, before its constructor body selects a
    // language, so English has to be back by then.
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
        // Set before the page is built, because the page's constructor calls localize(), which
        // reads the name. The first two cases have capitals and a version, which the match must
        // accept; the last fits neither and keeps the form's own title.
        QCoreApplication::setApplicationName(c.application);
        QtUI::InfoPage page;
        EXPECT_EQ(page.findChild<QLabel*>("detailTitleLabel")->text(), c.title) << c.application;
    }
    // Pages built by later tests read this name as well and would otherwise get the wrong detail
    // title.
    QCoreApplication::setApplicationName(gui_test::kApplicationName);
}

namespace {

// A desktop as the Linux collectors describe it: no DMI tables, a virtual disk, PoCL's CPU
// device, no sensors.
std::vector<SystemInfoItem> desktop()
{
    // Replaces the minor text that item() makes up, because these tests compare it in each
    // language.
    auto withMinor = [](SystemInfoItem i, const std::string& minor) {
        i.minor = minor;
        return i;
    };
    // The numbers are chosen to show rounding and units: a diagonal of 19.6517 reads 19.7″,
    // densities of 96.0757 and 95.8491 both read 96 dpi, and 274877906944 bytes are exactly 256
    // times 2 to the 30th, so they read 256 GiB. The flag isRemovable with the value 0 reads as a
    // word for no.
    return {withMinor(item(0, "device", "N/A", {{"name", Variant("N/A")}, {"image", Variant("")}}), "N/A"),
            withMinor(item(1, "display", "Generic PnP Display",
                           {{"name", Variant("Generic PnP Display")}, {"diagonal", Variant(19.6517)},
                            {"widthPixels", Variant(1600LL)}, {"heightPixels", Variant(1000LL)},
                            {"xDpi", Variant(96.0757)}, {"yDpi", Variant(95.8491)}}),
                      "1600x1000"),
            withMinor(item(2, "cpu", "Intel(R) Xeon(R) Processor @ 2.60GHz",
                           {{"Manufacturer", Variant("GenuineIntel")}, {"cores", Variant(15LL)},
                            {"threads", Variant(15LL)}, {"frequency", Variant(2594.0)}}),
                      "Number of cores: 15 Number of logical processors: 15"),
            withMinor(item(3, "memory", "23 GiB", {{"size", Variant(24641830912LL)}}), ""),
            withMinor(item(4, "storage", "vda",
                           {{"DeviceID", Variant("/dev/vda")}, {"MediaType", Variant("Fixed hard disk media")},
                            {"size", Variant(274877906944LL)}, {"isRemovable", Variant(0LL)}}),
                      "256 GiB"),
            withMinor(item(5, "OpenCL device", "pthread-skylake-avx512",
                           {{"CL_DEVICE_NAME", Variant("pthread-skylake-avx512")},
                            {"CL_DEVICE_MAX_COMPUTE_UNITS", Variant(15LL)}}),
                      "Portable Computing Language"),
            withMinor(item(6, "features", "", {{"accelerometer", Variant(0LL)}, {"wifi", Variant(0LL)}}), "")};
}

struct Shown {
    const char* title;
    const char* major;
    const char* minor;
};

struct LanguageCase {
    const char* name;
    const char* locale;
    std::vector<Shown> rows;  // in item order
    // The inline labels with their colons, sorted by bytes as the test sorts them, not in item
    // order.
    std::vector<std::string> features;
    // the details of the display, the storage and the OpenCL device: "name=value" each
    std::vector<std::vector<std::string>> details;
    // In the same order as details, so both are read with one index.
    std::vector<std::string> detailTitles;
};

// GoogleTest finds this by the type's namespace and prints the short name in failure messages
// instead of the bytes of the struct.
void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.name; }

class InfoPageInWords : public testing::TestWithParam<LanguageCase> {
protected:
    InfoPageInWords()
    {
        QtUI::Dictionary::instance().selectLanguage(GetParam().locale);
        // The page member was built before this body ran, in the language selected then, so its
        // fixed labels must be set again. The item rows are created further down and come out in
        // the new language by themselves.
        page.localize();
        page.setModel(&items);
        page.setService(&service);
        items.setCursor(itemCursor);
        itemCursor->setRows(desktop());
        page.resize(1180, 640);
        page.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&page));
    }
    ~InfoPageInWords() override
    {
        page.hide();
        // The language outlives the fixture, and other tests expect English texts.
        gui_test::selectEnglish();
    }
    ScrollWidget* list(const char* name) { return page.findChild<ScrollWidget*>(name); }
    InfoWidget* row(int i) { return qobject_cast<InfoWidget*>(list("systemInfoScrollWidget")->widgetAt(i)); }
    static std::string text(QWidget* row, const char* label)
    {
        return row->findChild<QLabel*>(label)->text().toStdString();
    }
    // The page once its rows and details are laid out (for a look at it).
    void screenshot(const QString& name)
    {
        // A widget can be visible and still have no height before its first layout, so both are
        // checked. An empty list counts as laid out.
        auto laidOut = [](ScrollWidget* rows) {
            for (int i = 0; i < rows->count(); ++i)
                if (!rows->widgetAt(i)->isVisible() || rows->widgetAt(i)->height() == 0) return false;
            return true;
        };
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return laidOut(list("systemInfoScrollWidget")) && laidOut(list("systemInfoDetailsScrollWidget"));
        }));
        app_test::screenshot(name, &page);
    }
    // Opens the row's details and hands over its attributes, as the service does.
    std::vector<std::string> open(int i)
    {
        // The row must not be the one opened last: a second click would close the panel and make
        // no request, and the attributes would go into an old cursor. EXPECT_TRUE is used because
        // ASSERT_TRUE cannot stand in a function that returns a value.
        InfoWidget* widget = row(i);
        EXPECT_TRUE(QTest::qWaitFor([&] { return widget->isVisible() && widget->width() > 0; }));
        const QPoint textSide(widget->width() * 3 / 4, widget->height() / 2);
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, textSide);
        // The click has just made the latest request, so the last cursor is the one behind the
        // panel. Filling it rebuilds the detail rows before they are read below.
        service.cursors.back()->setRows(desktop()[static_cast<std::size_t>(i)].attributes);
        std::vector<std::string> lines;
        ScrollWidget* details = list("systemInfoDetailsScrollWidget");
        for (int d = 0; d < details->count(); ++d) {
            auto* detail = qobject_cast<InfoDetailWidget*>(details->widgetAt(d));
            lines.push_back((detail->key() + "=" + detail->value()).toStdString());
        }
        return lines;
    }

    InfoService service;
    CursorListModel items;
    std::shared_ptr<ListCursor<SystemInfoItem>> itemCursor = std::make_shared<ListCursor<SystemInfoItem>>();
    QtUI::InfoPage page;
};

}  // namespace

TEST_P(InfoPageInWords, TitlesNamesAndValuesReadInTheLanguageWithTheirUnits)
{
    const LanguageCase& c = GetParam();
    ASSERT_EQ(list("systemInfoScrollWidget")->count(), static_cast<int>(c.rows.size()));
    for (int i = 0; i < static_cast<int>(c.rows.size()); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(text(row(i), "titleLabel"), c.rows[i].title);
        EXPECT_EQ(text(row(i), "majorLabel"), c.rows[i].major);
        EXPECT_EQ(text(row(i), "minorLabel"), c.rows[i].minor);
    }
    // the features inline, one request for them
    ASSERT_EQ(service.cursors.size(), 1u);
    // The features are the last item, so back() gives their attributes, and their cursor is the
    // only one until a row is opened.
    service.cursors.back()->setRows(desktop().back().attributes);
    std::vector<std::string> features;
    // The colon marks the label of a feature and leaves out the title and the other labels of the
    // row.
    for (QLabel* label : row(6)->findChildren<QLabel*>())
        if (label->text().endsWith(":")) features.push_back(label->text().toStdString());
    // The order in which child labels are found does not matter to the test. Sorting compares
    // UTF-8 bytes, so "Wi-Fi:" comes before a Japanese or Russian name.
    std::sort(features.begin(), features.end());
    EXPECT_EQ(features, c.features);

    // Display, storage and OpenCL device, as positions in desktop(). The order must match details
    // and detailTitles in each language case.
    const int opened[] = {1, 4, 5};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(opened[k]);
        EXPECT_EQ(open(opened[k]), c.details[k]);
        EXPECT_EQ(text(&page, "detailTitleLabel"), c.detailTitles[k]);
        // The picture is named after the untranslated title and the language, for example
        // info-page-display-German, so the languages do not overwrite each other.
        screenshot(QString("info-page-%1-%2").arg(QString::fromStdString(desktop()[opened[k]].title), c.name));
    }
}

// A new language needs seven rows in the order of desktop(), then features, details and titles as
// described in LanguageCase. Units are part of the expected text and may change with the language,
// as in the Russian case, while the OpenCL attribute names stay as they are. The last argument
// names each test after its language; such names must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Languages, InfoPageInWords,
    testing::Values(
        LanguageCase{"German",
                     "de_DE",
                     {{"Gerät", "k. A.", "k. A."},
                      {"Bildschirm", "Generischer PnP-Bildschirm", "1600x1000"},
                      {"CPU", "Intel(R) Xeon(R) Processor @ 2.60GHz", "Kerne: 15, logische Prozessoren: 15"},
                      {"Arbeitsspeicher", "23 GiB", ""},
                      {"Speicher", "vda", "256 GiB"},
                      {"OpenCL-Gerät", "pthread-skylake-avx512", "Portable Computing Language"},
                      {"Funktionen", "", ""}},
                     {"Beschleunigungssensor:", "WLAN:"},
                     {{"Name=Generischer PnP-Bildschirm", "Diagonale=19.7″", "Breite=1600 px", "Höhe=1000 px",
                       "Horizontale Pixeldichte=96 dpi", "Vertikale Pixeldichte=96 dpi"},
                      {"Geräte-ID=/dev/vda", "Medientyp=Festplatte", "Größe=256 GiB", "Wechselbar=Nein"},
                      {"CL_DEVICE_NAME=pthread-skylake-avx512", "CL_DEVICE_MAX_COMPUTE_UNITS=15"}},
                     {"Bildschirm", "Speicher", "OpenCL-Gerät"}},
        LanguageCase{"Japanese",
                     "ja_JP",
                     {{"デバイス", "不明", "不明"},
                      {"ディスプレイ", "汎用 PnP ディスプレイ", "1600x1000"},
                      {"CPU", "Intel(R) Xeon(R) Processor @ 2.60GHz", "コア数: 15、論理プロセッサー数: 15"},
                      {"メモリー", "23 GiB", ""},
                      {"ストレージ", "vda", "256 GiB"},
                      {"OpenCL デバイス", "pthread-skylake-avx512", "Portable Computing Language"},
                      {"機能", "", ""}},
                     {"Wi-Fi:", "加速度センサー:"},
                     {{"名前=汎用 PnP ディスプレイ", "対角サイズ=19.7″", "幅=1600 px", "高さ=1000 px",
                       "水平方向の画素密度=96 dpi", "垂直方向の画素密度=96 dpi"},
                      {"デバイス ID=/dev/vda", "メディアの種類=固定ディスク", "容量=256 GiB", "取り外し可能=いいえ"},
                      {"CL_DEVICE_NAME=pthread-skylake-avx512", "CL_DEVICE_MAX_COMPUTE_UNITS=15"}},
                     {"ディスプレイ", "ストレージ", "OpenCL デバイス"}},
        LanguageCase{"Russian",
                     "ru_RU",
                     {{"Устройство", "н/д", "н/д"},
                      {"Дисплей", "Универсальный монитор PnP", "1600x1000"},
                      {"ЦП", "Intel(R) Xeon(R) Processor @ 2.60GHz", "Ядер: 15, логических процессоров: 15"},
                      {"Память", "23 ГиБ", ""},
                      {"Накопители", "vda", "256 ГиБ"},
                      {"Устройство OpenCL", "pthread-skylake-avx512", "Portable Computing Language"},
                      {"Возможности", "", ""}},
                     {"Wi-Fi:", "Акселерометр:"},
                     {{"Название=Универсальный монитор PnP", "Диагональ=19.7″", "Ширина=1600 пикс.",
                       "Высота=1000 пикс.", "Плотность по горизонтали=96 dpi", "Плотность по вертикали=96 dpi"},
                      {"ID устройства=/dev/vda", "Тип носителя=Несъёмный диск", "Объём=256 ГиБ", "Съёмный=Нет"},
                      {"CL_DEVICE_NAME=pthread-skylake-avx512", "CL_DEVICE_MAX_COMPUTE_UNITS=15"}},
                     {"Дисплей", "Накопители", "Устройство OpenCL"}}),
    [](const testing::TestParamInfo<LanguageCase>& info) { return std::string(info.param.name); });
