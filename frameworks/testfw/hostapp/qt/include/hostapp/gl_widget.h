#pragma once

#include <QGLWidget>
#include <QtDebug>

// The benchmark page's OpenGL widget. Its context is drawn on by the test's thread only:
// the widget's own paint and resize handling never touch it.
class GLWidget : public QGLWidget {
    Q_OBJECT

public:
    explicit GLWidget(const QGLFormat& format, QWidget* parent = nullptr)
        : QGLWidget(format, parent, nullptr, Qt::WindowFlags())
    {
    }
    ~GLWidget() override { qDebug("~GLWidget()"); }

    bool initialised() const { return initialised_; }

signals:
    void glInitialized();

protected:
    // Makes no OpenGL call.
    void initializeGL() override { emit glInitialized(); }

    void paintEvent(QPaintEvent*) override
    {
        if (initialised_) return;
        initializeGL();
        initialised_ = true;
    }

    void resizeEvent(QResizeEvent*) override {}

private:
    bool initialised_ = false;
};
