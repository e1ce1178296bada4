#pragma once

#include <string>

namespace qb {

// A hash (16 hex digits) of the scene's own files below folder: sceneFile, the list files
// (".txt") beside it and every file of the framework's data folders, by relative path, size
// and content. Caches, camera files and what the framework derives (".lod") do not count.
std::string sceneFilesFingerprint(const std::string& folder, const std::string& sceneFile);

}  // namespace qb
