// The table cache reader: tables the builder makes read back, and caches whose indices the
// level step would follow out of its arrays are refused with the fault named.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <stdexcept>

#include "subdiv/cc_index_table.h"
#include "subdiv/cc_table_builder.h"
#include "subdiv_fixtures.h"

using subdivtest::BuiltTables;
using subdivtest::Cube;
using subdivtest::Table;

namespace {

// The cube with creases along the four edges of its z = -1 face: the vertices there count
// two sharp edges each.
CCIndexTable creasedCube(bool split)
{
    CCIndexTable cube = Table(Cube(split));
    for (qb::math::Vector4& p : cube.position)
        if (p.z == -1.0f) p.w = 1.0f;
    return BuiltTables(cube);
}

std::vector<std::uint8_t> cacheBytes(const CCIndexTable& t)
{
    std::ostringstream out;
    t.write(out);
    const std::string bytes = out.str();
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

void readCache(const std::vector<std::uint8_t>& bytes, CCIndexTable& t)
{
    subdiv::ByteReader in(bytes.data(), bytes.size(), "subdivMesh0.dat");
    t.read(in);
}

// The edge between two vertices.
std::int32_t edge(const CCIndexTable& t, std::int32_t a, std::int32_t b)
{
    for (std::size_t x = 0; x < t.edgeVertices.size(); ++x) {
        const subdiv_int::int2 e = t.edgeVertices[x];
        if ((e.x == a && e.y == b) || (e.x == b && e.y == a)) return std::int32_t(x);
    }
    ADD_FAILURE() << "no edge " << a << "-" << b;
    return 0;
}

}  // namespace

TEST(CCIndexTableCache, BuiltCachesReadBackAndCachesTheLevelStepWouldReadOutsideAreRefused)
{
    struct Case {
        const char* name;
        bool split;  // the cube with seam twins
        std::function<void(CCIndexTable&)> damage;
        const char* expected;  // a part of the message; "" when the cache reads back
    };
    const auto none = [](CCIndexTable&) {};
    // the shared cube's vertex 0 has the creases 0-1 and 0-2; 2-3 is a crease elsewhere,
    // 0-4 a smooth edge of vertex 0
    const Case cases[] = {
        {"the builder's tables", false, none, ""},
        {"the builder's tables with seam twins", true, none, ""},
        {"two sharp edges counted, none listed", false, [](CCIndexTable& t) { t.vertexSharpEdges[0] = {-1, -1}; },
         "vertex 0 counts 2 sharp edges but lists -1 and -1"},
        {"two sharp edges counted, one listed", false, [](CCIndexTable& t) { t.vertexSharpEdges[0].y = -1; },
         "vertex 0 counts 2 sharp edges but lists"},
        {"sharp edges listed, none counted", false, [](CCIndexTable& t) { t.vertexSharpCount[0] = 0; },
         "vertex 0 counts 0 sharp edges but lists"},
        {"a negative sharp count", false, [](CCIndexTable& t) { t.vertexSharpCount[4] = -1; },
         "vertex 4 counts -1 sharp edges of its 3 edges"},
        {"more sharp edges than edges", false, [](CCIndexTable& t) { t.vertexSharpCount[0] = 4; },
         "vertex 0 counts 4 sharp edges of its 3 edges"},
        {"a sharp edge elsewhere", false, [](CCIndexTable& t) { t.vertexSharpEdges[0].y = edge(t, 2, 3); },
         "vertex 0 lists sharp edge"},
        {"a smooth edge listed as sharp", false, [](CCIndexTable& t) { t.vertexSharpEdges[0].y = edge(t, 0, 4); },
         "which is not a sharp edge at it"},
        {"one sharp edge listed twice", false,
         [](CCIndexTable& t) { t.vertexSharpEdges[0].y = t.vertexSharpEdges[0].x; }, "vertex 0 lists sharp edge"},
        {"a sharp edge past the edges", false, [](CCIndexTable& t) { t.vertexSharpEdges[1].x = 12; },
         "vertex 1 names a missing sharp edge"},
        {"a face ending before the next one starts", false, [](CCIndexTable& t) { t.faceValence[0] = 3; },
         "face 1 does not start where face 0 ends"},
        {"corners after the last face", false,
         [](CCIndexTable& t) {
             t.faceVertex.push_back(0);
             t.faceEdge.push_back(0);
         },
         "the faces end at corner 24 of 25"},
        {"a face listed at a vertex it does not hold", false,
         [](CCIndexTable& t) { t.vertexAdjacency[std::size_t(t.vertexOffset[0] + 3 + 2)] = 5; },
         "vertex 0 lists face 5, which does not hold it"},
    };
    for (const Case& c : cases) {
        const CCIndexTable built = creasedCube(c.split);
        ASSERT_EQ(built.vertexSharpCount[0], 2) << c.name;
        CCIndexTable damaged = built;
        c.damage(damaged);
        CCIndexTable read;
        try {
            readCache(cacheBytes(damaged), read);
            if (*c.expected == '\0') {
                EXPECT_TRUE(CCSubdivTableBuilder::compareMeshes(built, read, built.position, read.position)) << c.name;
                continue;
            }
            // what the host does with the tables: a level step
            CCIndexTable next;
            CCSubdivTableBuilder::levelStep(read, next);
            ADD_FAILURE() << c.name << ": read";
        } catch (const std::runtime_error& e) {
            const std::string message = e.what();
            EXPECT_NE(*c.expected, '\0') << c.name << ": " << message;
            EXPECT_EQ(message.rfind("subdivMesh0.dat: ", 0), 0u) << c.name << ": " << message;
            EXPECT_NE(message.find(c.expected), std::string::npos) << c.name << ": " << message;
        }
    }
}
