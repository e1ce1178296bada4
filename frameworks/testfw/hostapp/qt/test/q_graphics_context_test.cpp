/*
 * Runs QGraphicsContext and GLWidget against real Qt windows and OpenGL contexts. The main test
 * follows the hand-over: the main thread shows a widget and moves its context to a worker, the
 * worker draws and detaches, and the main thread draws again. The other tests cover a thread that
 * does not own the context, profile flags, an invalid or null widget, and the first paint.
 * MessageCapture collects Qt's messages, so a warning raised on either thread can fail a test. The
 * custom main creates one QApplication around the tests, as widgets cannot exist without it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QThread>
#include <QtTest/QTest>

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hostapp/gl_widget.h"
#include "hostapp/gl_widget_format.h"
#include "hostapp/q_graphics_context.h"
#include "lx/require.h"

namespace {

// Qt messages of every thread, kept while a MessageCapture lives.
class MessageCapture {
public:
    MessageCapture()
    {
        // Set before the handler is installed, since handle drops messages while current_ is null.
        // There is one static pointer, so only one capture may live at a time.
        current_ = this;
        previous_ = qInstallMessageHandler(&MessageCapture::handle);
    }
    ~MessageCapture()
    {
        qInstallMessageHandler(previous_);
        current_ = nullptr;
    }

    // Returns a copy made under the lock. Callers can then loop over it while other threads go on
    // logging.
    std::vector<std::pair<QtMsgType, std::string>> messages()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_;
    }
    int count(QtMsgType type)
    {
        int n = 0;
        for (const auto& m : messages()) n += m.first == type;
        return n;
    }
    bool contains(QtMsgType type, const std::string& text)
    {
        for (const auto& m : messages()) {
            if (m.first == type && m.second == text) return true;
        }
        return false;
    }

private:
    // Qt takes a plain function pointer, so this is static and finds its object through current_.
    // It may run on whichever thread logs, hence the lock.
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        if (!current_) return;
        std::lock_guard<std::mutex> lock(current_->mutex_);
        current_->messages_.emplace_back(type, text.toStdString());
    }

    static MessageCapture* current_;
    QtMessageHandler previous_ = nullptr;
    std::mutex mutex_;
    std::vector<std::pair<QtMsgType, std::string>> messages_;
};

MessageCapture* MessageCapture::current_ = nullptr;

// The format the benchmark page builds for a test that asks for OpenGL major.minor.
QGLFormat testFormat(int major, int minor)
{
    tfw::Graphics graphics;
    graphics.setVersions({tfw::ApiDefinition(tfw::ApiDefinition::GL, major, minor)});
    tfw::Config config;
    config.setRedSize(8);
    config.setGreenSize(8);
    config.setBlueSize(8);
    config.setDepthSize(24);
    graphics.setConfig(config);
    return glWidgetFormat(graphics);
}

// Sets the format by hand, without glWidgetFormat, so a test can choose a profile independently of
// the major version.
QGLFormat glFormat(int major, int minor, QGLFormat::OpenGLContextProfile profile)
{
    QGLFormat format;
    format.setVersion(major, minor);
    format.setProfile(profile);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setDepthBufferSize(24);
    format.setAlpha(false);
    return format;
}

// Clears to a colour on the current context and reads one pixel back.
std::array<unsigned, 4> clearAndRead(float red, float green, float blue)
{
    std::array<unsigned, 4> pixel = {0, 0, 0, 0};
    QOpenGLContext* current = QOpenGLContext::currentContext();
    // Without a current context the result is all zeros. The colours expected in these tests have
    // alpha 255, so that result cannot pass for a successful draw.
    if (!current) return pixel;
    QOpenGLFunctions* gl = current->functions();
    gl->glClearColor(red, green, blue, 1.0f);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    std::array<unsigned char, 4> bytes = {0, 0, 0, 0};
    gl->glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    // Widened to unsigned so that a failed comparison prints plain numbers and not characters.
    for (int i = 0; i < 4; ++i) pixel[i] = bytes[i];
    return pixel;
}

using Pixel = std::array<unsigned, 4>;

std::unique_ptr<GLWidget> shownWidget(const QGLFormat& format)
{
    auto widget = std::make_unique<GLWidget>(format);
    widget->resize(64, 48);
    widget->show();
    // A function that returns a value cannot use ASSERT_TRUE, so a window that is never exposed is
    // recorded as a failure and the test goes on.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
    return widget;
}

}  // namespace

TEST(QGraphicsContext, WorkerThreadDrawsThenGivesTheContextBack)
{
    std::unique_ptr<GLWidget> widget = shownWidget(testFormat(4, 5));
    ASSERT_TRUE(widget->isValid());
    QGraphicsContext context(widget.get());

    // The flags start at values the checks below reject, so a step the worker never reached shows
    // up as a failure: currentAfterDetach starts true, the others false. Likewise major starts at
    // -2, to differ from the -1 of an invalid context.
    struct {
        bool current = false, stillCurrentAfterSwap = false, swapped = false, detached = false;
        bool currentAfterDetach = true;
        Pixel first{}, afterSwap{};
        std::int32_t type = -2, major = -2;
    } worker;

    // Creating the thread does not start it, so the context can be moved to it first. The lambda
    // works on locals by reference, so they have to outlive the thread's run.
    QThread* thread = QThread::create([&] {
        worker.current = context.makeCurrent();
        worker.type = context.contextType();
        worker.major = context.majorVersion();
        worker.first = clearAndRead(1.0f, 0.0f, 1.0f);
        worker.swapped = context.swapBuffers();
        worker.stillCurrentAfterSwap = QGLContext::currentContext() == widget->context();
        worker.afterSwap = clearAndRead(0.0f, 0.0f, 1.0f);
        worker.detached = context.detachThread();
        worker.currentAfterDetach = QOpenGLContext::currentContext() != nullptr;
    });
    // The page's hand-over: the context goes to the thread that will run the test.
    widget->context()->moveToThread(thread);

    MessageCapture messages;
    // While the worker owns the context, the GUI thread's resize and paint handling make no
    // OpenGL call (Qt would warn about making a context current on the wrong thread).
    QResizeEvent resize(QSize(80, 60), QSize(64, 48));
    QApplication::sendEvent(widget.get(), &resize);
    QPaintEvent paint(QRect(0, 0, 64, 48));
    QApplication::sendEvent(widget.get(), &paint);
    EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);

    thread->start();
    ASSERT_TRUE(thread->wait(60000));
    delete thread;

    EXPECT_TRUE(worker.current);
    EXPECT_EQ(worker.type, GraphicsContext::OPENGL);
    EXPECT_GE(worker.major, 4);
    EXPECT_EQ(worker.first, (Pixel{255, 0, 255, 255}));
    EXPECT_TRUE(worker.swapped);
    EXPECT_TRUE(worker.stillCurrentAfterSwap);
    EXPECT_EQ(worker.afterSwap, (Pixel{0, 0, 255, 255}));
    EXPECT_TRUE(worker.detached);
    EXPECT_FALSE(worker.currentAfterDetach);
    EXPECT_EQ(messages.count(QtWarningMsg), 0) << (messages.messages().empty() ? "" : messages.messages()[0].second);

    // Given back: the main thread owns it again and can draw.
    EXPECT_EQ(widget->context()->contextHandle()->thread(), QCoreApplication::instance()->thread());
    ASSERT_TRUE(context.makeCurrent());
    EXPECT_EQ(clearAndRead(0.0f, 1.0f, 0.0f), (Pixel{0, 255, 0, 255}));
    EXPECT_TRUE(context.detachThread());
    EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
}

TEST(QGraphicsContext, AThreadThatDoesNotOwnTheContextIsRefused)
{
    std::unique_ptr<GLWidget> widget = shownWidget(glFormat(3, 3, QGLFormat::CompatibilityProfile));
    ASSERT_TRUE(widget->isValid());
    QGraphicsContext context(widget.get());
    // The context still belongs to the main thread: Qt would abort the process here.
    bool current = true, swapped = true, detached = true;
    // All three results start as true, so each false below must come from the call itself.
    QThread* thread = QThread::create([&] {
        current = context.makeCurrent();
        swapped = context.swapBuffers();
        detached = context.detachThread();
    });
    thread->start();
    ASSERT_TRUE(thread->wait(60000));
    delete thread;
    EXPECT_FALSE(current);
    EXPECT_FALSE(swapped);
    EXPECT_FALSE(detached);
    EXPECT_TRUE(context.makeCurrent());  // still the main thread's
    context.detachThread();
}

TEST(QGraphicsContext, ProfileFlagsAreComparedNotBitTested)
{
    struct Case {
        int major, minor;
        bool core, compatibility;
    } cases[] = {{4, 5, true, false}, {4, 3, true, false}, {3, 3, false, true}};
    for (const Case& k : cases) {
        std::unique_ptr<GLWidget> widget = shownWidget(testFormat(k.major, k.minor));
        ASSERT_TRUE(widget->isValid());
        QGraphicsContext context(widget.get());
        EXPECT_EQ(context.hasFlag(GraphicsContext::CORE_PROFILE), k.core) << k.major;
        EXPECT_EQ(context.hasFlag(GraphicsContext::COMPATIBILITY_PROFILE), k.compatibility) << k.major;
        // The value 3 holds the bits of both 1 and 2: a bit test would accept it, the switch in
        // hasFlag does not.
        for (int flag : {0, 3, 4, 8, 16, 32}) EXPECT_FALSE(context.hasFlag(flag)) << flag;
        EXPECT_EQ(context.contextType(), GraphicsContext::OPENGL);

        ASSERT_TRUE(context.makeCurrent());
        const std::string version =
            reinterpret_cast<const char*>(QOpenGLContext::currentContext()->functions()->glGetString(GL_VERSION));
        // With start position 0, rfind can match only at the beginning, so this checks that the
        // driver's version string starts with, say, "4.5".
        EXPECT_EQ(version.rfind(std::to_string(context.majorVersion()) + "." + std::to_string(context.minorVersion()), 0),
                  0u)
            << version;
        // The driver may give a newer version than asked: a request for 4.3 counts as 43, and a
        // 4.5 context, counted as 45, satisfies it.
        EXPECT_GE(context.majorVersion() * 10 + context.minorVersion(), k.major * 10 + k.minor);
        context.detachThread();
    }
}

TEST(QGraphicsContext, WidgetWithoutValidContext)
{
    GLWidget widget(glFormat(4, 5, QGLFormat::CoreProfile));
    widget.context()->reset();  // drops the OpenGL context
    ASSERT_FALSE(widget.isValid());
    QGraphicsContext context(&widget);
    EXPECT_FALSE(context.isValid());
    EXPECT_EQ(context.contextType(), GraphicsContext::NONE);
    EXPECT_EQ(context.majorVersion(), -1);
    EXPECT_EQ(context.minorVersion(), -1);
    for (int flag : {0, 1, 2, 3, 4}) EXPECT_FALSE(context.hasFlag(flag)) << flag;
    EXPECT_FALSE(context.makeCurrent());
}

TEST(QGraphicsContext, DestroyingTheContextLeavesTheWidgetAlone)
{
    std::unique_ptr<GLWidget> widget = shownWidget(glFormat(3, 3, QGLFormat::CompatibilityProfile));
    const QGLContext* glContext = widget->context();
    delete new QGraphicsContext(widget.get());
    EXPECT_TRUE(widget->isValid());
    EXPECT_EQ(widget->context(), glContext);
    QGraphicsContext again(widget.get());
    EXPECT_TRUE(again.makeCurrent());
    again.detachThread();
}

TEST(QGraphicsContext, NullWidgetIsARequirementFailure)
{
#ifdef NDEBUG
    // With NDEBUG the assert is compiled out and the null pointer reaches the explicit check,
    // which raises. Without it the assert ends the process, hence the death test in the other
    // branch.
    try {
        QGraphicsContext context(nullptr);
        FAIL() << "no exception";
    } catch (const lx::RequireException& e) {
        EXPECT_EQ(e.expression(), "widget");
        EXPECT_EQ(e.function(), "QGraphicsContext::QGraphicsContext");
    }
#else
    // This style runs the binary again for the death test, rather than only forking a process that
    // may already have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(QGraphicsContext context(nullptr), "widget");
#endif
}

TEST(GLWidget, FirstPaintEmitsOnceAndDestructorSaysGoodbye)
{
    // Declared outside the inner block, so it still lives when the widget's destructor logs.
    MessageCapture messages;
    {
        GLWidget widget(glFormat(3, 3, QGLFormat::CompatibilityProfile));
        int initialised = 0;
        QObject::connect(&widget, &GLWidget::glInitialized, [&] { ++initialised; });
        EXPECT_FALSE(widget.initialised());
        // The widget is never shown; paint events are sent to it directly, and the second and
        // third find initialised_ set and return early.
        for (int i = 0; i < 3; ++i) {
            QPaintEvent paint(QRect(0, 0, 8, 8));
            QApplication::sendEvent(&widget, &paint);
        }
        EXPECT_EQ(initialised, 1);
        EXPECT_TRUE(widget.initialised());
        EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);  // the GUI thread never made it current
        EXPECT_FALSE(messages.contains(QtDebugMsg, "~GLWidget()"));
    }
    EXPECT_TRUE(messages.contains(QtDebugMsg, "~GLWidget()"));
}

namespace {

// One QApplication for the whole run, created only when tests run (not when they are listed).
class QtApplication : public ::testing::Environment {
public:
    QtApplication(int& argc, char** argv) : argc_(argc), argv_(argv) {}
    void SetUp() override { app_ = std::make_unique<QApplication>(argc_, argv_); }
    void TearDown() override { app_.reset(); }

private:
    int& argc_;
    char** argv_;
    std::unique_ptr<QApplication> app_;
};

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Qt turns threaded OpenGL off on llvmpipe unless told otherwise.
    if (qEnvironmentVariableIsEmpty("QT_OPENGL_NO_SANITY_CHECK")) qputenv("QT_OPENGL_NO_SANITY_CHECK", "1");
    // QApplication keeps a reference to the count, so it needs storage that lasts as long as the
    // application. It is copied after InitGoogleTest has removed its own flags.
    static int qtArgc = argc;
    ::testing::AddGlobalTestEnvironment(new QtApplication(qtArgc, argv));
    return RUN_ALL_TESTS();
}
