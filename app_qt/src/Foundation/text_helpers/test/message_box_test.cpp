/*
 * Checks what showStyledMessageBox displays and which answer it returns. The call blocks until the
 * box closes, so each test first queues whenBoxIsShown, whose timer fires inside the box's event
 * loop, records the box and then runs an act that must close it. The expectations on the record
 * come after the call has returned.
 */
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

#include "foundation/dictionary.h"
#include "foundation/testing/qt_application.h"
#include "foundation/text_helpers.h"

namespace {

// Copied while the box is open, because the box no longer exists once showStyledMessageBox has
// returned.
struct SeenBox {
    QString title;
    QString text;
    QStringList captions;
    QStringList names;
    bool styled = false;
    bool onTop = false;
};

// Once the box is up: records what it shows, then acts on it.
void whenBoxIsShown(SeenBox& seen, std::function<void(QMessageBox&)> act)
{
    // The record is held by reference and must outlive the box; the act is copied, as the
    // parameter is gone when the timer fires.
    QTimer::singleShot(0, [&seen, act] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            // No box is up yet, so a new timer tries again on the next pass of the event loop.
            whenBoxIsShown(seen, act);
            return;
        }
        seen.title = box->windowTitle();
        seen.text = box->text();
        for (QAbstractButton* button : box->buttons()) {
            seen.captions << button->text();
            seen.names << button->objectName();
        }
        // One colour of the style sheet stands for the whole: if the resource could not be read,
        // the sheet would be empty.
        seen.styled = box->styleSheet().contains("#83b553");
        seen.onTop = box->windowFlags() & Qt::WindowStaysOnTopHint;
        act(*box);
    });
}

// The named button must exist; a box with a null reject text has no "rejectButton".
void click(QMessageBox& box, const char* name) { box.findChild<QPushButton*>(name)->click(); }

class MessageBoxTest : public testing::Test {
protected:
    // The language is shared by the whole process, so a test that chose German would otherwise
    // affect the next one.
    void SetUp() override { gui_test::selectEnglish(); }
    SeenBox seen;
};

}  // namespace

TEST_F(MessageBoxTest, ShowsTranslatedTextsInTheProgramsLook)
{
    QtUI::Dictionary::instance().selectLanguage("de_DE");
    whenBoxIsShown(seen, [](QMessageBox& box) { click(box, "acceptButton"); });
    EXPECT_TRUE(showStyledMessageBox("ClearHistoryDialogTitle", "ClearHistoryDialogBody", "Yes", "No", nullptr,
                                     QMessageBox::NoIcon));
    EXPECT_EQ(seen.title, "Verlauf löschen");
    EXPECT_EQ(seen.text, "Möchten Sie wirklich alle gespeicherten Ergebnisse löschen?");
    EXPECT_EQ(seen.names, (QStringList{"acceptButton", "rejectButton"}));
    EXPECT_TRUE(seen.captions.contains("Ja") && seen.captions.contains("Nein"));
    EXPECT_TRUE(seen.styled);
    EXPECT_TRUE(seen.onTop);
}

TEST_F(MessageBoxTest, ANullRejectTextGivesOneButton)
{
    whenBoxIsShown(seen, [](QMessageBox& box) { click(box, "acceptButton"); });
    EXPECT_TRUE(showStyledMessageBox("InternalErrorTitle", "disk full", "OK", nullptr, QMessageBox::NoIcon));
    EXPECT_EQ(seen.captions, QStringList{"OK"});

    // A fresh record, since captions and names are appended and would still hold those of the
    // first box. The empty reject text is not null, so the second button appears.
    SeenBox second;
    whenBoxIsShown(second, [](QMessageBox& box) { click(box, "acceptButton"); });
    showStyledMessageBox("InternalErrorTitle", "disk full", "OK", QString(""), nullptr, QMessageBox::NoIcon);
    EXPECT_EQ(second.names, (QStringList{"acceptButton", "rejectButton"}));
    EXPECT_TRUE(second.captions.contains(""));
}

TEST_F(MessageBoxTest, ReportsWhichButtonClosedIt)
{
    struct Case {
        bool twoButtons;
        std::function<void(QMessageBox&)> act;
        bool accepted;
        const char* what;
    };
    // The same Escape or close gives false with two buttons and true with one, because Qt then
    // answers with the only button there is.
    const Case cases[] = {
        {true, [](QMessageBox& box) { click(box, "rejectButton"); }, false, "reject clicked"},
        {true, [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, false, "Escape, two buttons"},
        {true, [](QMessageBox& box) { box.close(); }, false, "closed, two buttons"},
        {false, [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, true, "Escape, one button"},
        {false, [](QMessageBox& box) { box.close(); }, true, "closed, one button"},
    };
    for (const Case& c : cases) {
        SeenBox box;
        whenBoxIsShown(box, c.act);
        const bool accepted = c.twoButtons ? showStyledMessageBox("t", "x", "OK", "Cancel", nullptr, QMessageBox::NoIcon)
                                           : showStyledMessageBox("t", "x", "OK", nullptr, QMessageBox::NoIcon);
        EXPECT_EQ(accepted, c.accepted) << c.what;
    }
}
