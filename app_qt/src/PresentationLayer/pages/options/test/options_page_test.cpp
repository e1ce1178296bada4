/*
 * Drives the options page with simulated clicks and keys and compares the service calls it makes
 * with expected texts. The fixture puts a page on screen with a recording service and clears the
 * record afterwards, so the start-up calls do not count. Tables of cases run each on a new page,
 * or change one property per row on a shared page. Message boxes are answered from a queue, so an
 * answer has to be added before the action that opens the box. Account outcomes are played by
 * calling the page's notices directly, as the recording service reports nothing back.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/testing/message_box_answers.h"
#include "foundation/dictionary.h"
#include "presentation/options_page.h"
#include "foundation/testing/qt_application.h"
#include "service_interface/testing/null_benchmark_service.h"

using namespace bsvc;

namespace {

using Calls = std::vector<std::string>;

// Records every call the page makes, one text each ("resolution|640|0", "login|ada|pw").
struct OptionsService : NullBenchmarkService {
    Calls calls;
    std::string corporate = "false";
    // settingsFile asks for this at each use, so a test may set it after the first page exists.
    std::string appData;  // the writable data folder; none when empty

    void setCustomResolution(int width, int height) override { add("resolution", width, height); }
    void setCustomBrightness(double brightness) override { add("brightness", brightness); }
    void clearResults() override { add("clearResults"); }
    void login(const char* user, const char* password) override { add("login", user, password); }
    void logout() override { add("logout"); }
    void signUp(const char* email, const char* user, const char* password) override
    {
        add("signUp", email, user, password);
    }
    // Written as words because a stream would print a bool as 1 or 0.
    void setLogoutOnClose(bool logout) override { add("logoutOnClose", logout ? "true" : "false"); }
    const char* getConfig(ConfigIndex index) override
    {
        // The pointer refers to the member's own text, so it holds until that member is changed.
        if (index == ConfigIndex::AppDataPath) return appData.c_str();
        return index == ConfigIndex::Corporate ? corporate.c_str() : "";
    }

    // Writes a bar before each argument: add("login", "ada", "pw") gives "login|ada|pw", and a
    // call without arguments gives just its name. Doubles use the stream's short form, so 1.0
    // becomes "1" and 0.25 stays "0.25".
    template <typename... Args>
    void add(const char* name, const Args&... args)
    {
        std::ostringstream text;
        text << name;
        ((text << '|' << args), ...);
        calls.push_back(text.str());
    }
};

// Declared ahead because Case refers to the fixture and the fixture's play takes an array of Case.
class OptionsPageTest;

// One named case of a table: what the user does, and what the service gets.
struct Case {
    const char* name;
    // Gets the fixture as an argument, so the action works on the page made for its own case.
    std::function<void(OptionsPageTest&)> act;
    Calls expected;
};

// The page with the service, on screen. The tables' cases use it from outside.
class OptionsPageTest : public testing::Test {
public:
    OptionsPageTest()
    {
        // Comes before the page because setService builds the product and contact links from this
        // domain.
        QCoreApplication::setOrganizationDomain("orlenz.example");
        freshPage();
    }
    ~OptionsPageTest() override { answers.stop(); }

    // A new page for the next case of a table; the service forgets the calls.
    void freshPage()
    {
        // The new page is complete before the assignment destroys the old one. Pointers to widgets
        // of the earlier page are invalid from here on.
        page = std::make_unique<QtUI::OptionsPage>();
        page->setService(&service);
        page->resize(1600, 800);
        // Visibility checks and simulated input need a page that is on screen.
        page->show();
        // Comes last so that calls made while the page starts are not counted for the case.
        service.calls.clear();
    }

    template <typename T = QWidget>
    T* child(const QString& name)
    {
        // A wrong name is reported here as a failure and gives null. ASSERT is not possible in a
        // function that returns a value.
        T* found = page->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    // Each case on a new page.
    template <std::size_t N>
    void play(const Case (&cases)[N])
    {
        for (const Case& c : cases) {
            // Adds the case's name to its failures; otherwise they would all point at the same
            // line.
            SCOPED_TRACE(c.name);
            freshPage();
            c.act(*this);
            // The whole list is compared, so an extra, missing or reordered call fails the case.
            EXPECT_EQ(service.calls, c.expected);
        }
    }
    QPushButton* button(const QString& name) { return child<QPushButton>(name); }
    QLineEdit* edit(const QString& name) { return child<QLineEdit>(name); }
    QString text(const QString& name)
    {
        // Labels are tried first and quietly; a name that is no label has to be a button, or the
        // lookup reports it.
        if (auto* label = page->findChild<QLabel*>(name)) return label->text();
        return button(name)->text();
    }
    // False as well when a parent is hidden. Tests that care about the widget's own flag ask
    // isHidden instead.
    bool shown(const QString& name) { return child(name)->isVisible(); }
    // The widget that last got the focus on the page.
    QString focused() { return page->focusWidget() ? page->focusWidget()->objectName() : QString(); }
    // Sends the keys straight to the field without moving the focus, and they pass through its
    // validator like real typing.
    void type(const QString& field, const QString& text) { QTest::keyClicks(edit(field), text); }
    void click(const QString& name) { QTest::mouseClick(button(name), Qt::LeftButton); }

    OptionsService service;
    app_test::MessageBoxAnswers answers;
    // Declared after the service, so it is destroyed first: the page holds a plain pointer to that
    // service.
    std::unique_ptr<QtUI::OptionsPage> page;
};

}  // namespace

// Depends on an application name that contains "calcuvia", since the constructor opens the panel
// only then.
TEST_F(OptionsPageTest, OpensWithTheFollowUsPanelThatCannotBeClosed)
{
    EXPECT_TRUE(shown("followUsPanel"));
    EXPECT_FALSE(shown("rightPanel"));
    EXPECT_FALSE(shown("registerPanel"));
    EXPECT_FALSE(shown("followUsButton"));
    EXPECT_FALSE(button("followUsCloseButton")->isEnabled());
    EXPECT_FALSE(shown("outTrafficLabel"));
    EXPECT_FALSE(shown("outTrafficCheckButton"));
    EXPECT_FALSE(shown("loggedInLabel"));
    EXPECT_TRUE(button("rememberCheckButton")->isChecked());
    EXPECT_EQ(text("rememberCheckButton"), "On");
    EXPECT_EQ(text("customResCheckButton"), "Off");
    EXPECT_EQ(text("loginButton"), "Log in");
    EXPECT_EQ(text("titleLabel"), "Settings");
    EXPECT_EQ(text("clearResultHistoryButton"), "Clear History");
    EXPECT_EQ(text("forceBrightnessLabel"), "Force display brightness");
    EXPECT_EQ(text("productLinkButton"), "orlenz.example");
    EXPECT_EQ(edit("passLineEdit")->echoMode(), QLineEdit::Password);
    // The constructor does not run the switch's slot, so this state comes from the form itself.
    EXPECT_FALSE(edit("customResWidthEdit")->isEnabled());
    // the community edition: no corporate features; the start-up switch states reach no service
    EXPECT_FALSE(shown("corporateFeaturesPanel"));
    // isHidden looks at the panel's own flag. The panel may be enabled for this edition and still
    // be off screen behind a hidden parent.
    EXPECT_FALSE(child("aboutPanel")->isHidden());
    EXPECT_TRUE(service.calls.empty());

    // the way out is the registration panel; once closed, the right column stays
    click("registerButton");
    EXPECT_TRUE(shown("registerPanel"));
    EXPECT_FALSE(shown("followUsPanel"));
    EXPECT_FALSE(shown("rightPanel"));
    // Closing shows the right column and not the follow-us panel again, so the start view does not
    // come back.
    click("registerCloseButton");
    EXPECT_FALSE(shown("registerPanel"));
    EXPECT_FALSE(shown("followUsPanel"));
    EXPECT_TRUE(shown("rightPanel"));
    EXPECT_EQ(text("registerTitleLabel"), "Registration form");
}

TEST_F(OptionsPageTest, TheRememberMeChoiceOutlivesTheProgram)
{
    // Removes itself with the settings file at the end of the test, so no stored choice reaches
    // another test.
    QTemporaryDir appData;
    ASSERT_TRUE(appData.isValid());
    service.appData = appData.path().toStdString();
    // a page that reads the data folder, as after a restart; the calls its start-up made
    auto restart = [&] {
        // Cleared before the page is built, unlike in freshPage, because here the start-up calls
        // are the result.
        service.calls.clear();
        page = std::make_unique<QtUI::OptionsPage>();
        page->setService(&service);
        page->show();
        return service.calls;
    };
    // No file exists yet, so the default true meets a switch that is already on: no change, no
    // call.
    EXPECT_EQ(restart(), Calls{});
    EXPECT_EQ(text("rememberCheckButton"), "On");

    // Tells the service and writes the file in the same slot; the next restart reads what was
    // written here.
    click("rememberCheckButton");
    EXPECT_EQ(service.calls, Calls{"logoutOnClose|true"});
    // switched off before: off again, and the service logs out on close again
    EXPECT_EQ(restart(), Calls{"logoutOnClose|true"});
    EXPECT_FALSE(button("rememberCheckButton")->isChecked());
    EXPECT_EQ(text("rememberCheckButton"), "Off");

    // Makes a call of its own, which the restart clears. The stored true then equals the start
    // state, so the new page has nothing to report.
    click("rememberCheckButton");
    EXPECT_EQ(restart(), Calls{});
    EXPECT_TRUE(button("rememberCheckButton")->isChecked());
    EXPECT_EQ(text("rememberCheckButton"), "On");
}

TEST_F(OptionsPageTest, TheInformationTextFollowsTheLogin)
{
    // Taken from the dictionary so that the test follows a change of wording.
    const QString invitation = QtUI::Dictionary::instance().lookup("NotRegisteredSectionBody");
    EXPECT_EQ(text("informationLabel"), invitation);
    page->onLoggedIn("ada");
    const QString welcome = text("informationLabel");
    EXPECT_EQ(welcome, QtUI::Dictionary::instance().lookup("LoggedInSectionBody"));
    EXPECT_FALSE(welcome.contains("create a user account")) << welcome.toStdString();

    // The dictionary is one object for the whole process, so the language chosen here would stay
    // for later tests. English is selected again below.
    QtUI::Dictionary::instance().selectLanguage("de_DE");
    // Texts change only when localize runs. This shows that it picks the logged-in text from the
    // state and does not fall back to the invitation.
    page->localize();
    EXPECT_EQ(text("informationLabel"), QtUI::Dictionary::instance().lookup("LoggedInSectionBody"));
    EXPECT_NE(text("informationLabel"), welcome) << "a German text";
    gui_test::selectEnglish();
    page->onLoggedOut();
    EXPECT_EQ(text("informationLabel"), invitation);
}

TEST_F(OptionsPageTest, TheEditionDecidesWhichControlsAreOffered)
{
    service.corporate = "true";
    // The edition is read in setService only, so the changed value needs another call on the same
    // page.
    page->setService(&service);
    for (const char* name : {"userLineEdit", "passLineEdit", "registerButton", "loginButton", "rememberCheckButton",
                             "rememberMeLabel", "readLicenseButton"})
        EXPECT_FALSE(child(name)->isEnabled()) << name;
    EXPECT_FALSE(shown("readPrivacyButton"));
    EXPECT_FALSE(shown("aboutPanel"));
    // the corporate features are on screen, not behind the follow-us panel
    EXPECT_TRUE(shown("corporateFeaturesPanel"));
    // The constructor had opened this panel; setService closes it because the disabled register
    // button could no longer lead out.
    EXPECT_FALSE(shown("followUsPanel"));

    service.corporate = "false";
    // Going back has to undo each change of the corporate edition, not merely skip it.
    page->setService(&service);
    EXPECT_TRUE(button("loginButton")->isEnabled());
    EXPECT_TRUE(shown("readPrivacyButton"));
    EXPECT_TRUE(child("corporateFeaturesPanel")->isHidden());
    EXPECT_FALSE(child("aboutPanel")->isHidden());
}

TEST_F(OptionsPageTest, CustomResolutionSendsWhatTheEditsHold)
{
    auto on = [](OptionsPageTest& t) { t.click("customResCheckButton"); };
    // The first "resolution|0|0" in these lists comes from switching on with empty edits.
    const Case cases[] = {
        {"OnWithEmptyEdits", on, {"resolution|0|0"}},
        {"OneCallPerDigitAndOneWhenTheEditLosesTheFocus",
         [&](OptionsPageTest& t) {
             on(t);
             // editingFinished needs a real change of focus, which happens only in an active
             // window. The last "resolution|640|0" is that signal; the three before it are the
             // digits 6, 64 and 640.
             QApplication::setActiveWindow(t.page.get());
             ASSERT_TRUE(QTest::qWaitForWindowActive(t.page.get()));
             t.edit("customResWidthEdit")->setFocus();
             t.type("customResWidthEdit", "640");
             t.edit("customResHeightEdit")->setFocus();
         },
         {"resolution|0|0", "resolution|6|0", "resolution|64|0", "resolution|640|0", "resolution|640|0"}},
        {"HeightAfterWidth",
         [&](OptionsPageTest& t) {
             on(t);
             // The focus stays where it is while typing, so no editingFinished adds a repeated
             // call between width and height.
             t.type("customResWidthEdit", "64");
             t.type("customResHeightEdit", "48");
         },
         {"resolution|0|0", "resolution|6|0", "resolution|64|0", "resolution|64|4", "resolution|64|48"}},
        {"OnlyDigitsUpToTheLargestInt",
         [&](OptionsPageTest& t) {
             on(t);
             // The validator takes the 1 and refuses the letter and the minus sign, so one call is
             // made.
             t.type("customResWidthEdit", "1a-");
             t.edit("customResWidthEdit")->setText("2147483647");
             // Would make 21474836470, which is beyond the largest int. The key is refused, the
             // text does not change and nothing is sent.
             t.type("customResWidthEdit", "0");
         },
         {"resolution|0|0", "resolution|1|0", "resolution|2147483647|0"}},
        {"OffSendsNoResolutionAndKeepsTheTexts",
         [&](OptionsPageTest& t) {
             on(t);
             t.type("customResHeightEdit", "7");
             // Sends 0 and 0 although the 7 stays in the field, as the checks below show.
             t.click("customResCheckButton");
             EXPECT_EQ(t.edit("customResHeightEdit")->text(), "7");
             EXPECT_FALSE(t.edit("customResHeightEdit")->isEnabled());
             EXPECT_EQ(t.text("customResCheckButton"), "Off");
         },
         {"resolution|0|0", "resolution|0|7", "resolution|0|0"}},
        {"TheEditsTakeNoTypingWhileTheSwitchIsOff",
         [](OptionsPageTest& t) { t.type("customResWidthEdit", "640"); }, {}},
    };
    play(cases);
}

TEST_F(OptionsPageTest, ForcedBrightnessSendsTheChosenLevelOrNoForcing)
{
    // In rising order, so that clicking through them gives the fractions 0 to 1 in the order of
    // the expected list.
    const char* const levels[] = {"brightness0Button", "brightness25Button", "brightness50Button",
                                  "brightness75Button", "brightness100Button"};
    auto on = [](OptionsPageTest& t) { t.click("forceBrightnessCheckButton"); };
    // Joins the names of all checked levels, so two levels left on at once would show up as well
    // as none.
    auto checkedLevels = [&](OptionsPageTest& t) {
        QStringList names;
        for (const char* level : levels)
            if (t.button(level)->isChecked()) names << level;
        return names.join(",").toStdString();
    };
    const Case cases[] = {
        {"OnSendsNothingUntilALevelIsChosen",
         [&](OptionsPageTest& t) {
             on(t);
             EXPECT_TRUE(t.button("brightness50Button")->isEnabled());
             EXPECT_EQ(t.text("forceBrightnessCheckButton"), "On");
         },
         {}},
        {"EachLevelSendsItsFraction",
         [&](OptionsPageTest& t) {
             on(t);
             // Each click has to uncheck the level before it, which leaves only the last one
             // checked.
             for (const char* level : levels) t.click(level);
             EXPECT_EQ(checkedLevels(t), "brightness100Button");
         },
         {"brightness|0", "brightness|0.25", "brightness|0.5", "brightness|0.75", "brightness|1"}},
        {"TheChosenLevelAgainForcesNone",
         [&](OptionsPageTest& t) {
             on(t);
             t.click("brightness75Button");
             // The second click unchecks the button, and the page answers with the no-forcing
             // value, -1 in the recorded text.
             t.click("brightness75Button");
             EXPECT_EQ(checkedLevels(t), "");
         },
         {"brightness|0.75", "brightness|-1"}},
        {"OffForcesNoneAndClearsTheLevels",
         [&](OptionsPageTest& t) {
             on(t);
             t.click("brightness25Button");
             // Gives one -1 only: the level is unchecked by code, which does not run the level's
             // click slot.
             t.click("forceBrightnessCheckButton");
             EXPECT_EQ(checkedLevels(t), "");
             for (const char* level : levels) EXPECT_FALSE(t.button(level)->isEnabled()) << level;
             EXPECT_EQ(t.text("forceBrightnessCheckButton"), "Off");
         },
         {"brightness|0.25", "brightness|-1"}},
        {"TheLevelsTakeNoClickWhileTheSwitchIsOff", [](OptionsPageTest& t) { t.click("brightness50Button"); }, {}},
    };
    play(cases);
}

TEST_F(OptionsPageTest, ClearHistoryOnlyWhenTheBoxIsAccepted)
{
    // Queued first because the box opens and is answered inside the click.
    answers.add(false);
    click("clearResultHistoryButton");
    EXPECT_TRUE(service.calls.empty());
    answers.add(true);
    click("clearResultHistoryButton");
    EXPECT_EQ(service.calls, Calls{"clearResults"});
    // Asserted, not just expected, because the next line reads the first recorded text. Both
    // titles are there: the refused box was shown too.
    ASSERT_EQ(answers.titles, (QStringList{"Clear History", "Clear History"}));
    EXPECT_EQ(answers.texts[0], "This will clear all result data. Are you sure about this?");
}

TEST_F(OptionsPageTest, TheLicenceAndTheTermsShowReadOnly)
{
    QStringList shownTitles;
    int decliners = 0;
    // closes each dialog with its one button once it is up
    QTimer closer;
    // The click below does not return while a dialog is open, so the dialog has to be closed by a
    // timer running in its own event loop.
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // The timer may fire before the dialog is up; the next tick tries again.
        if (!dialog || !dialog->isVisible()) return;
        shownTitles << dialog->windowTitle();
        // Counts visible buttons other than OK. None may appear, since these texts are shown for
        // reading and there is nothing to decline.
        for (QPushButton* b : dialog->findChildren<QPushButton*>()) decliners += b->isVisible() && b->text() != "OK";
        dialog->accept();
    });
    closer.start();
    // Returns only after the timer has closed the dialog, so the two titles are recorded in this
    // order.
    click("readLicenseButton");
    click("readPrivacyButton");
    closer.stop();
    EXPECT_EQ(shownTitles, (QStringList{"End-User Licence Agreement", "Privacy Terms"}));
    EXPECT_EQ(decliners, 0);
    // the dialogs are gone once closed
    EXPECT_TRUE(page->findChildren<QDialog*>().isEmpty());
}

namespace {

// Records the addresses handed to the desktop for the schemes it is registered for.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    explicit UrlRecorder(const QStringList& schemes) : schemes_(schemes)
    {
        // Qt calls the handler by the name of its slot, so open has to be a slot of a class with
        // Q_OBJECT. The registration holds for the whole process.
        for (const QString& scheme : schemes_) QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~UrlRecorder() override
    {
        // Without this the desktop services would keep pointing at a destroyed object.
        for (const QString& scheme : schemes_) QDesktopServices::unsetUrlHandler(scheme);
    }
    QStringList opened;

public slots:
    void open(const QUrl& url) { opened << url.toString(); }

private:
    QStringList schemes_;
};

}  // namespace

TEST_F(OptionsPageTest, LinksOpenOnlyForWebAndMailAddresses)
{
    // every scheme of the table has a recorder: nothing reaches a real browser
    UrlRecorder recorder({"http", "https", "mailto", "file", "ftp", "javascript", "calcuvia"});
    struct Link {
        // Used for the trace only.
        const char* name;
        const char* button;
        const char* link;  // null: the page's own
        const char* opened;  // null: refused
    };
    const Link links[] = {
        {"SocialPage", "twitterButton", nullptr, "https://twitter.example/orlenz"},
        {"EverySocialButtonHasItsPage", "gplusButton", nullptr, "https://gplus.example/orlenz"},
        {"ProductFromTheOrganisationDomain", "productLinkButton", nullptr, "https://orlenz.example"},
        {"MakerSite", "orgLinkButton", nullptr, "https://www.orlenz.example/"},
        {"HelpMailbox", "contactusButton", nullptr, "mailto:help@orlenz.example"},
        {"PlainHttp", "vimeoButton", "http://vimeo.example/orlenz", "http://vimeo.example/orlenz"},
        {"SchemeInCapitals", "youtubeButton", "HTTPS://youtube.example/x", "https://youtube.example/x"},
        {"LocalFile", "facebookButton", "file:///etc/passwd", nullptr},
        {"OtherProtocol", "facebookButton", "ftp://files.example/", nullptr},
        {"Script", "facebookButton", "javascript:alert(1)", nullptr},
        {"CustomHandler", "facebookButton", "calcuvia://run", nullptr},
        {"WebWithoutHost", "facebookButton", "https:///path", nullptr},
        {"NoScheme", "facebookButton", "orlenz.example", nullptr},
        {"Empty", "facebookButton", "", nullptr},
    };
    // All rows share one page, so a link set for a button stays until a later row replaces it. The
    // rows that need the page's own link use buttons no earlier row has changed.
    for (const Link& link : links) {
        SCOPED_TRACE(link.name);
        recorder.opened.clear();
        // Replaces only the address; the click then takes the normal path through the page's slot.
        if (link.link) button(link.button)->setProperty("link", link.link);
        click(link.button);
        // A wrongly accepted file or script address would be recorded here, because those schemes
        // have a handler too.
        EXPECT_EQ(recorder.opened, link.opened ? QStringList{link.opened} : QStringList());
    }
}

namespace {

// One try at logging in or signing up: the fields typed, the key or button that sends.
struct AccountCase {
    const char* name;
    // From object name to text; a field left out stays empty on the new page.
    std::map<QString, QString> fields;
    // a button's name, or a field's name for the return key in it
    const char* send;
    Calls expected;
    // The titles of the boxes that must appear. Their number also decides how many answers are
    // queued.
    QStringList boxes;
    const char* focus;  // the field that has the focus afterwards; null: any
};

}  // namespace

TEST_F(OptionsPageTest, LoginAndSignUpSendOnlyCompleteForms)
{
    // A complete form, from which the cases below are made by changing one field.
    const std::map<QString, QString> registration = {{"registerUserLineEdit", "ada"},
                                                     {"registerPassLineEdit1", "s3cret"},
                                                     {"registerPassLineEdit2", "s3cret"},
                                                     {"registerEmailLineEdit", "ada@example.org"}};
    // Works on a copy, so the complete form stays as it is for the other cases.
    auto without = [&](const QString& field) {
        std::map<QString, QString> fields = registration;
        fields.erase(field);
        return fields;
    };
    auto with = [&](const QString& field, const QString& value) {
        std::map<QString, QString> fields = registration;
        fields[field] = value;
        return fields;
    };
    const QStringList missing{"Missing parameters"};
    const AccountCase cases[] = {
        {"Login", {{"userLineEdit", "ada"}, {"passLineEdit", "s3cret"}}, "loginButton", {"login|ada|s3cret"}, {},
         nullptr},
        {"LoginByReturnInThePassword", {{"userLineEdit", "ada"}, {"passLineEdit", "pw"}}, "passLineEdit",
         {"login|ada|pw"}, {}, nullptr},
        {"LoginWithoutUserName", {{"passLineEdit", "pw"}}, "loginButton", {}, missing, "userLineEdit"},
        {"ReturnInAnEmptyUserName", {}, "userLineEdit", {}, missing, "userLineEdit"},
        {"LoginWithoutPassword", {{"userLineEdit", "ada"}}, "userLineEdit", {}, missing, "passLineEdit"},
        {"BlanksAreSentAsTheyAre", {{"userLineEdit", " "}, {"passLineEdit", "  "}}, "loginButton",
         {"login| |  "}, {}, nullptr},
        {"NonAsciiAsUtf8", {{"userLineEdit", "zoë"}, {"passLineEdit", "pässwört"}}, "loginButton",
         {"login|zoë|pässwört"}, {}, nullptr},
        {"SignUp", registration, "submitButton", {"signUp|ada@example.org|ada|s3cret"}, {}, nullptr},
        {"SignUpByReturnInTheEmail", registration, "registerEmailLineEdit", {"signUp|ada@example.org|ada|s3cret"},
         {}, nullptr},
        {"SignUpWithoutUserName", without("registerUserLineEdit"), "submitButton", {}, missing,
         "registerUserLineEdit"},
        {"SignUpWithoutTheRepeatedPassword", without("registerPassLineEdit2"), "registerPassLineEdit1", {}, missing,
         "registerPassLineEdit2"},
        {"SignUpWithoutEmail", without("registerEmailLineEdit"), "submitButton", {}, missing,
         "registerEmailLineEdit"},
        {"PasswordsThatDifferInCase", with("registerPassLineEdit2", "S3cret"), "submitButton", {},
         {"Password error"}, "registerPassLineEdit1"},
        {"AnEmailTheServerDecidesOn", with("registerEmailLineEdit", "not an address"), "submitButton",
         {"signUp|not an address|ada|s3cret"}, {}, nullptr},
    };
    const QStringList passwordFields = {"passLineEdit", "registerPassLineEdit1", "registerPassLineEdit2"};
    for (const AccountCase& c : cases) {
        SCOPED_TRACE(c.name);
        freshPage();
        // Opens the registration panel for every case, the login ones included; this sends nothing
        // to the service.
        click("registerButton");
        // The answers belong to the fixture and outlive the page, so titles from the case before
        // must go.
        answers.titles.clear();
        for (int i = 0; i < c.boxes.size(); ++i) answers.add(true);
        // Set directly and not typed, so no key press can trigger a send before the step below.
        for (const auto& field : c.fields) edit(field.first)->setText(field.second);

        // The name decides how the form is sent: if it is a text field, the return key is pressed
        // in it, otherwise a button of that name is clicked.
        if (auto* field = page->findChild<QLineEdit*>(c.send))
            QTest::keyClick(field, Qt::Key_Return);
        else
            click(c.send);

        EXPECT_EQ(service.calls, c.expected);
        EXPECT_EQ(answers.titles, c.boxes);
        if (c.focus) {
            EXPECT_EQ(focused(), c.focus);
        }
        // a password sent or refused is not kept on the page
        const bool sent = !c.expected.empty();
        // A refusal for a missing field is left out on purpose below: the user completes the form,
        // and the page keeps the passwords typed so far.
        const bool mismatch = c.boxes == QStringList{"Password error"};
        for (const QString& field : passwordFields) {
            if (sent || mismatch) {
                EXPECT_TRUE(edit(field)->text().isEmpty()) << field.toStdString();
            }
        }
        // the other fields keep their texts
        for (const auto& field : c.fields) {
            // The user can correct one entry without typing the rest again.
            if (!passwordFields.contains(field.first)) {
                EXPECT_EQ(edit(field.first)->text(), field.second);
            }
        }
    }
}

TEST_F(OptionsPageTest, TheLoginButtonSendsOneRequestInEachState)
{
    // answered and counted should a box come up: a second slot on the button would ask for input
    answers.add(true);
    // Two answers because the login slot would open one box per click if the user name or the
    // password were empty.
    answers.add(true);
    type("userLineEdit", "ada");
    type("passLineEdit", "s3cret");
    click("loginButton");
    EXPECT_EQ(service.calls, Calls{"login|ada|s3cret"});
    // nothing changes until the service reports back
    EXPECT_EQ(text("loginButton"), "Log in");
    // The click only sends the request; the page turns when onLoggedIn is called.
    EXPECT_FALSE(shown("loggedInLabel"));

    // a start-up notice and the one after a login: still one connection
    page->onLoggedIn("ada");
    // If the first connection stayed in place, the click below would log out twice.
    page->onLoggedIn("ada");
    EXPECT_TRUE(shown("loggedInLabel"));
    EXPECT_EQ(text("loggedInLabel"), "Welcome! You are now logged in as: ada");
    EXPECT_EQ(text("loginButton"), "Log out");
    for (const char* hidden : {"userLineEdit", "passLineEdit", "registerButton"}) EXPECT_FALSE(shown(hidden)) << hidden;
    EXPECT_TRUE(shown("rememberCheckButton"));
    EXPECT_TRUE(shown("informationLabel"));
    service.calls.clear();
    click("loginButton");
    // Exactly one entry: neither a second logout nor a login left over from the earlier state.
    EXPECT_EQ(service.calls, Calls{"logout"});

    page->onLoggedOut();
    // Repeated for the same reason in the other direction; the login below must be sent once.
    page->onLoggedOut();
    EXPECT_FALSE(shown("loggedInLabel"));
    EXPECT_EQ(text("loginButton"), "Log in");
    // This is the name onLoggedIn put into the hidden field, which happens to be the typed one
    // here.
    EXPECT_EQ(edit("userLineEdit")->text(), "ada");
    EXPECT_TRUE(edit("passLineEdit")->text().isEmpty());
    EXPECT_TRUE(shown("registerButton"));
    type("passLineEdit", "again");
    service.calls.clear();
    click("loginButton");
    EXPECT_EQ(service.calls, Calls{"login|ada|again"});
    // No box came up, so no click ran a login slot with empty fields.
    EXPECT_TRUE(answers.titles.isEmpty()) << answers.titles.join(", ").toStdString();
}

// A password typed but never sent (the user signed up instead) leaves the page when the
// account changes: the logged-in page does not hide it and the logout does not bring it back.
TEST_F(OptionsPageTest, NoPasswordOutlivesTheAccountChanging)
{
    type("userLineEdit", "ada");
    type("passLineEdit", "typed, never sent");
    // Only switches the panel; the password stays in the login field until the account notice
    // arrives.
    click("registerButton");
    page->onLoggedIn("ada");  // the sign-up's report
    // The field is hidden now, but its text can still be read, and it has to be gone already
    // before the logout.
    EXPECT_TRUE(edit("passLineEdit")->text().isEmpty());
    app_test::screenshot("options-logged-in", page.get());

    page->onLoggedOut();
    EXPECT_TRUE(shown("passLineEdit"));
    EXPECT_TRUE(edit("passLineEdit")->text().isEmpty());
    EXPECT_EQ(edit("userLineEdit")->text(), "ada");
    app_test::screenshot("options-logged-out", page.get());
    // Nothing was sent in the whole test: the password disappeared without ever reaching the
    // service.
    EXPECT_TRUE(service.calls.empty());
}

TEST_F(OptionsPageTest, ARememberedAccountTurnsThePageWithoutAClick)
{
    // No login was typed, so the name on the page can come only from the notice.
    page->onLoggedIn("grace");
    EXPECT_EQ(edit("userLineEdit")->text(), "grace");
    EXPECT_EQ(text("loggedInLabel"), "Welcome! You are now logged in as: grace");
    // A notice changes the page without calling the service back.
    EXPECT_TRUE(service.calls.empty());
    // the language changes: the welcome line keeps the name
    page->localize();
    EXPECT_EQ(text("loggedInLabel"), "Welcome! You are now logged in as: grace");
    EXPECT_EQ(text("loginButton"), "Log out");
    EXPECT_FALSE(shown("outTrafficCheckButton"));
}

TEST_F(OptionsPageTest, RememberMeOffLogsOutOnClose)
{
    // The service names no data folder here, so the choice reaches the service but no file.
    click("rememberCheckButton");
    EXPECT_EQ(text("rememberCheckButton"), "Off");
    click("rememberCheckButton");
    EXPECT_EQ(text("rememberCheckButton"), "On");
    // The remember-me switch is reported reversed: off gives true, on again gives false.
    EXPECT_EQ(service.calls, (Calls{"logoutOnClose|true", "logoutOnClose|false"}));
}

TEST_F(OptionsPageTest, ASignUpShowsTheFeedbackThenTheRightColumn)
{
    click("registerButton");
    for (const char* field : {"registerUserLineEdit", "registerEmailLineEdit"}) type(field, "x");
    // showRegistrationFeedback opens its box before it returns, so the answer has to be waiting.
    answers.add(true);
    page->showRegistrationFeedback();
    EXPECT_EQ(answers.titles, QStringList{"Successful registration"});
    EXPECT_FALSE(shown("registerPanel"));
    EXPECT_TRUE(shown("rightPanel"));
    // Closing the panel hides the form and leaves the typed texts in it.
    EXPECT_EQ(edit("registerUserLineEdit")->text(), "x");
}

TEST_F(OptionsPageTest, AnAccountErrorFocusesTheFieldToCorrect)
{
    click("registerButton");
    // Pairs each call with the field it must reach.
    const std::pair<std::function<void()>, const char*> cases[] = {
        {[&] { page->focusRegisterUsername(); }, "registerUserLineEdit"},
        {[&] { page->focusRegisterEmail(); }, "registerEmailLineEdit"},
        {[&] { page->focusLoginPassword(); }, "passLineEdit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        edit(c.second)->setText("typed");
        // Removes any selection first, so the one found below was made by the page.
        edit(c.second)->deselect();
        c.first();
        EXPECT_EQ(focused(), c.second);
        // With the whole text selected, the next key typed replaces the wrong entry.
        EXPECT_EQ(edit(c.second)->selectedText(), "typed");
    }
}

#include "options_page_test.moc"
