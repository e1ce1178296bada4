/*
 * Reads the program's path from the /proc/self/exe link, so the working directory does not matter:
 * /opt/app/bin/tool gives /opt/app.
 */
#include "install_folder.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace webgate {

std::string installationFolder()
{
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error) return std::string();
    fs::path folder = program.parent_path();
    if (folder.filename() == "bin") folder = folder.parent_path();
    return folder.string();
}

}  // namespace webgate
