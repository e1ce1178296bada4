// The account side of the options page: the login form, the registration panel, the
// remember-me switch and the account notices of the service.

#include <QByteArray>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>

#include "presentation/options_page.h"
#include "service_interface/benchmark_service.h"
#include "ui_OptionsPage.h"
#include "foundation/text_helpers.h"

namespace QtUI {

namespace {

// A password's UTF-8 bytes for one call; overwritten when the call is done.
class PasswordBytes {
public:
    // toUtf8 makes a byte array of its own, so the overwriting in the destructor reaches these
    // bytes and not the QString they came from.
    explicit PasswordBytes(const QString& password) : bytes_(password.toUtf8()) {}
    ~PasswordBytes() { bytes_.fill('\0'); }
    // QByteArray shares its buffer between copies and detaches on writing. With a copy alive, fill
    // would overwrite a fresh buffer and leave the password in the shared one.
    PasswordBytes(const PasswordBytes&) = delete;
    PasswordBytes& operator=(const PasswordBytes&) = delete;
    const char* data() const { return bytes_.constData(); }

private:
    QByteArray bytes_;
};

// Takes the password out of its field: the field is emptied at once.
QString takePassword(QLineEdit* field)
{
    const QString password = field->text();
    field->clear();
    return password;
}

void focusAndSelect(QLineEdit* field)
{
    field->setFocus();
    field->selectAll();
}

}  // namespace

void OptionsPage::wireLoginButton(bool loggedIn)
{
    // Drops whatever slot of this page the click had before the new one is connected. Without it a
    // second onLoggedIn would add a second logout to each click.
    disconnect(ui_->loginButton, &QPushButton::clicked, this, nullptr);
    connect(ui_->loginButton, &QPushButton::clicked, this,
            loggedIn ? &OptionsPage::onLogoutClicked : &OptionsPage::onLoginClicked);
}

bool OptionsPage::askForMissing(std::initializer_list<QLineEdit*> fields)
{
    for (QLineEdit* field : fields) {
        // Blanks count as text because nothing is trimmed: a user name of one space passes and is
        // sent as it is.
        if (!field->text().isEmpty()) continue;
        showStyledMessageBox("MissingParametersDialogTitle", "MissingParametersDialogBody", "OK", this,
                             QMessageBox::NoIcon);
        field->setFocus();
        return true;
    }
    return false;
}

void OptionsPage::onLoginClicked()
{
    if (askForMissing({ui_->userLineEdit, ui_->passLineEdit})) return;
    // Holds the typed name for now; onLoggedIn replaces it with the name the service reports.
    userName_ = ui_->userLineEdit->text();
    const PasswordBytes password(takePassword(ui_->passLineEdit));
    // The temporary from toUtf8 lives until the end of this statement, so the pointer is valid
    // during the call but not after it.
    if (service_) service_->login(userName_.toUtf8().constData(), password.data());
}

void OptionsPage::onLogoutClicked()
{
    if (service_) service_->logout();
}

void OptionsPage::onRememberChecked(bool checked)
{
    // The service asks the opposite question: remember me on means no logout on close.
    if (service_) service_->setLogoutOnClose(!checked);
    // Without a data folder the choice has been passed on but is not stored, so it holds for this
    // run only.
    if (settingsFile().isEmpty()) return;
    QSettings settings(settingsFile(), QSettings::IniFormat);
    settings.setValue(kRememberMeSetting, checked);
}

QString OptionsPage::settingsFile() const
{
    if (!service_) return QString();
    const std::string folder = service_->getConfigString(bsvc::ConfigIndex::AppDataPath);
    return folder.empty() ? QString() : QString::fromStdString(folder) + "/" + kSettingsFileName;
}

void OptionsPage::onRegisterClicked()
{
    ui_->followUsPanel->hide();
    ui_->rightPanel->hide();
    ui_->registerPanel->show();
}

void OptionsPage::onRegisterCloseClicked()
{
    ui_->registerPanel->hide();
    ui_->rightPanel->show();
}

void OptionsPage::onSubmitButtonClicked()
{
    QLineEdit* const first = ui_->registerPassLineEdit1;
    QLineEdit* const second = ui_->registerPassLineEdit2;
    if (askForMissing({ui_->registerUserLineEdit, first, second, ui_->registerEmailLineEdit})) return;
    // Must be compared before the fields are emptied below; afterwards both would be empty and
    // therefore equal.
    const bool repeated = first->text() == second->text();
    const PasswordBytes password(takePassword(first));
    // Emptied before the result of the comparison is used, so a mismatch leaves neither password
    // on the page.
    takePassword(second);
    if (!repeated) {
        showStyledMessageBox("PasswordMismatchDialogTitle", "PasswordMismatchDialogBody", "OK", this,
                             QMessageBox::NoIcon);
        first->setFocus();
        return;
    }
    if (service_)
        service_->signUp(ui_->registerEmailLineEdit->text().toUtf8().constData(),
                         ui_->registerUserLineEdit->text().toUtf8().constData(), password.data());
}

void OptionsPage::showRegistrationFeedback()
{
    showStyledMessageBox("RegistrationFeedbackDialogTitle", "RegistrationFeedbackDialogBody", "OK", this,
                         QMessageBox::NoIcon);
    // Reuses the close button's slot, which brings the right column back. The registration fields
    // keep their texts.
    onRegisterCloseClicked();
}

void OptionsPage::onLoggedIn(const std::string& user)
{
    ui_->loggedInLabel->show();
    ui_->userLineEdit->hide();
    // The hidden field takes the reported name too, so it is filled in when a logout shows the
    // field again.
    ui_->userLineEdit->setText(QString::fromStdString(user));
    // a password typed but not sent (a sign-up or a remembered account logged in instead) would
    // wait in the hidden field for the logout
    ui_->passLineEdit->clear();
    ui_->passLineEdit->hide();
    ui_->registerButton->hide();
    userName_ = QString::fromStdString(user);
    loginButtonKey_ = "Logout";
    loggedIn_ = true;
    // localize reads userName_, loginButtonKey_ and loggedIn_, so all three have to be set before
    // this call.
    localize();
    wireLoginButton(true);
}

void OptionsPage::onLoggedOut()
{
    ui_->loggedInLabel->hide();
    ui_->userLineEdit->show();
    ui_->passLineEdit->show();
    ui_->registerButton->show();
    loginButtonKey_ = "Login";
    // userName_ keeps the old name; the label that would show it is hidden.
    loggedIn_ = false;
    localize();
    wireLoginButton(false);
}

void OptionsPage::focusRegisterUsername() { focusAndSelect(ui_->registerUserLineEdit); }

void OptionsPage::focusRegisterEmail() { focusAndSelect(ui_->registerEmailLineEdit); }

void OptionsPage::focusLoginPassword() { focusAndSelect(ui_->passLineEdit); }

}  // namespace QtUI
