/*
 * Builds the options form, connects its widgets to the page's slots and turns the user's choices
 * into service calls, dialogs or desktop links. The constructor sets the start state while there
 * is no service; setService then adds the links, the edition and the stored remember-me choice,
 * which travels through the same signal as a click. The registration, follow-us and right panels
 * take turns: the slot that shows one hides the others. Texts are set in localize, which reads the
 * state the account notices leave behind, so that state has to change before it is called.
 */
#include "presentation/options_page.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QIntValidator>
#include <QMessageBox>
#include <QSettings>
#include <QUrl>

#include <limits>
#include <memory>

#include "lx/log.h"
#include "lx/require.h"
#include "foundation/builtin_resources.h"
#include "presentation/eula_dialog.h"
#include "service_interface/benchmark_service.h"
#include "ui_OptionsPage.h"
#include "foundation/text_helpers.h"

GUI_BUILTIN_RESOURCES(page_images);
GUI_BUILTIN_RESOURCES(gui_images);

namespace QtUI {

namespace {

// Build settings: the maker's domain on the organisation button, and the help mailbox of the
// organisation domain behind the contact button.
const char* const kMakerDomain = CALCUVIA_MAKER_DOMAIN;
const char* const kHelpMailbox = CALCUVIA_HELP_MAILBOX;

// Each name serves twice: "twitter" finds the widget twitterButton and the picture
// :/retina_social_twitter.png.
const char* const kSocialNetworks[] = {"twitter", "facebook", "linkedin", "youtube", "vimeo", "gplus"};

QString switchText(bool on) { return translate(on ? "SwitchStateOn" : "SwitchStateOff"); }

// A connection the page cannot work without.
void require(const QMetaObject::Connection& connection)
{
    // connect reports a failure only through its return value, so without this test a control
    // would silently do nothing.
    LX_REQUIRE_MSG(static_cast<bool>(connection), "a signal of the options form must reach the page");
}

}  // namespace

QString socialButtonStyleSheet(const QString& network)
{
    QString sheet =
        "QPushButton#<name>Button     {         border-image: url(:/retina_social_<name>.png) 0 0 0 0 stretch "
        "stretch;     }";
    // Replaces both places at once: "twitter" gives the selector #twitterButton and the picture
    // retina_social_twitter.png.
    return sheet.replace("<name>", network);
}

bool isOpenableLink(const QUrl& url)
{
    if (!url.isValid()) return false;
    const QString scheme = url.scheme();
    if (scheme == "http" || scheme == "https") return !url.host().isEmpty();
    return scheme == "mailto" && !url.path().isEmpty();
}

OptionsPage::OptionsPage(QWidget* parent) : QWidget(parent), ui_(new Ui::OptionsPage)
{
    ui_->setupUi(this);
    // The position is the level: onBrightnessButtonClicked divides it by 4, so index 3 is 75 %. A
    // changed order would send wrong levels.
    brightnessButtons_ = {ui_->brightness0Button, ui_->brightness25Button, ui_->brightness50Button,
                          ui_->brightness75Button, ui_->brightness100Button};
    switches_ = {ui_->customResCheckButton, ui_->forceBrightnessCheckButton, ui_->rememberCheckButton,
                 ui_->outTrafficCheckButton};

    // Runs after setupUi because findChild looks for the object names set there. A network without
    // a button in the form is skipped.
    if (devicePixelRatioF() > 1.0) {
        for (const char* network : kSocialNetworks)
            if (auto* button = findChild<QPushButton*>(QString(network) + "Button"))
                button->setStyleSheet(socialButtonStyleSheet(network));
    }
    const int largest = std::numeric_limits<int>::max();
    // Typing is limited to digits up to 2147483647, so a typed number fits the int that
    // onCustomResEdited reads. A text set by code is not checked. The page owns the validators as
    // their parent.
    ui_->customResWidthEdit->setValidator(new QIntValidator(0, largest, this));
    ui_->customResHeightEdit->setValidator(new QIntValidator(0, largest, this));
    // no connection yet: the service keeps its own default
    ui_->rememberCheckButton->setChecked(true);
    for (QPushButton* button : brightnessButtons_) {
        require(connect(button, &QPushButton::clicked, this, &OptionsPage::onBrightnessButtonClicked));
        // Disabled until the force-brightness switch is turned on, which enables them in
        // forceBrightness.
        button->setEnabled(false);
    }
    ui_->followUsPanel->hide();
    ui_->registerPanel->hide();
    connectSignals();

    ui_->loggedInLabel->hide();
    loginButtonKey_ = "Login";
    if (QCoreApplication::applicationName().toLower().contains("calcuvia")) {
        // click() emits the clicked signal, so the panel opens through onFollowUsClicked; this
        // works only after connectSignals.
        ui_->followUsButton->click();
        ui_->followUsButton->hide();
        // With its close button disabled, the panel is left through the registration panel or, in
        // the corporate edition, by setService.
        ui_->followUsCloseButton->setEnabled(false);
    }
    localize();
}

// Defined here because unique_ptr needs the complete Ui::OptionsPage to delete it, and the header
// only declares that class.
OptionsPage::~OptionsPage() = default;

void OptionsPage::connectSignals()
{
    // toggled also fires when code changes the switch, unlike clicked, so the slot follows the
    // state whoever changed it.
    require(connect(ui_->forceBrightnessCheckButton, &QPushButton::toggled, this, &OptionsPage::forceBrightness));
    require(connect(ui_->followUsButton, &QPushButton::clicked, this, &OptionsPage::onFollowUsClicked));
    require(connect(ui_->followUsCloseButton, &QPushButton::clicked, this, &OptionsPage::onFollowUsCloseClicked));
    require(connect(ui_->registerButton, &QPushButton::clicked, this, &OptionsPage::onRegisterClicked));
    require(connect(ui_->registerCloseButton, &QPushButton::clicked, this, &OptionsPage::onRegisterCloseClicked));
    require(connect(ui_->readLicenseButton, &QPushButton::clicked, this, &OptionsPage::onReadEULAClicked));
    require(connect(ui_->readPrivacyButton, &QPushButton::clicked, this, &OptionsPage::onReadPrivacyClicked));
    require(connect(ui_->clearResultHistoryButton, &QPushButton::clicked, this, &OptionsPage::onClearResultsClicked));
    require(connect(ui_->submitButton, &QPushButton::clicked, this, &OptionsPage::onSubmitButtonClicked));
    for (QLineEdit* field : {ui_->registerUserLineEdit, ui_->registerPassLineEdit1, ui_->registerPassLineEdit2,
                             ui_->registerEmailLineEdit})
        require(connect(field, &QLineEdit::returnPressed, this, &OptionsPage::onSubmitButtonClicked));
    // Goes through the same function as the account notices, so the click connection is made and
    // replaced in one place.
    wireLoginButton(false);
    for (QLineEdit* field : {ui_->userLineEdit, ui_->passLineEdit})
        require(connect(field, &QLineEdit::returnPressed, this, &OptionsPage::onLoginClicked));
    // setService relies on toggled here: its setChecked has to reach onRememberChecked without a
    // click.
    require(connect(ui_->rememberCheckButton, &QPushButton::toggled, this, &OptionsPage::onRememberChecked));
    require(connect(ui_->customResCheckButton, &QPushButton::toggled, this, &OptionsPage::onCustomResChecked));
    require(connect(ui_->outTrafficCheckButton, &QPushButton::clicked, this, &OptionsPage::onOutTrafficClicked));
    for (QLineEdit* edit : {ui_->customResWidthEdit, ui_->customResHeightEdit}) {
        require(connect(edit, &QLineEdit::editingFinished, this, &OptionsPage::onCustomResEdited));
        // textChanged reports each digit and editingFinished the end of the edit, so the last
        // value can be sent twice. Typing 640 and leaving the field sends 6, 64, 640 and 640.
        require(connect(edit, &QLineEdit::textChanged, this, &OptionsPage::onCustomResEdited));
    }
    // after the switches' own slots, so that each acts before its text changes
    for (QPushButton* button : {ui_->customResCheckButton, ui_->forceBrightnessCheckButton, ui_->rememberCheckButton})
        require(connect(button, &QPushButton::toggled, this, &OptionsPage::onButtonChecked));
    // One slot serves all these buttons; it tells them apart by the "link" property of the sender.
    for (QPushButton* button : {ui_->twitterButton, ui_->linkedinButton, ui_->youtubeButton, ui_->vimeoButton,
                                ui_->gplusButton, ui_->facebookButton, ui_->productLinkButton, ui_->orgLinkButton,
                                ui_->contactusButton})
        require(connect(button, &QPushButton::clicked, this, &OptionsPage::onExternalLinkClicked));
}

void OptionsPage::setService(bsvc::BenchmarkService* service)
{
    // Stored before the null test, so passing null detaches the page: its slots then skip the
    // service calls.
    service_ = service;
    if (!service) return;
    const QString domain = QCoreApplication::organizationDomain();
    ui_->productLinkButton->setText(domain);
    // The domain is read when the service is set, so the application has to name its organisation
    // before that. onExternalLinkClicked reads this property at the click.
    ui_->productLinkButton->setProperty("link", "https://" + domain);
    ui_->contactusButton->setProperty("link", QString("mailto:%1@%2").arg(kHelpMailbox, domain));

    // Only the exact text "true" selects the corporate edition; an empty or different value gives
    // the other one.
    const bool corporate = service->getConfigString(bsvc::ConfigIndex::Corporate) == "true";
    // The list type is spelled out because the widgets have different pointer types, from which no
    // common one is deduced.
    for (QWidget* control : std::initializer_list<QWidget*>{ui_->userLineEdit, ui_->passLineEdit, ui_->registerButton,
                                                            ui_->loginButton, ui_->rememberCheckButton,
                                                            ui_->rememberMeLabel, ui_->readLicenseButton})
        control->setEnabled(!corporate);
    ui_->readPrivacyButton->setVisible(!corporate);
    ui_->aboutPanel->setVisible(!corporate);
    ui_->corporateFeaturesPanel->setVisible(corporate);
    if (!settingsFile().isEmpty()) {
        // unchecking tells the service through onRememberChecked; checked is its default
        const QSettings settings(settingsFile(), QSettings::IniFormat);
        // A switch emits toggled only on a change. It starts on, so a stored true or a missing
        // entry makes no call, while a stored false tells the service to log out on close.
        ui_->rememberCheckButton->setChecked(settings.value(kRememberMeSetting, true).toBool());
    }
    // The corporate features sit in the right column, which the follow-us panel would cover
    // for good: the register button that leads out of it is disabled in this edition.
    if (corporate && !ui_->followUsPanel->isHidden()) onFollowUsCloseClicked();
}

void OptionsPage::localize()
{
    ui_->titleLabel->setText(translate("TabSettings"));
    ui_->userLabel->setText(translate("User"));
    ui_->userLineEdit->setPlaceholderText(translate("Username"));
    ui_->passLineEdit->setPlaceholderText(translate("Password"));
    ui_->loginButton->setText(translate(loginButtonKey_));
    ui_->registerButton->setText(translate("Register"));
    ui_->registerCloseButton->setText(translate("Close"));
    ui_->registerTitleLabel->setText(translate("RegistrationForm"));
    ui_->registerLabel->setText(translate("FillTheForm"));
    ui_->registerUserLineEdit->setPlaceholderText(translate("Username"));
    ui_->registerPassLineEdit1->setPlaceholderText(translate("Password"));
    ui_->registerPassLineEdit2->setPlaceholderText(translate("Password"));
    ui_->registerEmailLineEdit->setPlaceholderText(translate("Email"));
    ui_->submitButton->setText(translate("Register"));
    ui_->rememberMeLabel->setText(translate("RememberMe"));
    ui_->corporateFeaturesLabel->setText(translate("CorporateFeatures"));
    ui_->informationTitleLabel->setText(translate("NotRegisteredSectionTitle"));
    ui_->informationLabel->setText(translate(loggedIn_ ? "LoggedInSectionBody" : "NotRegisteredSectionBody"));
    ui_->followUsButton->setText(translate("FollowUs"));
    ui_->readLicenseButton->setText(translate("ReadLicense"));
    ui_->readPrivacyButton->setText(translate("ReadPrivacy"));
    ui_->clearResultHistoryButton->setText(translate("ClearHistoryDialogTitle"));
    ui_->followUsTitleLabel->setText(translate("FollowUs"));
    ui_->followUsCloseButton->setText(translate("Close"));
    ui_->whatIsThisProductLabel->setText(translate("FollowUsSectionBody"));
    ui_->orgLinkButton->setText(kMakerDomain);
    ui_->contactusButton->setText(translate("ContactUs"));
    ui_->aboutLicensingTitleLabel->setText(translate("CorporateCommercialTitle"));
    ui_->aboutLicensingLabel->setText(translate("CorporateCommercial"));
    // Built from userName_ each time, so a change of language keeps the name.
    ui_->loggedInLabel->setText(translate("Welcome") + " " + userName_);
    ui_->customResLabel->setText(translate("SetOnscrResolution"));
    ui_->customResHeightLabel->setText(translate("Height"));
    ui_->customResWidthLabel->setText(translate("Width"));
    // Reads the states again instead of remembering texts, so the switches are right after a
    // change of language too.
    for (QPushButton* button : switches_) button->setText(switchText(button->isChecked()));
    // the outgoing-traffic row is never offered
    ui_->outTrafficLabel->hide();
    ui_->outTrafficCheckButton->hide();
}

void OptionsPage::onButtonChecked(bool checked)
{
    // sender() is set only while a signal runs this slot; on a direct call the cast gives null and
    // nothing happens.
    if (auto* button = qobject_cast<QPushButton*>(sender())) button->setText(switchText(checked));
}

void OptionsPage::onFollowUsClicked()
{
    // isVisible is false while the page itself is not on screen. For the click in the constructor
    // that does no harm, as the panel has been hidden explicitly by then.
    if (ui_->registerPanel->isVisible()) ui_->registerPanel->hide();
    ui_->followUsPanel->show();
    ui_->rightPanel->hide();
}

void OptionsPage::onFollowUsCloseClicked()
{
    ui_->followUsPanel->hide();
    ui_->rightPanel->show();
}

void OptionsPage::showLegalText(bool privacy)
{
    // The dialog has the page as parent but is deleted at the end of this function, which also
    // removes it from the page. Otherwise each reading would leave a closed dialog behind until
    // the page goes.
    const std::unique_ptr<EULADialog> dialog(privacy ? EULADialog::createPrivacyDialog(this, true, Qt::WindowFlags())
                                                     : EULADialog::createLicenseDialog(this, true, Qt::WindowFlags()));
    dialog->exec();
}

void OptionsPage::onReadEULAClicked() { showLegalText(false); }

void OptionsPage::onReadPrivacyClicked() { showLegalText(true); }

void OptionsPage::onOutTrafficClicked() { showLegalText(true); }

void OptionsPage::onClearResultsClicked()
{
    const bool accepted = showStyledMessageBox("ClearHistoryDialogTitle", "ClearHistoryDialogBody", "OK", "Cancel",
                                               this, QMessageBox::NoIcon);
    if (accepted && service_) service_->clearResults();
}

void OptionsPage::onExternalLinkClicked()
{
    // A button without the property gives an empty address, which isOpenableLink refuses.
    const QUrl url(sender()->property("link").toString(), QUrl::TolerantMode);
    if (!isOpenableLink(url)) {
        // toDisplayString leaves a password in the address out of the log.
        lx::log::logf(lx::log::kWarning, "Not opening the link \"%s\"", url.toDisplayString().toStdString());
        return;
    }
    QDesktopServices::openUrl(url);
}

void OptionsPage::forceBrightness(bool state)
{
    // Only switching off is reported here; after switching on, the service hears nothing until a
    // level is clicked.
    if (!state && service_) service_->setCustomBrightness(bsvc::kNoCustomBrightness);
    for (QPushButton* button : brightnessButtons_) {
        button->setEnabled(state);
        // setChecked does not emit clicked, so clearing the levels makes no further service call.
        if (!state) button->setChecked(false);
    }
}

void OptionsPage::onBrightnessButtonClicked(bool checked)
{
    if (!service_) return;
    // the chosen level clicked again: no level, no forcing
    if (!checked) {
        service_->setCustomBrightness(bsvc::kNoCustomBrightness);
        return;
    }
    // Finds the level by the sender's position: index 1 of 0 to 4 sends 0.25. The other buttons
    // are unchecked by hand, so one level at most stays chosen.
    for (std::size_t i = 0; i < brightnessButtons_.size(); ++i) {
        if (brightnessButtons_[i] == sender())
            service_->setCustomBrightness(static_cast<double>(i) / 4.0);
        else
            brightnessButtons_[i]->setChecked(false);
    }
}

void OptionsPage::onCustomResChecked(bool enable)
{
    ui_->customResWidget->setEnabled(enable);
    ui_->customResHeightEdit->setEnabled(enable);
    ui_->customResWidthEdit->setEnabled(enable);
    // Switching on sends what the edits hold at once, which is 0 and 0 when they are empty.
    // Switching off sends 0 and 0 but keeps the texts for the next time.
    if (enable)
        onCustomResEdited();
    else if (service_)
        service_->setCustomResolution(0, 0);
}

void OptionsPage::onCustomResEdited()
{
    // 0 for an empty text or one that is no number
    const int height = ui_->customResHeightEdit->text().toInt(nullptr, 10);
    const int width = ui_->customResWidthEdit->text().toInt(nullptr, 10);
    // A half-filled pair is sent as it stands: width 640 with no height goes out as 640 and 0.
    if (service_) service_->setCustomResolution(width, height);
}

}  // namespace QtUI
