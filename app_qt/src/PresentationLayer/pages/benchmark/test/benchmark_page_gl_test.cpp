/*
 * Drives a page through an OpenGL test whose context is used on a second thread. The service stub
 * just stores what loadTest was given; the worker waits on a condition variable until the window
 * is exposed, then draws, reads a pixel back, swaps and lets the context go. Its findings are
 * collected in a struct that the main thread reads after the worker has ended, so the checks need
 * no lock. A second start, without a thread, then looks at the profile given for an older version.
 */
#include <gtest/gtest.h>

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QTest>
#include <QThread>

#include <array>
#include <condition_variable>
#include <mutex>

#include "graphics/graphics_context.h"
#include "presentation/benchmark_page.h"
#include "foundation/testing/qt_application.h"
#include "service_interface/testing/null_benchmark_service.h"
#include "tfw/descriptor.h"

using tfw::ApiDefinition;

namespace {

// Loads the test on a thread of its own, as the service's worker does: the context must be
// current there, draw, swap and go back.
struct WorkerService : bsvc::NullBenchmarkService {
    GraphicsContext* context = nullptr;
    int width = 0, height = 0;
    void loadTest(GraphicsContext* c, int w, int h) override
    {
        context = c;
        width = w;
        height = h;
    }
};

tfw::Graphics graphicsOf(std::vector<ApiDefinition> versions)
{
    tfw::Graphics graphics;
    graphics.setVersions(versions);
    tfw::Config config;
    config.setRedSize(8);
    config.setGreenSize(8);
    config.setBlueSize(8);
    config.setDepthSize(16);
    config.setAlphaSize(0);
    config.setSamples(-1);
    graphics.setConfig(config);
    return graphics;
}

}  // namespace

TEST(BenchmarkPageGl, TheTestsThreadDrawsIntoTheCoreProfileSurface)
{
    WorkerService service;
    QtUI::BenchmarkPage page;
    page.setService(&service);
    page.setFixedSize(640, 400);  // above the layout's minimum, so the window keeps its size once shown

    struct {
        bool current = false, swapped = false, detached = false;
        std::array<unsigned char, 4> pixel{};
        int major = 0;
        bool core = false;
    } seen;
    std::mutex mutex;
    std::condition_variable loaded;
    bool go = false;
    QThread* worker = QThread::create([&] {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate covers spurious wake-ups and also a notify sent before this wait begins.
        loaded.wait(lock, [&] { return go; });
        GraphicsContext* context = service.context;
        seen.current = context->makeCurrent();
        seen.major = context->majorVersion();
        seen.core = context->hasFlag(1);
        // With no current context the pixel keeps its zeros, so the comparison below fails instead
        // of the thread crashing.
        if (QOpenGLContext* gl = QOpenGLContext::currentContext()) {
            gl->functions()->glClearColor(1, 0, 1, 1);
            gl->functions()->glClear(GL_COLOR_BUFFER_BIT);
            // Read before the swap, because the back buffer's contents are undefined after it. The
            // clear colour 1, 0, 1, 1 comes back as the bytes 255, 0, 255, 255.
            gl->functions()->glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, seen.pixel.data());
        }
        seen.swapped = context->swapBuffers();
        seen.detached = context->detachThread();
    });
    // Already running when startTest moves the context to it, but held until go is set, so it
    // cannot read service.context before loadTest has stored it.
    worker->start();

    page.startTest("cl_swell", "", graphicsOf({ApiDefinition(ApiDefinition::GL, 4, 1), ApiDefinition(ApiDefinition::ES, 3, 0)}),
                   worker);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    ASSERT_NE(service.context, nullptr);
    EXPECT_EQ(service.width, page.width() * page.devicePixelRatio());
    EXPECT_EQ(service.height, page.height() * page.devicePixelRatio());
    {
        // Taking the mutex also makes service.context, written earlier on this thread, visible to
        // the worker.
        std::lock_guard<std::mutex> lock(mutex);
        go = true;
    }
    loaded.notify_all();
    ASSERT_TRUE(worker->wait(60000));
    delete worker;
    page.onTestLoaded();

    EXPECT_TRUE(seen.current);
    // A driver may answer a request for 4.1 with a newer compatible version, so this is a lower
    // bound.
    EXPECT_GE(seen.major, 4);
    EXPECT_TRUE(seen.core);
    EXPECT_EQ(seen.pixel, (std::array<unsigned char, 4>{255, 0, 255, 255}));
    EXPECT_TRUE(seen.swapped);
    EXPECT_TRUE(seen.detached);
    EXPECT_EQ(page.testWidget()->size(), page.findChild<QWidget*>("stackedWidget")->size());

    // a GL 3.3 test gets the compatibility profile; the previous surface is gone
    page.startTest("cl_swell", "", graphicsOf({ApiDefinition(ApiDefinition::GL, 3, 3)}), nullptr);
    ASSERT_NE(service.context, nullptr);
    EXPECT_TRUE(service.context->hasFlag(2));
    EXPECT_FALSE(service.context->hasFlag(1));
    page.hide();
}
