#pragma once

#include <string>

namespace bsvc {

// Names in a descriptor's "preload_libs" are plain: letters, digits and '_', nothing else,
// so they can only name a file inside the plug-in folder.
bool isPlainLibraryName(const std::string& name);

// "<folder>/<name>.so"; with debugNames "<folder>/<name>_d.so".
std::string pluginLibraryPath(const std::string& folder, const std::string& name, bool debugNames);
// The file names of this build's configuration (debug names in the debug build).
std::string pluginLibraryPath(const std::string& folder, const std::string& name);

}  // namespace bsvc
