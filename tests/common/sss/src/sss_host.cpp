/*
 * Builds a scene's kd-tree with the surface area heuristic, writes it to a folder, and reads files
 * of 32-bit words into vectors.
 */
#include "sss/sss_host.h"

namespace sss {

void buildKdTreeFiles(qb::SceneLoader& loader, const std::string& folder)
{
    KDTreeBuilder builder(1024, 8, 1, 1, 0.0f, KDTreeBuilder::kSurfaceAreaHeuristic);
    builder.addTriangles(loader);
    builder.buildAndWrite(folder);
}

std::vector<std::uint32_t> readWords(const std::string& path)
{
    std::vector<std::uint32_t> words;
    qb::loadArrayFile(path, words);
    return words;
}

}  // namespace sss
