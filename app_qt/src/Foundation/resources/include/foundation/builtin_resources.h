#pragma once

#include <QtGlobal>

// Registers the built-in resources <name> (a .qrc file's base name) when the program loads.
// Written at file scope in each source that opens them: the reference also brings them out of
// their static library into every program that links that source, however indirectly.
#define GUI_BUILTIN_RESOURCES(name)                                             \
    [[maybe_unused]] static const bool name##_resources_registered = [] {      \
        Q_INIT_RESOURCE(name);                                                  \
        return true;                                                            \
    }()
