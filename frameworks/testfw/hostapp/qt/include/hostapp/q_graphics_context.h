#pragma once

#include "graphics/graphics_context.h"

class QGLWidget;

// The graphics context over a Qt OpenGL widget's context. The widget is not owned; the
// context must have been moved to the calling thread before makeCurrent (QGLContext::moveToThread).
class QGraphicsContext : public GraphicsContext {
public:
    // A null widget is a requirement failure.
    explicit QGraphicsContext(QGLWidget* widget);
    ~QGraphicsContext() override;
    QGraphicsContext(const QGraphicsContext&) = delete;
    QGraphicsContext& operator=(const QGraphicsContext&) = delete;

    bool isValid() override;
    // True when the widget's context is then current on the calling thread; false, with
    // nothing done, on a thread the context does not belong to.
    bool makeCurrent() override;
    // Releases the context and moves it back to the application's main thread; only from the
    // thread it belongs to.
    bool detachThread() override;
    // Swaps, then makes the context current again; only on the thread it belongs to.
    bool swapBuffers() override;
    std::int32_t contextType() override;
    std::int32_t majorVersion() override;
    std::int32_t minorVersion() override;
    // 1: core profile, 2: compatibility profile; compared, not bit-tested.
    bool hasFlag(int flag) override;

private:
    bool isCurrent() const;
    bool ownedByThisThread() const;

    QGLWidget* widget_;
};
