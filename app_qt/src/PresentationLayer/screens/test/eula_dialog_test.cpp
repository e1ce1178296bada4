/*
 * Drives the licence and privacy dialog through its child widgets, found by object name, and
 * checks texts, result codes, size limit and window flags. The dictionary is one shared instance,
 * so the fixture selects English before each test, and the test that loads another dictionary has
 * to put the built-in one back.
 */
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

#include "foundation/dictionary.h"
#include "presentation/eula_dialog.h"
#include "foundation/testing/qt_application.h"

using QtUI::EULADialog;

namespace {

QPushButton* button(QDialog& dialog, const char* name) { return dialog.findChild<QPushButton*>(name); }

// Runs the dialog, clicking the named button once its event loop runs.
int runAndClick(QDialog& dialog, const char* name)
{
    // exec blocks until the dialog closes, so the click is queued beforehand and fires once the
    // dialog's own event loop runs. With the dialog as context, the timer is dropped if the dialog
    // is destroyed first.
    QTimer::singleShot(0, &dialog, [&dialog, name] { button(dialog, name)->click(); });
    return dialog.exec();
}

class EULADialogTest : public testing::Test {
protected:
    void SetUp() override { gui_test::selectEnglish(); }
};

}  // namespace

TEST_F(EULADialogTest, OffersTheAnswersOfItsMode)
{
    struct Case {
        bool privacy;
        bool viewOnly;
        const char* title;
        const char* accept;
        bool rejectShown;
        const char* reject;
    };
    // The view-only rows still expect a reject text, because localize sets it on the hidden button
    // too.
    const Case cases[] = {
        {false, false, "End-User Licence Agreement", "Accept", true, "Decline"},
        {true, false, "Privacy Terms", "Yes", true, "No"},
        {false, true, "End-User Licence Agreement", "OK", false, "Decline"},
        {true, true, "Privacy Terms", "OK", false, "No"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<EULADialog> dialog(c.privacy ? EULADialog::createPrivacyDialog(nullptr, c.viewOnly, {})
                                                     : EULADialog::createLicenseDialog(nullptr, c.viewOnly, {}));
        EXPECT_EQ(dialog->windowTitle().toStdString(), c.title);
        EXPECT_EQ(button(*dialog, "acceptButton")->text().toStdString(), c.accept);
        // isHidden tells whether the button itself was hidden. isVisible would be false for every
        // row, since these dialogs are never shown.
        EXPECT_EQ(!button(*dialog, "rejectButton")->isHidden(), c.rejectShown) << c.title << c.viewOnly;
        EXPECT_EQ(button(*dialog, "rejectButton")->text().toStdString(), c.reject);
        const QString body = dialog->findChild<QTextBrowser*>("textBrowser")->toPlainText();
        EXPECT_TRUE(body.startsWith(c.privacy ? "PRIVACY TERMS" : "CALCUVIA END-USER LICENCE AGREEMENT"));
    }
}

TEST_F(EULADialogTest, AnswersWithTheButtonPressed)
{
    std::unique_ptr<EULADialog> licence(EULADialog::createLicenseDialog(nullptr, false, {}));
    EXPECT_EQ(runAndClick(*licence, "rejectButton"), QDialog::Rejected);
    // The same dialog runs a second time: closing it only hides it, and the new exec replaces the
    // earlier Rejected result.
    EXPECT_EQ(runAndClick(*licence, "acceptButton"), QDialog::Accepted);
    std::unique_ptr<EULADialog> viewOnly(EULADialog::createPrivacyDialog(nullptr, true, {}));
    EXPECT_EQ(runAndClick(*viewOnly, "acceptButton"), QDialog::Accepted);
}

TEST_F(EULADialogTest, CannotBeMadeSmallerThanItsForm)
{
    std::unique_ptr<EULADialog> dialog(EULADialog::createLicenseDialog(nullptr, true, {}));
    EXPECT_EQ(dialog->size(), QSize(760, 480));
    // Qt clamps a resize to the minimum size, so asking for 300x200 leaves 760x480.
    dialog->resize(300, 200);
    EXPECT_EQ(dialog->size(), QSize(760, 480));
}

TEST_F(EULADialogTest, TakesWindowFlagsOnlyWhenGiven)
{
    std::unique_ptr<EULADialog> plain(EULADialog::createLicenseDialog(nullptr, true, {}));
    EXPECT_FALSE(plain->windowFlags() & Qt::FramelessWindowHint);
    // Qt::Dialog is passed along because the given flags replace the default ones instead of
    // adding to them.
    std::unique_ptr<EULADialog> frameless(
        EULADialog::createLicenseDialog(nullptr, true, Qt::Dialog | Qt::FramelessWindowHint));
    EXPECT_TRUE(frameless->windowFlags() & Qt::FramelessWindowHint);
}

TEST_F(EULADialogTest, ShowsADownloadedBodyAsPlainText)
{
    // a downloaded dictionary is outside text: no markup, no links to follow
    QTemporaryDir download;
    // Read as HTML, this would come back from toPlainText without its tags; getting the identical
    // string back proves that it was not interpreted. It is escaped when written below, so that
    // the XML parser yields the literal markup.
    const QString body = "<h1>Terms</h1><a href=\"file:///etc/passwd\">read</a>";
    {
        // The inner scope closes the file, which flushes it to disk before the dictionary reads
        // the folder.
        QFile file(download.filePath("strings_en.xml"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(("<resources><string name=\"PrivacyDialogBody\">" + body.toHtmlEscaped() + "</string></resources>")
                       .toUtf8());
    }
    QtUI::Dictionary::instance().load(download.path());
    gui_test::selectEnglish();
    std::unique_ptr<EULADialog> dialog(EULADialog::createPrivacyDialog(nullptr, true, {}));
    EXPECT_EQ(dialog->findChild<QTextBrowser*>("textBrowser")->toPlainText(), body);

    // Later tests share this dictionary, so the built-in texts are loaded again and English is
    // selected anew.
    QtUI::Dictionary::instance().load(":/localization");
    gui_test::selectEnglish();
}
