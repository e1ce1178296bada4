/*
 * Switches menu pages in the content panel, turns the service's callbacks into dialogs, splash
 * updates and page calls, and swaps the window for a benchmark page while tests run. A worker's
 * requestProcessEvents only queues processEvents, so the service's callbacks then run on the
 * window's own thread. The menu table ties a button to the function that builds or returns its
 * page; clicks, background building and currentPage read it. The models belong to the window and
 * are filled by setService, so a page built late only needs pointers to them. closing_ must be set
 * before close() wherever the quit question is to be skipped.
 */
#include "application/main_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <memory>

#include "lx/log.h"
#include "lx/require.h"
#include "presentation/benchmark_page.h"
#include "foundation/builtin_resources.h"
#include "presentation/compare_page.h"
#include "foundation/dictionary.h"
#include "presentation/home_page.h"
#include "presentation/info_page.h"
#include "presentation/options_page.h"
#include "presentation/results_page.h"
#include "foundation/shared_cursor.h"
#include "presentation/splash_screen.h"
#include "tfw/descriptor.h"
#include "ui_MainWindow.h"
#include "foundation/text_helpers.h"

GUI_BUILTIN_RESOURCES(menu_buttons);

namespace QtUI {

namespace {

// Halves go towards positive infinity, for negative values too: -100.5 gives -100, where
// std::llround would give -101.
long long roundHalfUp(double value) { return static_cast<long long>(std::floor(value + 0.5)); }

// The most of an error's detail that a message box shows: texts from the server or the sync
// (a whole hostile path) may run to thousands of characters.
constexpr int kMaxErrorDetailChars = 300;

// The detail with its middle left out when it is too long; the end often holds the reason.
QString readableDetail(const QString& detail)
{
    // With the limit of 300, a longer text becomes 199 leading characters, the ellipsis and 100
    // trailing ones, so the result is exactly 300 long.
    if (detail.size() <= kMaxErrorDetailChars) return detail;
    const int tail = kMaxErrorDetailChars / 3;
    return detail.left(kMaxErrorDetailChars - tail - 1) + QChar(0x2026) + detail.right(tail);
}

// One name fills all four placeholders: "home" gives the selector #homeButton and the images
// retina_home_base.png and retina_home_active.png. The button's object name and its image files
// must therefore share that stem.
QString highDensityStyleSheet(const QString& button)
{
    QString sheet =
        "QPushButton#<button>Button     {     border-image: url(:/retina_<button>_base.png) 0 0 0 0 stretch "
        "stretch;     }         QPushButton#<button>Button:checked     {     border-image: "
        "url(:/retina_<button>_active.png) 0 0 0 0 stretch stretch;     }";
    return sheet.replace("<button>", button);
}

}  // namespace

// A side shrinks only when the screen leaves less than 100 to spare; it never grows. For a
// 1280x768 window with minimum width 1000 on a 1024x768 screen, 924 is under the minimum, so the
// width is 1000 and x is (1024 - 1000) / 2 = 12; the height becomes 668 and y 50.
QRect fitWindowToScreen(const QSize& window, const QSize& minimum, const QSize& screen)
{
    int width = window.width();
    int height = window.height();
    if (screen.width() - 100 < width) width = std::max(screen.width() - 100, minimum.width());
    if (screen.height() - 100 < height) height = std::max(screen.height() - 100, minimum.height());
    // When the minimum is wider than the screen, the start is negative: 1000 on 800 gives x =
    // -100, which spreads the overhang evenly over both sides.
    const int x = static_cast<int>(roundHalfUp((screen.width() - width) * 0.5));
    const int y = static_cast<int>(roundHalfUp((screen.height() - height) * 0.5));
    return QRect(x, y, width, height);
}

QString syncSizeText(std::int64_t bytes)
{
    // The unit follows from the rounded megabytes, not from the raw size: 524288 bytes are 0.5,
    // which rounds to 1 MB, while 524287 round to 0 and fall through to 512 kB.
    const long long megabytes = roundHalfUp(static_cast<double>(bytes) / 1048576.0);
    if (megabytes >= 1) return translate("SyncSizeMB", {QString::number(megabytes)});
    return translate("SyncSizeKB", {QString::number(roundHalfUp(static_cast<double>(bytes) / 1024.0))});
}

// The order matters: the menu table comes before the first addPage, which marks entries in it, and
// the click connections come before the simulated click that shows the home page.
MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), ui_(new Ui::MainWindow)
{
    ui_->setupUi(this);
    // The same action is added to the splash below, because that is a separate top-level widget
    // and would not respond to a shortcut belonging to this window.
    addAction(ui_->quitAction);

    const QList<QPair<QPushButton*, QString>> buttons = {{ui_->homeButton, "home"},
                                                         {ui_->resultsButton, "results"},
                                                         {ui_->compareButton, "compare"},
                                                         {ui_->infoButton, "info"},
                                                         {ui_->settingsButton, "settings"}};
    if (devicePixelRatio() > 1) {
        for (const auto& button : buttons) button.first->setStyleSheet(highDensityStyleSheet(button.second));
    }

    // Without a parent the splash can be seen while the window is hidden, but Qt will not delete
    // it with the window; the destructor does.
    splash_ = new SplashScreen(nullptr);
    splash_->hide();
    splash_->addAction(ui_->quitAction);

    // The pages of the menu buttons: the home page now, the others on first use.
    menu_ = {{ui_->homeButton, [this]() -> QWidget* { return homePage_; }, true},
             {ui_->resultsButton, [this]() -> QWidget* { return resultsPage(); }, false},
             {ui_->compareButton, [this]() -> QWidget* { return comparePage(); }, false},
             {ui_->infoButton, [this]() -> QWidget* { return infoPage(); }, false},
             {ui_->settingsButton, [this]() -> QWidget* { return optionsPage(); }, false}};
    // The home entry's function just returns homePage_, so this pointer must be set before the
    // click below asks for the page.
    homePage_ = addPage<HomePage>(ui_->homeButton);
    homePage_->setConfigurationModel(&configurationModel_);
    homePage_->setTestModel(&testModel_);
    for (const MenuEntry& entry : menu_) connect(entry.button, &QPushButton::clicked, this, &MainWindow::menuButtonClicked);
    // With no current button, the click is not mistaken for a repeated click on the page already
    // shown, and goes through the full switch. click() runs the connected slot before it returns.
    currentButton_ = nullptr;
    ui_->homeButton->click();

    watchScreens();
    // If there is no primary screen, indexOf gives -1 and onScreenResized ignores the call.
    onScreenResized(static_cast<int>(QGuiApplication::screens().indexOf(QGuiApplication::primaryScreen())));

    localize();
}

bool MainWindow::event(QEvent* event)
{
    // The timer lets this paint finish before the first page is built, and painted_ keeps later
    // paints from starting a second chain.
    if (event->type() == QEvent::Paint && !painted_) {
        painted_ = true;
        QTimer::singleShot(0, this, &MainWindow::buildNextPage);
    }
    return QMainWindow::event(event);
}

// Building one page per turn lets input and painting in between. The page function reaches
// addPage, which sets the built flag, so the next turn moves on to the following entry; the chain
// ends on the turn that finds every flag set.
void MainWindow::buildNextPage()
{
    for (const MenuEntry& entry : menu_) {
        if (entry.built) continue;
        entry.page();
        QTimer::singleShot(0, this, &MainWindow::buildNextPage);
        return;
    }
}

template <typename Page>
Page* MainWindow::addPage(QPushButton* button)
{
    // The window is the parent and so owns the page, even while the page is in no layout.
    auto* page = new Page(this);
    // The button's name must end in "Button": "resultsButton" loses six characters and becomes
    // "resultsPage".
    page->setObjectName(button->objectName().chopped(int(qstrlen("Button"))) + "Page");
    page->hide();
    // Before the first setService there is nothing to pass on; that call then reaches the pages
    // which exist by then.
    if (service_) page->setService(service_);
    for (MenuEntry& entry : menu_)
        if (entry.button == button) entry.built = true;
    return page;
}

ResultsPage* MainWindow::resultsPage()
{
    // The pointer is the guard against a second page: the menu, the background building and direct
    // callers all come through here and get the same object.
    if (resultsPage_) return resultsPage_;
    resultsPage_ = addPage<ResultsPage>(ui_->resultsButton);
    resultsPage_->setSessionModel(&sessionModel_);
    resultsPage_->setResultModel(&resultsBestResultsModel_);
    resultsPage_->setDetailModel(&resultDetailModel_);
    return resultsPage_;
}

ComparePage* MainWindow::comparePage()
{
    if (comparePage_) return comparePage_;
    comparePage_ = addPage<ComparePage>(ui_->compareButton);
    // the compare model first: the test list that the results bring asks the service for its rows
    comparePage_->setCompareModel(&compareModel_);
    comparePage_->setDuelModel(&duelModel_);
    comparePage_->setResultModel(&compareBestResultsModel_);
    return comparePage_;
}

InfoPage* MainWindow::infoPage()
{
    if (infoPage_) return infoPage_;
    infoPage_ = addPage<InfoPage>(ui_->infoButton);
    infoPage_->setModel(&systemInfoModel_);
    return infoPage_;
}

OptionsPage* MainWindow::optionsPage()
{
    if (optionsPage_) return optionsPage_;
    optionsPage_ = addPage<OptionsPage>(ui_->settingsButton);
    return optionsPage_;
}

MainWindow::~MainWindow()
{
    // Neither the benchmark page nor the splash has this window as parent, so both are removed by
    // hand, while the models and the other members still exist.
    benchmarkPage_.reset();
    delete splash_;
}

void MainWindow::watchScreens()
{
    auto watch = [this](QScreen* screen) {
        // The index is looked up when the signal arrives, since screens added or removed in the
        // meantime shift the positions. A screen no longer listed gives -1 and is ignored.
        auto resized = [this, screen] { onScreenResized(static_cast<int>(QGuiApplication::screens().indexOf(screen))); };
        connect(screen, &QScreen::geometryChanged, this, resized);
        connect(screen, &QScreen::availableGeometryChanged, this, resized);
    };
    for (QScreen* screen : QGuiApplication::screens()) watch(screen);
    // Screens attached later get the same two connections; attaching one does not by itself refit
    // the window.
    connect(qApp, &QGuiApplication::screenAdded, this, watch);
}

// Needs a non-null service, since its cursors are fetched at once. May be called repeatedly:
// models get fresh cursors, and only the pages built so far are told; later ones take service_ in
// addPage.
void MainWindow::setService(bsvc::BenchmarkService* service)
{
    localize();
    homePage_->setService(service);
    if (resultsPage_) resultsPage_->setService(service);
    if (comparePage_) comparePage_->setService(service);
    if (infoPage_) infoPage_->setService(service);
    if (optionsPage_) optionsPage_->setService(service);

    testModel_.setService(service);
    testModel_.setCursor(shareCursor(service->getTests()));
    configurationModel_.setService(service);
    configurationModel_.setCursor(shareCursor(service->getConfigurations()));
    sessionModel_.setCursor(shareCursor(service->getSessions()));
    // The compare page and the results page each have their own best-results model, and the cursor
    // is requested separately for each.
    compareBestResultsModel_.setCursor(shareCursor(service->getBestResults()));
    resultsBestResultsModel_.setCursor(shareCursor(service->getBestResults()));
    systemInfoModel_.setCursor(shareCursor(service->getSystemInfoItems()));

    service_ = service;

    Dictionary& dictionary = Dictionary::instance();
    // Dropping the connection of an earlier call first keeps it single; otherwise each repeated
    // call would add one more localize per language change.
    disconnect(&dictionary, &Dictionary::languageChanged, this, &MainWindow::localize);
    const bool connected = connect(&dictionary, &Dictionary::languageChanged, this, &MainWindow::localize);
    LX_REQUIRE_MSG(connected, "the dictionary's languageChanged must reach the main window");

    // Only the first call creates the selector; later calls keep the same object on the home page.
    if (!apiSelector_) {
        apiSelector_ = new ApiSelector(service, this, nullptr);
        // a restart waits until a run of tests has ended
        apiSelector_->setBusyCheck([this] { return benchmarkPage_ != nullptr; });
        homePage_->setApiSelector(apiSelector_);
        apiSelector_->show();
    }
}

void MainWindow::showSplash() { splash_->show(); }

QWidget* MainWindow::currentPage() const
{
    // The built flag is tested before the page function is called, so asking for the current page
    // never builds one.
    for (const MenuEntry& entry : menu_)
        if (entry.button == currentButton_ && entry.built) return entry.page();
    return nullptr;
}

void MainWindow::menuButtonClicked()
{
    // sender() is set only while a signal is being delivered, so a direct call of this slot does
    // nothing.
    auto* clicked = qobject_cast<QPushButton*>(sender());
    if (!clicked) return;
    if (clicked == currentButton_) {
        // A checkable button has already toggled itself off by the time the slot runs; this puts
        // the check mark back.
        clicked->setChecked(true);
        return;
    }
    clicked->setChecked(true);
    for (const MenuEntry& entry : menu_)
        if (entry.button != clicked) entry.button->setChecked(false);
    // Must be read before currentButton_ changes, as currentPage finds the page through that
    // button.
    QWidget* previous = currentPage();
    currentButton_ = clicked;
    if (previous) {
        previous->hide();
        // The old page leaves the layout but stays alive, so the panel holds one page at a time
        // and returning to it needs no rebuild.
        ui_->contentPanel->layout()->removeWidget(previous);
    }
    for (const MenuEntry& entry : menu_) {
        if (entry.button != clicked) continue;
        // A first click on a button builds its page here, before the background chain has reached
        // it.
        QWidget* page = entry.page();
        ui_->contentPanel->layout()->addWidget(page);
        page->show();
    }
}

// The fit starts from the current size, so a window shrunk for a small screen does not grow back:
// 1000x668 stays that size on a 1920x1080 screen and is only centred again.
void MainWindow::onScreenResized(int screen)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screen < 0 || screen >= screens.size()) return;
    const QRect fitted = fitWindowToScreen(size(), minimumSize(), screens[screen]->geometry().size());
    resize(fitted.size());
    move(fitted.topLeft());
}

void MainWindow::localize()
{
    ui_->homeButton->setText(translate("TabHome"));
    ui_->resultsButton->setText(translate("TabResults"));
    ui_->compareButton->setText(translate("TabCompare"));
    ui_->infoButton->setText(translate("TabInfo"));
    ui_->settingsButton->setText(translate("TabSettings"));
    // a page built later localises itself
    if (resultsPage_) resultsPage_->localize();
    if (comparePage_) comparePage_->localize();
    if (optionsPage_) optionsPage_->localize();
}

void MainWindow::processEvents()
{
    // The call comes from a queued event and may arrive while no service is set.
    if (service_) service_->processEvents();
}

// The question is skipped when closing_ is already set, as a fatal error and a declined download
// do. A refusal ignores the event, which leaves the window and the service running.
void MainWindow::closeEvent(QCloseEvent* event)
{
    const bool confirmed =
        closing_ || showStyledMessageBox("Close", "ConfirmDialogBody", "Yes", "No", this, QMessageBox::NoIcon);
    if (!confirmed) {
        event->ignore();
        return;
    }
    closing_ = true;
    if (service_) service_->stop();
    splash_->close();
    event->accept();
}

// Nothing to do here: the texts follow the dictionary's own languageChanged signal, connected to
// localize in setService.
void MainWindow::languageChanged() {}

// The key is a stem: "DatabaseError" looks up "DatabaseErrorTitle" and "DatabaseErrorBody", the
// latter with the shortened detail put in.
void MainWindow::showError(const char* key, const char* message, bool fatal)
{
    const QString name = QString::fromUtf8(key);
    // Done before the message box, which holds this function until it is answered, so the field is
    // already chosen when the user returns to the page.
    focusAccountField(name);
    const QString title = translate(name + "Title");
    const QString body = translate(name + "Body", QStringList{readableDetail(QString::fromUtf8(message))});
    showStyledMessageBox(title, body, "OK", this, QMessageBox::NoIcon);
    if (fatal) {
        // Both flags precede close(), because closeEvent runs inside it and would otherwise ask
        // whether to quit.
        closing_ = true;
        fatalError_ = true;
        close();
    }
}

void MainWindow::showServerMessage(const char* text)
{
    showStyledMessageBox("SyncLotDialogTitle", QString::fromUtf8(text), "OK", this, QMessageBox::NoIcon);
}

void MainWindow::showStatus(const char* key)
{
    splash_->setMessage(QString::fromUtf8(key), QString());
    splash_->setProgress(-1);
}

void MainWindow::askSync(std::int64_t bytes)
{
    QString body = translate("SyncLotDialogBody");
    // The text may mark the size with %s or %1; both end up as %1. A text with no marker is shown
    // as it stands, since arg() without one only gives a warning.
    body.replace("%s", "%1");
    if (body.contains("%1")) body = body.arg(syncSizeText(bytes));
    const bool accepted =
        showStyledMessageBox(translate("SyncLotDialogTitle"), body, "OK", "Cancel", this, QMessageBox::NoIcon);
    if (!service_) return;
    if (accepted) {
        service_->acceptSynchronization();
        return;
    }
    // without the data there is nothing to show: declining ends the program, asking nothing
    // more (the close stops the service and closes the splash)
    closing_ = true;
    close();
}

void MainWindow::setProgress(double fraction, std::int64_t totalBytes, std::int64_t doneBytes)
{
    splash_->setSyncProgress(fraction, totalBytes, doneBytes);
}

// The synchronised texts are loaded before the window is shown, so it appears with them already in
// place.
void MainWindow::finishInitialization()
{
    destroyBenchmarkPage();
    if (service_) {
        const QString syncPath = QString::fromStdString(service_->getConfigString(bsvc::ConfigIndex::SyncPath));
        Dictionary::instance().load(syncPath + "/localization");
    }
    splash_->hide();
    show();
}

void MainWindow::focusAccountField(const QString& errorKey)
{
    static const QList<QPair<QString, void (OptionsPage::*)()>> fields = {
        {"UsernameTakenDialog", &OptionsPage::focusRegisterUsername},
        {"EmailTakenDialog", &OptionsPage::focusRegisterEmail},
        {"InvalidEmailDialog", &OptionsPage::focusRegisterEmail},
        {"InvalidCredentials", &OptionsPage::focusLoginPassword},
    };
    // optionsPage() is evaluated only on a match, so an error outside the table does not build the
    // page.
    for (const auto& field : fields)
        if (field.first == errorKey) (optionsPage()->*field.second)();
}

// Account notices can come before the options page has been opened, so these three build it if
// needed.
void MainWindow::loggedIn(const char* userName) { optionsPage()->onLoggedIn(userName ? userName : ""); }
void MainWindow::loggedOut() { optionsPage()->onLoggedOut(); }
void MainWindow::signedUp() { optionsPage()->showRegistrationFeedback(); }

void MainWindow::testStarting(const char* testId, const char* loadingImagePath, const tfw::Graphics* graphics,
                              const tfw::Descriptor*)
{
    hide();
    // The page is kept from one test of a run to the next and removed only when the run ends or
    // the service initialises again.
    if (!benchmarkPage_) benchmarkPage_ = std::make_unique<BenchmarkPage>(nullptr);
    benchmarkPage_->setService(service_);
    const tfw::Graphics noGraphics;
    // The reference may point to noGraphics, which therefore has to live until the end of the
    // function.
    const tfw::Graphics& wanted = graphics ? *graphics : noGraphics;
    if (wanted.fullscreen()) {
        // A fullscreen test covers the screen the window was on; without a native window handle
        // the primary screen is used.
        QScreen* screen = windowHandle() ? windowHandle()->screen() : QGuiApplication::primaryScreen();
        if (screen) benchmarkPage_->setGeometry(screen->geometry());
    }
    resultsPage()->setResetPending();
    // The thread is the one that last called requestProcessEvents, or null when none has.
    benchmarkPage_->startTest(testId ? testId : "", loadingImagePath ? loadingImagePath : "", wanted,
                              workerThread_.load());
}

void MainWindow::testLoaded()
{
    // The page hears of the load before the test is started.
    if (benchmarkPage_) benchmarkPage_->onTestLoaded();
    if (service_) service_->runTest();
}

// Harmless when there is no page. Once the pointer is empty, the API selector's busy check also
// reports that no run is going on.
void MainWindow::destroyBenchmarkPage()
{
    if (!benchmarkPage_) return;
    benchmarkPage_->hide();
    benchmarkPage_.reset();
}

void MainWindow::testsFinished()
{
    destroyBenchmarkPage();
    // Switching before show() makes the window reappear on the results. If they were already the
    // current page, the click changes nothing.
    ui_->resultsButton->click();
    show();
}

// Callable from a worker, as it touches only the atomic pointer and Qt's thread-safe event queue.
// The thread is stored before posting, so processEvents finds it set. Requests are not merged:
// five calls give five runs of processEvents.
void MainWindow::requestProcessEvents()
{
    workerThread_.store(QThread::currentThread());
    if (!QMetaObject::invokeMethod(this, &MainWindow::processEvents, Qt::QueuedConnection))
        lx::log::logf(lx::log::kError, "Cannot post the service's callbacks to the GUI thread");
}

}  // namespace QtUI
