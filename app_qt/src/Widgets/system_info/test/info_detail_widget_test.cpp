/*
 * Checks that a detail row keeps its key and value as given, with the value as plain text, and how
 * the two share the row's width.
 */
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "foundation/testing/qt_application.h"
#include "widgets/info_detail_widget.h"

TEST(InfoDetailRow, ShowsKeyAndValueAsGiven)
{
    gui_test::selectEnglish();
    std::unique_ptr<InfoDetailWidget> row(InfoDetailWidget::create("Close", "<b>TabInfo</b>", nullptr));
    // dictionary keys and markup stay as they are
    EXPECT_EQ(row->key(), "Close");
    EXPECT_EQ(row->value(), "<b>TabInfo</b>");
    EXPECT_EQ(row->findChild<QLabel*>("valueLabel")->textFormat(), Qt::PlainText);
}

TEST(InfoDetailRow, KeyTakesTwiceTheValuesShareAndLongValuesWrap)
{
    InfoDetailWidget row;
    row.setKey("CL_DEVICE_NAME");
    row.setValue("short");
    row.resize(600, 38);
    row.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
    QLabel* key = row.findChild<QLabel*>("keyLabel");
    QLabel* value = row.findChild<QLabel*>("valueLabel");
    EXPECT_NEAR(key->width(), 2 * value->width(), 4);

    const int oneLine = value->heightForWidth(value->width());
    row.setValue(QString("a long value of the device ").repeated(12));
    // More than one and a half times the height of a single line means at least a second line,
    // whatever the font.
    EXPECT_GT(value->heightForWidth(value->width()), 3 * oneLine / 2);
    EXPECT_TRUE(value->wordWrap());
    EXPECT_FALSE(key->wordWrap());

    row.setStretch(1, 1);
    // the layout requests the new stretch posted
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // The outer layout runs first, so that mainWidget has its size before its own layout divides
    // it.
    row.layout()->activate();
    row.findChild<QWidget*>("mainWidget")->layout()->activate();
    EXPECT_NEAR(key->width(), value->width(), 4);
}
