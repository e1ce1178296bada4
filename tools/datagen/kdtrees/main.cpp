// kdtree_gen: the kd-tree files of the built-in scenes the ray casters trace, built as the
// test hosts build them, into each scene's "kdtree/" folder of the data folder.
//   kdtree_gen <data folder, ending in "/"> <scene cache folder, ending in "/"> <output>...
// The flat scene comes from the scene loader (its cache goes to the cache folder). Every
// output named must exist afterwards; each is marked as written now.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "qb/scene/scene_loader.h"
#include "sss/kdtree_builder.h"

namespace {

// The scenes with a kd-tree: the subsurface-scattering scene and the path tracer's.
const int kScenes[] = {qb::PXLMEDIA_BEAR, qb::PXLMEDIA_MARTINI};

void buildScene(int mediaId, const std::string& dataFolder, const std::string& cacheFolder)
{
    qb::SceneLoader loader;
    loader.selectScene(mediaId);
    loader.setPaths(dataFolder, cacheFolder);
    loader.loadScene(qb::kFlatScene);
    sss::KDTreeBuilder builder(1024, 8, 1, 1, 0.0f, sss::KDTreeBuilder::kSurfaceAreaHeuristic);
    builder.addTriangles(loader);
    builder.buildAndWrite(loader.sceneFolder() + "kdtree/");
    std::printf("%s: %u triangles, %zu nodes\n", loader.sceneFile().c_str(), builder.triangleCount(),
                builder.breadthFirst().size());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: kdtree_gen <data folder>/ <cache folder>/ <output>...\n");
        return 2;
    }
    try {
        for (int id : kScenes) buildScene(id, argv[1], argv[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kdtree_gen: %s\n", e.what());
        return 1;
    }
    for (int i = 3; i < argc; ++i) {
        if (!std::filesystem::is_regular_file(argv[i])) {
            std::fprintf(stderr, "kdtree_gen: %s was not written\n", argv[i]);
            return 1;
        }
        // a scene cache that was valid already is left unwritten: newer than its scene all the same
        std::error_code ignored;
        std::filesystem::last_write_time(argv[i], std::filesystem::file_time_type::clock::now(), ignored);
    }
    return 0;
}
