/*
 * Shows one of two legal texts and turns the button pressed into the dialog's result code. The
 * factories pick the mode; the constructor connects the buttons to QDialog's accept and reject,
 * then calls localize, which fills the texts from the table row of that mode. The mode and the
 * view-only choice are kept, so localize can run again after a language change.
 */
#include "presentation/eula_dialog.h"

#include <QScrollBar>

#include "ui_EULADialog.h"
#include "foundation/text_helpers.h"

namespace QtUI {

namespace {

struct ModeTexts {
    const char* title;
    const char* body;
    const char* accept;
    const char* reject;
};

// Set on the scroll bar itself: a scroll area's style sheet does not reach its bars.
const char* const kScrollBarStyle =
    "QScrollBar:vertical { border: none; background: #eee; width: 26px; margin: 10px 10px 10px 10px; }\n"
    "QScrollBar::handle:vertical { border-radius: 3px; background: #ccc; min-height: 340px; }\n"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }\n"
    "QScrollBar::up-arrow:vertical, QScrollBar::down-arrow:vertical { width: 0px; height: 0px; background: none; }\n"
    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { border: none; }";

// Indexed by mode_, so the rows must stay in the order of the Mode enum: License 0, Privacy 1.
const ModeTexts kTexts[] = {
    {"LicenseDialogTitle", "LicenseDialogBody", "Accept", "Decline"},
    {"PrivacyDialogTitle", "PrivacyDialogBody", "Yes", "No"},
};

}  // namespace

EULADialog* EULADialog::createLicenseDialog(QWidget* parent, bool viewOnly, Qt::WindowFlags flags)
{
    return new EULADialog(parent, viewOnly, flags, License);
}

EULADialog* EULADialog::createPrivacyDialog(QWidget* parent, bool viewOnly, Qt::WindowFlags flags)
{
    return new EULADialog(parent, viewOnly, flags, Privacy);
}

// Any mode other than Privacy falls back to License, which keeps mode_ a valid index into kTexts.
EULADialog::EULADialog(QWidget* parent, bool viewOnly, Qt::WindowFlags flags, int mode)
    : QDialog(parent), ui_(new Ui::EULADialog), viewOnly_(viewOnly), mode_(mode == Privacy ? Privacy : License)
{
    ui_->setupUi(this);
    ui_->textBrowser->verticalScrollBar()->setStyleSheet(kScrollBarStyle);
    // setWindowFlags replaces the whole set, so empty flags must skip the call to keep the ones
    // QDialog chose.
    if (flags) setWindowFlags(flags);
    connect(ui_->acceptButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->rejectButton, &QPushButton::clicked, this, &QDialog::reject);
    localize();
}

EULADialog::~EULADialog() = default;

void EULADialog::localize()
{
    const ModeTexts& texts = kTexts[mode_];
    setWindowTitle(translate(texts.title));
    // plain text: the dictionary may come from the server, and a browser would follow links
    ui_->textBrowser->setPlainText(translate(texts.body));
    ui_->acceptButton->setText(translate(viewOnly_ ? "OK" : texts.accept));
    ui_->rejectButton->setVisible(!viewOnly_);
    ui_->rejectButton->setText(translate(texts.reject));
}

}  // namespace QtUI
