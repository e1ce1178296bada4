#include "runner/plugin_files.h"

#include <algorithm>
#include <cctype>

namespace bsvc {

bool isPlainLibraryName(const std::string& name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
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

}  // namespace bsvc
