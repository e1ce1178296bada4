#pragma once

#include <QList>
#include <QMainWindow>
#include <QRect>
#include <QSize>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "foundation/configuration_list_model.h"
#include "foundation/cursor_list_model.h"
#include "foundation/test_list_model.h"
#include "service_interface/benchmark_service.h"
#include "service_interface/benchmark_service_callback.h"
#include "widgets/api_selector.h"

class QPushButton;
class QThread;
class SplashScreen;

namespace Ui {
class MainWindow;
}

namespace QtUI {

class BenchmarkPage;
class ComparePage;
class HomePage;
class InfoPage;
class OptionsPage;
class ResultsPage;

// Size and place of the window fitted into a screen of the given size: each side at most the
// screen's less 100 (never below the minimum), centred within a screen-sized rectangle at the
// desktop's origin.
QRect fitWindowToScreen(const QSize& window, const QSize& minimum, const QSize& screen);

// The download size the sync question shows: whole MB, or whole kB below 0.5 MB, rounded
// half up, in the current language's words ("391 kB", "3 MB"; "3 МБ" in Russian).
QString syncSizeText(std::int64_t bytes);

// The program's top-level window: one menu page above the bar of five menu buttons, the
// splash screen during start-up, the list models of the pages, and the service's callback.
// Only the home page is built with the window; the other pages follow one at a time after
// the window's first paint, or at once when one is shown or asked for before, and fill from
// their models. GUI thread only, but for requestProcessEvents.
class MainWindow : public QMainWindow, public bsvc::BenchmarkServiceCallback, public ServiceHolder {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Hands the service to the pages and the models and fetches their cursors; again after a
    // restart of the service. The first call also creates the API selector of the home page.
    // The window does not own the service.
    void setService(bsvc::BenchmarkService* service) override;
    // Shown in place of the window until the service has finished initialising.
    void showSplash();

    SplashScreen* splashScreen() const { return splash_; }
    // The page in the content panel.
    QWidget* currentPage() const;
    bool isClosing() const { return closing_; }
    // A fatal error was shown and closed the window.
    bool closedByFatalError() const { return fatalError_; }
    // The thread of the latest requestProcessEvents; null before the first.
    QThread* recordedWorkerThread() const { return workerThread_.load(); }
    HomePage* homePage() const { return homePage_; }
    // The other pages, built by the first call.
    ResultsPage* resultsPage();
    ComparePage* comparePage();
    InfoPage* infoPage();
    OptionsPage* optionsPage();
    // The window of the tests of a run; null outside a run.
    BenchmarkPage* benchmarkPage() const { return benchmarkPage_.get(); }
    ApiSelector* apiSelector() const { return apiSelector_; }

    void languageChanged() override;
    void showError(const char* key, const char* message, bool fatal) override;
    void showServerMessage(const char* text) override;
    void showStatus(const char* key) override;
    void askSync(std::int64_t bytes) override;
    void setProgress(double fraction, std::int64_t totalBytes, std::int64_t doneBytes) override;
    void finishInitialization() override;
    void loggedIn(const char* userName) override;
    void loggedOut() override;
    void signedUp() override;
    void testStarting(const char* testId, const char* loadingImagePath, const tfw::Graphics* graphics,
                      const tfw::Descriptor* descriptor) override;
    void testLoaded() override;
    void testsFinished() override;
    void requestProcessEvents() override;

public slots:
    void menuButtonClicked();
    void onScreenResized(int screen);
    void localize();
    // Runs the service's queued callbacks.
    void processEvents();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct MenuEntry {
        QPushButton* button;
        std::function<QWidget*()> page;  // builds the page on its first call
        bool built;
    };

    void watchScreens();
    // An account error moves the focus to the options page's field to correct.
    void focusAccountField(const QString& errorKey);
    void destroyBenchmarkPage();
    // A new page of the menu button, named after it, hidden until the button is clicked, with
    // the service once there is one.
    template <typename Page>
    Page* addPage(QPushButton* button);
    // Builds the first page not built yet, and again on the next turn of the event loop.
    void buildNextPage();

    std::unique_ptr<Ui::MainWindow> ui_;
    bsvc::BenchmarkService* service_ = nullptr;
    std::atomic<QThread*> workerThread_{nullptr};
    bool closing_ = false;
    bool fatalError_ = false;
    bool painted_ = false;
    // home, results, compare, info, settings
    QList<MenuEntry> menu_;
    QPushButton* currentButton_ = nullptr;
    SplashScreen* splash_ = nullptr;
    HomePage* homePage_ = nullptr;
    ResultsPage* resultsPage_ = nullptr;
    ComparePage* comparePage_ = nullptr;
    InfoPage* infoPage_ = nullptr;
    OptionsPage* optionsPage_ = nullptr;
    ApiSelector* apiSelector_ = nullptr;
    std::unique_ptr<BenchmarkPage> benchmarkPage_;

    CursorListModel compareModel_;
    CursorListModel compareBestResultsModel_;
    CursorListModel duelModel_;
    CursorListModel resultsBestResultsModel_;
    CursorListModel sessionModel_;
    CursorListModel systemInfoModel_;
    CursorListModel resultDetailModel_;
    TestListModel testModel_;
    ConfigurationListModel configurationModel_;
};

}  // namespace QtUI
