#pragma once

#include <QString>
#include <QWidget>

#include <array>
#include <initializer_list>
#include <memory>
#include <string>

class QLineEdit;
class QPushButton;
class QUrl;
namespace bsvc {
class BenchmarkService;
}
namespace Ui {
class OptionsPage;
}

namespace QtUI {

// The style sheet that gives a social button ("twitter", "facebook", ...) its
// double-resolution picture.
QString socialButtonStyleSheet(const QString& network);

// Whether a link button may hand the address to the desktop: web pages (http, https, with a
// host) and mail addresses (mailto) only, never local files or other handlers.
bool isOpenableLink(const QUrl& url);

// The settings page of the main window: the account (login, logout, registration, remember
// me), the licence and terms of use, clearing the result history, the follow-us panel with
// its links, and the corporate features (a custom test resolution and a forced display
// brightness). Every choice goes to the service at once; the page keeps one setting of its
// own, the remember-me switch, in "gui_settings.ini" of the writable data folder, read again
// in setService (the service forgets it between runs). The account look changes only when the service reports the outcome (onLoggedIn, onLoggedOut).
// Passwords are handed to the service and cleared from their fields in the same step; a login
// clears one that was typed and never sent.
// GUI thread only.
class OptionsPage : public QWidget {
    Q_OBJECT

public:
    explicit OptionsPage(QWidget* parent = nullptr);
    ~OptionsPage() override;

    // Not owned. Fills the product and contact links, applies the edition and the remembered
    // remember-me choice (switched off, the service is told at once).
    void setService(bsvc::BenchmarkService* service);

    // The service's account notices, forwarded by the main window.
    void onLoggedIn(const std::string& user);
    void onLoggedOut();
    // A successful sign-up: the feedback box, then the registration panel closes.
    void showRegistrationFeedback();
    // After an account error: the field to correct gets the focus, its text selected.
    void focusRegisterUsername();
    void focusRegisterEmail();
    void focusLoginPassword();

public slots:
    void localize();

private slots:
    void onButtonChecked(bool checked);
    void onFollowUsClicked();
    void onFollowUsCloseClicked();
    void onLoginClicked();
    void onLogoutClicked();
    void onRegisterClicked();
    void onRegisterCloseClicked();
    void onReadEULAClicked();
    void onReadPrivacyClicked();
    void onClearResultsClicked();
    void onExternalLinkClicked();
    void onBrightnessButtonClicked(bool checked);
    void forceBrightness(bool state);
    void onSubmitButtonClicked();
    void onRememberChecked(bool checked);
    void onCustomResChecked(bool enable);
    void onCustomResEdited();
    void onOutTrafficClicked();

private:
    void connectSignals();
    // The login button sends exactly one of login and logout.
    void wireLoginButton(bool loggedIn);
    // The first field without text gets the missing-parameters box and the focus; true then.
    bool askForMissing(std::initializer_list<QLineEdit*> fields);
    void showLegalText(bool privacy);
    // The file that keeps the remember-me choice; empty without a writable data folder.
    QString settingsFile() const;
    static constexpr const char* kSettingsFileName = "gui_settings.ini";
    static constexpr const char* kRememberMeSetting = "account/rememberMe";

    std::unique_ptr<Ui::OptionsPage> ui_;
    bsvc::BenchmarkService* service_ = nullptr;
    QString userName_;
    QString loginButtonKey_;
    bool loggedIn_ = false;
    // in the order of the levels 0, 25, 50, 75 and 100 %
    std::array<QPushButton*, 5> brightnessButtons_{};
    // the on/off switches, whose text follows their state
    std::array<QPushButton*, 4> switches_{};
};

}  // namespace QtUI
