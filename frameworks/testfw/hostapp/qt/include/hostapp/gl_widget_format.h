#pragma once

#include <QGLFormat>

#include "tfw/descriptor.h"

// The OpenGL format of a test's GLWidget: the version of the last GL definition (none when there
// is none), the compatibility profile below OpenGL 4 and the core profile from 4 on, and the
// configuration's colour, depth, alpha and sample counts (a negative depth or alpha switches
// that buffer off; samples are set only when 0 or more). Stencil, exact and vsync play no part.
QGLFormat glWidgetFormat(const tfw::Graphics& graphics);
