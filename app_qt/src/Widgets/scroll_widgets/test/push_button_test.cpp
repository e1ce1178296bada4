/*
 * Tests how PushButton takes its look from the text of its style sheet and which image it paints
 * in each state. The first test compares the values read from several sheets, including incomplete
 * ones. The fixture then gives a real button three plain-coloured images, so that one pixel of a
 * grab tells which of them is on show.
 */
#include <QEnterEvent>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "foundation/testing/qt_application.h"
#include "widgets/push_button.h"

namespace {

// The markers %1, %2 and %3 take the normal, hover and pressed image. arg() with three strings
// fills them in one pass, so a percent sign within a path is not replaced again.
const char kSheet[] =
    "QPushButton { color: #123456; font-weight: bold; font-size: 18px; border-image: url(%1); }\n"
    "QPushButton:hover { border-image: url(%2); }\n"
    "QPushButton:pressed { border-image: url(%3); }";

TEST(PushButton, ReadsItsLookFromItsStyleSheet)
{
    // One sheet and the values expected from it; an empty string means that nothing was found.
    struct Case {
        const char* name;
        QString sheet;
        const char* color;
        const char* normal;
        const char* hover;
        const char* pressed;
    };
    const Case cases[] = {
        {"all three rules", QString(kSheet).arg(":/start.png", ":/start_hover.png", ":/start_pressed.png"),
         "#123456", ":/start.png", ":/start_hover.png", ":/start_pressed.png"},
        // "color: " also matches inside background-color; the first occurrence counts
        {"background colour first", "QPushButton { background-color: red; color: blue; }", "red", "", "", ""},
        // without the word hover the hover lookup starts at the beginning of the sheet
        {"no hover rule", "QPushButton { border-image: url(n.png); } QPushButton:pressed { border-image: url(p.png); }",
         "", "n.png", "n.png", "p.png"},
        // a hover rule without its own image takes the next one after the word
        {"hover without image",
         "QPushButton { border-image: url(n.png); } QPushButton:hover { color: #fff; } "
         "QPushButton:pressed { border-image: url(p.png); }",
         "#fff", "n.png", "p.png", "p.png"},
        {"empty sheet", "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PushButton button;
        button.setStyleSheet(c.sheet);
        EXPECT_EQ(button.textColor(), c.color);
        EXPECT_EQ(button.normalImage(), c.normal);
        EXPECT_EQ(button.hoverImage(), c.hover);
        EXPECT_EQ(button.pressedImage(), c.pressed);
    }
    PushButton button;
    button.setStyleSheet(QString(kSheet).arg("a", "b", "c"));
    EXPECT_EQ(button.fontWeight(), "bold");
    // The size comes back without its unit: 18px reads as 18.
    EXPECT_EQ(button.fontSize(), "18");
}

class PushButtonPaintTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp() makes gtest skip the test body, so no colour is compared
        // without image files or a window on screen.
        ASSERT_TRUE(dir.isValid());
        button.setStyleSheet(QString(kSheet).arg(image("normal", Qt::red), image("hover", Qt::green),
                                                 image("pressed", Qt::blue)));
        // Makes (60, 20) in the tests the centre of the button and (2, 2) a corner pixel away from
        // the text.
        button.resize(120, 40);
        button.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    }
    QString image(const QString& name, Qt::GlobalColor colour)
    {
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(colour);
        // The files must stay on disk while the button may load them, which dir ensures by living
        // as long as the fixture.
        const QString path = dir.filePath(name + ".png");
        picture.save(path);
        return path;
    }
    // The colour at the corner, where the text does not reach.
    QColor shown() { return button.grab().toImage().pixelColor(2, 2); }
    void enter()
    {
        // sendEvent() delivers at once and without moving the real pointer, so the next grab
        // already shows the new state.
        QEvent event(QEvent::Enter);
        QApplication::sendEvent(&button, &event);
    }
    void leave()
    {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(&button, &event);
    }

    // Declared before the button, so the button is destroyed first and the image files after it.
    QTemporaryDir dir;
    PushButton button;
};

TEST_F(PushButtonPaintTest, ShowsTheImageOfItsState)
{
    EXPECT_EQ(shown(), QColor(Qt::red));
    enter();
    EXPECT_EQ(shown(), QColor(Qt::green));
    // Hovered and pressed at the same time: the pressed image wins over the hover image.
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(60, 20));
    EXPECT_TRUE(button.isPressedState());
    EXPECT_EQ(shown(), QColor(Qt::blue));
    // leaving while the button is held clears both flags
    leave();
    EXPECT_FALSE(button.isPressedState());
    EXPECT_FALSE(button.isHoveredState());
    EXPECT_EQ(shown(), QColor(Qt::red));
    // Ends the first press, so that the right button starts from a released state.
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(60, 20));
    // pressed but not hovered shows the normal image
    QTest::mousePress(&button, Qt::RightButton, {}, QPoint(60, 20));
    EXPECT_TRUE(button.isPressedState());
    EXPECT_EQ(shown(), QColor(Qt::red));
    QTest::mouseRelease(&button, Qt::RightButton, {}, QPoint(60, 20));
    EXPECT_FALSE(button.isPressedState());
}

}  // namespace
