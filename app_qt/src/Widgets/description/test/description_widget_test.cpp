/*
 * Checks the description panel's texts, its close signal and the picture it really draws. The
 * fixture shows the panel at a fixed size, writes small one-coloured pictures into a temporary
 * folder and reads back the colour in the middle of the picture label. A picture path thus counts
 * as working only when its colour appears on screen. English is selected around each test because
 * the language is shared.
 */
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "foundation/dictionary.h"
#include "foundation/testing/qt_application.h"
#include "widgets/description_widget.h"

namespace {

class DescriptionWidgetTest : public testing::Test {
protected:
    void SetUp() override
    {
        gui_test::selectEnglish();
        // A failed ASSERT in SetUp makes googletest skip the test body, so no test runs without
        // its folder or an exposed window.
        ASSERT_TRUE(dir.isValid());
        panel.resize(480, 494);
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    }
    void TearDown() override { gui_test::selectEnglish(); }

    template <typename T>
    T* child(const char* name) { return panel.findChild<T*>(name); }

    // Uses EXPECT because ASSERT returns without a value and so cannot stand in a function that
    // returns one. The path comes back even when saving failed.
    QString picture(const QString& name, Qt::GlobalColor colour)
    {
        QImage image(36, 21, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path, "PNG")) << path.toStdString();
        return path;
    }
    // The colour in the middle of the picture label.
    QColor pictureColour()
    {
        QLabel* label = child<QLabel>("testPictureLabel");
        // Paints at once instead of waiting for the event loop, so a style set just before is in
        // effect.
        label->repaint();
        const QImage shot = label->grab().toImage();
        return shot.pixelColor(shot.width() / 2, shot.height() / 2);
    }

    // Members are destroyed in reverse order, so the panel goes before the folder with its
    // pictures is deleted.
    QTemporaryDir dir;
    DescriptionWidget panel;
};

}  // namespace

TEST_F(DescriptionWidgetTest, ShowsTranslatedTitleAndDescription)
{
    EXPECT_EQ(child<QLabel>("descriptionTitleLabel")->text(), "Test Name");
    panel.setTitle("cl_flow");
    EXPECT_EQ(child<QLabel>("descriptionTitleLabel")->text(), "Flow (OpenCL)");

    struct Case {
        const char* key;
        QStringList arguments;
        const char* shown;
    };
    // The first text has no placeholder, so its argument is dropped. A key the dictionary lacks is
    // shown itself, with its placeholders filled, and tags stay literal in both the key and the
    // argument.
    const Case cases[] = {
        {"cl_flow_desc", {"x"}, "TV-L1 optical flow computed on every frame of a decoded video."},
        {"missing key with %1 and %2", {"one", "two"}, "missing key with one and two"},
        {"<b>%1</b>", {"<i>bold</i>"}, "<b><i>bold</i></b>"},
    };
    for (const Case& c : cases) {
        panel.setDescription(c.key, c.arguments);
        EXPECT_EQ(child<QLabel>("descriptionLabel")->text(), c.shown) << c.key;
    }
    // data-folder texts never become markup
    EXPECT_EQ(child<QLabel>("descriptionLabel")->textFormat(), Qt::PlainText);
    EXPECT_EQ(child<QLabel>("descriptionTitleLabel")->textFormat(), Qt::PlainText);
}

TEST_F(DescriptionWidgetTest, OnlyTheCloseButtonFollowsALanguageChange)
{
    // The title uses the same key as the button, so a title translated again would also turn
    // German and fail the last check.
    panel.setTitle("Close");
    QtUI::Dictionary::instance().selectLanguage("de_DE");
    panel.localize();
    EXPECT_EQ(child<QPushButton>("descriptionCloseButton")->text(), "Schließen");
    EXPECT_EQ(child<QLabel>("descriptionTitleLabel")->text(), "Close");
}

TEST_F(DescriptionWidgetTest, OnlyTheCloseButtonCloses)
{
    QSignalSpy closed(&panel, &DescriptionWidget::closeClicked);
    QTest::mouseClick(child<QPushButton>("descriptionHiddenButton"), Qt::LeftButton);
    EXPECT_EQ(closed.size(), 0);
    QTest::mouseClick(child<QPushButton>("descriptionCloseButton"), Qt::LeftButton);
    EXPECT_EQ(closed.size(), 1);
}

TEST_F(DescriptionWidgetTest, DrawsThePictureFromAnyPath)
{
    // the form's logo is drawn until a picture is set
    const QImage logo = child<QLabel>("testPictureLabel")->grab().toImage();
    // White is what the label shows without a picture, so any other colour here proves that the
    // logo is drawn.
    EXPECT_NE(logo.pixelColor(logo.width() / 8, logo.height() / 2), QColor(Qt::white));
    // blanks, brackets and quotes are common in folder names
    const char* names[] = {"plain.png", "with blank (1).png", "quote\"d.png", "semi;colon}.png"};
    for (const char* name : names) {
        panel.setPicture(picture(name, Qt::red));
        EXPECT_EQ(pictureColour(), QColor(Qt::red)) << name;
        // A second colour under another name follows each red picture, so a label still showing
        // the former picture cannot pass.
        panel.setPicture(picture(QString("blue ") + name, Qt::blue));
        EXPECT_EQ(pictureColour(), QColor(Qt::blue)) << name;
    }
    // Taken before the missing file is set, to show that a picture that cannot be loaded blanks
    // the label without resizing it.
    const QSize size = child<QLabel>("testPictureLabel")->size();
    panel.setPicture(dir.filePath("no such picture.png"));
    EXPECT_EQ(pictureColour(), QColor(Qt::white));
    EXPECT_EQ(child<QLabel>("testPictureLabel")->size(), size);
}

TEST_F(DescriptionWidgetTest, APathCannotAddStyleRules)
{
    const QString red = picture("red.png", Qt::red);
    // Unquoted, the bracket after red.png would end the url() early, draw the red picture and
    // leave the rest to be read as further rules. Quoted, the whole text is one path, and no such
    // file exists.
    panel.setPicture(red + ") 0 0 0 0 stretch stretch; } QLabel { background-color: green; } x { a: url(");
    const QColor shown = pictureColour();
    EXPECT_NE(shown, QColor(Qt::red));
    EXPECT_NE(shown, QColor(Qt::green));
}
