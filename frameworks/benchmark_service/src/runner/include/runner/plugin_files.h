#pragma once

#include <string>
#include <vector>

namespace bsvc {

// Names in a descriptor's "preload_libs" are plain: letters, digits and '_', nothing else,
// so they can only name a file inside the plug-in folder.
bool isPlainLibraryName(const std::string& name);

// "<folder>/<name>.so"; with debugNames "<folder>/<name>_d.so".
std::string pluginLibraryPath(const std::string& folder, const std::string& name, bool debugNames);
// The file names of this build's configuration (debug names in the debug build).
std::string pluginLibraryPath(const std::string& folder, const std::string& name);

// The status of a test whose plug-in is not installed: a run of it could only end in
// STATUS_CANNOT_CREATE_TEST, and the dictionary's title for that result ("Test not available")
// is what its row shows.
inline constexpr const char* kPluginNotInstalled = "STATUS_CANNOT_CREATE_TESTTitle";

// Why a descriptor's libraries ("preload_libs") cannot be loaded from the plug-in folder: the
// first name that is not plain or whose file (this build's name) is missing; empty when every
// file is there. A descriptor without libraries names no factory either.
std::string missingPluginLibrary(const std::string& folder, const std::vector<std::string>& names);

}  // namespace bsvc
