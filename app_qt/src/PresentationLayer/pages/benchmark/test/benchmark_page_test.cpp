/*
 * Checks the page against a service stub that records each load and counts stops and skips. The
 * fixture gives every test a new page and stub, and its start() waits for the window to become
 * active, since the key presses have to reach the page's shortcuts. Replacements of the global
 * operator delete watch two chosen pointers, which lets one test see in what order the old surface
 * and context are freed. The remaining tests cover requests, progress, the surface made for each
 * kind of graphics, the pointer shape and the title.
 */
#include <gtest/gtest.h>

#include <QCursor>
#include <QLabel>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTest>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "foundation/testing/message_box_answers.h"
#include "graphics/graphics_context.h"
#include "presentation/benchmark_page.h"
#include "presentation/loading_screen.h"
#include "foundation/testing/qt_application.h"
#include "service_interface/testing/null_benchmark_service.h"
#include "tfw/descriptor.h"

using QtUI::BenchmarkPage;
using tfw::ApiDefinition;

// The order in which watched blocks are freed: the test names the pointers it watches.
namespace {
// The slot's index is what gets written to freed, so the test's choice of slots gives the numbers
// their meaning: 0 for the widget, 1 for the context. A null slot watches nothing.
const void* watched[2] = {nullptr, nullptr};
std::vector<int> freed;

void noteFree(void* pointer)
{
    // a freed block's address may come back for another allocation: watch each once
    for (int i = 0; i < 2; ++i)
        if (pointer && pointer == watched[i]) {
            // Growing the vector frees its old block and so enters noteFree again; that block
            // matches neither slot, so nothing is recorded twice.
            freed.push_back(i);
            watched[i] = nullptr;
        }
}
}  // namespace

// Replaces the global operator for the test program. The pointer is noted before the block is
// given back, while its address cannot yet belong to anything else.
void operator delete(void* pointer) noexcept
{
    noteFree(pointer);
    std::free(pointer);
}
// Compilers may call this sized form since C++14, so it has to take note as well; free has no use
// for the size.
void operator delete(void* pointer, std::size_t) noexcept
{
    noteFree(pointer);
    std::free(pointer);
}

namespace {

struct PageService : bsvc::NullBenchmarkService {
    struct Load {
        // Owned by the page: the pointer is good until the next startTest or the end of the page.
        GraphicsContext* context;
        int width, height;
    };
    std::vector<Load> loads;
    int stops = 0, skips = 0;
    float progress = 0.0f;  // what testProgress answers
    void loadTest(GraphicsContext* context, int width, int height) override { loads.push_back({context, width, height}); }
    void stopTests() override { ++stops; }
    void skipTest() override { ++skips; }
    float testProgress() override { return progress; }
};

tfw::Graphics graphicsOf(ApiDefinition::Type type, int major = 1, int minor = 0, bool fullscreen = false)
{
    tfw::Graphics graphics;
    graphics.setVersions({ApiDefinition(type, major, minor)});
    graphics.setFullscreen(fullscreen);
    return graphics;
}

class BenchmarkPageTest : public testing::Test {
protected:
    BenchmarkPageTest()
    {
        page.setService(&service);
        page.resize(640, 360);
    }
    // Hiding here still reaches the page's own hideEvent, which releases the hold on the display;
    // from the QWidget destructor that override would no longer be called.
    ~BenchmarkPageTest() override { page.hide(); }

    void start(const tfw::Graphics& graphics)
    {
        page.startTest("cl_swell", "/images/cl_swell_loading.png", graphics, nullptr);
        page.activateWindow();
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    }
    QWidget* currentPage() { return page.findChild<QStackedWidget*>("stackedWidget")->currentWidget(); }

    // Declared before page and so destroyed after it, because the page keeps a plain pointer to
    // it.
    PageService service;
    BenchmarkPage page;
};

}  // namespace

TEST_F(BenchmarkPageTest, EscSpaceAndCloseSendOneRequestPerLoadedTest)
{
    // L: the test is loaded, S: the next test starts, E: Esc, _: Space, C: close the window
    struct Case {
        const char* name;
        const char* events;
        int stops;
        int skips;
    };
    // In "E_LE_" the first Esc sends the stop and sets both flags, L copies requested_ into busy_,
    // and the later keys find them set: one stop, no skip. In "CSE" the S clears requested_, so
    // Esc sends a second stop.
    const Case cases[] = {
        {"Space while loading is ignored", "_", 0, 0},
        {"Esc while loading stops at once", "E", 1, 0},
        {"Esc while loading, then nothing more", "E_LE_", 1, 0},
        {"Esc after loading stops once", "LEE_", 1, 0},
        {"Space then Esc skips only", "L_E", 0, 1},
        {"close while running stops once and stays", "LCC", 1, 0},
        {"Esc then close sends nothing more", "LEC", 1, 0},
        {"close while loading stops at once", "C", 1, 0},
        {"close while loading stops once, also when loaded", "CLC", 1, 0},
        {"the next test after a stop while loading may stop", "CSE", 2, 0},
        {"a skipped test's successor may stop", "L_SELE", 1, 1},
    };
    for (const Case& c : cases) {
        // A new stub and page for each case, so neither counts nor flags carry over.
        PageService recorder;
        BenchmarkPage fresh;
        fresh.setService(&recorder);
        fresh.resize(320, 200);
        auto startTest = [&] {
            // Metal needs no surface, which leaves just the request handling to be tested.
            fresh.startTest("cl_swell", "", graphicsOf(ApiDefinition::METAL), nullptr);
            fresh.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&fresh)) << c.name;
        };
        startTest();
        for (const char* event = c.events; *event; ++event) {
            switch (*event) {
            case 'L': fresh.onTestLoaded(); break;
            case 'S': startTest(); break;
            case 'E': QTest::keyClick(&fresh, Qt::Key_Escape); break;
            case '_': QTest::keyClick(&fresh, Qt::Key_Space); break;
            case 'C': fresh.close(); break;
            }
        }
        EXPECT_EQ(recorder.stops, c.stops) << c.name;
        EXPECT_EQ(recorder.skips, c.skips) << c.name;
        EXPECT_TRUE(fresh.isVisible()) << c.name << ": the window must stay while tests run";
        // hide() does not go through closeEvent, so it takes the window away where close() is
        // refused.
        fresh.hide();
    }
}

// While the test loads, the loading screen's bar follows the share the service reports; a
// test that reports none keeps the busy indicator, and the next test starts with it again.
TEST_F(BenchmarkPageTest, TheLoadingScreenShowsTheTestsProgress)
{
    QProgressBar* bar = page.loadingScreen()->findChild<QProgressBar*>("progressBar");
    ASSERT_NE(bar, nullptr);
    // The bar follows a timer, so this runs the event loop for up to 5 seconds. With a maximum of
    // 100, one quarter waits for the value 25. A maximum of 0 is Qt's busy indicator and must not
    // count as a share.
    const auto showsShare = [&](int quarters) {
        return QTest::qWaitFor([&] { return bar->maximum() > 0 && bar->value() == bar->maximum() * quarters / 4; },
                               5000);
    };
    page.resize(1280, 720);
    page.startTest("cl_flow", STAGE_IMAGES "/cl_flow_loading.png", graphicsOf(ApiDefinition::METAL), nullptr);
    // No event loop has run since the timer was started, so the bar has not been given a share
    // yet.
    EXPECT_EQ(bar->maximum(), 0) << "busy indicator before the test reports";
    app_test::screenshot("benchmark-page-loading-busy", &page);
    service.progress = 0.25f;
    EXPECT_TRUE(showsShare(1));
    app_test::screenshot("benchmark-page-loading-25", &page);
    service.progress = 0.75f;
    EXPECT_TRUE(showsShare(3));
    app_test::screenshot("benchmark-page-loading-75", &page);

    start(graphicsOf(ApiDefinition::METAL));
    EXPECT_EQ(bar->maximum(), 0) << "the next test starts with the busy indicator";
    service.progress = 0.5f;
    EXPECT_TRUE(showsShare(2));
}

TEST_F(BenchmarkPageTest, MetalGetsNoSurfaceAndANullContext)
{
    start(graphicsOf(ApiDefinition::METAL));
    ASSERT_EQ(service.loads.size(), 1u);
    EXPECT_EQ(service.loads[0].context, nullptr);
    EXPECT_EQ(page.testWidget(), nullptr);
    page.onTestLoaded();
    // With no surface to bring forward the loading screen stays, yet the test counts as loaded and
    // can be skipped.
    EXPECT_EQ(currentPage(), page.loadingScreen());
    EXPECT_FALSE(page.isBusy());
}

TEST_F(BenchmarkPageTest, NativeSurfaceIsSizedToThePageAndShownWhenLoaded)
{
    start(graphicsOf(ApiDefinition::DX12, 12, 1));
    ASSERT_EQ(service.loads.size(), 1u);
    GraphicsContext* context = service.loads[0].context;
    ASSERT_NE(context, nullptr);
    // The type the page hands to a bare Direct3D 12 context; the version numbers come from the
    // descriptor's first entry.
    EXPECT_EQ(context->contextType(), 64);
    EXPECT_EQ(context->majorVersion(), 12);
    EXPECT_EQ(context->minorVersion(), 1);
    // device pixels
    EXPECT_EQ(service.loads[0].width, page.width() * page.devicePixelRatio());
    EXPECT_EQ(service.loads[0].height, page.height() * page.devicePixelRatio());
    ASSERT_NE(page.testWidget(), nullptr);
    EXPECT_EQ(page.testWidget()->size(), page.size());
    // Set by the winId() call that creates the native window.
    EXPECT_TRUE(page.testWidget()->testAttribute(Qt::WA_NativeWindow));
    EXPECT_EQ(currentPage(), page.loadingScreen());
    page.onTestLoaded();
    EXPECT_EQ(currentPage(), page.testWidget());

    start(graphicsOf(ApiDefinition::VULKAN));
    ASSERT_EQ(service.loads.size(), 2u);
    ASSERT_NE(service.loads[1].context, nullptr);
    EXPECT_EQ(service.loads[1].context->majorVersion(), 1);
    EXPECT_EQ(currentPage(), page.loadingScreen());
}

TEST_F(BenchmarkPageTest, ASecondTestDeletesTheWidgetThenTheContext)
{
    start(graphicsOf(ApiDefinition::DX12, 12, 0));
    page.onTestLoaded();
    watched[0] = page.testWidget();
    watched[1] = page.context();
    // noteFree ignores null, so a missing surface or context would otherwise show up only as a
    // wrong order.
    ASSERT_NE(watched[0], nullptr);
    ASSERT_NE(watched[1], nullptr);
    freed.clear();
    start(graphicsOf(ApiDefinition::DX12, 12, 0));
    // Ends the watch before the checks, so that later frees cannot add entries.
    watched[0] = watched[1] = nullptr;
    EXPECT_EQ(freed, (std::vector<int>{0, 1}));
    EXPECT_NE(page.testWidget(), nullptr);
    EXPECT_TRUE(page.isBusy());
}

TEST_F(BenchmarkPageTest, FullScreenTestsHideThePointer)
{
    start(graphicsOf(ApiDefinition::METAL, 1, 0, true));
    EXPECT_EQ(page.cursor().shape(), Qt::BlankCursor);
    EXPECT_TRUE(page.isFullScreen());
    // For a windowed test startTest calls show() and leaves the window state alone, so the page is
    // taken out of full screen here.
    page.showNormal();
    start(graphicsOf(ApiDefinition::METAL, 1, 0, false));
    EXPECT_EQ(page.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(BenchmarkPageTest, TheLoadingScreenNamesTheTest)
{
    start(graphicsOf(ApiDefinition::METAL));
    auto* name = page.loadingScreen()->findChild<QLabel*>("testNameLabel");
    ASSERT_NE(name, nullptr);
    // start() passes the key cl_swell; the label must hold the readable title instead of the key.
    EXPECT_EQ(name->text(), "Swell (OpenCL)");
}
