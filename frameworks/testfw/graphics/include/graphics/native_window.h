#pragma once

#include <cstdint>

// A native window handle as an integer: an X11 window id on Linux, an HWND on Windows.
using NativeWindowHandle = std::uintptr_t;
