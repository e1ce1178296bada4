// Linked into a test program, it doubles the scale of every screen before the application is
// created: the widgets then read a device pixel ratio of 2.
#include <QByteArray>

namespace {

[[maybe_unused]] const bool kDoubleScale = [] { return qputenv("QT_SCALE_FACTOR", QByteArray("2")); }();

}  // namespace
