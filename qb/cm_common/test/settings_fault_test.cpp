// The settings check both ray-casting modules run before loading: mesh update is served only
// by a module that builds the mesh-update program.
#include <gtest/gtest.h>

#include <string>

#include "kdtree_reference/soup.h"
#include "qb/cm_common/raytrace_module.h"
#include "sss/kdtree_builder.h"

namespace {

using qb::cm::MeshUpdateProgram;

struct MeshUpdateCase {
    const char* name;
    bool meshUpdate;
    MeshUpdateProgram program;
    const char* expected;
};

TEST(SettingsFault, MeshUpdateIsRefusedOnlyWhereTheModuleHasNoMeshUpdateProgram)
{
    qb::SceneDesc desc;
    qb::SceneGeometry geometry;
    kdtree_reference::soupScene(kdtree_reference::randomSoup(20, 0.3f, 5), 10, desc, geometry);
    sss::buildKdTree(desc, geometry);
    const MeshUpdateCase cases[] = {
        {"mesh update, no program", true, MeshUpdateProgram::Absent, "mesh update is not available"},
        {"mesh update, program built", true, MeshUpdateProgram::Built, ""},
        {"no mesh update, no program", false, MeshUpdateProgram::Absent, ""},
        {"no mesh update, program built", false, MeshUpdateProgram::Built, ""},
    };
    for (const MeshUpdateCase& c : cases) {
        qb::cm::RaytraceSettings s;
        s.desc = &desc;
        s.geometry = &geometry;
        s.width = s.height = 8;
        s.meshUpdate = c.meshUpdate;
        EXPECT_EQ(qb::cm::settingsFault(s, c.program), c.expected) << c.name;
    }
    // what a module that names no program gets
    qb::cm::RaytraceSettings s;
    s.desc = &desc;
    s.geometry = &geometry;
    s.meshUpdate = true;
    EXPECT_EQ(qb::cm::settingsFault(s), "mesh update is not available");
}

}  // namespace
