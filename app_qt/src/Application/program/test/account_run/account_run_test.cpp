// The community account through the settings page of the running program, with the real
// service and its embedded data host serving the staged data folder: sign up, log out, log in
// with a wrong and then the right password, and the remembered user name after a restart.
// Needs an X server.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <functional>
#include <string>

#include "application/testing/staged_service_run.h"
#include "presentation/home_page.h"
#include "presentation/options_page.h"
#include "widgets/api_selector.h"

namespace {

const char* const kUser = "ada";
const char* const kEmail = "ada@example.org";
const char* const kPassword = "Right-Pass-2";
const char* const kWrongPassword = "Wrong-Pass-1";

class AccountRun : public StagedServiceRun {
protected:
    // The files under the temporary home that hold the text.
    QStringList filesHolding(const QByteArray& text)
    {
        QStringList files;
        QDirIterator it(home_.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text)) files << file.fileName();
        }
        return files;
    }
};

template <typename T = QWidget>
T* child(QtUI::MainWindow& window, const char* name)
{
    T* found = window.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

void click(QtUI::MainWindow& window, const char* button)
{
    QTest::mouseClick(child<QPushButton>(window, button), Qt::LeftButton);
}

void type(QtUI::MainWindow& window, const char* field, const QString& text)
{
    QLineEdit* edit = child<QLineEdit>(window, field);
    edit->setFocus();
    QTest::keyClicks(edit, text);
}

// The window shown and the service ready again after the selector's restart: the restarted
// service's test rows have arrived.
bool ready(QtUI::MainWindow& window)
{
    return window.isVisible() && window.apiSelector() && window.apiSelector()->restartCount() == 1 &&
           window.homePage()->listModel()->rowCount() > 0;
}

// The screen as the window's last change left it: pending layouts done, repainted at once.
void shoot(const QString& name, QWidget& widget)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    widget.window()->repaint();
    app_test::screenshot(name, &widget);
}

// The settings page's look, also while another page is shown.
bool loggedIn(QtUI::MainWindow& window) { return !child<QLabel>(window, "loggedInLabel")->isHidden(); }

}  // namespace

TEST_F(AccountRun, SignUpLogOutLogInAndTheNameIsRememberedAfterARestart)
{
    QString welcome, nameAfterLogout, passwordAtError, focusAtError, welcomeAfterRestart, loginButtonAfterRestart;
    int code = run(factory(), [&](QtUI::MainWindow& window) {
        answers_->add(true);  // the sync question
        steps_->add([&] { return ready(window); },
                    [&] {
                        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
                        click(window, "settingsButton");
                        shoot("options-1-settings", window);
                        click(window, "registerButton");
                        type(window, "registerUserLineEdit", kUser);
                        type(window, "registerPassLineEdit1", kPassword);
                        type(window, "registerPassLineEdit2", kPassword);
                        type(window, "registerEmailLineEdit", kEmail);
                        shoot("options-2-registration", window);
                        answers_->add(true, [](QMessageBox& box) {
                            EXPECT_TRUE(QTest::qWaitForWindowExposed(&box));
                            shoot("options-3-registered", box);
                        });
                        click(window, "submitButton");
                    });
        // the feedback box closed the registration panel; the logged-in notice came
        steps_->add([&] { return child(window, "registerPanel")->isHidden() && loggedIn(window); },
                    [&] {
                        welcome = child<QLabel>(window, "loggedInLabel")->text();
                        shoot("options-4-logged-in", window);
                        click(window, "loginButton");
                    });
        steps_->add([&] { return !loggedIn(window); },
                    [&] {
                        nameAfterLogout = child<QLineEdit>(window, "userLineEdit")->text();
                        type(window, "passLineEdit", kWrongPassword);
                        answers_->add(true, [&](QMessageBox& box) {
                            EXPECT_TRUE(QTest::qWaitForWindowExposed(&box));
                            QLineEdit* password = child<QLineEdit>(window, "passLineEdit");
                            passwordAtError = password->text();
                            focusAtError = window.optionsPage()->focusWidget()->objectName();
                            shoot("options-5-wrong-password", box);
                        });
                        click(window, "loginButton");
                    });
        steps_->add([&] { return answers_->titles.size() == 3 && !QApplication::activeModalWidget(); },
                    [&] {
                        type(window, "passLineEdit", kPassword);
                        QTest::keyClick(child<QLineEdit>(window, "passLineEdit"), Qt::Key_Return);
                    });
        steps_->add([&] { return loggedIn(window); },
                    [&] {
                        shoot("options-6-logged-in-again", window);
                        answers_->add(true);  // the close question
                        window.findChild<QAction*>("quitAction")->trigger();
                    });
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(steps_->done());
    EXPECT_EQ(answers_->titles, (QStringList{"Download test data", "Successful registration", "Login error", "Close"}));
    EXPECT_EQ(welcome, QString("Welcome! You are now logged in as: ") + kUser);
    EXPECT_EQ(nameAfterLogout, kUser);
    EXPECT_TRUE(passwordAtError.isEmpty());
    EXPECT_EQ(focusAtError, "passLineEdit");

    // the program again: the data is there, the account is remembered
    code = run(factory(), [&](QtUI::MainWindow& window) {
        steps_->add([&] { return ready(window) && loggedIn(window); },
                    [&] {
                        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
                        click(window, "settingsButton");
                        welcomeAfterRestart = child<QLabel>(window, "loggedInLabel")->text();
                        loginButtonAfterRestart = child<QPushButton>(window, "loginButton")->text();
                        shoot("options-7-remembered-after-restart", window);
                        answers_->add(true);  // the close question
                        window.findChild<QAction*>("quitAction")->trigger();
                    });
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(steps_->done());
    EXPECT_EQ(answers_->titles, QStringList{"Close"});
    EXPECT_EQ(welcomeAfterRestart, QString("Welcome! You are now logged in as: ") + kUser);
    EXPECT_EQ(loginButtonAfterRestart, "Log out");

    // no password in the log, the remembered name or anywhere else in the data and cache folders
    EXPECT_TRUE(logFileText().contains("loggedIn"));
    EXPECT_EQ(filesHolding(kPassword), QStringList());
    EXPECT_EQ(filesHolding(kWrongPassword), QStringList());
    EXPECT_FALSE(filesHolding(kEmail).isEmpty());  // the account is stored
}
