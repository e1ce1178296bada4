#pragma once

// Symbols of the shared runtime library stay visible even when the program or a plug-in
// is compiled with hidden visibility.
#define LX_API __attribute__((visibility("default")))
