/*
 * Turns library names from a descriptor into file paths and tells why they cannot be loaded,
 * checking each name before it becomes part of a path.
 */
#include "runner/plugin_files.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace bsvc {

bool isPlainLibraryName(const std::string& name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
        // isalnum depends on the locale, so bytes from 0x80 up are refused first; unsigned char
        // keeps its argument in the permitted range.
        return (c < 0x80 && std::isalnum(c)) || c == '_';
    });
}

std::string pluginLibraryPath(const std::string& folder, const std::string& name, bool debugNames)
{
    return folder + "/" + name + (debugNames ? "_d" : "") + ".so";
}

std::string pluginLibraryPath(const std::string& folder, const std::string& name)
{
#ifdef CALCUVIA_DEBUG_PLUGIN_NAMES
    return pluginLibraryPath(folder, name, true);
#else
    return pluginLibraryPath(folder, name, false);
#endif
}

std::string missingPluginLibrary(const std::string& folder, const std::vector<std::string>& names)
{
    if (names.empty()) return "no library named";
    for (const std::string& name : names) {
        if (!isPlainLibraryName(name)) return "invalid library name " + name;
        const std::string path = pluginLibraryPath(folder, name);
        std::error_code error;
        // With the error argument the check does not throw; a path that cannot be examined counts
        // as not installed.
        if (!std::filesystem::is_regular_file(path, error)) return path + " not installed";
    }
    return std::string();
}

}  // namespace bsvc
