#pragma once

#include <QWidget>

#include <memory>

class GraphicsContext;
class LoadingScreen;
class QThread;
class QTimer;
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
// window), full screen or windowed as the test asks. While the test loads, the loading screen
// shows the share of its set-up done (polled from the service). Esc and closing the window
// stop the run, also while the test loads (the test ends its set-up at its next step); Space
// skips a loaded test: one request per test. A close is always refused, so the window never
// goes away under a test. Keeps the display on while shown. GUI thread only.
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

    // How often the loading screen asks the service for the test's progress.
    static constexpr int kProgressPollMs = 100;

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
    // stopTests once per test
    void requestStop();
    void showLoadProgress();

    std::unique_ptr<Ui::BenchmarkPage> ui_;
    LoadingScreen* loadingScreen_ = nullptr;
    QWidget* testWidget_ = nullptr;
    bsvc::BenchmarkService* service_ = nullptr;
    std::unique_ptr<GraphicsContext> context_;
    // skip requests are held back (while loading and after a request)
    bool busy_ = true;
    // a stop or skip went out for the current test (nothing to stop before the first one)
    bool requested_ = true;
    QTimer* progressTimer_ = nullptr;
};

}  // namespace QtUI
