/*
 * Checks that CustomStyle leaves out the focus frame yet still paints a line edit's frame, by
 * drawing each on a white image and looking for changed pixels.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionFocusRect>

#include "application/application_identity.h"

namespace {

// Whether the style paints anything for the primitive on a white image.
bool paints(const QStyle& style, QStyle::PrimitiveElement element)
{
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    QStyleOptionFocusRect option;
    option.rect = QRect(2, 2, 36, 16);
    // A style may draw the focus frame only after a keyboard focus change, so both flags are set.
    option.state = QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange;
    option.palette.setColor(QPalette::WindowText, Qt::black);
    QPainter painter(&image);
    style.drawPrimitive(element, &option, &painter, nullptr);
    painter.end();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255)) return true;
    return false;
}

}  // namespace

TEST(CustomStyle, DrawsNoFocusRectangles)
{
    QProxyStyle platform;
    ASSERT_TRUE(paints(platform, QStyle::PE_FrameFocusRect));  // what is left out
    CustomStyle style;
    EXPECT_FALSE(paints(style, QStyle::PE_FrameFocusRect));
    // Without this check, a style that painted nothing whatsoever would pass too.
    EXPECT_TRUE(paints(style, QStyle::PE_FrameLineEdit));
}
