/*
 * Checks that formLayout returns the widget's own layout for its exact or base class, and
 * otherwise throws an error naming both the widget and the kind asked for.
 */
#include <gtest/gtest.h>

#include <QBoxLayout>
#include <QGridLayout>

#include "foundation/form_layout.h"

TEST(FormLayout, GivesTheWidgetsLayoutAsTheKindAsked)
{
    QWidget panel;
    // Constructed with the widget as parent, the layout installs itself there and is owned by it.
    auto* row = new QHBoxLayout(&panel);
    EXPECT_EQ(&formLayout<QHBoxLayout>(&panel), row);
    EXPECT_EQ(&formLayout<QBoxLayout>(&panel), row);
}

TEST(FormLayout, AnotherKindOrNoneIsAnErrorNamingTheWidget)
{
    QWidget grid;
    grid.setObjectName("gadgetWidget");
    new QGridLayout(&grid);
    QWidget bare;
    bare.setObjectName("mainWidget");
    const struct {
        const QWidget* widget;
        const char* message;
    } cases[] = {
        {&grid, "the form gives gadgetWidget no QBoxLayout"},
        {&bare, "the form gives mainWidget no QBoxLayout"},
    };
    // A grid layout is no box layout, and a missing layout casts to null, so both cases end in the
    // same error.
    for (const auto& c : cases) {
        try {
            formLayout<QBoxLayout>(c.widget);
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}
