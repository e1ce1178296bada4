#pragma once

// The layout a form puts on one of its widgets, as the kind of layout the form declares: code
// reaches it through the widget's name, and a form that no longer matches is a clear error.

#include <QLayout>
#include <QWidget>

#include <stdexcept>
#include <string>

// Throws std::logic_error naming the widget when its layout is missing or of another kind.
template <class Layout>
Layout& formLayout(const QWidget* widget)
{
    auto* layout = qobject_cast<Layout*>(widget->layout());
    if (!layout)
        throw std::logic_error("the form gives " + widget->objectName().toStdString() + " no " +
                               Layout::staticMetaObject.className());
    return *layout;
}
