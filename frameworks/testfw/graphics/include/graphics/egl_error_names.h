#pragma once

#include "enum_names/enum_names.h"

// The fifteen EGL 1.4 error codes, EGL_SUCCESS to EGL_CONTEXT_LOST, with their names.
extern const enum_names::EnumName kEglErrorNames[];
