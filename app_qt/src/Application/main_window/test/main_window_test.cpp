/*
 * Drives a real main window against a fake service that counts calls, with message boxes answered
 * from a prepared list. The two free functions are checked with tables of values; the remaining
 * tests send button clicks or service callbacks to the window and then look at pages, dialogs and
 * counters. The dictionary is one shared instance, so tests that change its language or texts put
 * them back for those that follow.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>

#include <thread>

#include "application/testing/fake_service.h"
#include "foundation/testing/message_box_answers.h"
#include "application/main_window.h"
#include "presentation/benchmark_page.h"
#include "presentation/compare_page.h"
#include "presentation/home_page.h"
#include "presentation/options_page.h"
#include "tfw/descriptor.h"
#include "foundation/testing/qt_application.h"
#include "foundation/dictionary.h"
#include "presentation/splash_screen.h"

using namespace bsvc;

using QtUI::MainWindow;

// The window is 1280x768 with minimum 1000x600 in each case. On 1920x1080 it keeps its size and
// starts at (1920 - 1280) / 2 = 320 and (1080 - 768) / 2 = 156. On 1379x867 one pixel is missing
// on each side, giving 1279x767.
TEST(MainWindowGeometry, FitsAndCentresOnTheScreen)
{
    struct Case {
        QSize screen;
        QRect expected;
    };
    const Case cases[] = {
        {{1920, 1080}, {320, 156, 1280, 768}},
        {{1024, 768}, {12, 50, 1000, 668}},   // width held at the minimum
        {{1380, 868}, {50, 50, 1280, 768}},   // exactly 100 to spare: unchanged
        {{1379, 867}, {50, 50, 1279, 767}},
        {{1381, 869}, {51, 51, 1280, 768}},   // halves round up
        {{800, 600}, {-100, 0, 1000, 600}},   // smaller than the minimum
    };
    for (const Case& c : cases)
        EXPECT_EQ(QtUI::fitWindowToScreen({1280, 768}, {1000, 600}, c.screen), c.expected) << c.screen.width();
}

// The values sit around the rounding steps: 400000 / 1024 is 390.6 and gives 391 kB, 1572864 is
// exactly 1.5 MB and gives 2, 512 bytes are half a kB and give 1, and a single byte gives 0.
// 524287 and 524288 lie on either side of the change of unit.
TEST(MainWindowSyncQuestion, SizeText)
{
    const std::pair<std::int64_t, const char*> cases[] = {
        {400000, "391 kB"}, {524288, "1 MB"}, {3000000, "3 MB"}, {1572864, "2 MB"},
        {524287, "512 kB"}, {1, "0 kB"},      {512, "1 kB"},     {10 * 1048576LL, "10 MB"},
    };
    for (const auto& c : cases) EXPECT_EQ(QtUI::syncSizeText(c.first), c.second) << c.first;
}

// The unit in the reader's language.
TEST(MainWindowSyncQuestion, SizeTextInTheLanguage)
{
    // 56623104 is exactly 54 times 1048576, so only the unit's wording can differ between the
    // languages.
    struct Case {
        const char* locale;
        std::int64_t bytes;
        const char* shown;
    } cases[] = {
        {"ru_RU", 56623104, "54 МБ"}, {"ru_RU", 400000, "391 КБ"}, {"ja_JP", 56623104, "54 MB"},
        {"de_DE", 400000, "391 kB"},  {"en_GB", 56623104, "54 MB"},
    };
    for (const Case& c : cases) {
        QtUI::Dictionary::instance().selectLanguage(c.locale);
        EXPECT_EQ(QtUI::syncSizeText(c.bytes).toStdString(), c.shown) << c.locale;
    }
    // The chosen language lives in the shared dictionary and would otherwise carry over into the
    // next test.
    gui_test::selectEnglish();
}

namespace {

// The fixture gives each test a window that already has its service but has not been shown.
// Members are built in declaration order, so window_ must stay ahead of service_, which takes its
// address as the callback.
class MainWindowTest : public testing::Test {
protected:
    MainWindowTest() : service_(&window_) { window_.setService(&service_); }
    // Runs after a failed assertion too, so a test that stops early still leaves the dictionary in
    // English.
    ~MainWindowTest() override { gui_test::selectEnglish(); }

    QPushButton* button(const char* name) { return window_.findChild<QPushButton*>(name); }
    QVBoxLayout* contentLayout() { return window_.findChild<QVBoxLayout*>("verticalLayout"); }
    // Returns every checked button in menu order, so comparing with a one-element list also proves
    // that the others are unchecked.
    QStringList checkedButtons()
    {
        QStringList names;
        for (const char* name : {"homeButton", "resultsButton", "compareButton", "infoButton", "settingsButton"})
            if (button(name)->isChecked()) names << name;
        return names;
    }

    MainWindow window_;
    app_test::FakeService service_;
};

}  // namespace

TEST_F(MainWindowTest, StartsHiddenOnTheHomePage)
{
    EXPECT_FALSE(window_.isVisible());
    EXPECT_FALSE(window_.splashScreen()->isVisible());
    ASSERT_NE(window_.currentPage(), nullptr);
    EXPECT_EQ(window_.currentPage()->objectName(), "homePage");
    EXPECT_EQ(checkedButtons(), QStringList{"homeButton"});
    // One item means that only the current page is in the panel.
    EXPECT_EQ(contentLayout()->count(), 1);
    EXPECT_EQ(button("resultsButton")->text(), "Results");
    // fitted into the primary screen
    const QRect fitted =
        QtUI::fitWindowToScreen({1280, 768}, {1000, 600}, QGuiApplication::primaryScreen()->geometry().size());
    // The expected size is worked out from the real primary screen, so the test does not depend on
    // the display it runs on.
    EXPECT_EQ(window_.size(), fitted.size());
    EXPECT_EQ(window_.pos(), fitted.topLeft());
}

TEST_F(MainWindowTest, TheOtherPagesAreBuiltAfterTheFirstPaint)
{
    const char* const others[] = {"resultsPage", "comparePage", "infoPage", "settingsPage"};
    // Searches by object name, which addPage derives from the button, and which finds a page
    // whether or not it has been put into the panel.
    auto built = [&] {
        int count = 0;
        for (const char* name : others) count += window_.findChild<QWidget*>(name) != nullptr;
        return count;
    };
    // set up and given its service, not painted: the home page alone
    EXPECT_EQ(built(), 0);
    window_.show();
    // The pages come one per turn of the event loop after the paint, so the test has to keep the
    // loop running until all four are there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return built() == 4; }));
    EXPECT_EQ(window_.currentPage(), window_.homePage());
    EXPECT_TRUE(window_.homePage()->isVisible());
    // Building in the background must neither put a page into the panel nor show it.
    ASSERT_EQ(contentLayout()->count(), 1);
    for (const char* name : others) EXPECT_FALSE(window_.findChild<QWidget*>(name)->isVisible()) << name;

    // each built once: shown later, it is the same page
    QWidget* compare = window_.findChild<QWidget*>("comparePage");
    EXPECT_EQ(window_.comparePage(), compare);
    button("compareButton")->click();
    EXPECT_EQ(window_.currentPage(), compare);
    EXPECT_TRUE(compare->isVisible());
    EXPECT_EQ(contentLayout()->itemAt(0)->widget(), compare);
    // Still a single compare page after the background build, the direct call and the click.
    EXPECT_EQ(window_.findChildren<QtUI::ComparePage*>().size(), 1);
    window_.hide();
}

// The window is never shown here, so no paint starts the background building and the click alone
// must create the page. The results page staying absent shows that the click built nothing else.
TEST_F(MainWindowTest, APageShownBeforeTheFirstPaintIsBuiltThen)
{
    button("compareButton")->click();
    auto* compare = window_.findChild<QWidget*>("comparePage");
    ASSERT_NE(compare, nullptr);
    EXPECT_EQ(window_.currentPage(), compare);
    EXPECT_EQ(contentLayout()->itemAt(0)->widget(), compare);
    EXPECT_EQ(window_.findChild<QWidget*>("resultsPage"), nullptr);
    EXPECT_EQ(window_.comparePage(), compare);
}

TEST_F(MainWindowTest, MenuButtonsSwitchThePage)
{
    // A child widget counts as visible only when its window is, so the visibility checks below
    // need the window shown.
    window_.show();
    QWidget* home = window_.currentPage();
    button("resultsButton")->click();
    EXPECT_EQ(window_.currentPage()->objectName(), "resultsPage");
    EXPECT_EQ(checkedButtons(), QStringList{"resultsButton"});
    EXPECT_FALSE(home->isVisible());
    EXPECT_TRUE(window_.currentPage()->isVisible());
    ASSERT_EQ(contentLayout()->count(), 1);
    EXPECT_EQ(contentLayout()->itemAt(0)->widget(), window_.currentPage());

    // the shown page's button stays checked
    button("resultsButton")->click();
    EXPECT_EQ(checkedButtons(), QStringList{"resultsButton"});
    EXPECT_EQ(window_.currentPage()->objectName(), "resultsPage");
    window_.hide();
}

// Accepting must reach the service and leave it running; declining must end the program through
// closeEvent, which stops the service and closes the splash.
TEST_F(MainWindowTest, SyncQuestionAcceptedOrDeclined)
{
    window_.showSplash();
    app_test::MessageBoxAnswers answers;
    answers.add(true);
    window_.askSync(400000);
    EXPECT_EQ(service_.acceptCalls, 1);
    EXPECT_EQ(service_.stopCalls, 0);
    ASSERT_EQ(answers.titles.size(), 1);
    EXPECT_EQ(answers.titles[0], "Download test data");
    EXPECT_TRUE(answers.texts[0].contains("needs to download 391 kB of test data")) << answers.texts[0].toStdString();

    // declined: closed without the close question, the service stopped, no splash left
    answers.add(false);
    answers.add(true);  // a close question would be answered too, and counted
    window_.askSync(3000000);
    EXPECT_EQ(service_.stopCalls, 1);
    EXPECT_EQ(service_.acceptCalls, 1);
    // Two titles in total, one per download question: the spare answer was not used, so no quit
    // question appeared.
    EXPECT_EQ(answers.titles.size(), 2);
    EXPECT_TRUE(answers.texts[1].contains("3 MB"));
    EXPECT_TRUE(window_.isClosing());
    // Declining is an ordinary close and must not be reported as a fatal error.
    EXPECT_FALSE(window_.closedByFatalError());
    EXPECT_FALSE(window_.splashScreen()->isVisible());
    EXPECT_FALSE(window_.isVisible());
}

// The other marker form: a text with %1 instead of %s must get the size as well. 1572864 bytes are
// 1.5 MB, shown as 2 MB.
TEST_F(MainWindowTest, SyncQuestionBodyWithNumberedMarker)
{
    QTemporaryDir folder;
    QFile file(folder.filePath("strings_en.xml"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<resources><string name=\"SyncLotDialogBody\">Get %1 now?</string></resources>");
    file.close();
    QtUI::Dictionary::instance().load(folder.path());
    app_test::MessageBoxAnswers answers;
    answers.add(true);
    window_.askSync(1572864);
    // The built-in texts are restored before the assertions, because a failing ASSERT leaves the
    // function at once.
    QtUI::Dictionary::instance().load(":/localization");
    ASSERT_EQ(answers.texts.size(), 1);
    EXPECT_EQ(answers.texts[0], "Get 2 MB now?");
}

// A single title proves that the quit question was skipped, and one stop call that the close still
// went through closeEvent.
TEST_F(MainWindowTest, FatalErrorClosesWithoutAskingAndStopsTheService)
{
    window_.showSplash();
    app_test::MessageBoxAnswers answers;
    answers.add(true);
    answers.add(true);  // a close question would be answered too, and counted
    window_.showError("DatabaseError", "file is not a database", true);
    EXPECT_EQ(answers.titles, QStringList{"Database error"});
    EXPECT_TRUE(answers.texts[0].contains("The results database could not be used: file is not a database"))
        << answers.texts[0].toStdString();
    EXPECT_TRUE(window_.isClosing());
    EXPECT_TRUE(window_.closedByFatalError());
    EXPECT_EQ(service_.stopCalls, 1);
    EXPECT_FALSE(window_.splashScreen()->isVisible());
}

TEST_F(MainWindowTest, AVeryLongErrorDetailIsShortenedInTheMiddle)
{
    // A refused path of a hostile manifest, 3000 folders deep, then the reason.
    QString path;
    // 6000 characters of path, far over the limit of 300 for a detail.
    for (int i = 0; i < 3000; ++i) path += "a/";
    const QString detail = "filesystem error: symlink_status: " + path + "f: File name too long";
    app_test::MessageBoxAnswers answers;
    QSize shown;
    // This function runs while the box is open, the only time its real size can be measured.
    answers.add(true, [&](QMessageBox& box) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&box));
        shown = box.frameGeometry().size();
        app_test::screenshot("long_sync_error", &box);
    });
    // The temporary byte array lives until the end of the full statement, so the pointer stays
    // valid for the whole call.
    window_.showError("SyncErrorDialog", detail.toUtf8().constData(), false);
    ASSERT_EQ(answers.texts.size(), 1);
    const QString text = answers.texts[0];
    EXPECT_TRUE(text.startsWith("The test data could not be downloaded: filesystem error: symlink_status: a/a/"))
        << text.toStdString();
    // The ellipsis marks the cut; the start names the operation and the end holds the reason, and
    // both must survive.
    EXPECT_TRUE(text.contains(QChar(0x2026))) << text.toStdString();
    EXPECT_TRUE(text.endsWith("a/a/a/f: File name too long")) << text.toStdString();
    // The detail takes exactly 300 characters, which leaves up to 100 for the sentence around it.
    EXPECT_LE(text.size(), 400);
    // and the box stays within the screen
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    EXPECT_LE(shown.width(), screen.width());
    EXPECT_LE(shown.height(), screen.height());
    // A detail of ordinary length is shown whole.
    answers.add(true);
    window_.showError("SyncErrorDialog", "Manifest request failed: 404 Not Found", false);
    EXPECT_EQ(answers.texts.last(), "The test data could not be downloaded: Manifest request failed: 404 Not Found");
}

// An unknown key has no translation, so the keys themselves are shown. The detail is lost, as the
// bare key has no marker to put it in. Not being fatal, the error leaves the service running.
TEST_F(MainWindowTest, ErrorWithoutTextsShowsTheKeysAndKeepsRunning)
{
    app_test::MessageBoxAnswers answers;
    answers.add(true);
    window_.showError("NoSuchError", "detail", false);
    EXPECT_EQ(answers.titles, QStringList{"NoSuchErrorTitle"});
    EXPECT_EQ(answers.texts, QStringList{"NoSuchErrorBody"});
    EXPECT_FALSE(window_.isClosing());
    EXPECT_FALSE(window_.closedByFatalError());
    EXPECT_EQ(service_.stopCalls, 0);
}

TEST_F(MainWindowTest, AccountNoticesAndErrorsReachTheSettingsPage)
{
    // The page is built by this call, not by the click; the click must then show the same object.
    QtUI::OptionsPage* options = window_.optionsPage();
    ASSERT_NE(options, nullptr);
    button("settingsButton")->click();
    EXPECT_EQ(window_.currentPage(), options);

    window_.loggedIn("ada");
    // isHidden looks at the label's own state, which works although the window is never shown.
    EXPECT_FALSE(options->findChild<QLabel*>("loggedInLabel")->isHidden());
    EXPECT_TRUE(options->findChild<QLabel*>("loggedInLabel")->text().endsWith(" ada"));
    window_.loggedOut();
    EXPECT_TRUE(options->findChild<QLabel*>("loggedInLabel")->isHidden());

    // the field to correct has the focus before the box shows
    const std::pair<const char*, const char*> errors[] = {
        {"UsernameTakenDialog", "registerUserLineEdit"},
        {"EmailTakenDialog", "registerEmailLineEdit"},
        {"InvalidEmailDialog", "registerEmailLineEdit"},
        {"InvalidCredentials", "passLineEdit"},
        {"NetworkError", "passLineEdit"},  // moves no focus
    };
    app_test::MessageBoxAnswers answers;
    for (const auto& error : errors) {
        SCOPED_TRACE(error.first);
        QString focusedWhenShown;
        // The focus is read while the box is open, which proves that it was moved before the box
        // and not after it. focusWidget also works in a window that is not shown, as it remembers
        // the child that last asked for the focus.
        answers.add(true, [&](QMessageBox&) {
            focusedWhenShown = options->focusWidget() ? options->focusWidget()->objectName() : QString();
        });
        window_.showError(error.first, "refused", false);
        EXPECT_EQ(focusedWhenShown, error.second);
    }
    // Skips the titles of the first three errors.
    EXPECT_EQ(answers.titles.mid(3), (QStringList{"Login error", "Network error"}));
    EXPECT_EQ(answers.texts.last(), "Network error: refused");

    answers.add(true);
    window_.signedUp();
    EXPECT_EQ(answers.titles.last(), "Successful registration");
    answers.stop();
    EXPECT_FALSE(window_.isClosing());
}

// Refusing must leave everything as it was; accepting the same action later must hide the window
// and stop the service once.
TEST_F(MainWindowTest, CloseAsksForConfirmation)
{
    window_.show();
    app_test::MessageBoxAnswers answers;
    answers.add(false);
    // The action ends in the window's closeEvent, the same path as closing the window by hand.
    window_.findChild<QAction*>("quitAction")->trigger();
    EXPECT_EQ(answers.titles, QStringList{"Close"});
    EXPECT_EQ(answers.texts, QStringList{"Do you really want to quit the benchmark?"});
    EXPECT_TRUE(window_.isVisible());
    EXPECT_EQ(service_.stopCalls, 0);
    EXPECT_FALSE(window_.isClosing());

    answers.add(true);
    window_.findChild<QAction*>("quitAction")->trigger();
    EXPECT_FALSE(window_.isVisible());
    EXPECT_EQ(service_.stopCalls, 1);
    EXPECT_TRUE(window_.isClosing());
    EXPECT_FALSE(window_.closedByFatalError());
}

// Posts callbacks from the service's worker thread and checks that they run on the thread that
// owns the window, while the worker's identity is recorded.
TEST_F(MainWindowTest, CallbacksFromAWorkerRunOnTheGuiThread)
{
    QThread* guiThread = QThread::currentThread();
    QThread* workerThread = nullptr;
    QThread* statusThread = nullptr;
    // Runs on the worker. What it writes to workerThread is read only after stop() has joined that
    // thread.
    service_.onStart = [&](app_test::FakeService& service) {
        workerThread = QThread::currentThread();
        for (int i = 0; i < 5; ++i)
            service.post([&](BenchmarkServiceCallback& callback) {
                statusThread = QThread::currentThread();
                callback.showStatus("ConnectingToServer");
            });
    };
    service_.start(512, 512);
    service_.stop();  // joins the worker: all five requests are queued now
    // Nothing has run yet, as no event loop has turned since the requests were queued.
    EXPECT_EQ(service_.processEventsCalls, 0);
    // Delivers only the queued calls addressed to this window, so the count below is not affected
    // by other events.
    QCoreApplication::sendPostedEvents(&window_, QEvent::MetaCall);  // the five queued requests
    EXPECT_EQ(service_.processEventsCalls, 5);
    EXPECT_EQ(service_.callbacksOffGuiThread, 0);
    EXPECT_EQ(statusThread, guiThread);
    EXPECT_EQ(window_.recordedWorkerThread(), workerThread);
    EXPECT_NE(workerThread, guiThread);
    // The status key travels the whole way: worker, queue, showStatus, and finally the splash's
    // title as translated text.
    EXPECT_EQ(window_.splashScreen()->windowTitle(), "Calcuvia 2.0 2.0.2 - Connecting to the server...");
}

TEST_F(MainWindowTest, FinishedInitialisationShowsTheWindowWithTheSynchronisedTexts)
{
    QTemporaryDir sync;
    // finishInitialization looks for texts in a folder of this name below the configured sync
    // path.
    QDir().mkpath(sync.filePath("localization"));
    QFile file(sync.filePath("localization/strings_en.xml"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<resources><string name=\"TabHome\">Start</string></resources>");
    file.close();
    service_.setConfig(ConfigIndex::SyncPath, sync.path().toUtf8().constData());

    window_.showSplash();
    window_.finishInitialization();
    EXPECT_FALSE(window_.splashScreen()->isVisible());
    EXPECT_TRUE(window_.isVisible());
    // The loaded text reaches the button through the dictionary's signal, which setService
    // connected to localize.
    EXPECT_EQ(button("homeButton")->text(), "Start");

    // Puts the shared texts back and also shows that a later load updates the visible window
    // again.
    QtUI::Dictionary::instance().load(":/localization");
    EXPECT_EQ(button("homeButton")->text(), "Home");
    window_.hide();
}

// Follows a run of two tests from the hidden window to the results page.
TEST_F(MainWindowTest, ARunShowsTheBenchmarkPageInPlaceOfTheWindow)
{
    window_.show();
    tfw::Graphics graphics;
    graphics.setVersions({tfw::ApiDefinition(tfw::ApiDefinition::METAL, 1, 0)});
    window_.testStarting("cl_swell", "/images/cl_swell_loading.png", &graphics, nullptr);
    EXPECT_FALSE(window_.isVisible());
    QtUI::BenchmarkPage* page = window_.benchmarkPage();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());
    // The page must be a top-level widget, since a child of the hidden window could not be seen.
    EXPECT_EQ(page->parentWidget(), nullptr);
    ASSERT_EQ(service_.loads.size(), 1u);
    EXPECT_FALSE(service_.loads[0].withContext);
    // The service is given the size in device pixels: at a ratio of 2, a page 800 wide must ask
    // for 1600.
    EXPECT_EQ(service_.loads[0].width, page->width() * page->devicePixelRatio());

    window_.testLoaded();
    // The page is told that loading has ended, and the service is asked to run the test.
    EXPECT_FALSE(page->isBusy());
    EXPECT_EQ(service_.runTestCalls, 1);

    // the next test of the run reuses the page
    window_.testStarting("cl_contour_128", "", &graphics, nullptr);
    // The same pointer for the second test, yet a second load was requested.
    EXPECT_EQ(window_.benchmarkPage(), page);
    EXPECT_EQ(service_.loads.size(), 2u);

    window_.testsFinished();
    // The page is destroyed at the end of the run, before the window returns on the results.
    EXPECT_EQ(window_.benchmarkPage(), nullptr);
    EXPECT_TRUE(window_.isVisible());
    EXPECT_EQ(window_.currentPage()->objectName(), "resultsPage");
    EXPECT_EQ(checkedButtons(), QStringList{"resultsButton"});
    // A run that finishes by itself must not be reported to the service as stopped.
    EXPECT_EQ(service_.stopTestsCalls, 0);
    window_.hide();
}

TEST_F(MainWindowTest, TheHomePageGetsOneApiSelector)
{
    ASSERT_NE(window_.homePage(), nullptr);
    EXPECT_EQ(window_.currentPage(), window_.homePage());
    ApiSelector* selector = window_.apiSelector();
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(selector->parentWidget(), window_.homePage()->findChild<QWidget*>("apiSelectorContent"));
    // Stands for a restart of the service: the call is repeated, and neither a second selector nor
    // a replacement may appear.
    window_.setService(&service_);
    EXPECT_EQ(window_.apiSelector(), selector);
    EXPECT_EQ(window_.findChildren<ApiSelector*>().size(), 1);
}
