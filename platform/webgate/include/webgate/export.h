#pragma once

// Symbols of the shared network-services library stay visible even when the program or a
// plug-in is compiled with hidden visibility.
#define WEBGATE_API __attribute__((visibility("default")))
