/*
 * Lets test code drive the OpenGL context of a QGLWidget through the GraphicsContext interface.
 * Calls that change which context is current first check that the calling thread owns it, and
 * afterwards ask Qt for the real state instead of assuming success. The intended path is
 * moveToThread by the owner, makeCurrent and swapBuffers on the worker, then detachThread to hand
 * the context back.
 */
#include "hostapp/q_graphics_context.h"

#include <QCoreApplication>
#include <QGLWidget>
#include <QOpenGLContext>
#include <QThread>

#include <cassert>

#include "lx/require.h"

QGraphicsContext::QGraphicsContext(QGLWidget* widget) : widget_(widget)
{
    assert(widget);  // debug builds stop here; release builds raise
    if (!widget) {
        lx::require_exception_core("widget", __FILE__, __LINE__, "QGraphicsContext::QGraphicsContext", nullptr);
    }
}

QGraphicsContext::~QGraphicsContext()
{
    widget_ = nullptr;
}

bool QGraphicsContext::isValid()
{
    return widget_ && widget_->isValid();
}

bool QGraphicsContext::isCurrent() const
{
    const QGLContext* context = widget_->context();
    return context && QGLContext::currentContext() == context;
}

bool QGraphicsContext::ownedByThisThread() const
{
    // Ownership is asked of the QOpenGLContext inside the QGLContext, as that is the QObject with
    // a thread. Without such a handle the context counts as not owned.
    const QGLContext* context = widget_->context();
    const QOpenGLContext* handle = context ? context->contextHandle() : nullptr;
    return handle && handle->thread() == QThread::currentThread();
}

// Qt aborts the process when a context is made current on a thread that does not own it.
bool QGraphicsContext::makeCurrent()
{
    if (!isValid() || !ownedByThisThread()) return false;
    widget_->makeCurrent();
    return isCurrent();
}

// Qt moves an object only from the thread it belongs to.
bool QGraphicsContext::detachThread()
{
    if (!ownedByThisThread()) return false;
    // Released before the move, because a context can be current on one thread only and the main
    // thread must be able to take it.
    widget_->doneCurrent();
    QGLContext* context = widget_->context();
    QCoreApplication* application = QCoreApplication::instance();
    if (!context || !application) return false;
    context->moveToThread(application->thread());
    const QOpenGLContext* handle = context->contextHandle();
    return !isCurrent() && handle && handle->thread() == application->thread();
}

bool QGraphicsContext::swapBuffers()
{
    if (!isValid() || !ownedByThisThread()) return false;
    widget_->swapBuffers();
    widget_->makeCurrent();
    return isValid() && isCurrent();
}

std::int32_t QGraphicsContext::contextType()
{
    return isValid() ? OPENGL : NONE;
}

std::int32_t QGraphicsContext::majorVersion()
{
    return isValid() ? widget_->format().majorVersion() : -1;
}

std::int32_t QGraphicsContext::minorVersion()
{
    return isValid() ? widget_->format().minorVersion() : -1;
}

bool QGraphicsContext::hasFlag(int flag)
{
    if (!isValid()) return false;
    switch (flag) {
    case COMPATIBILITY_PROFILE: return widget_->format().profile() == QGLFormat::CompatibilityProfile;
    case CORE_PROFILE: return widget_->format().profile() == QGLFormat::CoreProfile;
    default: return false;
    }
}
