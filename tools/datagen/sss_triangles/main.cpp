// sss_trianglegen: the precomputed triangle arrays of the scattering workload from the flat
// scene of its scene file (the scene loader's, as the workload loads it), lit by the views'
// lights.
#include <cstdio>
#include <exception>
#include <string>

#include "qb/scene/scene_loader.h"
#include "sss/sss_calculator.h"
#include "sss_reference/triangle_data.h"

// Returns 2 for a wrong argument count, 1 when loading, computing or writing throws, and 0 on
// success.
int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s <read path>/ <cache path>/ <triangleSum.dat> <triangleWeights.dat> <irradiance.dat>\n",
                     argv[0]);
        return 2;
    }
    try {
        qb::SceneLoader loader;
        // The scene and the paths are chosen before loadScene, which takes only the kind of scene
        // to load.
        loader.selectScene(qb::PXLMEDIA_BEAR);
        loader.setPaths(argv[1], argv[2]);
        loader.loadScene(qb::kFlatScene);
        const std::vector<SSSMaterial> materials =
            scatteringMaterials(loader.meshInfo(), QB_SSSCalculator::kSamplePointsPerMaterial);
        // Without a scattering mesh there is nothing to compute, so the run ends here before any
        // output is written.
        if (materials.empty()) throw std::runtime_error("the scene has no scattering mesh");
        const sss_reference::TriangleData data =
            sss_reference::computeTriangleData(loader.meshInfo(), loader.geometry(), materials, sssViewParameters());
        // Writing starts once all three arrays are computed, so a failed computation leaves
        // existing outputs untouched. A failure between writes can leave a mix of new and old
        // files.
        qb::writeArray(sss_reference::floatWords(data.sums), argv[3]);
        qb::writeArray(sss_reference::floatWords(data.weights), argv[4]);
        qb::writeArray(sss_reference::floatWords(data.irradiance), argv[5]);
        std::printf("%zu materials, %d static triangles, %zu views\n", materials.size(),
                    loader.meshInfo().vertexCountStatic, sssViewParameters().size());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    return 0;
}
