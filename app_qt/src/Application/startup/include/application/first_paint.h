#pragma once

class QWidget;

// The environment variable that makes the program end at its main window's first paint (for
// the start-up benchmark); without it the program runs as usual.
inline constexpr char kExitAfterFirstPaintVariable[] = "CALCUVIA_EXIT_AFTER_FIRST_PAINT";

// After the window's first paint has reached the screen: prints "first paint" on stdout and ends
// the event loop. GUI thread; the watcher lives as long as the window.
void exitAfterFirstPaint(QWidget& window);
// exitAfterFirstPaint when the environment variable is set.
void exitAfterFirstPaintWhenAsked(QWidget& window);
