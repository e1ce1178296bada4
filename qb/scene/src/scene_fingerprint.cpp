/*
 * Reduces a scene's source files to one hash, so that a cache built from other files can be told
 * apart. sceneFilesFingerprint collects the paths that isSourceFile accepts, sorts them and feeds
 * the name, content and size of each into one Hash. Only relative paths are hashed, so moving the
 * whole folder does not change the result.
 */
#include "scene_fingerprint.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace qb {

namespace {

namespace fs = std::filesystem;

// The folders the framework reads a scene from; images lie in "images_<texture type>".
const char* const kSourceFolders[] = {"meshes", "lod", "bezier_meshes", "materials", "engine_materials",
                                      "animations", "lights", "emitters", "envmaps", "videos"};

bool isSourceFile(const fs::path& relative, const std::string& sceneFile)
{
    // This comes before the folder tests, so a .lod file inside meshes or lod is left out too.
    if (relative.extension() == ".lod") return false;
    const std::string first = relative.begin()->string();
    if (std::distance(relative.begin(), relative.end()) == 1) return first == sceneFile || relative.extension() == ".txt";
    if (first.rfind("images_", 0) == 0) return true;
    return std::find_if(std::begin(kSourceFolders), std::end(kSourceFolders),
                        [&](const char* f) { return first == f; }) != std::end(kSourceFolders);
}

// FNV-1a, 64 bits.
class Hash {
public:
    void add(const void* data, std::size_t size)
    {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) value_ = (value_ ^ p[i]) * 0x100000001b3ull;
    }
    std::uint64_t value() const { return value_; }

private:
    std::uint64_t value_ = 0xcbf29ce484222325ull;
};

}  // namespace

std::string sceneFilesFingerprint(const std::string& folder, const std::string& sceneFile)
{
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file(error)) continue;
        const fs::path relative = it->path().lexically_relative(folder);
        if (isSourceFile(relative, sceneFile)) files.push_back(relative);
    }
    // Directory order is unspecified and the hash depends on order, so unsorted paths could give
    // two results for the same files.
    std::sort(files.begin(), files.end());

    Hash hash;
    std::vector<char> buffer(1 << 16);
    for (const fs::path& relative : files) {
        const std::string name = relative.generic_string();
        // The terminating null goes in too, which keeps name and content apart: a file "a" holding
        // "bc" does not start with the same bytes as "ab" holding "c".
        hash.add(name.c_str(), name.size() + 1);
        std::ifstream in(fs::path(folder) / relative, std::ios::binary);
        std::uint64_t size = 0;
        // The last read can come up short and set the fail state, but gcount still reports its
        // bytes: a file of 100000 bytes arrives as 65536 and 34464.
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
            hash.add(buffer.data(), static_cast<std::size_t>(in.gcount()));
            size += static_cast<std::uint64_t>(in.gcount());
        }
        hash.add(&size, sizeof size);
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash.value()));
    return text;
}

}  // namespace qb
