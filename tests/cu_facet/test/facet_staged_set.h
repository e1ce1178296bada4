#pragma once

// The staged mesh set of the subdivision tests on the executing test driver.

#include <cmath>
#include <vector>

#include "pxl/pxl_mesh3.h"
#include "qb/scene/scene_loader.h"
#include "qb/testing/temp_folder.h"
#include "subdiv/cc_skinning.h"
#include "subdiv/cc_subdiv_scene.h"
#include "subdiv/cc_table_builder.h"

namespace facet_exec {

// The staged snake and trunk with their tables and the snake's skinning from the scene, as
// the host prepares them, and 32 bone matrices that bend and move the snake.
struct StagedSet {
    qb::testing::TempFolder write{"facet exec"};
    CCSubdivScene scene;
    CCSubdivTableBuilder builder;
    std::vector<float> bones;

    StagedSet(int snakeLevel, int trunkLevel)
    {
        scene.load(FACET_DATA_DIR, write.path() + "/", snakeLevel, trunkLevel);
        scene.loadControlMeshes();
        builder.setScene(&scene);
        builder.countElements();
        builder.buildTables();
        builder.computeLevelSizes();
        qb::SceneLoader loader;
        loader.selectScene(qb::PXLMEDIA_SNAKE);
        loader.setPaths(FACET_DATA_DIR, write.path() + "/");
        loader.loadScene(qb::kFullScene);
        subdiv::appendSkinning(scene.meshTables(0), *loader.scene()->m_mesh3s.front());
        subdiv::appendStaticSkinning(scene.meshTables(1));
        bones.assign(16 * 32, 0.0f);
        for (int b = 0; b < 32; ++b) {
            const float a = 0.05f * float(b % 7);  // a turn about y and a lift per bone
            float* m = &bones[16 * b];
            m[0] = std::cos(a), m[2] = -std::sin(a), m[5] = 1, m[8] = std::sin(a), m[10] = std::cos(a), m[15] = 1;
            m[13] = 0.03f * float(b);
        }
    }
};

}  // namespace facet_exec
