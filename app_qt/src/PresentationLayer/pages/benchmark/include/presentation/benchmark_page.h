#pragma once

#include <QWidget>

#include <memory>

class GraphicsContext;
class LoadingScreen;
class QThread;
namespace bsvc {
class BenchmarkService;
}
namespace tfw {
class Graphics;
}
namespace Ui {
class BenchmarkPage;
}

namespace QtUI {

// The top-level window a run of tests runs in: the loading screen while a test loads, then the
// test's surface (an OpenGL widget whose context the test's thread drives, or a native child
// window), full screen or windowed as the test asks. Esc stops the run, Space skips the test,
// closing the window stops the run: one request per loaded test. While the test loads, a
// close is refused and remembered: the stop goes out once the test is loaded, so the window
// never goes away under a running test. Keeps the display on while shown. GUI thread only.
class BenchmarkPage : public QWidget {
    Q_OBJECT

public:
    explicit BenchmarkPage(QWidget* parent = nullptr);
    // The context first, then the widgets.
    ~BenchmarkPage() override;

    // Not owned.
    void setService(bsvc::BenchmarkService* service) { service_ = service; }
    // Shows the loading screen, replaces the previous test's surface (widget, then context)
    // and asks the service to load the test at the page's size in device pixels. The OpenGL
    // context is moved to renderThread (left where it is when null).
    void startTest(const char* titleKey, const char* loadingImagePath, const tfw::Graphics& graphics,
                   QThread* renderThread);
    // Shows the surface and lets stop and skip through.
    void onTestLoaded();

    // The current test's surface and context; null for none (Metal, or before a test).
    QWidget* testWidget() const { return testWidget_; }
    GraphicsContext* context() const { return context_.get(); }
    LoadingScreen* loadingScreen() const { return loadingScreen_; }
    bool isBusy() const { return busy_; }
    bool stopsWhenLoaded() const { return stopWhenLoaded_; }

public slots:
    void onSkipTriggered();
    void onStopTriggered();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void removeTestSurface();
    void createNativeSurface(const tfw::Graphics& graphics, int type);
    void createGlSurface(const tfw::Graphics& graphics, QThread* renderThread);
    // stopTests once per loaded test
    void requestStop();

    std::unique_ptr<Ui::BenchmarkPage> ui_;
    LoadingScreen* loadingScreen_ = nullptr;
    QWidget* testWidget_ = nullptr;
    bsvc::BenchmarkService* service_ = nullptr;
    std::unique_ptr<GraphicsContext> context_;
    // stop, skip and close requests are held back
    bool busy_ = true;
    // between startTest and onTestLoaded (and before the first test)
    bool loading_ = true;
    // a close came while a test loaded: the run stops once a test is loaded
    bool stopWhenLoaded_ = false;
};

}  // namespace QtUI
